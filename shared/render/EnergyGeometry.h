#pragma once

#include "framework/graphics/VertexTypes.h"
#include "framework/math/Color.h"
#include "framework/math/Vector3.h"

namespace kitmoor {

// The expanding energy wall of a shock wave: a ring of two bands that fade out towards the top,
// visible from both sides.
struct EnergyGeometry {
    static constexpr int Segments = 48;
    static constexpr int VerticesPerWave = Segments * 2 * 12;

    // Writes one wall at vertices[count] and advances count; the array must have room for it.
    static void Wave(VertexPositionColor* vertices, int& count, Color color, Vector3 center, float radius,
                     float height);
};

} // namespace kitmoor
