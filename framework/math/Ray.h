#pragma once

#include "framework/math/Vector3.h"

#include <optional>

namespace kitmoor {

struct BoundingBox;
struct BoundingSphere;
struct Plane;

struct Ray {
    Vector3 Position;
    Vector3 Direction;

    constexpr Ray() = default;
    constexpr Ray(Vector3 position, Vector3 direction) : Position(position), Direction(direction) {}

    // Distances are in units of Direction's length; nothing when the hit lies behind the start.
    std::optional<float> Intersects(const BoundingBox& box) const;
    std::optional<float> Intersects(const BoundingSphere& sphere) const;
    std::optional<float> Intersects(const Plane& plane) const;

    constexpr bool operator==(const Ray&) const = default;
};

} // namespace kitmoor
