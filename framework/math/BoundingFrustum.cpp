/*
 * Derives six planes from a matrix and classifies shapes against them. The normals point outward,
 * so a shape in front of any one plane is outside. The box and sphere tests err towards
 * Intersects: a shape near an edge or corner can be outside the volume without being wholly in
 * front of a single plane.
 */
#include "framework/math/BoundingFrustum.h"

namespace kitmoor {

void BoundingFrustum::Matrix(const kitmoor::Matrix& value)
{
    matrix_ = value;
    const kitmoor::Matrix& m = value;
    // Clip space keeps −w ≤ x, y ≤ w and 0 ≤ z ≤ w; each bound read off the matrix columns, negated outward.
    planes_[0] = Plane(-m.M13, -m.M23, -m.M33, -m.M43);
    // z ≤ w becomes z − w ≤ 0, that is column 3 minus column 4. For the identity matrix this is
    // (0, 0, 1, −1), so a point at z = 2 gives 1 and is outside.
    planes_[1] = Plane(m.M13 - m.M14, m.M23 - m.M24, m.M33 - m.M34, m.M43 - m.M44);
    planes_[2] = Plane(-m.M14 - m.M11, -m.M24 - m.M21, -m.M34 - m.M31, -m.M44 - m.M41);
    planes_[3] = Plane(m.M11 - m.M14, m.M21 - m.M24, m.M31 - m.M34, m.M41 - m.M44);
    planes_[4] = Plane(m.M12 - m.M14, m.M22 - m.M24, m.M32 - m.M34, m.M42 - m.M44);
    planes_[5] = Plane(-m.M14 - m.M12, -m.M24 - m.M22, -m.M34 - m.M32, -m.M44 - m.M42);
    // The sphere test compares plane distances with a radius, which needs unit normals.
    for (Plane& plane : planes_) plane.Normalize();
}

ContainmentType BoundingFrustum::Contains(const BoundingBox& box) const
{
    bool crossing = false;
    for (const Plane& plane : planes_) {
        switch (box.Intersects(plane)) {
        case PlaneIntersectionType::Front: return ContainmentType::Disjoint;
        // Not final, since a later plane may still put the box outside.
        case PlaneIntersectionType::Intersecting: crossing = true; break;
        case PlaneIntersectionType::Back: break;
        }
    }
    return crossing ? ContainmentType::Intersects : ContainmentType::Contains;
}

ContainmentType BoundingFrustum::Contains(const BoundingSphere& sphere) const
{
    bool crossing = false;
    for (const Plane& plane : planes_) {
        switch (sphere.Intersects(plane)) {
        case PlaneIntersectionType::Front: return ContainmentType::Disjoint;
        case PlaneIntersectionType::Intersecting: crossing = true; break;
        case PlaneIntersectionType::Back: break;
        }
    }
    return crossing ? ContainmentType::Intersects : ContainmentType::Contains;
}

ContainmentType BoundingFrustum::Contains(Vector3 point) const
{
    // The comparison is strict, so a point on a plane is contained.
    for (const Plane& plane : planes_)
        if (plane.DotCoordinate(point) > 0.0f) return ContainmentType::Disjoint;
    return ContainmentType::Contains;
}

} // namespace kitmoor
