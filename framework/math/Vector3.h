/*
 * Three floats for points, directions and scales in 3D, with the axis constants that fix which way
 * is up and forward. Most of the arithmetic is inline and constexpr. Matrix transforms live in a
 * source file, while the Quaternion overload of Transform is an inline function in Quaternion.h,
 * so code that calls it must include that header. As in Vector2, binary operators reuse the
 * compound ones on a copy.
 */
#pragma once

#include "framework/math/MathHelper.h"
#include "framework/math/Vector2.h"

#include <cmath>
#include <string>

namespace kitmoor {

// Declarations are enough here because both types appear only as references; Quaternion.h itself
// includes this header, so including it back would form a cycle.
struct Matrix;
struct Quaternion;

// Right-handed: +Y is up, forward is −Z.
struct Vector3 {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : X(x), Y(y), Z(z) {}
    constexpr explicit Vector3(float value) : X(value), Y(value), Z(value) {}
    // Lifts a 2D vector to a chosen depth without touching its X and Y.
    constexpr Vector3(Vector2 xy, float z) : X(xy.X), Y(xy.Y), Z(z) {}

    static const Vector3 Zero;
    static const Vector3 One;
    static const Vector3 UnitX;
    static const Vector3 UnitY;
    static const Vector3 UnitZ;
    static const Vector3 Up;
    static const Vector3 Down;
    static const Vector3 Forward;
    static const Vector3 Backward;
    static const Vector3 Left;
    static const Vector3 Right;

    float Length() const { return std::sqrt(X * X + Y * Y + Z * Z); }
    constexpr float LengthSquared() const { return X * X + Y * Y + Z * Z; }
    // A zero vector gives NaN components, as the framework does.
    void Normalize()
    {
        // The length is read before any component changes; (0, 3, 4) gives a factor of 0.2 and
        // ends as (0, 0.6, 0.8).
        const float factor = 1.0f / std::sqrt(X * X + Y * Y + Z * Z);
        X *= factor;
        Y *= factor;
        Z *= factor;
    }

    // Returns a scaled copy and leaves the argument's source alone.
    static Vector3 Normalize(Vector3 value)
    {
        value.Normalize();
        return value;
    }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
    // Perpendicular to both inputs, with a length of |a||b| times the sine of the angle between
    // them. Order matters: UnitX with UnitY gives UnitZ, and swapping them gives the opposite.
    // Parallel or zero inputs give the zero vector, which must not then be normalized.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b)
    {
        return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
    }
    static float Distance(Vector3 a, Vector3 b) { return std::sqrt(DistanceSquared(a, b)); }
    // Serves Distance, and on its own spares the square root when distances are just compared.
    static constexpr float DistanceSquared(Vector3 a, Vector3 b)
    {
        const float dx = a.X - b.X;
        const float dy = a.Y - b.Y;
        const float dz = a.Z - b.Z;
        return dx * dx + dy * dy + dz * dz;
    }
    // Applied to two corners of a box, this and Max give its lowest and highest corner, whichever
    // corners were passed. (1, 5, 0) and (3, 2, 4) give a minimum of (1, 2, 0).
    static constexpr Vector3 Min(Vector3 a, Vector3 b)
    {
        return {a.X < b.X ? a.X : b.X, a.Y < b.Y ? a.Y : b.Y, a.Z < b.Z ? a.Z : b.Z};
    }
    static constexpr Vector3 Max(Vector3 a, Vector3 b)
    {
        return {a.X > b.X ? a.X : b.X, a.Y > b.Y ? a.Y : b.Y, a.Z > b.Z ? a.Z : b.Z};
    }
    // Limits each axis on its own, so the direction of a vector can change.
    static constexpr Vector3 Clamp(Vector3 value, Vector3 min, Vector3 max)
    {
        return {MathHelper::Clamp(value.X, min.X, max.X), MathHelper::Clamp(value.Y, min.Y, max.Y),
                MathHelper::Clamp(value.Z, min.Z, max.Z)};
    }
    // Blends along a straight line; between two unit directions the result is generally shorter
    // than 1.
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float amount)
    {
        return {MathHelper::Lerp(a.X, b.X, amount), MathHelper::Lerp(a.Y, b.Y, amount),
                MathHelper::Lerp(a.Z, b.Z, amount)};
    }
    // For points: includes the translation row. Use TransformNormal for directions, which must not
    // shift when an object moves.
    static Vector3 Transform(Vector3 position, const Matrix& matrix);
    // Defined with Quaternion.
    static inline Vector3 Transform(Vector3 value, const Quaternion& rotation);
    static Vector3 TransformNormal(Vector3 normal, const Matrix& matrix);

    // "{X:1 Y:2 Z:3}", numbers as the current culture prints them.
    std::string ToString() const;

    constexpr Vector3 operator-() const { return {-X, -Y, -Z}; }
    constexpr Vector3& operator+=(Vector3 o) { X += o.X; Y += o.Y; Z += o.Z; return *this; }
    constexpr Vector3& operator-=(Vector3 o) { X -= o.X; Y -= o.Y; Z -= o.Z; return *this; }
    constexpr Vector3& operator*=(Vector3 o) { X *= o.X; Y *= o.Y; Z *= o.Z; return *this; }
    constexpr Vector3& operator*=(float s) { X *= s; Y *= s; Z *= s; return *this; }
    // Divides by component without a check, so a zero in o gives infinity, or NaN where the
    // component is zero too.
    constexpr Vector3& operator/=(Vector3 o) { X /= o.X; Y /= o.Y; Z /= o.Z; return *this; }
    // Division by a scalar multiplies by its reciprocal, as the framework does.
    constexpr Vector3& operator/=(float d) { const float f = 1.0f / d; X *= f; Y *= f; Z *= f; return *this; }

    // Compares exactly, so results of different calculations rarely match even when they are
    // close.
    constexpr bool operator==(const Vector3&) const = default;
};

inline constexpr Vector3 Vector3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::One{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::UnitX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::UnitY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::UnitZ{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::Up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::Down{0.0f, -1.0f, 0.0f};
// Follows from the right-handed axes: Cross(Right, Up) is (0, 0, 1), which is Backward, so Forward
// has the negative Z.
inline constexpr Vector3 Vector3::Forward{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 Vector3::Backward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::Left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Right{1.0f, 0.0f, 0.0f};

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return a += b; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return a -= b; }
constexpr Vector3 operator*(Vector3 a, Vector3 b) { return a *= b; }
// Scales all axes alike, whereas the overload that takes two vectors multiplies component by
// component and is neither a dot nor a cross product.
constexpr Vector3 operator*(Vector3 a, float s) { return a *= s; }
constexpr Vector3 operator*(float s, Vector3 a) { return a *= s; }
constexpr Vector3 operator/(Vector3 a, Vector3 b) { return a /= b; }
constexpr Vector3 operator/(Vector3 a, float d) { return a /= d; }

} // namespace kitmoor
