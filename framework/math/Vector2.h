/*
 * A pair of floats with the arithmetic, measuring and blending used on 2D points and directions.
 * Simple operations are constexpr and inline; those that take a square root are not constexpr, and
 * the transforms are declared here but defined elsewhere because they need the full Matrix and
 * Quaternion types. The binary operators are built on the compound ones, so a change to a compound
 * operator changes both.
 */
#pragma once

#include "framework/math/MathHelper.h"

#include <cmath>
#include <string>

namespace kitmoor {

struct Matrix;
struct Quaternion;

struct Vector2 {
    float X = 0.0f;
    float Y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : X(x), Y(y) {}
    // Explicit, so that a lone float does not silently turn into a vector.
    constexpr explicit Vector2(float value) : X(value), Y(value) {}

    static const Vector2 Zero;
    static const Vector2 One;
    static const Vector2 UnitX;
    static const Vector2 UnitY;

    float Length() const { return std::sqrt(X * X + Y * Y); }
    constexpr float LengthSquared() const { return X * X + Y * Y; }
    // A zero vector gives NaN components, as the framework does.
    void Normalize()
    {
        // For (3, 4) the factor is 1 / 5, giving (0.6, 0.8).
        const float factor = 1.0f / std::sqrt(X * X + Y * Y);
        X *= factor;
        Y *= factor;
    }

    // Works on its own copy, so the caller's vector keeps its length, unlike with the member
    // function.
    static Vector2 Normalize(Vector2 value)
    {
        value.Normalize();
        return value;
    }
    static constexpr float Dot(Vector2 a, Vector2 b) { return a.X * b.X + a.Y * b.Y; }
    static float Distance(Vector2 a, Vector2 b) { return std::sqrt(DistanceSquared(a, b)); }
    // Leaves out the square root, which is enough for comparing distances or testing against a
    // squared radius.
    static constexpr float DistanceSquared(Vector2 a, Vector2 b)
    {
        const float dx = a.X - b.X;
        const float dy = a.Y - b.Y;
        return dx * dx + dy * dy;
    }
    // Picks per component, so the result can be neither input: (1, 5) and (3, 2) give (1, 2). When
    // a comparison involves NaN, b's component is taken.
    static constexpr Vector2 Min(Vector2 a, Vector2 b) { return {a.X < b.X ? a.X : b.X, a.Y < b.Y ? a.Y : b.Y}; }
    static constexpr Vector2 Max(Vector2 a, Vector2 b) { return {a.X > b.X ? a.X : b.X, a.Y > b.Y ? a.Y : b.Y}; }
    static constexpr Vector2 Clamp(Vector2 value, Vector2 min, Vector2 max)
    {
        return {MathHelper::Clamp(value.X, min.X, max.X), MathHelper::Clamp(value.Y, min.Y, max.Y)};
    }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float amount)
    {
        return {MathHelper::Lerp(a.X, b.X, amount), MathHelper::Lerp(a.Y, b.Y, amount)};
    }
    // Adds the matrix's translation; TransformNormal leaves it out, as a direction has no place to
    // move.
    static Vector2 Transform(Vector2 position, const Matrix& matrix);
    // Rotates with Z taken as 0 and drops the resulting Z, so a rotation out of the plane shortens
    // the vector.
    static Vector2 Transform(Vector2 value, const Quaternion& rotation);
    static Vector2 TransformNormal(Vector2 normal, const Matrix& matrix);

    // "{X:1 Y:2}", numbers as the current culture prints them.
    std::string ToString() const;

    constexpr Vector2 operator-() const { return {-X, -Y}; }
    constexpr Vector2& operator+=(Vector2 o) { X += o.X; Y += o.Y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { X -= o.X; Y -= o.Y; return *this; }
    constexpr Vector2& operator*=(Vector2 o) { X *= o.X; Y *= o.Y; return *this; }
    constexpr Vector2& operator*=(float s) { X *= s; Y *= s; return *this; }
    constexpr Vector2& operator/=(Vector2 o) { X /= o.X; Y /= o.Y; return *this; }
    // Division by a scalar multiplies by its reciprocal, as the framework does.
    constexpr Vector2& operator/=(float d) { const float f = 1.0f / d; X *= f; Y *= f; return *this; }

    // Exact comparison without a tolerance: a NaN component makes a vector unequal even to itself,
    // while 0 and -0 are equal.
    constexpr bool operator==(const Vector2&) const = default;
};

inline constexpr Vector2 Vector2::Zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::One{1.0f, 1.0f};
inline constexpr Vector2 Vector2::UnitX{1.0f, 0.0f};
inline constexpr Vector2 Vector2::UnitY{0.0f, 1.0f};

// The left operand is passed by value, so the compound operator changes a copy.
constexpr Vector2 operator+(Vector2 a, Vector2 b) { return a += b; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return a -= b; }
constexpr Vector2 operator*(Vector2 a, Vector2 b) { return a *= b; }
constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
constexpr Vector2 operator/(Vector2 a, Vector2 b) { return a /= b; }
constexpr Vector2 operator/(Vector2 a, float d) { return a /= d; }

} // namespace kitmoor
