/*
 * Gives the eight named fields of a loadout a second access by slot number, so that other code can
 * loop over them. At, With and the hash all go through one switch, which alone fixes the
 * numbering.
 */
#include "shared/catalog/GarageSelection.h"

namespace kitmoor {

namespace {

// Being a template, it serves both const and mutable selections: the returned reference is const
// when the selection is.
template <typename Selection>
auto& Slot(Selection& selection, int slot)
{
    switch (slot) {
    case 0: return selection.Vehicle;
    case 1: return selection.Wheel;
    case 2: return selection.Cannon;
    case 3: return selection.Tombstone;
    case 4: return selection.Projectile;
    case 5: return selection.Nitro;
    case 6: return selection.Explosion;
    default: return selection.Engine;
    }
}

} // namespace

const std::string& GarageSelection::At(int slot) const { return Slot(*this, slot); }

GarageSelection GarageSelection::With(int slot, std::string id) const
{
    // Changes a copy, so the selection it is called on keeps its ids.
    GarageSelection copy = *this;
    Slot(copy, slot) = std::move(id);
    return copy;
}

std::string GarageSelection::ToString() const
{
    return "GarageSelection { Vehicle = " + Vehicle + ", Wheel = " + Wheel + ", Cannon = " + Cannon + ", Tombstone = " + Tombstone +
           ", Projectile = " + Projectile + ", Nitro = " + Nitro + ", Explosion = " + Explosion + ", Engine = " + Engine + " }";
}

} // namespace kitmoor

std::size_t std::hash<kitmoor::GarageSelection>::operator()(const kitmoor::GarageSelection& selection) const noexcept
{
    std::size_t seed = 0;
    // Each step mixes in the seed so far, so the result depends on which slot holds an id, not
    // just on the set of ids.
    for (int slot = 0; slot < 8; ++slot)
        seed ^= std::hash<std::string>()(selection.At(slot)) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}
