/*
 * Applies matrices and quaternions to vectors, treating the vector as a row on the left of the
 * matrix. Translation thus sits in M41, M42 and M43: Transform on a Vector2 or Vector3 adds it,
 * while TransformNormal does not.
 */
#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"

namespace kitmoor {

Vector2 Vector2::Transform(Vector2 p, const Matrix& m)
{
    return {p.X * m.M11 + p.Y * m.M21 + m.M41, p.X * m.M12 + p.Y * m.M22 + m.M42};
}

Vector2 Vector2::Transform(Vector2 v, const Quaternion& rotation)
{
    // Z is 0 on input, so the third row drops out.
    const RotationRows r(rotation);
    return {v.X * r.R11 + v.Y * r.R21, v.X * r.R12 + v.Y * r.R22};
}

Vector2 Vector2::TransformNormal(Vector2 n, const Matrix& m)
{
    return {n.X * m.M11 + n.Y * m.M21, n.X * m.M12 + n.Y * m.M22};
}

// The fourth column is not read, so there is no perspective divide; use the Vector4 form for
// projections.
Vector3 Vector3::Transform(Vector3 p, const Matrix& m)
{
    return {p.X * m.M11 + p.Y * m.M21 + p.Z * m.M31 + m.M41, p.X * m.M12 + p.Y * m.M22 + p.Z * m.M32 + m.M42,
            p.X * m.M13 + p.Y * m.M23 + p.Z * m.M33 + m.M43};
}

// Scale in the matrix still applies, so the result may need normalizing again.
Vector3 Vector3::TransformNormal(Vector3 n, const Matrix& m)
{
    return {n.X * m.M11 + n.Y * m.M21 + n.Z * m.M31, n.X * m.M12 + n.Y * m.M22 + n.Z * m.M32,
            n.X * m.M13 + n.Y * m.M23 + n.Z * m.M33};
}

Vector4 Vector4::Transform(Vector2 p, const Matrix& m)
{
    return Transform(Vector4(p, 0.0f, 1.0f), m);
}

Vector4 Vector4::Transform(Vector3 p, const Matrix& m)
{
    return Transform(Vector4(p, 1.0f), m);
}

// The fourth row is weighted by W, so W = 1 adds the full translation and W = 0 none.
Vector4 Vector4::Transform(Vector4 v, const Matrix& m)
{
    return {v.X * m.M11 + v.Y * m.M21 + v.Z * m.M31 + v.W * m.M41,
            v.X * m.M12 + v.Y * m.M22 + v.Z * m.M32 + v.W * m.M42,
            v.X * m.M13 + v.Y * m.M23 + v.Z * m.M33 + v.W * m.M43,
            v.X * m.M14 + v.Y * m.M24 + v.Z * m.M34 + v.W * m.M44};
}

Vector4 Vector4::Transform(Vector4 v, const Quaternion& rotation)
{
    const Vector3 xyz = Vector3::Transform(Vector3(v.X, v.Y, v.Z), rotation);
    return {xyz, v.W};
}

} // namespace kitmoor
