/*
 * Integer 2D point with componentwise arithmetic, convertible to a float vector.
 */
#pragma once

#include "framework/math/Vector2.h"

#include <string>

namespace kitmoor {

struct Point {
    int X = 0;
    int Y = 0;

    constexpr Point() = default;
    constexpr Point(int x, int y) : X(x), Y(y) {}

    static const Point Zero;

    // Beyond 2^24 in magnitude, floats cannot hold every int, so coordinates may round.
    constexpr Vector2 ToVector2() const { return {static_cast<float>(X), static_cast<float>(Y)}; }
    // "{X:1 Y:2}".
    std::string ToString() const;

    constexpr bool operator==(const Point&) const = default;
};

inline constexpr Point Point::Zero{0, 0};

constexpr Point operator+(Point a, Point b) { return {a.X + b.X, a.Y + b.Y}; }
constexpr Point operator-(Point a, Point b) { return {a.X - b.X, a.Y - b.Y}; }
constexpr Point operator*(Point a, Point b) { return {a.X * b.X, a.Y * b.Y}; }
// Truncates toward zero, so −7 / 2 gives −3; neither divisor component may be zero.
constexpr Point operator/(Point a, Point b) { return {a.X / b.X, a.Y / b.Y}; }

} // namespace kitmoor
