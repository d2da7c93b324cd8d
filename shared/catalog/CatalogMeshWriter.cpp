#include "shared/catalog/CatalogMeshWriter.h"

#include <bit>

namespace kitmoor {

namespace {

void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    const auto word = static_cast<std::uint32_t>(value);
    out.insert(out.end(), {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                           static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
}

void PutFloat(std::vector<std::uint8_t>& out, float value) { PutInt32(out, std::bit_cast<std::int32_t>(value)); }

} // namespace

std::vector<std::uint8_t> CatalogMeshWriter::Bytes(const std::vector<CatalogMeshPart>& parts)
{
    std::size_t size = 8;
    for (const CatalogMeshPart& part : parts)
        size += 40 + part.Texture.size() + (part.Vertices ? part.Vertices->size() * 48 : 0);
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.insert(out.end(), {'V', 'S', 'M', '1'});
    PutInt32(out, static_cast<std::int32_t>(parts.size()));
    for (const CatalogMeshPart& part : parts) {
        PutInt32(out, static_cast<std::int32_t>(part.Texture.size()));
        out.insert(out.end(), part.Texture.begin(), part.Texture.end());
        for (float value : {part.Diffuse.X, part.Diffuse.Y, part.Diffuse.Z, part.Alpha, part.Roughness, part.Metalness})
            PutFloat(out, value);
        PutInt32(out, part.Lit ? 1 : 0);
        const std::size_t count = part.Vertices ? part.Vertices->size() : 0;
        PutInt32(out, static_cast<std::int32_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const CatalogVertex& v = (*part.Vertices)[i];
            for (float value : {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y, v.Normal.Z,
                                v.TextureCoordinate.X, v.TextureCoordinate.Y, v.Color.R / 255.0f,
                                v.Color.G / 255.0f, v.Color.B / 255.0f, v.Color.A / 255.0f})
                PutFloat(out, value);
        }
    }
    return out;
}

} // namespace kitmoor
