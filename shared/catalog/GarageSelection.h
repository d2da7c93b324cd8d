#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kitmoor {

// One chosen loadout: a car and its seven pieces of equipment, each by the id of a catalog item.
// The ids are not checked here; the garage catalog makes a selection valid.
struct GarageSelection {
    std::string Vehicle;
    std::string Wheel;
    std::string Cannon;
    std::string Tombstone;
    std::string Projectile;
    std::string Nitro;
    std::string Explosion;
    std::string Engine;

    // Slots 0 to 6 are the fields in order; every other slot number means Engine.
    const std::string& At(int slot) const;
    GarageSelection With(int slot, std::string id) const;

    // "GarageSelection { Vehicle = …, Wheel = …, … Engine = … }"
    std::string ToString() const;

    bool operator==(const GarageSelection&) const = default;
};

} // namespace kitmoor

template <>
struct std::hash<kitmoor::GarageSelection> {
    std::size_t operator()(const kitmoor::GarageSelection& selection) const noexcept;
};
