/*
 * Holds a view volume as its matrix and the planes derived from it. Both are written by the Matrix
 * setter, which the constructors also go through, so they stay in step and equality needs to
 * compare just the matrix.
 */
#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/BoundingSphere.h"
#include "framework/math/ContainmentType.h"
#include "framework/math/Matrix.h"
#include "framework/math/Plane.h"

#include <array>

namespace kitmoor {

// The volume a view × projection matrix sees, as six planes whose normals point outward.
class BoundingFrustum {
public:
    static constexpr int PlaneCount = 6;

    // The identity gives the clip volume itself: x and y in −1..1 and z in 0..1.
    BoundingFrustum() : BoundingFrustum(kitmoor::Matrix::Identity) {}
    explicit BoundingFrustum(const kitmoor::Matrix& value) { Matrix(value); }

    const kitmoor::Matrix& Matrix() const { return matrix_; }
    void Matrix(const kitmoor::Matrix& value);

    // These indices repeat the order in which the setter fills planes_, so the two must change
    // together.
    const Plane& Near() const { return planes_[0]; }
    const Plane& Far() const { return planes_[1]; }
    const Plane& Left() const { return planes_[2]; }
    const Plane& Right() const { return planes_[3]; }
    const Plane& Top() const { return planes_[4]; }
    const Plane& Bottom() const { return planes_[5]; }

    ContainmentType Contains(const BoundingBox& box) const;
    ContainmentType Contains(const BoundingSphere& sphere) const;
    ContainmentType Contains(Vector3 point) const;
    // True for full containment as well as for partial overlap.
    bool Intersects(const BoundingBox& box) const { return Contains(box) != ContainmentType::Disjoint; }
    bool Intersects(const BoundingSphere& sphere) const { return Contains(sphere) != ContainmentType::Disjoint; }

    bool operator==(const BoundingFrustum& other) const { return matrix_ == other.matrix_; }

private:
    kitmoor::Matrix matrix_;
    std::array<Plane, PlaneCount> planes_;
};

} // namespace kitmoor
