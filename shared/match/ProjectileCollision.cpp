/*
 * Finds how far along its path a shot first touches a car or an obstacle, as a fraction from 0 at
 * the start to 1 at the end, with infinity for a miss, so the smallest result is the nearest hit.
 * Targets are grown by the shot's radius and the shot is then treated as a point. Each axis
 * narrows a shared entry and exit pair, and the shot misses once entry passes exit.
 */
#include "shared/match/ProjectileCollision.h"

#include "core/Vehicle.h"
#include "core/VehicleBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kitmoor {

namespace {

constexpr float Miss = std::numeric_limits<float>::infinity();

// One slab of the float segment test; false when the segment misses it.
bool ClipFloat(float start, float delta, float low, float high, float& entry, float& exit)
{
    // Along this axis the shot hardly moves, and dividing by the tiny delta would be useless, so
    // the start alone decides.
    if (std::fabs(delta) < 0.00001f) return start >= low && start <= high;
    const float t1 = (low - start) / delta;
    const float t2 = (high - start) / delta;
    // Taking the smaller and the larger value makes the direction of travel irrelevant. Going from
    // 0 to 10 through a slab from 4 to 6 gives 0.4 and 0.6, and going back gives the same.
    entry = std::max(entry, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
    return !(entry > exit);
}

// One slab of the double obstacle test.
bool ClipDouble(double start, double delta, double low, double high, double& enter, double& exit)
{
    if (std::fabs(delta) < 0.000001) return low <= start && start <= high;
    const double t1 = (low - start) / delta;
    const double t2 = (high - start) / delta;
    enter = std::max(enter, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
    return enter <= exit;
}

} // namespace

float ProjectileCollision::SegmentBox(Vector3 a, Vector3 b, Vector3 min, Vector3 max)
{
    // Starting from 0 and 1 limits the line to the segment, and a shot that begins inside the box
    // returns 0.
    float entry = 0.0f;
    float exit = 1.0f;
    const Vector3 delta = b - a;
    if (!ClipFloat(a.X, delta.X, min.X, max.X, entry, exit)) return Miss;
    if (!ClipFloat(a.Y, delta.Y, min.Y, max.Y, entry, exit)) return Miss;
    if (!ClipFloat(a.Z, delta.Z, min.Z, max.Z, entry, exit)) return Miss;
    return entry;
}

float ProjectileCollision::Vehicle(const kitmoor::Vehicle& car, bool launchGrounded, Vector3 from, Vector3 to,
                                   float launchHeight)
{
    const VehicleBox box = car.Collider();
    // Projecting on the car's Right and Rear axes makes a turned car an upright box around the
    // origin. Both are ground vectors whose Y holds the world Z part.
    const auto local = [&box](Vector3 point) {
        const float dx = point.X - box.Center.X;
        const float dz = point.Z - box.Center.Z;
        return Vector3(dx * box.Right.X + dz * box.Right.Y, point.Y, dx * box.Rear.X + dz * box.Rear.Y);
    };
    // Shots along a shared flat floor must not slip over low cars.
    const bool flatFloor = launchGrounded && car.Grounded && std::fabs(car.GroundHeight - launchHeight) <= 0.38f;
    // Infinite bounds switch the height test off, so only the car's outline seen from above
    // decides.
    const float low = flatFloor ? -Miss : box.Bottom - ShotRadius;
    const float high = flatFloor ? Miss : box.Top + ShotRadius;
    const float across = box.HalfWidth + ShotRadius;
    const float along = box.HalfLength + ShotRadius;
    return SegmentBox(local(from), local(to), Vector3(-across, low, -along), Vector3(across, high, along));
}

float ProjectileCollision::Obstacle(const PhysicsObstacle& obstacle, Vector3 from, Vector3 to, double r)
{
    const BoundingBox& bounds = obstacle.Bounds;
    const double ax = from.X;
    const double ay = from.Y;
    const double az = from.Z;
    const double dx = static_cast<double>(to.X) - ax;
    const double dy = static_cast<double>(to.Y) - ay;
    const double dz = static_cast<double>(to.Z) - az;
    double enter = 0.0;
    double exit = 1.0;
    // Height comes from the box for both shapes, so a circle acts as an upright cylinder.
    if (!ClipDouble(ay, dy, bounds.Min.Y - r, bounds.Max.Y + r, enter, exit)) return Miss;
    if (!obstacle.IsCircle) {
        if (!ClipDouble(ax, dx, bounds.Min.X - r, bounds.Max.X + r, enter, exit)) return Miss;
        if (!ClipDouble(az, dz, bounds.Min.Z - r, bounds.Max.Z + r, enter, exit)) return Miss;
    } else {
        const double ox = ax - obstacle.X;
        const double oz = az - obstacle.Z;
        const double a = dx * dx + dz * dz;
        const double reach = obstacle.Radius + r;
        // Negative when the shot starts inside the grown circle, zero on its edge.
        const double c = ox * ox + oz * oz - reach * reach;
        // A nearly vertical shot has no useful quadratic: it must start within reach, and the
        // height test alone sets the fraction.
        if (a < 0.000001) {
            if (c > 0.0) return Miss;
        } else {
            const double b = 2.0 * (ox * dx + oz * dz);
            const double discriminant = b * b - 4.0 * a * c;
            if (discriminant < 0.0) return Miss;
            const double root = std::sqrt(discriminant);
            // These are the two crossings of the circle. From x -10 to 10 through the centre of a
            // reach of 2, a is 400, b is -400 and c is 96, so the root is 80 and the crossings are
            // 0.4 and 0.6.
            enter = std::max(enter, (-b - root) / (2.0 * a));
            exit = std::min(exit, (root - b) / (2.0 * a));
            if (enter > exit) return Miss;
        }
    }
    if (exit < 0.0 || enter > 1.0) return Miss;
    return static_cast<float>(std::clamp(enter, 0.0, 1.0));
}

} // namespace kitmoor
