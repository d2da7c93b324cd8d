/*
 * Draws particles shaped as loaded meshes and keeps the textures those meshes use. DrawPass calls
 * DrawModelRun at a model particle; it gathers the neighbours in depth order that can share its
 * draw calls, transforms their vertices on the CPU and issues a draw for each mesh part and effect
 * pass. TextureOf supplies a part's texture from a bounded cache that drops the least recently
 * used entry. The cache owns the textures until eviction or DisposeModels.
 */
#include "shared/render/EffectsRenderer.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/Texture2D.h"
#include "framework/math/MathHelper.h"
#include "shared/catalog/ParticleModel.h"
#include "shared/render/CatalogEffects.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <sstream>

namespace kitmoor {
namespace {

bool SameModel(const LoadedParticleModel* a, const LoadedParticleModel* b)
{
    // Models loaded separately still batch together when their contents are equal.
    return a == b || (a && b && *a == *b);
}

int Channel(std::uint8_t vertex, float diffuse, std::uint8_t tint)
{
    // Vertex 200, diffuse 0.5 and tint 128 give about 50.2, cut to 50.
    return Color::Truncate(vertex / 255.0f * diffuse * (tint / 255.0f) * 255.0f);
}

} // namespace

int EffectsRenderer::DrawModelRun(const CatalogEffects& effects, int first, int count, bool additive)
{
    const auto& particles = effects.Particles();
    const auto particleAt = [&](int k) -> const EffectParticle& {
        return particles[static_cast<std::size_t>(order_[static_cast<std::size_t>(k)])];
    };
    const LoadedParticleModel& model = *particleAt(first).Model;
    int end = first + 1;
    // The run stops at the first particle that does not fit instead of skipping it, as drawing a
    // later one early would break the far-to-near order.
    for (; end < count; ++end) {
        const EffectParticle& next = particleAt(end);
        if (next.Shape != EffectParticle::ModelShape || !SameModel(next.Model, &model) || next.Additive != additive ||
            !(next.Alpha > 0.0f))
            break;
    }

    if (modelVertices_.empty()) modelVertices_.resize(ModelVertexCapacity);
    device_->BlendState = additive ? BlendState::Additive : BlendState::NonPremultiplied;
    for (const CatalogMeshPart& part : *model.Parts) {
        const std::vector<CatalogVertex>& source = *part.Vertices;
        // Each part refills the buffer from its start, so one part's vertices times the particles
        // in the run must fit ModelVertexCapacity.
        VertexPositionColorTexture* out = modelVertices_.data();
        for (int k = first; k < end; ++k) {
            const EffectParticle& p = particleAt(k);
            // Kept apart from world because normals need the turn without the scale and the
            // translation.
            const Matrix rotation = Matrix::CreateRotationZ(p.Rotation.Z) * Matrix::CreateRotationY(p.Rotation.Y) *
                                    Matrix::CreateRotationX(p.Rotation.X);
            const Matrix world =
                rotation * Matrix::CreateScale(p.Size * p.Scale) * Matrix::CreateTranslation(p.Position);
            const Color tint = p.ModelTint ? p.CurrentColor : Color::White;
            // Zero shading makes VolumeColor return the colour unchanged for unlit parts.
            const float shading = part.Lit ? p.Shading : 0.0f;
            const auto vertex = [&](const CatalogVertex& v) {
                const Color base(Channel(v.Color.R, part.Diffuse.X, tint.R), Channel(v.Color.G, part.Diffuse.Y, tint.G),
                                 Channel(v.Color.B, part.Diffuse.Z, tint.B), 255);
                Color color = VolumeColor(base, Vector3::TransformNormal(v.Normal, rotation), shading);
                color.A = Color::Byte(Color::Truncate(v.Color.A * part.Alpha * p.Alpha));
                return VertexPositionColorTexture(Vector3::Transform(v.Position, world), color, v.TextureCoordinate);
            };
            // Swapping the last two corners reverses the winding to suit the cull state that Draw
            // sets. The bound drops a trailing incomplete triangle.
            for (std::size_t t = 0; t + 2 < source.size(); t += 3) {
                *out++ = vertex(source[t]);
                *out++ = vertex(source[t + 2]);
                *out++ = vertex(source[t + 1]);
            }
        }
        const int triangles = static_cast<int>(out - modelVertices_.data()) / 3;
        Texture2D* texture = part.Texture.empty() ? nullptr : TextureOf(model, part.Texture);
        effect_->TextureEnabled = texture != nullptr;
        effect_->Texture = texture;
        for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
            pass.Apply();
            device_->DrawUserPrimitives(PrimitiveType::TriangleList, modelVertices_.data(), 0, triangles);
            ++drawCalls_;
            modelTriangles_ += triangles;
        }
    }
    // The effect must not hold on to a texture that a later eviction may dispose.
    effect_->TextureEnabled = false;
    effect_->Texture = nullptr;
    return end;
}

// The returned pointer is borrowed and holds until an eviction or DisposeModels.
Texture2D* EffectsRenderer::TextureOf(const LoadedParticleModel& model, const std::string& name)
{
    const auto named = model.TexturePaths->find(name);
    if (named == model.TexturePaths->end())
        throw InvalidDataError("The particle model has no file for the texture \"" + name + "\".");
    const std::filesystem::path& path = named->second;
    if (const auto cached = textures_.find(path); cached != textures_.end()) {
        cached->second.Stamp = ++uses_;
        return cached->second.Texture.get();
    }

    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    std::unique_ptr<Texture2D> texture;
    try {
        texture =
            Texture2D::FromStream(*device_, stream, DefaultColorProcessors::ZeroTransparentPixels, MaxTextureSide);
    } catch (const ImageTooLargeError&) {
        throw InvalidDataError("Textura de partículas demasiado grande.");
    }
    // Eviction waits until the new texture has decoded, so a failed load leaves the cache as it
    // was. With stamps 4, 9 and 7 in a full cache, the entry stamped 4 goes.
    if (textures_.size() >= TextureCacheSize) {
        const auto oldest = std::min_element(textures_.begin(), textures_.end(), [](const auto& a, const auto& b) {
            return a.second.Stamp < b.second.Stamp;
        });
        oldest->second.Texture->Dispose();
        textures_.erase(oldest);
    }
    CachedTexture& entry = textures_[path];
    entry.Texture = std::move(texture);
    entry.Stamp = ++uses_;
    return entry.Texture.get();
}

void EffectsRenderer::DisposeModels()
{
    for (auto& [path, entry] : textures_)
        if (entry.Texture) entry.Texture->Dispose();
    textures_.clear();
}

} // namespace kitmoor
