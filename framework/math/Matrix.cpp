/*
 * Builds 4×4 transforms for the row-vector convention, combines them, and takes them apart again.
 * The factory functions return complete matrices by value, and callers chain them through
 * Multiply, where the left operand acts first. Invert and Determinant expand along the first row
 * using the same 2×2 minors, and Decompose relies on the determinant's sign to detect mirroring.
 * No state is shared between calls.
 */
#include "framework/math/Matrix.h"

#include "support/Errors.h"

#include <cmath>

namespace kitmoor {

namespace {

// Angles are evaluated in double and narrowed, as the framework does, so results repeat exactly.
float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
// The float nearest π/2 lies slightly above it, so Cos(PiOver2) gives about −4.4e-8 rather than 0.
// Quarter-turn matrices carry that residue, so compare them with a tolerance.
float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

} // namespace

// Row 2 is the image of +Y: (0, c, s), so a quarter turn carries +Y onto +Z.
Matrix Matrix::CreateRotationX(float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

// The minus sign sits in the first row here, unlike X and Z: a quarter turn carries +Z onto +X,
// and +X onto −Z.
Matrix Matrix::CreateRotationY(float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// Row 1 is the image of +X: (c, s, 0), so a quarter turn carries +X onto +Y.
Matrix Matrix::CreateRotationZ(float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Each off-diagonal pair shares a symmetric part such as xy(1 − c) and differs in the sign of its
// sine term. For the axis (0, 0, 1) this reduces to CreateRotationZ. The axis is not normalized
// here, and another length would bring scaling or shear into the result.
Matrix Matrix::CreateFromAxisAngle(Vector3 axis, float angle)
{
    const float x = axis.X;
    const float y = axis.Y;
    const float z = axis.Z;
    const float s = Sin(angle);
    const float c = Cos(angle);
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float xy = x * y;
    const float xz = x * z;
    const float yz = y * z;
    return {xx + c * (1.0f - xx), xy - c * xy + s * z, xz - c * xz - s * y, 0,
            xy - c * xy - s * z, yy + c * (1.0f - yy), yz - c * yz + s * x, 0,
            xz - c * xz + s * y, yz - c * yz - s * x, zz + c * (1.0f - zz), 0,
            0, 0, 0, 1};
}

// Expects a unit quaternion, since the diagonal terms use X² + Y² + Z² + W² = 1. For a quarter
// turn about Z, Z and W are both about 0.7071, so zz = zw = 0.5, M11 = 0 and M12 = 1, matching
// CreateRotationZ.
Matrix Matrix::CreateFromQuaternion(Quaternion q)
{
    const float xx = q.X * q.X;
    const float yy = q.Y * q.Y;
    const float zz = q.Z * q.Z;
    const float xy = q.X * q.Y;
    const float zw = q.Z * q.W;
    const float zx = q.Z * q.X;
    const float yw = q.Y * q.W;
    const float yz = q.Y * q.Z;
    const float xw = q.X * q.W;
    return {1.0f - 2.0f * (yy + zz), 2.0f * (xy + zw), 2.0f * (zx - yw), 0,
            2.0f * (xy - zw), 1.0f - 2.0f * (zz + xx), 2.0f * (yz + xw), 0,
            2.0f * (zx + yw), 2.0f * (yz - xw), 1.0f - 2.0f * (yy + xx), 0,
            0, 0, 0, 1};
}

// The order of the three turns is decided by the quaternion factory, so both routes give the same
// rotation.
Matrix Matrix::CreateFromYawPitchRoll(float yaw, float pitch, float roll)
{
    return CreateFromQuaternion(Quaternion::CreateFromYawPitchRoll(yaw, pitch, roll));
}

Matrix Matrix::CreateWorld(Vector3 position, Vector3 forward, Vector3 up)
{
    const Vector3 z = Vector3::Normalize(forward);
    Vector3 x = Vector3::Cross(forward, up);
    // Crossing with forward again makes y perpendicular to both axes even when up is tilted. Up
    // must not be zero or parallel to forward, or the cross product vanishes and leaves no
    // direction for x or y.
    Vector3 y = Vector3::Cross(x, forward);
    x.Normalize();
    y.Normalize();
    Matrix result;
    result.Right(x);
    result.Up(y);
    // The setter stores the negated vector in the third row. Forward (0, 0, −1) with up (0, 1, 0)
    // therefore gives an identity rotation.
    result.Forward(z);
    result.Translation(position);
    // A default Matrix is all zeros, so without this the translation row would carry w = 0.
    result.M44 = 1.0f;
    return result;
}

Matrix Matrix::CreateLookAt(Vector3 cameraPosition, Vector3 cameraTarget, Vector3 cameraUpVector)
{
    // The camera's own axes: z points back from the target, x to the right, y up.
    const Vector3 z = Vector3::Normalize(cameraPosition - cameraTarget);
    const Vector3 x = Vector3::Normalize(Vector3::Cross(cameraUpVector, z));
    // z and x are perpendicular unit vectors, so their cross product already has unit length.
    const Vector3 y = Vector3::Cross(z, x);
    // The axes fill columns because the inverse of a rotation is its transpose; the last row moves
    // the camera to the origin. From (0, 0, 5) looking at the origin, M43 is −5, so the target
    // lands at z = −5, in front of the camera.
    return {x.X, y.X, z.X, 0,
            x.Y, y.Y, z.Y, 0,
            x.Z, y.Z, z.Z, 0,
            -Vector3::Dot(x, cameraPosition), -Vector3::Dot(y, cameraPosition), -Vector3::Dot(z, cameraPosition), 1};
}

Matrix Matrix::CreatePerspectiveFieldOfView(float fieldOfView, float aspectRatio, float nearPlaneDistance,
                                            float farPlaneDistance)
{
    // The negated comparisons also reject NaN, which a plain fieldOfView <= 0 test would let
    // through.
    if (!(fieldOfView > 0.0f) || !(fieldOfView < MathHelper::Pi))
        throw InvalidArgumentError("fieldOfView must be between 0 and π.");
    if (!(nearPlaneDistance > 0.0f)) throw InvalidArgumentError("nearPlaneDistance must be greater than 0.");
    if (!(farPlaneDistance > 0.0f)) throw InvalidArgumentError("farPlaneDistance must be greater than 0.");
    if (!(nearPlaneDistance < farPlaneDistance))
        throw InvalidArgumentError("nearPlaneDistance must be less than farPlaneDistance.");
    const float yScale = 1.0f / static_cast<float>(std::tan(static_cast<double>(fieldOfView * 0.5f)));
    const float xScale = yScale / aspectRatio;
    // Negative after the checks above, because visible points have negative z in view space.
    const float depth = nearPlaneDistance - farPlaneDistance;
    // M34 = −1 copies −z into w for the perspective divide. With near 1 and far 101, M33 and M43
    // are both −1.01: z = −1 gives 0 / 1 = 0, and z = −101 gives 101 / 101 = 1.
    return {xScale, 0, 0, 0,
            0, yScale, 0, 0,
            0, 0, farPlaneDistance / depth, -1,
            0, 0, nearPlaneDistance * farPlaneDistance / depth, 0};
}

Matrix Matrix::CreateOrthographic(float width, float height, float zNearPlane, float zFarPlane)
{
    const float depth = zNearPlane - zFarPlane;
    // w stays 1, so size does not change with distance. With near 1 and far 11, M33 and M43 are
    // −0.1, mapping z = −1 to 0 and z = −11 to 1.
    return {2.0f / width, 0, 0, 0,
            0, 2.0f / height, 0, 0,
            0, 0, 1.0f / depth, 0,
            0, 0, zNearPlane / depth, 1};
}

Matrix Matrix::CreateOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                           float zFarPlane)
{
    const float depth = zNearPlane - zFarPlane;
    // For left 0 and right 800, the x scale is 0.0025 and the offset −1, so 0 maps to −1 and 800
    // to 1. Passing bottom 600 and top 0 makes the y scale negative, which puts y = 0 at the upper
    // edge.
    return {2.0f / (right - left), 0, 0, 0,
            0, 2.0f / (top - bottom), 0, 0,
            0, 0, 1.0f / depth, 0,
            (left + right) / (left - right), (top + bottom) / (bottom - top), zNearPlane / depth, 1};
}

Matrix Matrix::Invert(const Matrix& m)
{
    // Adjugate over the determinant. The 2×2 minors of rows 3-4 give the first two rows of cofactors,
    // those of rows 2-4 the other two.
    const float a = m.M33 * m.M44 - m.M34 * m.M43;
    const float b = m.M32 * m.M44 - m.M34 * m.M42;
    const float c = m.M32 * m.M43 - m.M33 * m.M42;
    const float d = m.M31 * m.M44 - m.M34 * m.M41;
    const float e = m.M31 * m.M43 - m.M33 * m.M41;
    const float f = m.M31 * m.M42 - m.M32 * m.M41;

    const float c11 = m.M22 * a - m.M23 * b + m.M24 * c;
    const float c12 = -(m.M21 * a - m.M23 * d + m.M24 * e);
    const float c13 = m.M21 * b - m.M22 * d + m.M24 * f;
    const float c14 = -(m.M21 * c - m.M22 * e + m.M23 * f);
    // The determinant comes from the first-row expansion, reusing the four cofactors just
    // computed.
    const float inv = 1.0f / (m.M11 * c11 + m.M12 * c12 + m.M13 * c13 + m.M14 * c14);

    Matrix r;
    // Cofactors of row 1 go into column 1, which performs the adjugate's transpose. For a scale of
    // (2, 4, 5), c11 is 20 and the determinant 40, giving 0.5.
    r.M11 = c11 * inv;
    r.M21 = c12 * inv;
    r.M31 = c13 * inv;
    r.M41 = c14 * inv;
    r.M12 = -(m.M12 * a - m.M13 * b + m.M14 * c) * inv;
    r.M22 = (m.M11 * a - m.M13 * d + m.M14 * e) * inv;
    r.M32 = -(m.M11 * b - m.M12 * d + m.M14 * f) * inv;
    r.M42 = (m.M11 * c - m.M12 * e + m.M13 * f) * inv;

    // Minors of rows 2 and 4, for the cofactors of row 3.
    const float g = m.M23 * m.M44 - m.M24 * m.M43;
    const float h = m.M22 * m.M44 - m.M24 * m.M42;
    const float i = m.M22 * m.M43 - m.M23 * m.M42;
    const float j = m.M21 * m.M44 - m.M24 * m.M41;
    const float k = m.M21 * m.M43 - m.M23 * m.M41;
    const float l = m.M21 * m.M42 - m.M22 * m.M41;
    r.M13 = (m.M12 * g - m.M13 * h + m.M14 * i) * inv;
    r.M23 = -(m.M11 * g - m.M13 * j + m.M14 * k) * inv;
    r.M33 = (m.M11 * h - m.M12 * j + m.M14 * l) * inv;
    r.M43 = -(m.M11 * i - m.M12 * k + m.M13 * l) * inv;

    // Minors of rows 2 and 3, for the cofactors of row 4.
    const float n = m.M23 * m.M34 - m.M24 * m.M33;
    const float o = m.M22 * m.M34 - m.M24 * m.M32;
    const float p = m.M22 * m.M33 - m.M23 * m.M32;
    const float q = m.M21 * m.M34 - m.M24 * m.M31;
    const float s = m.M21 * m.M33 - m.M23 * m.M31;
    const float t = m.M21 * m.M32 - m.M22 * m.M31;
    r.M14 = -(m.M12 * n - m.M13 * o + m.M14 * p) * inv;
    r.M24 = (m.M11 * n - m.M13 * q + m.M14 * s) * inv;
    r.M34 = -(m.M11 * o - m.M12 * q + m.M14 * t) * inv;
    r.M44 = (m.M11 * p - m.M12 * s + m.M13 * t) * inv;
    return r;
}

// Each element is a row of a times a column of b. Scaling by 2 and then translating by 3 takes x =
// 1 to 5; swapping the operands gives 8.
Matrix Matrix::Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    r.M11 = a.M11 * b.M11 + a.M12 * b.M21 + a.M13 * b.M31 + a.M14 * b.M41;
    r.M12 = a.M11 * b.M12 + a.M12 * b.M22 + a.M13 * b.M32 + a.M14 * b.M42;
    r.M13 = a.M11 * b.M13 + a.M12 * b.M23 + a.M13 * b.M33 + a.M14 * b.M43;
    r.M14 = a.M11 * b.M14 + a.M12 * b.M24 + a.M13 * b.M34 + a.M14 * b.M44;
    r.M21 = a.M21 * b.M11 + a.M22 * b.M21 + a.M23 * b.M31 + a.M24 * b.M41;
    r.M22 = a.M21 * b.M12 + a.M22 * b.M22 + a.M23 * b.M32 + a.M24 * b.M42;
    r.M23 = a.M21 * b.M13 + a.M22 * b.M23 + a.M23 * b.M33 + a.M24 * b.M43;
    r.M24 = a.M21 * b.M14 + a.M22 * b.M24 + a.M23 * b.M34 + a.M24 * b.M44;
    r.M31 = a.M31 * b.M11 + a.M32 * b.M21 + a.M33 * b.M31 + a.M34 * b.M41;
    r.M32 = a.M31 * b.M12 + a.M32 * b.M22 + a.M33 * b.M32 + a.M34 * b.M42;
    r.M33 = a.M31 * b.M13 + a.M32 * b.M23 + a.M33 * b.M33 + a.M34 * b.M43;
    r.M34 = a.M31 * b.M14 + a.M32 * b.M24 + a.M33 * b.M34 + a.M34 * b.M44;
    r.M41 = a.M41 * b.M11 + a.M42 * b.M21 + a.M43 * b.M31 + a.M44 * b.M41;
    r.M42 = a.M41 * b.M12 + a.M42 * b.M22 + a.M43 * b.M32 + a.M44 * b.M42;
    r.M43 = a.M41 * b.M13 + a.M42 * b.M23 + a.M43 * b.M33 + a.M44 * b.M43;
    r.M44 = a.M41 * b.M14 + a.M42 * b.M24 + a.M43 * b.M34 + a.M44 * b.M44;
    return r;
}

float Matrix::Determinant() const
{
    const float a = M33 * M44 - M34 * M43;
    const float b = M32 * M44 - M34 * M42;
    const float c = M32 * M43 - M33 * M42;
    const float d = M31 * M44 - M34 * M41;
    const float e = M31 * M43 - M33 * M41;
    const float f = M31 * M42 - M32 * M41;
    return M11 * (M22 * a - M23 * b + M24 * c) - M12 * (M21 * a - M23 * d + M24 * e) +
           M13 * (M21 * b - M22 * d + M24 * f) - M14 * (M21 * c - M22 * e + M23 * f);
}

// On failure, scale and translation are already written and remain valid to read.
bool Matrix::Decompose(Vector3& scale, Quaternion& rotation, Vector3& translation) const
{
    translation = Translation();
    // A mirrored basis keeps its reflection in the scale, so the rotation stays proper.
    const float sign = Determinant() < 0.0f ? -1.0f : 1.0f;
    // Row lengths are the scales because scaling is applied first. Only X takes the sign, so
    // CreateScale(1, −1, 1) comes back as scale (−1, 1, 1) with a half turn about Z: the product
    // matches, not the original factors.
    scale = Vector3(sign * std::sqrt(M11 * M11 + M12 * M12 + M13 * M13), std::sqrt(M21 * M21 + M22 * M22 + M23 * M23),
                    std::sqrt(M31 * M31 + M32 * M32 + M33 * M33));
    // Must precede the divisions below, which would otherwise divide by zero.
    if (scale.X == 0.0f || scale.Y == 0.0f || scale.Z == 0.0f) {
        rotation = Quaternion::Identity;
        return false;
    }
    const Matrix unit(M11 / scale.X, M12 / scale.X, M13 / scale.X, 0,
                      M21 / scale.Y, M22 / scale.Y, M23 / scale.Y, 0,
                      M31 / scale.Z, M32 / scale.Z, M33 / scale.Z, 0,
                      0, 0, 0, 1);
    rotation = Quaternion::CreateFromRotationMatrix(unit);
    return true;
}

// M44 is scaled too, so this is not a larger transform: Identity * 2 gives w = 2, which a divide
// by w cancels.
Matrix operator*(const Matrix& m, float s)
{
    return {m.M11 * s, m.M12 * s, m.M13 * s, m.M14 * s, m.M21 * s, m.M22 * s, m.M23 * s, m.M24 * s,
            m.M31 * s, m.M32 * s, m.M33 * s, m.M34 * s, m.M41 * s, m.M42 * s, m.M43 * s, m.M44 * s};
}

// Adding two affine matrices leaves M44 = 2; blends need weights that sum to 1.
Matrix operator+(const Matrix& a, const Matrix& b)
{
    return {a.M11 + b.M11, a.M12 + b.M12, a.M13 + b.M13, a.M14 + b.M14, a.M21 + b.M21, a.M22 + b.M22,
            a.M23 + b.M23, a.M24 + b.M24, a.M31 + b.M31, a.M32 + b.M32, a.M33 + b.M33, a.M34 + b.M34,
            a.M41 + b.M41, a.M42 + b.M42, a.M43 + b.M43, a.M44 + b.M44};
}

Matrix operator-(const Matrix& a, const Matrix& b)
{
    return {a.M11 - b.M11, a.M12 - b.M12, a.M13 - b.M13, a.M14 - b.M14, a.M21 - b.M21, a.M22 - b.M22,
            a.M23 - b.M23, a.M24 - b.M24, a.M31 - b.M31, a.M32 - b.M32, a.M33 - b.M33, a.M34 - b.M34,
            a.M41 - b.M41, a.M42 - b.M42, a.M43 - b.M43, a.M44 - b.M44};
}

} // namespace kitmoor
