/*
 * Draws the loaded meshes of a catalog car, its live interiors, projectiles and tombstones through
 * one shared effect. Begin sets the camera, fog, lighting and device states the draws rely on, so
 * it has to come first. Car, CalibrationPreview, Projectile and Tombstone build world matrices and
 * hand them to Draw, which derives a material for each part of a mesh and issues its triangles.
 * Draw and DrawInteriors return the blend state to opaque after drawing, but the depth state stays
 * as it was last set.
 */
#include "shared/render/CatalogRenderer.h"

#include "core/Vehicle.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/Texture2D.h"
#include "framework/graphics/VertexBuffer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "shared/render/SceneLighting.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kitmoor {

void CatalogRenderer::Begin(const Matrix& view, const Matrix& projection, std::optional<std::string_view> mapId)
{
    effect_->View = view;
    effect_->Projection = projection;
    effect_->FogEnabled = true;
    SceneLighting::Apply(*effect_, mapId);
    effect_->FogColor = (mapId ? SceneLighting::Background(*mapId) : DefaultFogColor).ToVector3();
    effect_->FogStart = mapId ? SceneLighting::FogStart(*mapId) : DefaultFogStart;
    effect_->FogEnd = mapId ? SceneLighting::FogEnd(*mapId) : DefaultFogEnd;
    // With culling off both sides of a triangle are drawn, so no mesh here depends on its winding
    // order.
    device_.RasterizerState = RasterizerState::CullNone;
    device_.DepthStencilState = DepthStencilState::Default;
    device_.SamplerStates[0] = SamplerState::LinearWrap;
}

// Throws through PartsOf for a key that is not loaded, before any state changes. An index outside
// the parts draws nothing: a negative one turns into a huge unsigned value that matches no part.
void CatalogRenderer::Draw(std::string_view key, const Matrix& world, std::optional<int> partIndex, bool interiors,
                           bool depthOnly, bool premultiplied, float opacity)
{
    const std::vector<Part>& parts = PartsOf(key);
    const bool body = key == "body";
    const BodyCalibration& calibration = data_->Body;
    // Matrices apply from left to right, so the body's calibration acts in mesh space before the
    // placement in the world.
    effect_->World = body ? calibration.Transform() * world : world;
    const auto paint = data_->Paints.find(key);

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (partIndex && static_cast<std::size_t>(*partIndex) != i) continue;
        // A fully transparent part must not write depth, or it would hide what lies behind it.
        if (depthOnly && part.Alpha <= 0.0f) continue;

        effect_->LightingEnabled = true;
        effect_->TextureEnabled = part.Texture != nullptr;
        effect_->Texture = part.Texture;

        Vector3 tint = Vector3::One;
        float metalness = part.Metalness;
        float roughness = part.Roughness;
        if (body && calibration.Finish >= 0.5f) {
            tint = Vector3(calibration.Red, calibration.Green, calibration.Blue);
            metalness = calibration.GameFinish ? 0.15f : calibration.Metalness;
            roughness = calibration.GameFinish ? 0.45f : calibration.Roughness;
        }
        // Paint comes after the calibration finish and replaces it. Protected parts and those
        // below OpaqueAlpha, judged before the draw's opacity, keep what they had.
        if (paint != data_->Paints.end() && paint->second.Mode != 0 && part.Alpha >= OpaqueAlpha) {
            const std::vector<std::int32_t>& kept = paint->second.ProtectedParts;
            if (std::find(kept.begin(), kept.end(), static_cast<std::int32_t>(i)) == kept.end()) {
                const NativePaint::Material material = NativePaint::Resolve(paint->second, calibration);
                metalness = material.Metalness;
                roughness = material.Roughness;
                tint = material.Color;
            }
        }

        const Vector3 diffuse = part.Diffuse * tint;
        effect_->DiffuseColor = diffuse;
        effect_->Alpha = part.Alpha * opacity;
        const float r = std::clamp(roughness, 0.0f, 1.0f);
        const float g = 1.0f - r;
        const float m = metalness;
        // Smoother and more metallic parts shine more, and smoothness also tightens the highlight.
        // With roughness 0.45 and metalness 0.15, g is 0.55, the strength 0.4085 and the power
        // 44.3.
        const float strength = 0.55f * g + 0.07f + 0.24f * m;
        // The highlight runs from white at metalness 0 to the diffuse colour at metalness 1.
        effect_->SpecularColor = (Vector3::One + (diffuse - Vector3::One) * m) * strength;
        effect_->SpecularPower = 120.0f * g * g + 8.0f;

        // The test uses the combined alpha, so an opaque part drawn at reduced opacity is blended
        // too.
        if (depthOnly) device_.BlendState = depthOnly_;
        else if (effect_->Alpha >= OpaqueAlpha) device_.BlendState = BlendState::Opaque;
        else device_.BlendState = premultiplied ? BlendState::AlphaBlend : BlendState::NonPremultiplied;

        device_.SetVertexBuffer(part.Buffer);
        for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
            pass.Apply();
            device_.DrawPrimitives(PrimitiveType::TriangleList, 0, part.Count / 3);
        }
    }
    device_.BlendState = BlendState::Opaque;

    // DrawInteriors applies the body calibration itself, so it gets the plain world matrix.
    if (body && !partIndex && interiors) DrawInteriors(world, opacity, false, false);
}

