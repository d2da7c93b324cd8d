/*
 * Uploads a map's art to the GPU in the constructor and draws the visible part of it on each Draw.
 * The art data lives only as long as the constructor: textures go up in manifest order, then each
 * chunk's geometry, and a copy of the chunk's description stays beside its buffers. One effect
 * serves all batches, so Draw sets its lighting and texture per chunk before applying a pass.
 * Dispose empties the containers and drops the effect, and the missing effect is what makes a
 * later Draw throw.
 */
#include "shared/render/MapArtRenderer.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/IndexBuffer.h"
#include "framework/graphics/Texture2D.h"
#include "framework/graphics/VertexBuffer.h"
#include "shared/match/OnlineMap.h"
#include "shared/render/MapArtData.h"
#include "shared/render/SceneLighting.h"
#include "support/Errors.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace kitmoor {

namespace {

// Turns one verified image file into a texture with a full mip chain, building each smaller level
// on the CPU from the one above it.
std::unique_ptr<Texture2D> LoadTexture(GraphicsDevice& device, const MapArtData& art,
                                       const std::pair<std::string, std::string>& entry)
{
    ImageCodec::Image image = ImageCodec::Decode(art.ReadVerified(entry.first, entry.second), Texture2D::DefaultMaxSide);
    // Downsample averages the colour channels without weighting them by alpha, so colour left
    // under transparent pixels would bleed into the smaller levels. This therefore has to run
    // before the pixels are copied.
    DefaultColorProcessors::ZeroTransparentPixels(image.Rgba);
    std::vector<Color> pixels(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height));
    // The raw copy relies on Color being laid out as the decoder's four bytes per pixel, and on
    // the image holding width × height of them.
    std::memcpy(pixels.data(), image.Rgba.data(), pixels.size() * sizeof(Color));
    // Baked chunks carry their light in the vertex colours; their textures take the same tone curve.
    if (art.BakedShadows) {
        // Mapping the top level before the loop below means the smaller levels average mapped
        // colours and need no pass of their own.
        for (Color& pixel : pixels) pixel = SceneLighting::MapTexture(pixel);
    }

    auto texture = std::make_unique<Texture2D>(device, image.Width, image.Height, true, SurfaceFormat::Color);
    texture->SetData(0, std::nullopt, pixels);
    int width = image.Width;
    int height = image.Height;
    // Width and height must still describe the source level when Downsample is called, so they are
    // halved only afterwards. A 5 × 3 image gives 2 × 1 and then 1 × 1.
    for (int level = 1; level < texture->LevelCount(); ++level) {
        pixels = MapArtRenderer::Downsample(pixels, width, height);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        texture->SetData(level, std::nullopt, pixels);
    }
    return texture;
}

} // namespace

// A buffer appears as its type name when present and as nothing when null, so two chunks with
// different buffers can print the same text.
std::string MapArtRenderer::Chunk::ToString() const
{
    return "Chunk { Data = " + Data.ToString() + ", Vertices = " + (Vertices ? "VertexBuffer" : "") +
           ", Indices = " + (Indices ? "IndexBuffer" : "") + " }";
}

// The device is kept as a plain pointer and used again by Draw, so it must outlive the renderer.
MapArtRenderer::MapArtRenderer(GraphicsDevice& device, const OnlineMap& map) : device_(&device), mapId_(map.Id)
{
    effect_ = std::make_unique<BasicEffect>(device);
    effect_->VertexColorEnabled = true;
    effect_->World = Matrix::Identity;
    effect_->FogEnabled = true;
    effect_->FogColor = Background(mapId_).ToVector3();
    effect_->FogStart = FogStart(mapId_);
    effect_->FogEnd = FogEnd(mapId_);
    SceneLighting::Apply(*effect_, mapId_);
    // Set after the light rig, so no specular colour from the rig survives and the scenery stays
    // matt.
    effect_->SpecularColor = Vector3::Zero;

    // A failure from here on leaves through the members' destructors, which release what was made.
    const MapArtData art(map, std::nullopt, true);
    // The order must match the manifest's, because Draw uses a chunk's texture number directly as
    // a position in this list.
    for (const auto& entry : art.Textures) textures_.push_back(LoadTexture(device, art, entry));
    for (const MapChunk& chunk : art.Chunks) {
        const MapChunkMesh mesh = art.Read(chunk);
        auto vertices = std::make_shared<VertexBuffer>(device, CatalogVertex::VertexDeclaration,
                                                       static_cast<int>(mesh.Vertices.size()), BufferUsage::WriteOnly);
        vertices->SetData(mesh.Vertices);
        // Sixteen-bit indices reach vertices 0 to 65535, which leaves room for the 60000 that
        // MapArtData::MaxVertices names.
        auto indices = std::make_shared<IndexBuffer>(device, IndexElementSize::SixteenBits,
                                                     static_cast<int>(mesh.Indices.size()), BufferUsage::WriteOnly);
        indices->SetData(mesh.Indices);
        batches_.push_back({chunk, std::move(vertices), std::move(indices)});
    }

    // Printed last, so the line appears only after every texture and chunk has been created.
    std::cout << "MAP_ART_READY: " << mapId_ << " release " << map.ReleaseVersion << "; " << art.Objects
              << " source meshes; " << art.Triangles << " triangles; " << art.Chunks.size() << " spatial batches; "
              << art.Textures.size() << " textures; baked shadows=" << (art.BakedShadows ? "True" : "False") << "."
              << std::endl;
}

