/*
 * Describes one mesh vertex twice, as a C++ struct and as the declaration giving each field's byte
 * offset, so both must change together.
 */
#pragma once

#include "framework/graphics/VertexDeclaration.h"
#include "framework/math/Color.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"

namespace kitmoor {

// The GPU vertex of every catalog mesh: 36 bytes, laid out as the vertex buffers expect.
struct CatalogVertex {
    Vector3 Position;
    Vector3 Normal;
    Vector2 TextureCoordinate;
    kitmoor::Color Color;

    static const kitmoor::VertexDeclaration VertexDeclaration;

    constexpr bool operator==(const CatalogVertex&) const = default;
};

// Guards the total size only; swapping Position and Normal would still pass.
static_assert(sizeof(CatalogVertex) == 36);

// Offsets add up the field sizes: 12 + 12 = 24, + 8 = 32, + 4 = 36.
inline constexpr VertexDeclaration CatalogVertex::VertexDeclaration{
    36,
    {{0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0},
     {12, VertexElementFormat::Vector3, VertexElementUsage::Normal, 0},
     {24, VertexElementFormat::Vector2, VertexElementUsage::TextureCoordinate, 0},
     {32, VertexElementFormat::Color, VertexElementUsage::Color, 0}}};

} // namespace kitmoor
