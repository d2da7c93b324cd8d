#pragma once

#include "framework/math/Matrix.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector3.h"

namespace kitmoor {

// The part of the render target that drawing maps to, in pixels from the top-left corner, and the depth
// range it maps to.
struct Viewport {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    float MinDepth = 0.0f;
    float MaxDepth = 1.0f;

    constexpr Viewport() = default;
    constexpr Viewport(int x, int y, int width, int height) : X(x), Y(y), Width(width), Height(height) {}
    constexpr explicit Viewport(const Rectangle& bounds)
        : X(bounds.X), Y(bounds.Y), Width(bounds.Width), Height(bounds.Height)
    {
    }

    constexpr Rectangle Bounds() const { return {X, Y, Width, Height}; }
    // 0 when the height is 0.
    constexpr float AspectRatio() const
    {
        return Height != 0 && Width != 0 ? static_cast<float>(Width) / static_cast<float>(Height) : 0.0f;
    }

    // A point through world, view and projection to viewport pixels, depth in MinDepth..MaxDepth.
    Vector3 Project(Vector3 source, const Matrix& projection, const Matrix& view, const Matrix& world) const;
    // Viewport pixels and depth back to world space.
    Vector3 Unproject(Vector3 source, const Matrix& projection, const Matrix& view, const Matrix& world) const;

    constexpr bool operator==(const Viewport&) const = default;
};

} // namespace kitmoor
