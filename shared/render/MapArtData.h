#pragma once

#include "framework/math/BoundingBox.h"
#include "shared/catalog/CatalogVertex.h"
#include "shared/render/MapChunk.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

class JsonNode;
class OnlineMap;

// The geometry of one chunk file, ready for the GPU.
struct MapChunkMesh {
    std::vector<CatalogVertex> Vertices;
    std::vector<std::uint16_t> Indices;
};

// The art of one arena map as its folder describes it: the manifest, optionally the baked-lighting
// variant of its chunks, and the chunk and texture files, each checked against its SHA-256 before use.
// The art must belong to exactly the physics the map was loaded with.
class MapArtData {
public:
    std::filesystem::path Folder;
    std::vector<MapChunk> Chunks;
    // (file, sha256) of each texture; chunks refer to them by position.
    std::vector<std::pair<std::string, std::string>> Textures;
    int Objects = 0;
    int Triangles = 0;
    bool BakedShadows = false;
    BoundingBox Bounds;

    static constexpr int MaxChunks = 2048;
    static constexpr int MinVertices = 3;
    static constexpr int MaxVertices = 60000;
    static constexpr int MinTriangles = 1;
    static constexpr int MaxTriangles = 1000000;

    // No folder means "<map id>-art" in the runtime data folder. With lighting allowed, a
    // "lighting.json" made from this very manifest replaces the chunks.
    MapArtData(const OnlineMap& map, std::optional<std::filesystem::path> folder, bool lighting);

    // The bytes of a bare-named file of the folder, refused unless their SHA-256 matches.
    std::vector<std::uint8_t> ReadVerified(std::string_view file, std::string_view sha256) const;
    // The chunk's file, verified and checked against its description.
    MapChunkMesh Read(const MapChunk& chunk) const;

    // A box from an object holding "min" and "max"; refuses non-finite or inverted corners.
    static BoundingBox Box(const JsonNode* node);
};

} // namespace kitmoor
