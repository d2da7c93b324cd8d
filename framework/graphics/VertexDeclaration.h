/*
 * Describes how the bytes of a vertex divide into elements, each with an offset, a format and a
 * usage. A declaration copies its elements into a fixed array, so it needs no heap memory and can
 * be built at compile time. The stride is either given or worked out from the offsets and SizeOf.
 */
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace kitmoor {

enum class VertexElementFormat {
    Single,
    Vector2,
    Vector3,
    Vector4,
    // Four bytes read as 0..1, red first.
    Color,
    Byte4,
    Short2,
    Short4,
    NormalizedShort2,
    NormalizedShort4,
};

enum class VertexElementUsage { Position, Color, TextureCoordinate, Normal, Binormal, Tangent, BlendIndices, BlendWeight };

struct VertexElement {
    int Offset = 0;
    VertexElementFormat Format = VertexElementFormat::Single;
    VertexElementUsage Usage = VertexElementUsage::Position;
    int UsageIndex = 0;

    constexpr bool operator==(const VertexElement&) const = default;

    // Size in bytes, which the declaration adds to an offset to find where an element ends.
    static constexpr int SizeOf(VertexElementFormat format)
    {
        switch (format) {
        case VertexElementFormat::Single: return 4;
        case VertexElementFormat::Vector2: return 8;
        case VertexElementFormat::Vector3: return 12;
        case VertexElementFormat::Vector4: return 16;
        case VertexElementFormat::Color: return 4;
        case VertexElementFormat::Byte4: return 4;
        case VertexElementFormat::Short2: return 4;
        case VertexElementFormat::Short4: return 8;
        case VertexElementFormat::NormalizedShort2: return 4;
        case VertexElementFormat::NormalizedShort4: return 8;
        }
        return 0;
    }
};

// The layout of one vertex: its elements and the stride between vertices.
class VertexDeclaration {
public:
    // Elements beyond this number are not stored and do not count towards the stride.
    static constexpr std::size_t MaxElements = 16;

    // The stride is the end of the furthest element.
    constexpr VertexDeclaration(std::initializer_list<VertexElement> elements) : VertexDeclaration(0, elements) {}
    constexpr VertexDeclaration(int vertexStride, std::initializer_list<VertexElement> elements)
    {
        int end = 0;
        for (const VertexElement& element : elements) {
            if (count_ == MaxElements) break;
            elements_[count_++] = element;
            const int elementEnd = element.Offset + VertexElement::SizeOf(element.Format);
            // The furthest end is kept rather than a sum, so elements may be listed in any order:
            // offsets 12 and 0, both Vector3, give 24.
            if (elementEnd > end) end = elementEnd;
        }
        // A given stride wins, even over a larger or smaller end, which leaves room for padding:
        // 32 for elements that end at 24.
        stride_ = vertexStride > 0 ? vertexStride : end;
    }

    constexpr int VertexStride() const { return stride_; }
    constexpr std::span<const VertexElement> GetVertexElements() const { return {elements_.data(), count_}; }

    constexpr bool operator==(const VertexDeclaration& other) const
    {
        if (stride_ != other.stride_ || count_ != other.count_) return false;
        // Order matters: the same elements listed differently compare unequal.
        for (std::size_t i = 0; i < count_; ++i)
            if (!(elements_[i] == other.elements_[i])) return false;
        return true;
    }

private:
    std::array<VertexElement, MaxElements> elements_{};
    std::size_t count_ = 0;
    int stride_ = 0;
};

} // namespace kitmoor
