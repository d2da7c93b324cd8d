#pragma once

#include "framework/math/ContainmentType.h"
#include "framework/math/PlaneIntersectionType.h"
#include "framework/math/Vector3.h"

#include <array>
#include <optional>
#include <span>

namespace kitmoor {

struct BoundingSphere;
struct Plane;
struct Ray;

// Axis-aligned box; Min and Max are both inside.
struct BoundingBox {
    static constexpr int CornerCount = 8;

    Vector3 Min;
    Vector3 Max;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(Vector3 min, Vector3 max) : Min(min), Max(max) {}

    // Throws InvalidArgumentError for no points.
    static BoundingBox CreateFromPoints(std::span<const Vector3> points);
    static BoundingBox CreateFromSphere(const BoundingSphere& sphere);
    static constexpr BoundingBox CreateMerged(const BoundingBox& original, const BoundingBox& additional)
    {
        return {Vector3::Min(original.Min, additional.Min), Vector3::Max(original.Max, additional.Max)};
    }

    // Face z = Max.Z first, then z = Min.Z; each clockwise from the top-left corner as seen from +Z.
    std::array<Vector3, CornerCount> GetCorners() const;

    ContainmentType Contains(const BoundingBox& box) const;
    ContainmentType Contains(const BoundingSphere& sphere) const;
    ContainmentType Contains(Vector3 point) const;

    constexpr bool Intersects(const BoundingBox& box) const
    {
        return Max.X >= box.Min.X && Min.X <= box.Max.X && Max.Y >= box.Min.Y && Min.Y <= box.Max.Y &&
               Max.Z >= box.Min.Z && Min.Z <= box.Max.Z;
    }
    bool Intersects(const BoundingSphere& sphere) const;
    PlaneIntersectionType Intersects(const Plane& plane) const;
    // Distance along the ray to the first hit; 0 when the ray starts inside.
    std::optional<float> Intersects(const Ray& ray) const;

    constexpr bool operator==(const BoundingBox&) const = default;
};

} // namespace kitmoor
