/*
 * Draws a frame's effect particles from far to near, the alpha-blended ones first and the additive
 * ones after. Draw sorts pool indices by view depth into order_, and DrawPass walks that order
 * once for each blend mode. Simple shapes are built on the CPU into primitives_, with pending_
 * counting the queued vertices, until Flush sends them in one batch; model particles force a flush
 * first to keep the depth order. Light is baked into the vertex colours by VolumeColor. The unit
 * meshes are shared statics that the append methods scale, turn and place.
 */
#include "shared/render/EffectsRenderer.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/Texture2D.h"
#include "framework/math/MathHelper.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EnergyGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kitmoor {
namespace {

// Points from the surface towards the light, as VolumeColor brightens normals that agree with it.
const Vector3 LightDirection = Vector3::Normalize({-0.45f, 0.8f, 0.55f});

// Builds a unit sphere as a triangle list, from the +Y pole at k = 0 to the -Y pole at k = rings.
// It yields 2 * segments * (rings - 1) triangles: 80 for 8 by 6, 960 for 32 by 16.
std::vector<Vector3> SphereMesh(int segments, int rings)
{
    const auto at = [segments, rings](int i, int k) {
        const float a = MathHelper::TwoPi * static_cast<float>(i) / static_cast<float>(segments);
        const float b = MathHelper::Pi * static_cast<float>(k) / static_cast<float>(rings);
        return Vector3(std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b));
    };
    std::vector<Vector3> positions;
    for (int k = 0; k < rings; ++k) {
        for (int i = 0; i < segments; ++i) {
            // In the rows at the poles two corners of each quad coincide, so one of its triangles
            // would have no area and is left out.
            if (k > 0) positions.insert(positions.end(), {at(i, k), at(i + 1, k), at(i, k + 1)});
            if (k < rings - 1) positions.insert(positions.end(), {at(i + 1, k), at(i + 1, k + 1), at(i, k + 1)});
        }
    }
    return positions;
}

std::vector<Vector3> IcosahedronMesh()
{
    const float g = 1.618034f;
    const Vector3 points[12] = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    const int faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    std::vector<Vector3> positions;
    for (const auto& face : faces)
        for (int corner : face) positions.push_back(Vector3::Normalize(points[corner]));
    return positions;
}

std::vector<Vector3> CubeMesh()
{
    // A corner, n plus or minus u and w, has length sqrt(3), about 1.732, and 1.732 * 0.57735 is
    // about 1: the corners, not the faces, lie on the unit sphere.
    const float k = 0.57735f;
    std::vector<Vector3> positions;
    for (const Vector3 n :
         {Vector3::UnitX, -Vector3::UnitX, Vector3::UnitY, -Vector3::UnitY, Vector3::UnitZ, -Vector3::UnitZ}) {
        // u must not be parallel to n, or the cross product would vanish.
        const Vector3 u = std::fabs(n.Y) > 0.5f ? Vector3::UnitX : Vector3::UnitY;
        const Vector3 w = Vector3::Cross(n, u);
        const Vector3 a = (n - u - w) * k, b = (n + u - w) * k, c = (n + u + w) * k, d = (n - u + w) * k;
        positions.insert(positions.end(), {a, b, c, a, c, d});
    }
    return positions;
}