// depthOnly writes depth without colour; depthRead tests against depth without writing it. With no
// enabled box it returns before touching any state.
void CatalogRenderer::DrawInteriors(const Matrix& world, float opacity, bool depthOnly, bool depthRead)
{
    const std::optional<InteriorCalibration>& interiors = data_->Body.Interiors;
    if (!interiors || !interiors->Enabled ||
        std::none_of(interiors->Boxes.begin(), interiors->Boxes.end(),
                     [](const InteriorBox& box) { return box.Enabled; }))
        return;

    // Built on first use and shared by all boxes: six faces of two triangles make 36 vertices. The
    // member is set only after the upload, so a failure leaves it empty and the next call tries
    // again.
    if (!interiorCube_) {
        std::vector<CatalogVertex> cube;
        cube.reserve(36);
        static constexpr std::array<Vector3, 6> normals = {Vector3(0, 0, 1),  Vector3(0, 0, -1), Vector3(1, 0, 0),
                                                           Vector3(-1, 0, 0), Vector3(0, 1, 0),  Vector3(0, -1, 0)};
        for (Vector3 normal : normals) {
            const auto q = PrimitiveRenderer::FaceCorners(normal);
            for (int corner : {0, 1, 2, 0, 2, 3})
                cube.push_back({q[static_cast<std::size_t>(corner)], normal, {}, Color::White});
        }
        auto buffer =
            std::make_unique<VertexBuffer>(device_, CatalogVertex::VertexDeclaration, 36, BufferUsage::WriteOnly);
        buffer->SetData(cube);
        interiorCube_ = std::move(buffer);
    }

    // The effect still holds the material of the last part drawn, so its texture and highlight are
    // replaced here.
    effect_->TextureEnabled = false;
    effect_->Texture = nullptr;
    effect_->LightingEnabled = true;
    effect_->SpecularColor = Vector3::Zero;
    effect_->SpecularPower = 8.0f;
    effect_->Alpha = opacity;
    device_.BlendState = depthOnly ? depthOnly_ : opacity >= OpaqueAlpha ? BlendState::Opaque : BlendState::AlphaBlend;
    device_.DepthStencilState = depthRead ? DepthStencilState::DepthRead : DepthStencilState::Default;

    const Matrix outer = interiors->Mount * data_->Body.Transform() * world;
    device_.SetVertexBuffer(interiorCube_.get());
    for (const InteriorBox& box : interiors->Boxes) {
        if (!box.Enabled) continue;
        effect_->World = box.Transform() * outer;
        effect_->DiffuseColor = box.Tint().ToVector3();
        for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
            pass.Apply();
            device_.DrawPrimitives(PrimitiveType::TriangleList, 0, 12);
        }
    }
    device_.BlendState = BlendState::Opaque;
}

