#pragma once

#include "framework/math/BoundingBox.h"

#include <string>

namespace kitmoor {

// One spatial batch of a map's art as its manifest describes it.
struct MapChunk {
    std::string File;
    // Index into the art's textures, or -1 for none.
    int Texture = -1;
    // Face culling: 0, 1 or 2.
    int Side = 0;
    bool Lit = false;
    BoundingBox Bounds;
    int Triangles = 0;
    int VertexCount = 0;
    // Hexadecimal SHA-256 of the chunk file, either case.
    std::string Hash;

    bool operator==(const MapChunk&) const = default;
    // "MapChunk { File = …, Texture = …, … }".
    std::string ToString() const;
};

} // namespace kitmoor