// Each vertex of the tube is a pair: its direction on the ring and its normal on the tube.
std::vector<std::pair<Vector3, Vector3>> TubeMesh()
{
    const auto at = [](int i, int j) {
        const float a = MathHelper::TwoPi * static_cast<float>(i) / 32.0f;
        const float t = MathHelper::TwoPi * static_cast<float>(j) / 12.0f;
        // The ring lies in the XZ plane around Y. Both radii are left to AppendTube, as they
        // differ by particle; 32 by 12 quads make 2304 vertices.
        const Vector3 c(std::cos(a), 0.0f, std::sin(a));
        return std::pair(c, c * std::cos(t) + Vector3::UnitY * std::sin(t));
    };
    std::vector<std::pair<Vector3, Vector3>> vertices;
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 12; ++j) {
            vertices.insert(vertices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            vertices.insert(vertices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    }
    return vertices;
}

const std::vector<Vector3>& SmallSphere()
{
    static const std::vector<Vector3> mesh = SphereMesh(8, 6);
    return mesh;
}
const std::vector<Vector3>& LargeSphere()
{
    static const std::vector<Vector3> mesh = SphereMesh(32, 16);
    return mesh;
}
const std::vector<Vector3>& Icosahedron()
{
    static const std::vector<Vector3> mesh = IcosahedronMesh();
    return mesh;
}
const std::vector<Vector3>& Cube()
{
    static const std::vector<Vector3> mesh = CubeMesh();
    return mesh;
}
const std::vector<std::pair<Vector3, Vector3>>& Tube()
{
    static const std::vector<std::pair<Vector3, Vector3>> mesh = TubeMesh();
    return mesh;
}

// Puts the device's states back however the draw ends.
class DeviceStates {
public:
    explicit DeviceStates(GraphicsDevice& device)
        : device_(device), depth_(device.DepthStencilState), blend_(device.BlendState),
          rasterizer_(device.RasterizerState)
    {
    }
    ~DeviceStates()
    {
        device_.DepthStencilState = depth_;
        device_.BlendState = blend_;
        device_.RasterizerState = rasterizer_;
    }
    DeviceStates(const DeviceStates&) = delete;
    DeviceStates& operator=(const DeviceStates&) = delete;

private:
    GraphicsDevice& device_;
    DepthStencilState depth_;
    BlendState blend_;
    RasterizerState rasterizer_;
};

} // namespace

// primitives_ has room for a full pool at LargestPrimitiveVertices each, which is what lets the
// append methods write without a bounds check. A bubble takes 5760 vertices, 960 triangles in two
// windings, so that constant may not be lower.
EffectsRenderer::EffectsRenderer(GraphicsDevice& device)
    : device_(&device), effect_(std::make_unique<BasicEffect>(device)),
      primitives_(static_cast<std::size_t>(CatalogEffects::Capacity) * LargestPrimitiveVertices)
{
    effect_->VertexColorEnabled = true;
    // VolumeColor has already put the light into the vertex colours.
    effect_->LightingEnabled = false;
    // The shared meshes are made before the first frame, not during it.
    SmallSphere();
    LargeSphere();
    Icosahedron();
    Cube();
    Tube();
}

EffectsRenderer::~EffectsRenderer()
{
    Dispose();
}

void EffectsRenderer::Dispose()
{
    DisposeModels();
    if (effect_) effect_->Dispose();
}

Color EffectsRenderer::VolumeColor(Color color, Vector3 normal, float shading)
{
    // light runs from 0.42 for normals facing away to 1. Shading blends it in: at light 0.42 and
    // shading 0.5, f is 0.71 and a channel of 255 becomes 181. Alpha passes through.
    const float light = std::max(Vector3::Dot(normal, LightDirection), 0.0f) * 0.58f + 0.42f;
    const float f = MathHelper::Clamp(1.0f + (light - 1.0f) * shading, 0.0f, 1.0f);
    return {Color::Truncate(color.R * f), Color::Truncate(color.G * f), Color::Truncate(color.B * f), color.A};
}

void EffectsRenderer::Draw(const CatalogEffects& effects, const Matrix& view, const Matrix& projection)
{
    // Reset before the early return, so that an empty frame reports zero.
    drawCalls_ = 0;
    modelTriangles_ = 0;
    const int count = effects.Count();
    if (count == 0) return;

    const DeviceStates restore(*device_);
    effect_->World = Matrix::Identity;
    effect_->View = view;
    effect_->Projection = projection;
    camera_ = Matrix::Invert(view).Translation();
    // Particles are hidden by nearer scene depth but write none themselves, so they do not cut
    // holes in each other.
    device_->DepthStencilState = DepthStencilState::DepthRead;
    device_->RasterizerState = RasterizerState::CullCounterClockwise;

    // Farthest first: view space looks down -Z. Insertion sort keeps equal depths in pool order.
    const auto& particles = effects.Particles();
    for (int i = 0; i < count; ++i) {
        // Depths -5, -20 and -5 give the order 1, 0, 2: the strict comparison below stops at an
        // equal depth.
        const float z = Vector3::Transform(particles[static_cast<std::size_t>(i)].Position, view).Z;
        int k = i;
        for (; k > 0 && depth_[static_cast<std::size_t>(k - 1)] > z; --k) {
            depth_[static_cast<std::size_t>(k)] = depth_[static_cast<std::size_t>(k - 1)];
            order_[static_cast<std::size_t>(k)] = order_[static_cast<std::size_t>(k - 1)];
        }
        depth_[static_cast<std::size_t>(k)] = z;
        order_[static_cast<std::size_t>(k)] = i;
    }

    DrawPass(effects, count, false);
    // Additive particles thus come after the blended ones, whatever their depth.
    DrawPass(effects, count, true);
}

