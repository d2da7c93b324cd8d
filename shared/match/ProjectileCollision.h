#pragma once

#include "core/PhysicsObstacle.h"
#include "framework/math/Vector3.h"

namespace kitmoor {

class Vehicle;

// Where along one step of flight a shot first touches a car or an obstacle. A shot is the segment
// from its position at the start of the step to its position at the end, thickened by a radius.
struct ProjectileCollision {
    // The thickness of an arena shot.
    static constexpr float ShotRadius = 0.12f;

    // Entry fraction along from→to into the car's collider box grown by the shot radius, or +∞.
    // A shot fired by a grounded car along the same floor as a grounded target ignores height.
    static float Vehicle(const kitmoor::Vehicle& car, bool launchGrounded, Vector3 from, Vector3 to,
                         float launchHeight);
    // Entry fraction in [0, 1] into the obstacle grown by the radius, or +∞; 0 when `from` is inside.
    static float Obstacle(const PhysicsObstacle& obstacle, Vector3 from, Vector3 to, double radius);
    // Entry fraction of a→b into an axis-aligned box, 0 when a starts inside, +∞ when it misses.
    static float SegmentBox(Vector3 a, Vector3 b, Vector3 min, Vector3 max);
};

} // namespace kitmoor
