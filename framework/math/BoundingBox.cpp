/*
 * Builds boxes around points or a sphere and tests a box against other shapes. Bounds are
 * inclusive throughout, so shapes that merely touch count as meeting. The tests rely on Min being
 * no greater than Max on each axis. The ray test is handed to Ray.
 */
#include "framework/math/BoundingBox.h"

#include "framework/math/BoundingSphere.h"
#include "framework/math/Plane.h"
#include "framework/math/Ray.h"
#include "support/Errors.h"

#include <limits>

namespace kitmoor {

BoundingBox BoundingBox::CreateFromPoints(std::span<const Vector3> points)
{
    if (points.empty()) throw InvalidArgumentError("A bounding box needs at least one point.");
    // Starts inside out so that the first point replaces both corners. The maximum needs lowest(),
    // because min() of a float is the smallest positive normal value, not the most negative one.
    Vector3 min(std::numeric_limits<float>::max());
    Vector3 max(std::numeric_limits<float>::lowest());
    for (const Vector3& point : points) {
        min = Vector3::Min(min, point);
        max = Vector3::Max(max, point);
    }
    return {min, max};
}

BoundingBox BoundingBox::CreateFromSphere(const BoundingSphere& sphere)
{
    const Vector3 extent(sphere.Radius);
    return {sphere.Center - extent, sphere.Center + extent};
}

std::array<Vector3, BoundingBox::CornerCount> BoundingBox::GetCorners() const
{
    return {{
        {Min.X, Max.Y, Max.Z}, {Max.X, Max.Y, Max.Z}, {Max.X, Min.Y, Max.Z}, {Min.X, Min.Y, Max.Z},
        {Min.X, Max.Y, Min.Z}, {Max.X, Max.Y, Min.Z}, {Max.X, Min.Y, Min.Z}, {Min.X, Min.Y, Min.Z},
    }};
}

ContainmentType BoundingBox::Contains(const BoundingBox& box) const
{
    // With disjoint boxes gone, a failed check below means partial overlap. A box equal to this
    // one is contained.
    if (!Intersects(box)) return ContainmentType::Disjoint;
    if (box.Min.X >= Min.X && box.Max.X <= Max.X && box.Min.Y >= Min.Y && box.Max.Y <= Max.Y &&
        box.Min.Z >= Min.Z && box.Max.Z <= Max.Z)
        return ContainmentType::Contains;
    return ContainmentType::Intersects;
}

ContainmentType BoundingBox::Contains(const BoundingSphere& sphere) const
{
    const Vector3 c = sphere.Center;
    const float r = sphere.Radius;
    // The centre must lie at least a radius inside all six faces: in a box from 0 to 10, a sphere
    // of radius 2 fits with its centre at 2 but not at 1.
    if (c.X - Min.X >= r && c.Y - Min.Y >= r && c.Z - Min.Z >= r && Max.X - c.X >= r && Max.Y - c.Y >= r &&
        Max.Z - c.Z >= r)
        return ContainmentType::Contains;
    return Intersects(sphere) ? ContainmentType::Intersects : ContainmentType::Disjoint;
}

ContainmentType BoundingBox::Contains(Vector3 point) const
{
    // A point on the surface is contained, so this overload never returns Intersects.
    if (point.X < Min.X || point.X > Max.X || point.Y < Min.Y || point.Y > Max.Y || point.Z < Min.Z ||
        point.Z > Max.Z)
        return ContainmentType::Disjoint;
    return ContainmentType::Contains;
}

bool BoundingBox::Intersects(const BoundingSphere& sphere) const
{
    // Clamping the centre gives the box's nearest point, or the centre itself when it is inside.
    // For a box from 0 to 10 and a centre at (13, 5, 5) that is (10, 5, 5), with a squared
    // distance of 9, so radius 3 just touches.
    const Vector3 closest = Vector3::Clamp(sphere.Center, Min, Max);
    return Vector3::DistanceSquared(sphere.Center, closest) <= sphere.Radius * sphere.Radius;
}

PlaneIntersectionType BoundingBox::Intersects(const Plane& plane) const
{
    // The corners farthest along and against the normal decide the side.
    const Vector3 along(plane.Normal.X >= 0.0f ? Max.X : Min.X, plane.Normal.Y >= 0.0f ? Max.Y : Min.Y,
                        plane.Normal.Z >= 0.0f ? Max.Z : Min.Z);
    const Vector3 against(plane.Normal.X >= 0.0f ? Min.X : Max.X, plane.Normal.Y >= 0.0f ? Min.Y : Max.Y,
                          plane.Normal.Z >= 0.0f ? Min.Z : Max.Z);
    // If even the corner farthest against the normal is in front, the whole box is, and the other
    // corner settles the back in the same way. That saves testing all eight corners. A corner
    // exactly on the plane counts as intersecting.
    if (plane.DotCoordinate(against) > 0.0f) return PlaneIntersectionType::Front;
    if (plane.DotCoordinate(along) < 0.0f) return PlaneIntersectionType::Back;
    return PlaneIntersectionType::Intersecting;
}

std::optional<float> BoundingBox::Intersects(const Ray& ray) const { return ray.Intersects(*this); }

} // namespace kitmoor
