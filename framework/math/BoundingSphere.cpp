/*
 * Builds spheres around boxes, points or other spheres, moves them by a matrix and classifies
 * shapes against them. Tests against a box build on BoundingBox's nearest-point check, and ray
 * tests are handed to Ray. Squared distances are used where that spares a square root, which
 * relies on the radius not being negative.
 */
#include "framework/math/BoundingSphere.h"

#include "framework/math/BoundingBox.h"
#include "framework/math/Matrix.h"
#include "framework/math/Plane.h"
#include "framework/math/Ray.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

BoundingSphere BoundingSphere::CreateFromBoundingBox(const BoundingBox& box)
{
    // The corners are all equally far from the centre, so one distance is enough: a box from (0,
    // 0, 0) to (2, 2, 2) gives centre (1, 1, 1) and a radius of about 1.73.
    const Vector3 center((box.Min.X + box.Max.X) / 2.0f, (box.Min.Y + box.Max.Y) / 2.0f,
                         (box.Min.Z + box.Max.Z) / 2.0f);
    return {center, Vector3::Distance(center, box.Max)};
}

BoundingSphere BoundingSphere::CreateFromPoints(std::span<const Vector3> points)
{
    if (points.empty()) throw InvalidArgumentError("A bounding sphere needs at least one point.");
    // Ritter's method: start from the widest pair of axis extremes, then grow over the stragglers.
    Vector3 minX = points[0], maxX = points[0], minY = points[0], maxY = points[0], minZ = points[0],
            maxZ = points[0];
    // Keeps whole points rather than single coordinates, because the spans below are distances
    // between two actual points.
    for (const Vector3& p : points) {
        if (p.X < minX.X) minX = p;
        if (p.X > maxX.X) maxX = p;
        if (p.Y < minY.Y) minY = p;
        if (p.Y > maxY.Y) maxY = p;
        if (p.Z < minZ.Z) minZ = p;
        if (p.Z > maxZ.Z) maxZ = p;
    }
    const float spanX = Vector3::DistanceSquared(maxX, minX);
    const float spanY = Vector3::DistanceSquared(maxY, minY);
    const float spanZ = Vector3::DistanceSquared(maxZ, minZ);
    Vector3 a = minX;
    Vector3 b = maxX;
    // On a tie the earlier axis wins, with X as the default. If all points coincide, the sphere
    // starts and stays at radius 0.
    if (spanY > spanX && spanY >= spanZ) {
        a = minY;
        b = maxY;
    } else if (spanZ > spanX && spanZ > spanY) {
        a = minZ;
        b = maxZ;
    }
    Vector3 center = (a + b) * 0.5f;
    float radius = Vector3::Distance(a, b) * 0.5f;
    for (const Vector3& p : points) {
        const float distance = Vector3::Distance(p, center);
        if (distance > radius) {
            // The new sphere reaches from the far side of the old one to p. With radius 2 and p at
            // distance 4, the radius becomes 3 and the centre moves 1 towards p, leaving both p
            // and the old far side 3 away. The distance exceeds the radius here, so it is not
            // zero.
            const float grown = (radius + distance) * 0.5f;
            center += (p - center) * ((grown - radius) / distance);
            radius = grown;
        }
    }
    // Rounding can leave a point a hair outside; widen to cover it.
    for (const Vector3& p : points) radius = std::max(radius, Vector3::Distance(p, center));
    return {center, radius};
}

BoundingSphere BoundingSphere::CreateMerged(const BoundingSphere& original, const BoundingSphere& additional)
{
    const Vector3 offset = additional.Center - original.Center;
    const float distance = offset.Length();
    // When one sphere holds the other, the larger is the answer. These two checks also catch equal
    // centres, which would otherwise divide by zero below.
    if (distance + additional.Radius <= original.Radius) return original;
    if (distance + original.Radius <= additional.Radius) return additional;
    // The diameter runs between the two outer edges. Radii 1 and 2 with centres 5 apart give (5 +
    // 1 + 2) / 2 = 4, and the centre lies 4 − 1 = 3 from the original one.
    const float radius = (distance + original.Radius + additional.Radius) * 0.5f;
    return {original.Center + offset * ((radius - original.Radius) / distance), radius};
}

ContainmentType BoundingSphere::Contains(const BoundingBox& box) const
{
    if (!box.Intersects(*this)) return ContainmentType::Disjoint;
    const float radiusSquared = Radius * Radius;
    // A sphere is convex, so one that holds all the corners holds the whole box.
    for (const Vector3& corner : box.GetCorners())
        if (Vector3::DistanceSquared(corner, Center) > radiusSquared) return ContainmentType::Intersects;
    return ContainmentType::Contains;
}

ContainmentType BoundingSphere::Contains(const BoundingSphere& sphere) const
{
    const float distance = Vector3::Distance(Center, sphere.Center);
    if (distance > Radius + sphere.Radius) return ContainmentType::Disjoint;
    // If the other sphere is larger, the right side is negative and containment is impossible.
    // Radii 5 and 2 mean contained up to a distance of 3 and intersecting up to 7.
    if (distance <= Radius - sphere.Radius) return ContainmentType::Contains;
    return ContainmentType::Intersects;
}

ContainmentType BoundingSphere::Contains(Vector3 point) const
{
    const float distanceSquared = Vector3::DistanceSquared(point, Center);
    const float radiusSquared = Radius * Radius;
    if (distanceSquared > radiusSquared) return ContainmentType::Disjoint;
    if (distanceSquared < radiusSquared) return ContainmentType::Contains;
    // A point exactly on the surface intersects, whereas BoundingBox and BoundingFrustum report
    // such a point as contained.
    return ContainmentType::Intersects;
}

bool BoundingSphere::Intersects(const BoundingBox& box) const { return box.Intersects(*this); }

bool BoundingSphere::Intersects(const BoundingSphere& sphere) const
{
    const float reach = Radius + sphere.Radius;
    return Vector3::DistanceSquared(Center, sphere.Center) <= reach * reach;
}

PlaneIntersectionType BoundingSphere::Intersects(const Plane& plane) const
{
    // This is a true distance, comparable with Radius, when the plane's normal has unit length;
    // BoundingFrustum normalizes its planes for that reason.
    const float distance = plane.DotCoordinate(Center);
    if (distance > Radius) return PlaneIntersectionType::Front;
    if (distance < -Radius) return PlaneIntersectionType::Back;
    return PlaneIntersectionType::Intersecting;
}

std::optional<float> BoundingSphere::Intersects(const Ray& ray) const { return ray.Intersects(*this); }

BoundingSphere BoundingSphere::Transform(const Matrix& m) const
{
    // The squared row lengths tell how far the matrix stretches each axis. The largest one is used
    // because a sphere has a single radius: a scale of (1, 2, 3) turns radius 2 into 6.
    // Translation sits in the fourth row, so it moves the centre without affecting the radius.
    const float row1 = m.M11 * m.M11 + m.M12 * m.M12 + m.M13 * m.M13;
    const float row2 = m.M21 * m.M21 + m.M22 * m.M22 + m.M23 * m.M23;
    const float row3 = m.M31 * m.M31 + m.M32 * m.M32 + m.M33 * m.M33;
    const float scale = std::sqrt(std::max(row1, std::max(row2, row3)));
    return {Vector3::Transform(Center, m), Radius * scale};
}

} // namespace kitmoor
