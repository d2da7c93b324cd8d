#pragma once

#include "framework/math/ContainmentType.h"
#include "framework/math/PlaneIntersectionType.h"
#include "framework/math/Vector3.h"

#include <optional>
#include <span>

namespace kitmoor {

struct BoundingBox;
struct Matrix;
struct Plane;
struct Ray;

struct BoundingSphere {
    Vector3 Center;
    float Radius = 0.0f;

    constexpr BoundingSphere() = default;
    constexpr BoundingSphere(Vector3 center, float radius) : Center(center), Radius(radius) {}

    static BoundingSphere CreateFromBoundingBox(const BoundingBox& box);
    // A sphere around every point, not always the smallest one; throws InvalidArgumentError for no points.
    static BoundingSphere CreateFromPoints(std::span<const Vector3> points);
    static BoundingSphere CreateMerged(const BoundingSphere& original, const BoundingSphere& additional);

    ContainmentType Contains(const BoundingBox& box) const;
    ContainmentType Contains(const BoundingSphere& sphere) const;
    ContainmentType Contains(Vector3 point) const;

    bool Intersects(const BoundingBox& box) const;
    bool Intersects(const BoundingSphere& sphere) const;
    PlaneIntersectionType Intersects(const Plane& plane) const;
    std::optional<float> Intersects(const Ray& ray) const;

    // The radius grows by the largest axis scale of the matrix.
    BoundingSphere Transform(const Matrix& matrix) const;

    constexpr bool operator==(const BoundingSphere&) const = default;
};

} // namespace kitmoor
