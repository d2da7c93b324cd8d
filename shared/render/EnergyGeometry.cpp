/*
 * Builds an upright ring of vertex-coloured triangles around a centre, stacking two bands per
 * segment so that opacity climbs from about a third at the foot to full at 22% of the height and
 * falls to nothing at the rim.
 */
#include "shared/render/EnergyGeometry.h"

#include "framework/math/MathHelper.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {
namespace {

// Triangles (b0, b1, t1), (b0, t1, t0) and the same two wound the other way.
void Band(VertexPositionColor* out, int& count, Vector3 b0, Vector3 b1, Vector3 t0, Vector3 t1, Color bottom, Color top)
{
    const VertexPositionColor vb0(b0, bottom), vb1(b1, bottom), vt0(t0, top), vt1(t1, top);
    for (const VertexPositionColor& v : {vb0, vb1, vt1, vb0, vt1, vt0, vb0, vt1, vb1, vb0, vt0, vt1}) out[count++] = v;
}

} // namespace

void EnergyGeometry::Wave(VertexPositionColor* vertices, int& count, Color color, Vector3 center, float radius,
                          float height)
{
    // The floors keep a wave of zero or negative size from collapsing into triangles without area.
    radius = std::max(radius, 0.001f);
    height = std::max(height, 0.01f);
    const int a = color.A;
    // An alpha of 200 starts at 64 here.
    const Color base(color, Color::Truncate(0.32f * static_cast<float>(a)));
    const Color full(color, a);
    const Color clear(color, 0);
    const float middle = 0.22f * height;
    for (int i = 0; i < Segments; ++i) {
        const float a0 = MathHelper::TwoPi * static_cast<float>(i) / Segments;
        // At i = 47 this is a full turn, so the last segment meets the first.
        const float a1 = MathHelper::TwoPi * static_cast<float>(i + 1) / Segments;
        const Vector3 p0 = center + Vector3(std::cos(a0) * radius, 0.0f, std::sin(a0) * radius);
        const Vector3 p1 = center + Vector3(std::cos(a1) * radius, 0.0f, std::sin(a1) * radius);
        const Vector3 up(0.0f, middle, 0.0f);
        const Vector3 top(0.0f, height, 0.0f);
        Band(vertices, count, p0, p1, p0 + up, p1 + up, base, full);
        Band(vertices, count, p0 + up, p1 + up, p0 + top, p1 + top, full, clear);
    }
}

} // namespace kitmoor
