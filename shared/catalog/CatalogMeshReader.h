#pragma once

#include "shared/catalog/CatalogMeshPart.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kitmoor {

// Reads the binary mesh file "VSM1": a part count, then each part's texture name, material and
// unindexed vertices, little-endian throughout.
struct CatalogMeshReader {
    static constexpr std::int32_t MaxParts = 512;
    static constexpr std::int32_t MaxTextureNameBytes = 256;
    static constexpr std::int32_t MaxVertices = 3'000'000;
    static constexpr std::int64_t FileVertexBytes = 48;

    // The parts in file order. A format problem is an InvalidDataError; a file that ends inside a
    // header field or a texture name, or that cannot be opened or read, is an IoError.
    static std::vector<CatalogMeshPart> Read(const std::filesystem::path& path);
};

} // namespace kitmoor
