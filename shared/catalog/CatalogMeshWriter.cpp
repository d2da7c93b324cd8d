/*
 * Lays mesh parts out as bytes in two passes: the first adds up the exact size, the second fills a
 * buffer of that size through a cursor. The field order has to stay in step with ReadPart and
 * ReadVertex in the reader.
 */
#include "shared/catalog/CatalogMeshWriter.h"

#include <bit>
#include <cstddef>
#include <initializer_list>

namespace kitmoor {

namespace {

// Must equal the reader's FileVertexBytes, and the twelve floats written for each vertex below.
constexpr std::size_t VertexBytes = 48;

// Writes little-endian words at a cursor into room already made, whatever the machine; on this
// one each word is a single store.
class Cursor {
public:
    // The cursor knows no end, so the size computed in Bytes has to cover each write exactly.
    explicit Cursor(std::uint8_t* at) : at_(at) {}

    void Word(std::uint32_t word)
    {
        at_[0] = static_cast<std::uint8_t>(word);
        at_[1] = static_cast<std::uint8_t>(word >> 8);
        at_[2] = static_cast<std::uint8_t>(word >> 16);
        at_[3] = static_cast<std::uint8_t>(word >> 24);
        at_ += 4;
    }
    void Int32(std::int32_t value) { Word(static_cast<std::uint32_t>(value)); }
    void Float(float value) { Word(std::bit_cast<std::uint32_t>(value)); }
    void Text(const std::string& text)
    {
        for (const char c : text) *at_++ = static_cast<std::uint8_t>(c);
    }

private:
    std::uint8_t* at_;
};

} // namespace

std::vector<std::uint8_t> CatalogMeshWriter::Bytes(const std::vector<CatalogMeshPart>& parts)
{
    // Eight bytes hold the mark and the part count. A part adds 36: name length 4, six material
    // floats 24, lit 4 and vertex count 4. One part with the texture "a.png" and three vertices
    // takes 8 + 36 + 5 + 144 = 193 bytes.
    std::size_t size = 8;
    for (const CatalogMeshPart& part : parts)
        size += 36 + part.Texture.size() + (part.Vertices ? part.Vertices->size() * VertexBytes : 0);
    // Sized once and written in place: appending value by value cost more than the import.
    std::vector<std::uint8_t> out(size);
    Cursor put(out.data());
    put.Text("VSM1");
    put.Int32(static_cast<std::int32_t>(parts.size()));
    for (const CatalogMeshPart& part : parts) {
        put.Int32(static_cast<std::int32_t>(part.Texture.size()));
        put.Text(part.Texture);
        for (float value : {part.Diffuse.X, part.Diffuse.Y, part.Diffuse.Z, part.Alpha, part.Roughness, part.Metalness})
            put.Float(value);
        put.Int32(part.Lit ? 1 : 0);
        // A part without an array counts as zero vertices, as in the size above, so the null
        // pointer is not followed.
        const std::size_t count = part.Vertices ? part.Vertices->size() : 0;
        put.Int32(static_cast<std::int32_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const CatalogVertex& v = (*part.Vertices)[i];
            // Colour components go out as fractions of 255, so 51 is written as 0.2.
            for (float value : {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y, v.Normal.Z,
                                v.TextureCoordinate.X, v.TextureCoordinate.Y, v.Color.R / 255.0f,
                                v.Color.G / 255.0f, v.Color.B / 255.0f, v.Color.A / 255.0f})
                put.Float(value);
        }
    }
    return out;
}

} // namespace kitmoor