// The body and the cannon follow bodyMatrix, while the wheels and the shadow ignore it.
void CatalogRenderer::Car(const Vehicle& vehicle, float aimYaw, PrimitiveRenderer& primitives, float aimPitch,
                          bool shadow, std::optional<Matrix> bodyMatrix)
{
    const Matrix car = Matrix::CreateFromQuaternion(vehicle.Orientation) * Matrix::CreateTranslation(vehicle.Position);
    if (shadow) {
        const float h = std::max(vehicle.Position.Y - vehicle.GroundHeight, 0.0f);
        // The shadow widens and fades with height: at h = 2 its size is multiplied by 1.32 and its
        // strength is 0.46 / 2.3 = 0.2. Growth stops at 3, and from 8 up there is no shadow.
        if (h < 8.0f && !vehicle.RuptureMode)
            primitives.SoftShadow(
                Vector3(vehicle.Position.X + 0.08f, vehicle.GroundHeight + 0.026f, vehicle.Position.Z + 0.09f),
                data_->ColliderSize * (1.0f + 0.16f * std::min(h, 3.0f)), vehicle.Yaw, 0.46f / (1.0f + 0.65f * h));
    }
    const Matrix bodyWorld = bodyMatrix.value_or(Matrix::Identity) * car;
    Draw("body", bodyWorld);
    for (const WheelMount& wheel : data_->Wheels)
        Draw(wheel.Mesh, wheel.Transform(vehicle.WheelSpin, vehicle.SteerState) * car);
    // Pitch comes before yaw, so the barrel tilts about its own side axis and then turns, before
    // moving to the mount.
    Draw("cannon", Matrix::CreateRotationX(aimPitch) * Matrix::CreateRotationY(-aimYaw) *
                       Matrix::CreateTranslation(data_->WeaponPoint) * bodyWorld);
}

// Draws around the origin without a vehicle. interiorOpacity counts only when the body is
// translucent.
void CatalogRenderer::CalibrationPreview(bool body, bool wheels, bool cannon, std::optional<Matrix> bodyMatrix,
                                         std::optional<float> interiorOpacity, float bodyOpacity, float wheelSpin)
{
    const Matrix m = bodyMatrix.value_or(Matrix::Identity);
    if (wheels)
        for (const WheelMount& wheel : data_->Wheels) Draw(wheel.Mesh, wheel.Transform(wheelSpin, 0.0f));
    if (cannon) Draw("cannon", Matrix::CreateTranslation(data_->WeaponPoint) * m);
    if (!body) return;
    if (bodyOpacity >= OpaqueAlpha) {
        Draw("body", m);
        return;
    }
    const float io = interiorOpacity.value_or(bodyOpacity);
    // Translucent interiors lay down their depth first, so that only their nearest surfaces are
    // blended in the next pass.
    if (io < OpaqueAlpha) DrawInteriors(m, 1.0f, true, false);
    DrawInteriors(m, io, false, io < OpaqueAlpha);
    // DrawInteriors may have left depth writes off, which would make the body's depth pass
    // useless.
    device_.DepthStencilState = DepthStencilState::Default;
    Draw("body", m, std::nullopt, false, true, false, bodyOpacity);
    device_.DepthStencilState = DepthStencilState::DepthRead;
    // With the body's depth already in place, only its nearest surface blends, and overlapping
    // panels don't add up.
    Draw("body", m, std::nullopt, false, false, true, bodyOpacity);
    device_.DepthStencilState = DepthStencilState::Default;
}

Matrix CatalogRenderer::ProjectileTransform(Vector3 position, Vector3 velocity, float roll)
{
    // A projectile almost at rest has no usable direction and faces negative Z.
    const Vector3 direction = velocity.LengthSquared() > 0.00001f ? Vector3::Normalize(velocity) : Vector3(0, 0, -1);
    // Near the vertical, Y would be almost parallel to the direction and give no stable sideways
    // axis, so X serves as up.
    const Vector3 up = std::abs(direction.Y) > 0.99f ? Vector3::UnitX : Vector3::UnitY;
    return Matrix::CreateRotationZ(roll) * Matrix::CreateWorld(position, direction, up);
}

void CatalogRenderer::Projectile(Vector3 position, Vector3 velocity, float roll)
{
    Draw("projectile", ProjectileTransform(position, velocity, roll));
}

// Without primitives the shadow is skipped. Stone and shadow are both lifted slightly, the shadow
// 0.006 higher, so neither is coplanar with a floor at position.
void CatalogRenderer::Tombstone(Vector3 position, float yaw, PrimitiveRenderer* primitives)
{
    if (primitives) {
        const BoundingBox box = MeshBounds("tombstone");
        primitives->SoftShadow(position + Vector3(0.0f, 0.026f, 0.0f), box.Max - box.Min, yaw, 0.4f);
    }
    Draw("tombstone", Matrix::CreateRotationY(yaw) * Matrix::CreateTranslation(position + Vector3(0.0f, 0.02f, 0.0f)));
}

} // namespace kitmoor
