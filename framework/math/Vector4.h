/*
 * Four floats, used mainly for homogeneous coordinates: W = 1 lets a matrix's translation act on a
 * point and W = 0 shuts it out. The arithmetic treats W like the other components, including in
 * Length, Dot and Normalize. The matrix overloads of Transform that take smaller vectors fill in
 * the absent components and pass on to the Vector4 one. The Quaternion overload is the exception
 * that leaves W alone.
 */
#pragma once

#include "framework/math/MathHelper.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"

#include <cmath>
#include <string>

namespace kitmoor {

struct Matrix;
struct Quaternion;

struct Vector4 {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float W = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
    // Sets W as well as X, Y and Z, so Vector4(1.0f) equals One; explicit to prevent conversion
    // from a plain float.
    constexpr explicit Vector4(float value) : X(value), Y(value), Z(value), W(value) {}
    constexpr Vector4(Vector2 xy, float z, float w) : X(xy.X), Y(xy.Y), Z(z), W(w) {}
    // The caller decides on w: 1 for a position, 0 for a direction.
    constexpr Vector4(Vector3 xyz, float w) : X(xyz.X), Y(xyz.Y), Z(xyz.Z), W(w) {}

    static const Vector4 Zero;
    static const Vector4 One;
    static const Vector4 UnitX;
    static const Vector4 UnitY;
    static const Vector4 UnitZ;
    static const Vector4 UnitW;

    float Length() const { return std::sqrt(X * X + Y * Y + Z * Z + W * W); }
    constexpr float LengthSquared() const { return X * X + Y * Y + Z * Z + W * W; }
    // A zero vector gives NaN components, as the framework does.
    void Normalize()
    {
        // W counts towards the length: (2, 2, 2, 2) has a squared length of 16, so the factor is
        // 0.25 and the result is (0.5, 0.5, 0.5, 0.5). This is not the perspective divide, which
        // would divide by W.
        const float factor = 1.0f / std::sqrt(X * X + Y * Y + Z * Z + W * W);
        X *= factor;
        Y *= factor;
        Z *= factor;
        W *= factor;
    }

    // The argument is a copy, so the original stays as it was.
    static Vector4 Normalize(Vector4 value)
    {
        value.Normalize();
        return value;
    }
    // With W = 0 on either side this equals the 3D dot product; a plane stored as normal and D,
    // dotted with a point at W = 1, gives Dot(Normal, point) + D.
    static constexpr float Dot(Vector4 a, Vector4 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W; }
    static float Distance(Vector4 a, Vector4 b) { return std::sqrt(DistanceSquared(a, b)); }
    // Differences in W add to the result, so two points should carry the same W if the 3D distance
    // is wanted.
    static constexpr float DistanceSquared(Vector4 a, Vector4 b)
    {
        const float dx = a.X - b.X;
        const float dy = a.Y - b.Y;
        const float dz = a.Z - b.Z;
        const float dw = a.W - b.W;
        return dx * dx + dy * dy + dz * dz + dw * dw;
    }
    // Chooses per component, W included, so the result may mix both inputs.
    static constexpr Vector4 Min(Vector4 a, Vector4 b)
    {
        return {a.X < b.X ? a.X : b.X, a.Y < b.Y ? a.Y : b.Y, a.Z < b.Z ? a.Z : b.Z, a.W < b.W ? a.W : b.W};
    }
    static constexpr Vector4 Max(Vector4 a, Vector4 b)
    {
        return {a.X > b.X ? a.X : b.X, a.Y > b.Y ? a.Y : b.Y, a.Z > b.Z ? a.Z : b.Z, a.W > b.W ? a.W : b.W};
    }
    static constexpr Vector4 Clamp(Vector4 value, Vector4 min, Vector4 max)
    {
        return {MathHelper::Clamp(value.X, min.X, max.X), MathHelper::Clamp(value.Y, min.Y, max.Y),
                MathHelper::Clamp(value.Z, min.Z, max.Z), MathHelper::Clamp(value.W, min.W, max.W)};
    }
    // Interpolates W along with the rest, so a blend of a point and a direction has a W between 0
    // and 1 for amounts in that range.
    static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float amount)
    {
        return {MathHelper::Lerp(a.X, b.X, amount), MathHelper::Lerp(a.Y, b.Y, amount),
                MathHelper::Lerp(a.Z, b.Z, amount), MathHelper::Lerp(a.W, b.W, amount)};
    }
    // Points get w = 1, so the translation row applies.
    static Vector4 Transform(Vector2 position, const Matrix& matrix);
    static Vector4 Transform(Vector3 position, const Matrix& matrix);
    // Uses W as it stands and keeps the transformed W, so after a projection the caller still has
    // to divide by it.
    static Vector4 Transform(Vector4 value, const Matrix& matrix);
    // Rotates X, Y and Z and hands W back unchanged.
    static Vector4 Transform(Vector4 value, const Quaternion& rotation);

    // "{X:1 Y:2 Z:3 W:4}", numbers as the current culture prints them.
    std::string ToString() const;

    constexpr Vector4 operator-() const { return {-X, -Y, -Z, -W}; }
    constexpr Vector4& operator+=(Vector4 o) { X += o.X; Y += o.Y; Z += o.Z; W += o.W; return *this; }
    constexpr Vector4& operator-=(Vector4 o) { X -= o.X; Y -= o.Y; Z -= o.Z; W -= o.W; return *this; }
    constexpr Vector4& operator*=(Vector4 o) { X *= o.X; Y *= o.Y; Z *= o.Z; W *= o.W; return *this; }
    constexpr Vector4& operator*=(float s) { X *= s; Y *= s; Z *= s; W *= s; return *this; }
    constexpr Vector4& operator/=(Vector4 o) { X /= o.X; Y /= o.Y; Z /= o.Z; W /= o.W; return *this; }
    // Division by a scalar multiplies by its reciprocal, as the framework does.
    constexpr Vector4& operator/=(float d)
    {
        // One division serves four products. The rounded reciprocal can make the last bit differ
        // from a direct division, and d = 0 gives infinity, or NaN for components that are zero.
        const float f = 1.0f / d;
        X *= f; Y *= f; Z *= f; W *= f;
        return *this;
    }

    // Exact on all four components, so vectors that differ just in W are unequal.
    constexpr bool operator==(const Vector4&) const = default;
};

// Defined after the struct because a constexpr object needs the complete type; inline lets many
// source files share one definition.
inline constexpr Vector4 Vector4::Zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::One{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vector4 Vector4::UnitX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::UnitY{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::UnitZ{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Vector4 Vector4::UnitW{0.0f, 0.0f, 0.0f, 1.0f};

// Passing a by value gives the compound operator a copy to work on, and that result is returned.
constexpr Vector4 operator+(Vector4 a, Vector4 b) { return a += b; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return a -= b; }
constexpr Vector4 operator*(Vector4 a, Vector4 b) { return a *= b; }
constexpr Vector4 operator*(Vector4 a, float s) { return a *= s; }
constexpr Vector4 operator*(float s, Vector4 a) { return a *= s; }
constexpr Vector4 operator/(Vector4 a, Vector4 b) { return a /= b; }
// Goes through the reciprocal, unlike the component-wise overload above, so dividing by 3 and by
// Vector4(3.0f) may differ in the last bit.
constexpr Vector4 operator/(Vector4 a, float d) { return a /= d; }

} // namespace kitmoor
