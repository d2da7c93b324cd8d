#pragma once

#include "framework/math/BoundingFrustum.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "shared/render/MapChunk.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class BasicEffect;
class GraphicsDevice;
class IndexBuffer;
class OnlineMap;
class Texture2D;
class VertexBuffer;

// The scenery of one arena map on the GPU: one vertex and index buffer per chunk, mip-mapped
// textures, and one draw per chunk that the view can see.
class MapArtRenderer {
public:
    // One chunk's buffers; the buffers compare by identity.
    struct Chunk {
        MapChunk Data;
        std::shared_ptr<kitmoor::VertexBuffer> Vertices;
        std::shared_ptr<kitmoor::IndexBuffer> Indices;

        bool operator==(const Chunk&) const = default;
        std::string ToString() const;
    };

    // Loads the map's art from its folder in the runtime data and prints the ready line. Any failure
    // releases what was already made and passes on.
    MapArtRenderer(GraphicsDevice& device, const OnlineMap& map);
    ~MapArtRenderer();
    MapArtRenderer(const MapArtRenderer&) = delete;
    MapArtRenderer& operator=(const MapArtRenderer&) = delete;

    // Each map's sky colour and fog distances; unknown ids share one default.
    static Color Background(std::string_view mapId);
    static float FogStart(std::string_view mapId);
    static float FogEnd(std::string_view mapId);

    // Halves a level, averaging 2 × 2 source pixels and repeating the last column or row.
    static std::vector<Color> Downsample(const std::vector<Color>& pixels, int width, int height);

    // Draws every chunk the frustum does not exclude; leaves culling off, default depth, opaque blending.
    void Draw(const Matrix& view, const Matrix& projection);
    // Releases every buffer, texture and the effect; safe to call twice.
    void Dispose();

    int DrawnBatches() const { return drawnBatches_; }
    int DrawnTriangles() const { return drawnTriangles_; }
    const std::vector<Chunk>& Batches() const { return batches_; }
    const std::vector<std::unique_ptr<Texture2D>>& Textures() const { return textures_; }
    BasicEffect& Effect() { return *effect_; }

private:
    GraphicsDevice* device_;
    std::string mapId_;
    std::unique_ptr<BasicEffect> effect_;
    std::vector<Chunk> batches_;
    std::vector<std::unique_ptr<Texture2D>> textures_;
    BoundingFrustum frustum_;
    int drawnBatches_ = 0;
    int drawnTriangles_ = 0;
};

} // namespace kitmoor
