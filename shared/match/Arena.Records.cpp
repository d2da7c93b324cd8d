/*
 * Builds the small records of the arena, the targets, tombstones and obstacles, and gives them
 * equality and text forms.
 */
#include "shared/match/Arena.h"

#include "support/Culture.h"
#include "support/Numbers.h"

#include <cmath>
#include <utility>

namespace kitmoor {

Target::Target(Vector3 center, float phase) : Vehicle(std::make_shared<kitmoor::Vehicle>()), Phase(phase), Center(center)
{
    // Both positions start at the centre, so a target that is never given a map spawn still has a
    // place to return to.
    Vehicle->Position = center;
    Vehicle->SpawnPosition = center;
}

Tombstone::Tombstone(Vector3 position, float yaw, std::shared_ptr<kitmoor::Vehicle> owner, std::string ownerId)
    : Position(position), Yaw(yaw), Owner(std::move(owner)), OwnerId(std::move(ownerId))
{
}

bool Tombstone::operator==(const Tombstone& o) const
{
    // NaN differs from itself, so without the second test a tombstone with a NaN yaw would not
    // equal its own copy.
    const bool sameYaw = Yaw == o.Yaw || (std::isnan(Yaw) && std::isnan(o.Yaw));
    // Owners compare by identity: two cars in the same state are still different owners.
    return Position == o.Position && sameYaw && Owner == o.Owner && OwnerId == o.OwnerId;
}

std::string Tombstone::ToString() const
{
    return "Tombstone { Position = " + Position.ToString() + ", Yaw = " + Numbers::RoundTrip(Yaw, Culture::Current()) +
           ", Owner = " + (Owner ? "Vehicle" : "") + ", OwnerId = " + OwnerId + " }";
}

Obstacle::Obstacle(Vector3 center, Vector3 size, kitmoor::Color color) : Center(center), Size(size), Color(color) {}

std::string Obstacle::ToString() const
{
    return "Obstacle { Center = " + Center.ToString() + ", Size = " + Size.ToString() + ", Color = " +
           Color.ToString() + " }";
}

} // namespace kitmoor
