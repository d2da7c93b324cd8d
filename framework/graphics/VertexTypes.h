/*
 * Pairs plain vertex structs with the declarations that describe their bytes. The structs are what
 * callers fill in, and the declarations give the offset of each field, so the two must change
 * together. Field order, the size checks and the offsets in the definitions at the end all depend
 * on one another.
 */
#pragma once

#include "framework/graphics/VertexDeclaration.h"
#include "framework/math/Color.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"

namespace kitmoor {

// The stock vertex layouts. Each names its layout as the static member VertexDeclaration, which the
// device's user-memory draws read.

struct VertexPosition {
    Vector3 Position;

    // The type is written with its namespace because the member of the same name hides it inside
    // the struct.
    static const kitmoor::VertexDeclaration VertexDeclaration;
};

struct VertexPositionColor {
    Vector3 Position;
    kitmoor::Color Color;

    // Declaring the constructor below removes the implicit default one, which is needed to create
    // arrays or sized vectors of vertices.
    constexpr VertexPositionColor() = default;
    constexpr VertexPositionColor(Vector3 position, kitmoor::Color color) : Position(position), Color(color) {}

    static const kitmoor::VertexDeclaration VertexDeclaration;
};

struct VertexPositionTexture {
    Vector3 Position;
    Vector2 TextureCoordinate;

    constexpr VertexPositionTexture() = default;
    constexpr VertexPositionTexture(Vector3 position, Vector2 textureCoordinate)
        : Position(position), TextureCoordinate(textureCoordinate)
    {
    }

    static const kitmoor::VertexDeclaration VertexDeclaration;
};

struct VertexPositionColorTexture {
    Vector3 Position;
    // Sits between position and texture coordinate; moving it would shift the offsets declared
    // below without changing the size that is checked.
    kitmoor::Color Color;
    Vector2 TextureCoordinate;

    constexpr VertexPositionColorTexture() = default;
    constexpr VertexPositionColorTexture(Vector3 position, kitmoor::Color color, Vector2 textureCoordinate)
        : Position(position), Color(color), TextureCoordinate(textureCoordinate)
    {
    }

    static const kitmoor::VertexDeclaration VertexDeclaration;
};

struct VertexPositionNormalTexture {
    Vector3 Position;
    Vector3 Normal;
    Vector2 TextureCoordinate;

    constexpr VertexPositionNormalTexture() = default;
    constexpr VertexPositionNormalTexture(Vector3 position, Vector3 normal, Vector2 textureCoordinate)
        : Position(position), Normal(normal), TextureCoordinate(textureCoordinate)
    {
    }

    static const kitmoor::VertexDeclaration VertexDeclaration;
};

// The offsets below are plain numbers that assume no padding between fields. These checks stop the
// build if the sizes drift, for example 12 + 4 + 8 = 24 for position, colour and texture
// coordinate.
static_assert(sizeof(VertexPositionColor) == 16);
static_assert(sizeof(VertexPositionTexture) == 20);
static_assert(sizeof(VertexPositionColorTexture) == 24);
static_assert(sizeof(VertexPositionNormalTexture) == 32);

// Being inline, these definitions can sit in a header included by many source files without
// clashing at link time.
inline constexpr VertexDeclaration VertexPosition::VertexDeclaration{
    {0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0}};
inline constexpr VertexDeclaration VertexPositionColor::VertexDeclaration{
    {0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0},
    {12, VertexElementFormat::Color, VertexElementUsage::Color, 0}};
inline constexpr VertexDeclaration VertexPositionTexture::VertexDeclaration{
    {0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0},
    {12, VertexElementFormat::Vector2, VertexElementUsage::TextureCoordinate, 0}};
// Colour takes bytes 12 to 15, so the texture coordinate starts at 16 and the computed stride is
// 16 + 8 = 24, equal to the struct's size.
inline constexpr VertexDeclaration VertexPositionColorTexture::VertexDeclaration{
    {0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0},
    {12, VertexElementFormat::Color, VertexElementUsage::Color, 0},
    {16, VertexElementFormat::Vector2, VertexElementUsage::TextureCoordinate, 0}};
inline constexpr VertexDeclaration VertexPositionNormalTexture::VertexDeclaration{
    {0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0},
    {12, VertexElementFormat::Vector3, VertexElementUsage::Normal, 0},
    {24, VertexElementFormat::Vector2, VertexElementUsage::TextureCoordinate, 0}};

} // namespace kitmoor
