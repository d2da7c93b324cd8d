#pragma once

#include "shared/catalog/CatalogMeshPart.h"

#include <cstdint>
#include <vector>

namespace kitmoor {

// Writes mesh parts as the file CatalogMeshReader reads: "VSM1", the part count, then each part's
// texture name, material and unindexed vertices, little-endian throughout.
struct CatalogMeshWriter {
    static std::vector<std::uint8_t> Bytes(const std::vector<CatalogMeshPart>& parts);
};

} // namespace kitmoor
