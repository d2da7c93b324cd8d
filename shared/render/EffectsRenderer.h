#pragma once

#include "framework/graphics/BlendState.h"
#include "framework/graphics/VertexTypes.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {

class BasicEffect;
class CatalogEffects;
class GraphicsDevice;
class Texture2D;
struct EffectParticle;
struct LoadedParticleModel;

// Draws the particle pool of a CatalogEffects as vertex-coloured triangles built on the CPU each
// frame, with the volume shading baked into the colours: alpha-blended particles first, then
// additive ones, each pass sorted far to near and sent in one draw unless model runs split it.
class EffectsRenderer {
public:
    static constexpr int LargestPrimitiveVertices = 5760;
    static constexpr int ModelVertexCapacity = 72000;
    static constexpr std::size_t TextureCacheSize = 32;
    static constexpr int MaxTextureSide = 1024;

    explicit EffectsRenderer(GraphicsDevice& device);
    ~EffectsRenderer();
    EffectsRenderer(const EffectsRenderer&) = delete;
    EffectsRenderer& operator=(const EffectsRenderer&) = delete;

    // Draws after the opaque scene, testing against its depth without writing it. The device's
    // depth, blend and rasterizer states are restored afterwards, also on failure.
    void Draw(const CatalogEffects& effects, const Matrix& view, const Matrix& projection);
    // Forgets the particle textures; they load again on the next draw that needs them.
    void DisposeModels();
    void Dispose();

    int DrawCalls() const { return drawCalls_; }
    int ModelTriangles() const { return modelTriangles_; }
    std::size_t CachedTextures() const { return textures_.size(); }
    bool HasCachedTexture(const std::filesystem::path& path) const { return textures_.count(path) != 0; }

    // Shading of a volume's colour by its normal: 0 leaves the colour, 1 is the full light.
    static Color VolumeColor(Color color, Vector3 normal, float shading);

private:
    struct CachedTexture {
        std::unique_ptr<Texture2D> Texture;
        std::uint64_t Stamp = 0;
    };

    void DrawPass(const CatalogEffects& effects, int count, bool additive);
    void Append(const EffectParticle& particle);
    void AppendMesh(const EffectParticle& particle, Color color, const Matrix& rotation);
    void AppendTube(const EffectParticle& particle, Color color, const Matrix& rotation);
    void AppendBubble(const EffectParticle& particle, Color color, const Matrix& rotation);
    void Flush(const BlendState& blend);
    // Draws the run of model particles that starts at order_[first]; returns the index after it.
    int DrawModelRun(const CatalogEffects& effects, int first, int count, bool additive);
    Texture2D* TextureOf(const LoadedParticleModel& model, const std::string& name);

    GraphicsDevice* device_;
    std::unique_ptr<BasicEffect> effect_;
    std::vector<VertexPositionColor> primitives_;
    int pending_ = 0;
    std::vector<VertexPositionColorTexture> modelVertices_;
    std::array<int, 240> order_{};
    std::array<float, 240> depth_{};
    std::map<std::filesystem::path, CachedTexture> textures_;
    std::uint64_t uses_ = 0;
    Vector3 camera_;
    int drawCalls_ = 0;
    int modelTriangles_ = 0;
};

} // namespace kitmoor