void EffectsRenderer::DrawPass(const CatalogEffects& effects, int count, bool additive)
{
    const BlendState& blend = additive ? BlendState::Additive : BlendState::NonPremultiplied;
    const auto& particles = effects.Particles();
    for (int k = 0; k < count;) {
        const EffectParticle& p = particles[static_cast<std::size_t>(order_[static_cast<std::size_t>(k)])];
        // The negated test also skips a NaN alpha.
        if (p.Additive != additive || !(p.Alpha > 0.0f)) {
            ++k;
            continue;
        }
        if (p.Shape == EffectParticle::ModelShape) {
            if (!p.Model) {
                ++k;
                continue;
            }
            // What is queued comes earlier in the depth order and must reach the device before the
            // model.
            Flush(blend);
            k = DrawModelRun(effects, k, count, additive);
            continue;
        }
        Append(p);
        ++k;
    }
    Flush(blend);
}

void EffectsRenderer::Flush(const BlendState& blend)
{
    if (pending_ == 0) return;
    effect_->TextureEnabled = false;
    effect_->Texture = nullptr;
    device_->BlendState = blend;
    for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
        pass.Apply();
        device_->DrawUserPrimitives(PrimitiveType::TriangleList, primitives_.data(), 0, pending_ / 3);
        ++drawCalls_;
    }
    pending_ = 0;
}

void EffectsRenderer::Append(const EffectParticle& p)
{
    // An alpha of 0.5 becomes 127; the clamp keeps values above 1 within a byte.
    const Color color(p.CurrentColor, Color::Truncate(MathHelper::Clamp(p.Alpha, 0.0f, 1.0f) * 255.0f));
    if (p.Shape == EffectParticle::Ring) {
        // For a ring, Scale is the diameter. Scale 2 and Size 0.1 give radius 1 and height 0.75,
        // which lies within the limits of 0.16 and 1.8. Rotation has no effect here.
        const float radius = p.Scale / 2.0f;
        const float height = MathHelper::Clamp(2.0f * p.Size + 0.55f * radius, 0.16f, 1.8f);
        EnergyGeometry::Wave(primitives_.data(), pending_, color, p.Position, radius, height);
        return;
    }
    const Matrix rotation = Matrix::CreateRotationZ(p.Rotation.Z) * Matrix::CreateRotationY(p.Rotation.Y) *
                            Matrix::CreateRotationX(p.Rotation.X);
    if (p.Shape == EffectParticle::TubeRing)
        AppendTube(p, color, rotation);
    else if (p.Shape == EffectParticle::Bubble)
        AppendBubble(p, color, rotation);
    else
        AppendMesh(p, color, rotation);
}

