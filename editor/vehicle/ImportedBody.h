#pragma once

#include "framework/math/BoundingBox.h"
#include "shared/catalog/CatalogMeshPart.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// One embedded image of an imported body, under its content name ("<sha-256>.png" or ".jpg").
struct ImportedTexture {
    std::string Name;
    std::vector<std::uint8_t> Bytes;

    bool operator==(const ImportedTexture&) const = default;
};

// The record of one glTF binary import: the file itself, its triangles in the catalog's vertex
// form (normalised to one size and placement) and the images they use.
struct ImportedBody {
    std::string SourceHash;
    std::vector<std::uint8_t> Source;
    // One per triangle primitive, in scene traversal order.
    std::vector<CatalogMeshPart> Parts;
    // In first-use order, each name once.
    std::vector<ImportedTexture> Textures;
    BoundingBox Bounds;
    int Triangles = 0;
    // Distinct (map, material) pairs of normal, occlusion and metallic-roughness maps left out.
    int OmittedPbrMaps = 0;

    // The bytes stored under a texture name, or null.
    const std::vector<std::uint8_t>* Texture(std::string_view name) const
    {
        for (const ImportedTexture& texture : Textures)
            if (texture.Name == name) return &texture.Bytes;
        return nullptr;
    }

    bool operator==(const ImportedBody&) const = default;
};

} // namespace kitmoor
