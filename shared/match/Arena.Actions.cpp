/*
 * Turns match events into shots, tombstones and feedback cues. Fire appends to Shots, which the
 * step code then moves and removes, and PlaceTombstone marks the place of a knock-out. Both report
 * through Cue, so effects queue in the order in which things happened.
 */
#include "shared/match/Arena.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/ProjectileCollision.h"

#include <algorithm>

namespace kitmoor {

namespace {

constexpr float ShotSpeed = 28.0f;
constexpr float ShotLife = 2.2f;

} // namespace

float Arena::SegmentBox(Vector3 a, Vector3 b, Vector3 min, Vector3 max)
{
    return ProjectileCollision::SegmentBox(a, b, min, max);
}

void Arena::Cue(FeedbackKind kind, Vector3 position, bool local, const Vehicle* source)
{
    Feedback.Enqueue({kind, position, local, source, std::string(), 1.0f});
}

bool Arena::Fire(const std::shared_ptr<Vehicle>& car, Vector3 aim)
{
    // All refusals come before the charge is taken, so a failed call costs nothing. An aim shorter
    // than about 0.001 has no usable direction to normalize.
    if (car->Disabled || car->FireCharges <= 0 || Shots.size() >= MaxShots || aim.LengthSquared() < 0.000001f) {
        return false;
    }
    car->FireCharges -= 1;
    Cue(FeedbackKind::Fire, car->Position, car == Player, car.get());
    const Vector3 d = Vector3::Normalize(aim);
    // A grounded car lifts the muzzle along world up; in the air the offset follows the car's
    // tilt.
    const Vector3 up = car->Grounded ? Vector3::Up : Vector3::Transform(Vector3::Up, car->Orientation);
    Shot shot;
    // Starts the shot 0.18 ahead of half the collider length, measured from the car's position
    // along the aim.
    shot.Position = car->Position + up * 0.42f + d * (car->ColliderLength / 2.0f + 0.18f);
    shot.Velocity = d * ShotSpeed + car->Velocity * 0.45f;
    shot.Life = ShotLife;
    shot.Owner = car;
    shot.HomingTarget = Powerups ? Powerups->Target(*car) : nullptr;
    shot.LaunchGrounded = car->Grounded;
    shot.LaunchHeight = car->Grounded ? car->GroundHeight : car->Position.Y;
    shot.Serial = ++LastShotSerial;
    Shots.push_back(std::move(shot));
    return true;
}

void Arena::PlaceTombstone(const std::shared_ptr<Vehicle>& car)
{
    const Vector3 p = car->Position;
    float height = World->HeightAt(p);
    for (const PhysicsObstacle& obstacle : World->Obstacles) {
        const BoundingBox& bounds = obstacle.Bounds;
        const bool under = obstacle.IsCircle
                               ? (p.X - obstacle.X) * (p.X - obstacle.X) + (p.Z - obstacle.Z) * (p.Z - obstacle.Z) <=
                                     obstacle.Radius * obstacle.Radius
                               : bounds.Min.X <= p.X && p.X <= bounds.Max.X && bounds.Min.Z <= p.Z && p.Z <= bounds.Max.Z;
        // The stone rests on the highest top below the car. The 0.2 margin still accepts a surface
        // the car has sunk into slightly, but not a roof above it.
        if (under && bounds.Max.Y <= p.Y + 0.2f) height = std::max(height, bounds.Max.Y);
    }
    Tombstones.emplace_back(Vector3(p.X, height, p.Z), car->Yaw, car, "");
    const bool local = car == Player;
    Cue(FeedbackKind::Explosion, p, local, car.get());
    Cue(FeedbackKind::Tombstone, p, local, car.get());
    // New stones go to the back, so the front one is the oldest.
    if (Tombstones.size() > MaxTombstones) Tombstones.erase(Tombstones.begin());
}

} // namespace kitmoor
