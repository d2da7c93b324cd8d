#pragma once

#include "framework/math/Vector3.h"

#include <cmath>
#include <string>

namespace kitmoor {

struct Matrix;

// A rotation; the product a × b applies b first, then a (Hamilton product).
struct Quaternion {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float W = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
    constexpr Quaternion(Vector3 vector, float scalar) : X(vector.X), Y(vector.Y), Z(vector.Z), W(scalar) {}

    static const Quaternion Identity;

    // Yaw about Y, pitch about X, roll about Z; roll applies first, yaw last.
    static Quaternion CreateFromYawPitchRoll(float yaw, float pitch, float roll);
    // The axis must be of unit length.
    static Quaternion CreateFromAxisAngle(Vector3 axis, float angle);
    // From the rotation part of a matrix without scale.
    static Quaternion CreateFromRotationMatrix(const Matrix& matrix);

    float Length() const { return std::sqrt(X * X + Y * Y + Z * Z + W * W); }
    constexpr float LengthSquared() const { return X * X + Y * Y + Z * Z + W * W; }
    void Normalize()
    {
        const float factor = 1.0f / std::sqrt(X * X + Y * Y + Z * Z + W * W);
        X *= factor;
        Y *= factor;
        Z *= factor;
        W *= factor;
    }
    constexpr void Conjugate()
    {
        X = -X;
        Y = -Y;
        Z = -Z;
    }

    static Quaternion Normalize(Quaternion value)
    {
        value.Normalize();
        return value;
    }
    static constexpr Quaternion Conjugate(Quaternion value) { return {-value.X, -value.Y, -value.Z, value.W}; }
    static constexpr Quaternion Inverse(Quaternion value)
    {
        const float factor = 1.0f / value.LengthSquared();
        return {-value.X * factor, -value.Y * factor, -value.Z * factor, value.W * factor};
    }
    static constexpr float Dot(Quaternion a, Quaternion b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W; }
    // first applied, then second: second × first.
    static constexpr Quaternion Concatenate(Quaternion first, Quaternion second);
    // Spherical blend along the shorter arc, unnormalized; near-equal rotations fall back to a linear blend.
    static Quaternion Slerp(Quaternion from, Quaternion to, float amount);
    // Linear blend along the shorter arc, then normalized.
    static Quaternion Lerp(Quaternion from, Quaternion to, float amount);

    // "{X:0 Y:0 Z:0 W:1}", numbers as the current culture prints them.
    std::string ToString() const;

    constexpr Quaternion operator-() const { return {-X, -Y, -Z, -W}; }
    constexpr bool operator==(const Quaternion&) const = default;
};

inline constexpr Quaternion Quaternion::Identity{0.0f, 0.0f, 0.0f, 1.0f};

constexpr Quaternion operator*(Quaternion a, Quaternion b)
{
    const float cx = a.Y * b.Z - a.Z * b.Y;
    const float cy = a.Z * b.X - a.X * b.Z;
    const float cz = a.X * b.Y - a.Y * b.X;
    const float dot = a.X * b.X + a.Y * b.Y + a.Z * b.Z;
    return {a.X * b.W + b.X * a.W + cx, a.Y * b.W + b.Y * a.W + cy, a.Z * b.W + b.Z * a.W + cz, a.W * b.W - dot};
}
constexpr Quaternion operator*(Quaternion q, float s) { return {q.X * s, q.Y * s, q.Z * s, q.W * s}; }
constexpr Quaternion operator+(Quaternion a, Quaternion b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z, a.W + b.W}; }
constexpr Quaternion operator-(Quaternion a, Quaternion b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.W - b.W}; }

constexpr Quaternion Quaternion::Concatenate(Quaternion first, Quaternion second) { return second * first; }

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

// Particles and cars rotate many points a frame: inline, so repeated rotations share their work.
inline Vector3 Vector3::Transform(Vector3 v, const Quaternion& rotation)
{
    const RotationRows r(rotation);
    return {v.X * r.R11 + v.Y * r.R21 + v.Z * r.R31, v.X * r.R12 + v.Y * r.R22 + v.Z * r.R32,
            v.X * r.R13 + v.Y * r.R23 + v.Z * r.R33};
}

} // namespace kitmoor
