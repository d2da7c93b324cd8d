/*
 * Builds and normalizes planes; intersection tests delegate to the volume's own overload.
 */
#include "framework/math/Plane.h"

#include "framework/math/BoundingBox.h"
#include "framework/math/BoundingSphere.h"

#include <cmath>

namespace kitmoor {

// Normal must be initialized before D, which reads it.
Plane::Plane(Vector3 a, Vector3 b, Vector3 c)
    : Normal(Vector3::Normalize(Vector3::Cross(b - a, c - a))), D(-Vector3::Dot(Normal, a))
{
}

void Plane::Normalize()
{
    // D shares the factor, so the plane keeps the same points.
    const float factor = 1.0f / Normal.Length();
    Normal *= factor;
    D *= factor;
}

PlaneIntersectionType Plane::Intersects(const BoundingBox& box) const { return box.Intersects(*this); }

PlaneIntersectionType Plane::Intersects(const BoundingSphere& sphere) const { return sphere.Intersects(*this); }

} // namespace kitmoor
