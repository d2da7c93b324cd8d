/*
 * Finds how far along a ray it first meets a box, a sphere or a plane. The three tests solve for t
 * in Position + t * Direction and return no value on a miss. A start inside the box or sphere
 * gives 0. Direction need not be of unit length, but the parallel thresholds compare against its
 * raw components, so a very short one may count as parallel.
 */
#include "framework/math/Ray.h"

#include "framework/math/BoundingBox.h"
#include "framework/math/BoundingSphere.h"
#include "framework/math/Plane.h"

#include <cmath>
#include <limits>
#include <utility>

namespace kitmoor {

namespace {

// Below this a direction component counts as parallel to the slab.
constexpr float ParallelEpsilon = 1e-6f;

} // namespace

std::optional<float> Ray::Intersects(const BoundingBox& box) const
{
    // Slabs: narrow [near, far] by each axis' entry and exit distances.
    float nearest = std::numeric_limits<float>::lowest();
    float farthest = std::numeric_limits<float>::max();
    const float origin[3] = {Position.X, Position.Y, Position.Z};
    const float direction[3] = {Direction.X, Direction.Y, Direction.Z};
    const float low[3] = {box.Min.X, box.Min.Y, box.Min.Z};
    const float high[3] = {box.Max.X, box.Max.Y, box.Max.Z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(direction[axis]) < ParallelEpsilon) {
            // A ray parallel to this pair of faces stays between them or outside them for good, so
            // the start alone decides; lying on a face counts as between.
            if (origin[axis] < low[axis] || origin[axis] > high[axis]) return std::nullopt;
            continue;
        }
        float enter = (low[axis] - origin[axis]) / direction[axis];
        float exit = (high[axis] - origin[axis]) / direction[axis];
        // Travelling in the negative direction meets the high face first, which makes the two
        // distances come out swapped.
        if (enter > exit) std::swap(enter, exit);
        if (enter > nearest) nearest = enter;
        if (exit < farthest) farthest = exit;
        // The ray leaves one slab before it enters another. Equal values pass, so grazing an edge
        // is a hit.
        if (nearest > farthest) return std::nullopt;
    }
    if (farthest < 0.0f) return std::nullopt;
    // A negative nearest with a farthest of 0 or more means the start is already in the box.
    return nearest > 0.0f ? nearest : 0.0f;
}

std::optional<float> Ray::Intersects(const BoundingSphere& sphere) const
{
    const Vector3 toCenter = sphere.Center - Position;
    const float distanceSquared = toCenter.LengthSquared();
    const float radiusSquared = sphere.Radius * sphere.Radius;
    if (distanceSquared < radiusSquared) return 0.0f;
    const float along = Vector3::Dot(Direction, toCenter);
    // The start is not inside here, so a centre behind it means the ray is heading away.
    if (along < 0.0f) return std::nullopt;
    const float lengthSquared = Direction.LengthSquared();
    // Squared distance from the centre to the line, scaled by |Direction|².
    const float miss = distanceSquared * lengthSquared - along * along;
    const float reach = radiusSquared * lengthSquared - miss;
    if (reach < 0.0f) return std::nullopt;
    // The smaller root is the entry point. With the centre 5 ahead, radius 1 and a Direction of
    // length 2: along = 10, lengthSquared = 4, miss = 0, reach = 4, so the result is (10 - 2) / 4
    // = 2.
    return (along - std::sqrt(reach)) / lengthSquared;
}

std::optional<float> Ray::Intersects(const Plane& plane) const
{
    const float facing = Vector3::Dot(Direction, plane.Normal);
    if (std::fabs(facing) < 1e-5f) return std::nullopt;
    // Points on the plane satisfy Dot(Normal, p) + D = 0. For Normal (0, 1, 0), D = -2, a start at
    // the origin and Direction (0, 1, 0), this is 2 / 1 = 2.
    const float distance = (-plane.D - Vector3::Dot(plane.Normal, Position)) / facing;
    if (distance < 0.0f) {
        // A start just behind the plane counts as on it.
        if (distance < -1e-5f) return std::nullopt;
        return 0.0f;
    }
    return distance;
}

} // namespace kitmoor