MapArtRenderer::~MapArtRenderer() { Dispose(); }

// The sky and fog belong with the light rig; every renderer on a map shares them.
Color MapArtRenderer::Background(std::string_view mapId) { return SceneLighting::Background(mapId); }

float MapArtRenderer::FogStart(std::string_view mapId) { return SceneLighting::FogStart(mapId); }

float MapArtRenderer::FogEnd(std::string_view mapId) { return SceneLighting::FogEnd(mapId); }

// Expects the pixels row by row with both sides at least 1. An odd side above 1 rounds down and
// its last column or row is not read: width 5 gives w = 2 and uses columns 0 to 3. At width 1 the
// clamp makes x0 and x1 both 0, so the single column counts twice.
std::vector<Color> MapArtRenderer::Downsample(const std::vector<Color>& pixels, int width, int height)
{
    const int w = std::max(1, width / 2);
    const int h = std::max(1, height / 2);
    std::vector<Color> result(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto at = [&](int x, int y) -> const Color& {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    };
    for (int y = 0; y < h; ++y) {
        const int y0 = 2 * y;
        const int y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = 2 * x;
            const int x1 = std::min(2 * x + 1, width - 1);
            const Color& a = at(x0, y0);
            const Color& b = at(x1, y0);
            const Color& c = at(x0, y1);
            const Color& d = at(x1, y1);
            // The channels are summed as int, so four times 255 does not overflow, and the
            // division drops the remainder: 255 + 255 + 255 + 254 = 1019 gives 254.
            result[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                Color((a.R + b.R + c.R + d.R) / 4, (a.G + b.G + c.G + d.G) / 4, (a.B + b.B + c.B + d.B) / 4,
                      (a.A + b.A + c.A + d.A) / 4);
        }
    }
    return result;
}

void MapArtRenderer::Draw(const Matrix& view, const Matrix& projection)
{
    if (!effect_) throw InvalidOperationError("The map art renderer is disposed.");
    effect_->View = view;
    effect_->Projection = projection;
    // View comes before projection in this row-vector convention. The effect's world matrix is the
    // identity, so chunk bounds can be tested against the frustum as they are.
    frustum_.Matrix(view * projection);
    // Both counters start again here, so they describe the latest Draw only.
    drawnBatches_ = 0;
    drawnTriangles_ = 0;

    GraphicsDevice& device = *device_;
    // Device state persists between draws, so whatever an earlier renderer left must be replaced
    // before the first chunk.
    device.DepthStencilState = DepthStencilState::Default;
    device.BlendState = BlendState::Opaque;
    device.SamplerStates[0] = SamplerState::AnisotropicWrap;

    for (const Chunk& chunk : batches_) {
        if (!frustum_.Intersects(chunk.Data.Bounds)) continue;
        effect_->LightingEnabled = chunk.Data.Lit;
        const bool textured = chunk.Data.Texture >= 0;
        effect_->TextureEnabled = textured;
        // A texture number of -1 clears the slot, so an untextured chunk does not keep the
        // previous chunk's texture.
        effect_->Texture = textured ? textures_[static_cast<std::size_t>(chunk.Data.Texture)].get() : nullptr;
        // Side 0 culls clockwise faces and 2 culls none; 1, like any other value, culls
        // counter-clockwise faces.
        device.RasterizerState = chunk.Data.Side == 0   ? RasterizerState::CullClockwise
                                 : chunk.Data.Side == 2 ? RasterizerState::CullNone
                                                        : RasterizerState::CullCounterClockwise;
        device.SetVertexBuffer(chunk.Vertices.get());
        device.Indices = chunk.Indices.get();
        for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
            // Apply hands the effect's current values to the device, so the matrices, lighting and
            // texture must be set before it and the draw must follow it.
            pass.Apply();
            device.DrawIndexedPrimitives(PrimitiveType::TriangleList, 0, 0, chunk.Data.Triangles);
        }
        ++drawnBatches_;
        drawnTriangles_ += chunk.Data.Triangles;
    }
    device.RasterizerState = RasterizerState::CullNone;
}

// The buffers are shared pointers, and a copied Chunk may still hold them, so they are disposed
// explicitly instead of relying on the last reference. Cleared lists and a null effect leave a
// second call nothing to do.
void MapArtRenderer::Dispose()
{
    for (Chunk& chunk : batches_) {
        if (chunk.Vertices) chunk.Vertices->Dispose();
        if (chunk.Indices) chunk.Indices->Dispose();
    }
    batches_.clear();
    for (auto& texture : textures_) texture->Dispose();
    textures_.clear();
    if (effect_) effect_->Dispose();
    effect_.reset();
}

} // namespace kitmoor
