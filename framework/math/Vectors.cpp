#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"

namespace kitmoor {

namespace {

// The rotation matrix of a unit quaternion, rows as used by a row vector.
struct RotationRows {
    float R11, R12, R13, R21, R22, R23, R31, R32, R33;

    explicit RotationRows(const Quaternion& q)
    {
        const float x2 = q.X + q.X;
        const float y2 = q.Y + q.Y;
        const float z2 = q.Z + q.Z;
        const float wx = q.W * x2;
        const float wy = q.W * y2;
        const float wz = q.W * z2;
        const float xx = q.X * x2;
        const float xy = q.X * y2;
        const float xz = q.X * z2;
        const float yy = q.Y * y2;
        const float yz = q.Y * z2;
        const float zz = q.Z * z2;
        R11 = 1.0f - yy - zz;
        R12 = xy + wz;
        R13 = xz - wy;
        R21 = xy - wz;
        R22 = 1.0f - xx - zz;
        R23 = yz + wx;
        R31 = xz + wy;
        R32 = yz - wx;
        R33 = 1.0f - xx - yy;
    }
};

} // namespace

Vector2 Vector2::Transform(Vector2 p, const Matrix& m)
{
    return {p.X * m.M11 + p.Y * m.M21 + m.M41, p.X * m.M12 + p.Y * m.M22 + m.M42};
}

Vector2 Vector2::Transform(Vector2 v, const Quaternion& rotation)
{
    const RotationRows r(rotation);
    return {v.X * r.R11 + v.Y * r.R21, v.X * r.R12 + v.Y * r.R22};
}

Vector2 Vector2::TransformNormal(Vector2 n, const Matrix& m)
{
    return {n.X * m.M11 + n.Y * m.M21, n.X * m.M12 + n.Y * m.M22};
}

Vector3 Vector3::Transform(Vector3 p, const Matrix& m)
{
    return {p.X * m.M11 + p.Y * m.M21 + p.Z * m.M31 + m.M41, p.X * m.M12 + p.Y * m.M22 + p.Z * m.M32 + m.M42,
            p.X * m.M13 + p.Y * m.M23 + p.Z * m.M33 + m.M43};
}

Vector3 Vector3::Transform(Vector3 v, const Quaternion& rotation)
{
    const RotationRows r(rotation);
    return {v.X * r.R11 + v.Y * r.R21 + v.Z * r.R31, v.X * r.R12 + v.Y * r.R22 + v.Z * r.R32,
            v.X * r.R13 + v.Y * r.R23 + v.Z * r.R33};
}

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