void EffectsRenderer::AppendMesh(const EffectParticle& p, Color color, const Matrix& rotation)
{
    const std::vector<Vector3>& mesh = p.Shape == EffectParticle::Flame  ? Icosahedron()
                                       : p.Shape == EffectParticle::Cube ? Cube()
                                                                         : SmallSphere();
    // On the unit sphere a position is its own normal. Other shapes are flat shaded with one
    // normal per triangle.
    const bool smooth = p.Shape == EffectParticle::Sphere;
    const Matrix world = rotation * Matrix::CreateScale(p.Size * p.Scale) * Matrix::CreateTranslation(p.Position);
    VertexPositionColor* out = primitives_.data() + pending_;
    for (std::size_t t = 0; t + 2 < mesh.size(); t += 3) {
        const Vector3 a = mesh[t], b = mesh[t + 1], c = mesh[t + 2];
        // The meshes wind counter-clockwise seen from outside, so this normal points outwards.
        // Writing a, c, b below makes them clockwise, which CullCounterClockwise keeps.
        const Vector3 face = smooth ? Vector3::Zero : Vector3::Normalize(Vector3::Cross(b - a, c - a));
        const auto vertex = [&](Vector3 position) {
            const Vector3 normal = smooth ? position : face;
            return VertexPositionColor(Vector3::Transform(position, world),
                                       VolumeColor(color, Vector3::TransformNormal(normal, rotation), p.Shading));
        };
        *out++ = vertex(a);
        *out++ = vertex(c);
        *out++ = vertex(b);
    }
    pending_ = static_cast<int>(out - primitives_.data());
}

void EffectsRenderer::AppendTube(const EffectParticle& p, Color color, const Matrix& rotation)
{
    // The inner edge sits at Size and the outer at Size + Thickness: Size 1 and Thickness 0.5 give
    // a ring radius of 1.25 and a tube radius of 0.25, so the tube spans 1 to 1.5.
    const float ring = p.Size + p.Thickness / 2.0f;
    const float tube = p.Thickness / 2.0f;
    const auto& mesh = Tube();
    VertexPositionColor* out = primitives_.data() + pending_;
    const auto vertex = [&](const std::pair<Vector3, Vector3>& v) {
        const Vector3 position = p.Position + Vector3::TransformNormal(v.first * ring + v.second * tube, rotation);
        return VertexPositionColor(position,
                                   VolumeColor(color, Vector3::TransformNormal(v.second, rotation), p.Shading));
    };
    for (std::size_t t = 0; t + 2 < mesh.size(); t += 3) {
        *out++ = vertex(mesh[t]);
        *out++ = vertex(mesh[t + 2]);
        *out++ = vertex(mesh[t + 1]);
    }
    pending_ = static_cast<int>(out - primitives_.data());
}

void EffectsRenderer::AppendBubble(const EffectParticle& p, Color color, const Matrix& rotation)
{
    const auto& mesh = LargeSphere();
    const float radius = p.Size * p.Scale;
    VertexPositionColor* out = primitives_.data() + pending_;
    const auto vertex = [&](Vector3 stored) {
        const Vector3 n = Vector3::TransformNormal(stored, rotation);
        const Vector3 position = p.Position + n * radius;
        const Vector3 toCamera = camera_ - position;
        // Too near the camera there is no direction to normalize, so the point counts as seen
        // head-on.
        const float facing =
            toCamera.Length() <= 0.001f
                ? 1.0f
                : MathHelper::Clamp(std::fabs(Vector3::Dot(n, Vector3::Normalize(toCamera))), 0.0f, 1.0f);
        // rim is 0.15 head-on, 0.3625 at a facing of 0.5 and 1 at the silhouette. BubbleRim weighs
        // it: at 0 alpha stays as it is; at 1 an alpha of 255 seen head-on drops to 38.
        const float rim = 0.15f + 0.85f * (1.0f - facing) * (1.0f - facing);
        Color shaded = VolumeColor(color, n, p.Shading);
        // The rim keeps the opacity at the silhouette and thins the middle out.
        shaded.A = Color::Byte(Color::Truncate(shaded.A * (1.0f + (rim - 1.0f) * p.BubbleRim)));
        return VertexPositionColor(position, shaded);
    };
    // With the mesh's own winding, culling leaves the far wall seen from inside. It goes first, so
    // that the near wall from the loop below blends over it.
    for (std::size_t t = 0; t + 2 < mesh.size(); t += 3) {
        *out++ = vertex(mesh[t]);
        *out++ = vertex(mesh[t + 1]);
        *out++ = vertex(mesh[t + 2]);
    }
    for (std::size_t t = 0; t + 2 < mesh.size(); t += 3) {
        *out++ = vertex(mesh[t]);
        *out++ = vertex(mesh[t + 2]);
        *out++ = vertex(mesh[t + 1]);
    }
    pending_ = static_cast<int>(out - primitives_.data());
}

} // namespace kitmoor
