#pragma once

#include "framework/math/PlaneIntersectionType.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"

namespace kitmoor {

struct BoundingBox;
struct BoundingSphere;

// The points p with Dot(Normal, p) + D = 0.
struct Plane {
    Vector3 Normal;
    float D = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(Vector3 normal, float d) : Normal(normal), D(d) {}
    constexpr Plane(float a, float b, float c, float d) : Normal(a, b, c), D(d) {}
    constexpr explicit Plane(Vector4 value) : Normal(value.X, value.Y, value.Z), D(value.W) {}
    // Through three points; the normal follows the winding a → b → c counter-clockwise.
    Plane(Vector3 a, Vector3 b, Vector3 c);

    constexpr float Dot(Vector4 value) const
    {
        return Normal.X * value.X + Normal.Y * value.Y + Normal.Z * value.Z + D * value.W;
    }
    // Signed distance of a point when the normal has unit length.
    constexpr float DotCoordinate(Vector3 point) const { return Vector3::Dot(Normal, point) + D; }
    constexpr float DotNormal(Vector3 direction) const { return Vector3::Dot(Normal, direction); }

    void Normalize();
    static Plane Normalize(Plane value)
    {
        value.Normalize();
        return value;
    }

    PlaneIntersectionType Intersects(const BoundingBox& box) const;
    PlaneIntersectionType Intersects(const BoundingSphere& sphere) const;

    constexpr bool operator==(const Plane&) const = default;
};

} // namespace kitmoor
