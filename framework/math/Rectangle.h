/*
 * Keeps an integer rectangle as a corner and a size, and derives the far edges on demand. The
 * containment, overlap and combining functions work from those half-open edges, so neighbours that
 * share an edge do not overlap. Edge sums, Inflate and Offset go through Wrap, which makes extreme
 * values wrap round. Width and Height are stored as given, without a check for negative values.
 */
#pragma once

#include "framework/math/Point.h"
#include "framework/math/Vector2.h"

#include <cstdint>
#include <string>

namespace kitmoor {

// Integer rectangle; Left and Top are inside, Right and Bottom just outside.
struct Rectangle {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    constexpr Rectangle() = default;
    constexpr Rectangle(int x, int y, int width, int height) : X(x), Y(y), Width(width), Height(height) {}
    constexpr Rectangle(Point location, Point size) : X(location.X), Y(location.Y), Width(size.X), Height(size.Y) {}

    static const Rectangle Empty;

    constexpr int Left() const { return X; }
    // X = 10 and Width = 5 give 15, so 14 is the last column inside.
    constexpr int Right() const { return Wrap(X, Width); }
    constexpr int Top() const { return Y; }
    constexpr int Bottom() const { return Wrap(Y, Height); }
    constexpr Point Location() const { return {X, Y}; }
    constexpr Point Size() const { return {Width, Height}; }
    // Integer halves, truncated toward zero.
    constexpr Point Center() const { return {Wrap(X, Width / 2), Wrap(Y, Height / 2)}; }
    // Tests for the Empty value, not for zero area: a rectangle at (5, 5) with no size returns
    // false.
    constexpr bool IsEmpty() const { return X == 0 && Y == 0 && Width == 0 && Height == 0; }

    constexpr bool Contains(int x, int y) const { return X <= x && x < Right() && Y <= y && y < Bottom(); }
    constexpr bool Contains(Point value) const { return Contains(value.X, value.Y); }
    // Fractions up to the far edge count as inside: with X = 10 and Width = 5, 14.5 is in and 15.0
    // is out. Edges beyond 2^24 may be rounded by the conversion to float.
    constexpr bool Contains(float x, float y) const
    {
        return static_cast<float>(X) <= x && x < static_cast<float>(Right()) && static_cast<float>(Y) <= y &&
               y < static_cast<float>(Bottom());
    }
    constexpr bool Contains(Vector2 value) const { return Contains(value.X, value.Y); }
    constexpr bool Contains(const Rectangle& value) const
    {
        // Both far edges are exclusive, so equal ones still fit and a rectangle contains itself.
        return X <= value.X && value.Right() <= Right() && Y <= value.Y && value.Bottom() <= Bottom();
    }
    constexpr bool Intersects(const Rectangle& value) const
    {
        // Strict comparisons leave out rectangles that merely touch, such as columns 0 to 10 and
        // 10 to 20.
        return value.Left() < Right() && Left() < value.Right() && value.Top() < Bottom() && Top() < value.Bottom();
    }

    // Grows by the amounts on every side.
    constexpr void Inflate(int horizontalAmount, int verticalAmount)
    {
        X = Wrap(X, -horizontalAmount);
        Y = Wrap(Y, -verticalAmount);
        // The size grows by twice the amount because the corner has moved out by one. X = 10,
        // Width = 5 and an amount of 2 give X = 8, Width = 9 and Right 17. Negative amounts
        // shrink.
        Width = Wrap(Width, Wrap(horizontalAmount, horizontalAmount));
        Height = Wrap(Height, Wrap(verticalAmount, verticalAmount));
    }
    constexpr void Offset(int offsetX, int offsetY)
    {
        X = Wrap(X, offsetX);
        Y = Wrap(Y, offsetY);
    }
    constexpr void Offset(Point amount) { Offset(amount.X, amount.Y); }

    // The overlap, or Empty when there is none.
    static constexpr Rectangle Intersect(const Rectangle& a, const Rectangle& b)
    {
        if (!a.Intersects(b)) return Empty;
        const int left = a.X > b.X ? a.X : b.X;
        const int top = a.Y > b.Y ? a.Y : b.Y;
        // Spans 0 to 10 and 6 to 16 give left 6 and right 10, so a width of 4.
        const int right = a.Right() < b.Right() ? a.Right() : b.Right();
        const int bottom = a.Bottom() < b.Bottom() ? a.Bottom() : b.Bottom();
        return {left, top, right - left, bottom - top};
    }
    // The smallest rectangle around both. Empty is not skipped but taken as a point at the origin:
    // joined with {10, 10, 5, 5} it gives {0, 0, 15, 15}.
    static constexpr Rectangle Union(const Rectangle& a, const Rectangle& b)
    {
        const int left = a.X < b.X ? a.X : b.X;
        const int top = a.Y < b.Y ? a.Y : b.Y;
        const int right = a.Right() > b.Right() ? a.Right() : b.Right();
        const int bottom = a.Bottom() > b.Bottom() ? a.Bottom() : b.Bottom();
        return {left, top, right - left, bottom - top};
    }

    // "{X:0 Y:0 Width:0 Height:0}".
    std::string ToString() const;

    constexpr bool operator==(const Rectangle&) const = default;

private:
    // Two's-complement sum, so edges of extreme rectangles wrap instead of overflowing.
    static constexpr int Wrap(int a, int b)
    {
        // The sum is done unsigned because signed overflow is undefined; 2147483647 and 1 give
        // -2147483648.
        return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    }
};

inline constexpr Rectangle Rectangle::Empty{0, 0, 0, 0};

} // namespace kitmoor
