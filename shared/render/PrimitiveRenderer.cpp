/*
 * Draws simple geometry from triangle lists that are built once on the CPU and passed to the
 * device from memory on every draw. Begin sets the device states, camera and fog, and must come
 * first, because the shape methods set only a world matrix and a tint. Platform, SoftShadow,
 * Collider and Arena all end in Mesh, which hands the vertices to DrawPasses. CalibrationArena
 * runs the same Arena code with litArena_ set, and Mesh then swaps the cube for a copy with
 * normals and a lit effect.
 */
#include "shared/render/PrimitiveRenderer.h"

#include "core/Vehicle.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/math/MathHelper.h"
#include "shared/match/Arena.h"
#include "shared/render/SceneLighting.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

using Vertices = PrimitiveRenderer::Vertices;

// A shade s is the grey whose channels are s × 255 truncated.
Color Shade(float shade)
{
    // The cast cuts the fraction off: 0.84 gives 214.2 and so 214, and 0.5 gives 127.5 and so 127.
    // Shades must stay within 0 to 1 to fit a channel.
    const int grey = static_cast<int>(shade * 255.0f);
    return Color(grey, grey, grey);
}

void Quad(Vertices& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color color)
{
    // The corners must run around the outline, since the quad is split along a–c into a, b, c and
    // a, c, d; a crossed order would fold the two triangles over each other.
    for (Vector3 corner : {a, b, c, a, c, d}) out.emplace_back(corner, color);
}

void Triangle(Vertices& out, Vector3 a, Vector3 b, Vector3 c, Color color)
{
    for (Vector3 corner : {a, b, c}) out.emplace_back(corner, color);
}

// The point at angle a, radius r and height h of the spyre ring.
Vector3 P(float a, float r, float h) { return {r * std::cos(a), h, r * std::sin(a)}; }

// Vectors multiply from the left here, so the scale acts first and the position is not scaled with
// it.
Matrix Box(Vector3 scale, Vector3 position) { return Matrix::CreateScale(scale) * Matrix::CreateTranslation(position); }

void DrawPasses(GraphicsDevice& device, BasicEffect& effect, const auto& vertices)
{
    // Works for both vertex types in use, coloured and lit. Vertices left over after the last full
    // triangle are dropped, and an empty list draws nothing.
    const int triangles = static_cast<int>(vertices.size() / 3);
    if (triangles == 0) return;
    for (EffectPass& pass : effect.CurrentTechnique().Passes) {
        // Apply sends the effect's current World, colour and fog to the device, so it has to come
        // before the draw and after the caller's last change to the effect.
        pass.Apply();
        device.DrawUserPrimitives(PrimitiveType::TriangleList, vertices.data(), 0, triangles);
    }
}

// The map's fog, or the default fog of the scenes without one.
void ApplyFog(BasicEffect& effect, std::optional<std::string_view> mapId)
{
    effect.FogEnabled = true;
    effect.FogColor = (mapId ? SceneLighting::Background(*mapId) : PrimitiveRenderer::DefaultFogColor).ToVector3();
    effect.FogStart = mapId ? SceneLighting::FogStart(*mapId) : PrimitiveRenderer::DefaultFogStart;
    effect.FogEnd = mapId ? SceneLighting::FogEnd(*mapId) : PrimitiveRenderer::DefaultFogEnd;
}

} // namespace

PrimitiveRenderer::PrimitiveRenderer(GraphicsDevice& device)
    : Cube(MakeCube()), Cylinder(MakeCylinder(CylinderSegments)), ChaseSpyre(MakeChaseSpyre()), device_(device),
      effect_(std::make_unique<BasicEffect>(device)), shadow_(static_cast<std::size_t>(ShadowSectors) * 9)
{
    // The baked shading reaches the screen only through the vertex colours; DiffuseColor then
    // multiplies them as the tint. The default fog holds until the first Begin chooses another.
    effect_->VertexColorEnabled = true;
    effect_->LightingEnabled = false;
    ApplyFog(*effect_, std::nullopt);
}

PrimitiveRenderer::~PrimitiveRenderer() { Dispose(); }

std::array<Vector3, 4> PrimitiveRenderer::FaceCorners(Vector3 normal)
{
    // u × v = normal, so c − u − v, c + u − v, c + u + v, c − u + v runs counter-clockwise from outside.
    Vector3 u;
    Vector3 v;
    // Only one component of the normal may be non-zero. For (0, 1, 0), u is Z and v is X, and the
    // corners come out as (−½, ½, −½), (−½, ½, ½), (½, ½, ½), (½, ½, −½).
    if (normal.X != 0.0f) {
        u = normal.X > 0.0f ? Vector3::UnitY : Vector3::UnitZ;
        v = normal.X > 0.0f ? Vector3::UnitZ : Vector3::UnitY;
    } else if (normal.Y != 0.0f) {
        u = normal.Y > 0.0f ? Vector3::UnitZ : Vector3::UnitX;
        v = normal.Y > 0.0f ? Vector3::UnitX : Vector3::UnitZ;
    } else {
        u = normal.Z > 0.0f ? Vector3::UnitX : Vector3::UnitY;
        v = normal.Z > 0.0f ? Vector3::UnitY : Vector3::UnitX;
    }
    const Vector3 c = normal * 0.5f;
    u *= 0.5f;
    v *= 0.5f;
    return {c - u - v, c + u - v, c + u + v, c - u + v};
}

Vertices PrimitiveRenderer::MakeCube()
{
    struct Face {
        Vector3 Normal;
        float Shade;
    };
    // Each direction has its own grey, brightest on top and darkest below, so that neighbouring
    // faces stay distinguishable without lights. Six faces of two triangles make the 36 vertices
    // reserved.
    static constexpr Face faces[] = {{{0, 1, 0}, 1.0f},  {{0, -1, 0}, 0.5f}, {{0, 0, -1}, 0.84f},
                                     {{0, 0, 1}, 0.65f}, {{-1, 0, 0}, 0.73f}, {{1, 0, 0}, 0.91f}};
    Vertices out;
    out.reserve(36);
    for (const Face& face : faces) {
        const auto q = FaceCorners(face.Normal);
        Quad(out, q[0], q[1], q[2], q[3], Shade(face.Shade));
    }
    return out;
}

Vertices PrimitiveRenderer::MakeCylinder(int segments)
{
    Vertices out;
    if (segments <= 0) return out;
    // A segment takes four triangles, two for the side and one for each cap, which is 12 vertices;
    // 18 segments make 216.
    out.reserve(static_cast<std::size_t>(segments) * 12);
    const Color cap(216, 216, 216);
    // The axis lies along X from −0.5 to 0.5 and the radius is 1. Platform depends on this layout
    // when it scales and turns the mesh.
    const auto at = [](float x, float a) { return Vector3(x, std::cos(a), std::sin(a)); };
    for (int i = 0; i < segments; ++i) {
        const float a0 = static_cast<float>(i) * MathHelper::TwoPi / static_cast<float>(segments);
        const float a1 = static_cast<float>(i + 1) * MathHelper::TwoPi / static_cast<float>(segments);
        // The side is brightest where the mesh's own +Y points and falls to 0.7, grey 178, over
        // the whole lower half. The shading is baked in, so it turns with the mesh.
        const Color side = Shade(std::max(std::cos(a0), 0.0f) * 0.3f + 0.7f);
        Triangle(out, at(-0.5f, a0), at(-0.5f, a1), at(0.5f, a1), side);
        Triangle(out, at(-0.5f, a0), at(0.5f, a1), at(0.5f, a0), side);
        Triangle(out, {-0.5f, 0.0f, 0.0f}, at(-0.5f, a1), at(-0.5f, a0), cap);
        Triangle(out, {0.5f, 0.0f, 0.0f}, at(0.5f, a0), at(0.5f, a1), cap);
    }
    return out;
}

Vertices PrimitiveRenderer::MakeChaseSpyre()
{
    const Color gold(255, 200, 44);
    const Color lightGold(255, 238, 136);
    const Color darkGold(183, 108, 18);
    const Color sideGold(231, 161, 27);
    Vertices out;
    // The ring has 64 segments of five quads, 640 triangles; the eight points add 48 and the eight
    // gems 32, which makes 720. Keep the sum in step when adding parts.
    out.reserve(720 * 3);

    constexpr int ringSegments = 64;
    for (int i = 0; i < ringSegments; ++i) {
        const float a0 = static_cast<float>(i) * MathHelper::TwoPi / ringSegments;
        const float a1 = static_cast<float>(i + 1) * MathHelper::TwoPi / ringSegments;
        // A baked light from angle 0.7: the factor runs from 1 facing it down to 0.76 on the far
        // side, where gold's red of 255 becomes 193.
        const float e = std::max(std::cos(a0 - 0.7f), 0.0f) * 0.24f + 0.76f;
        const auto lit = [e](std::uint8_t channel) { return static_cast<int>(channel / 255.0f * e * 255.0f); };
        const Color outer(lit(gold.R), lit(gold.G), lit(gold.B));
        Quad(out, P(a0, 0.44f, 0), P(a1, 0.44f, 0), P(a1, 0.44f, 0.17f), P(a0, 0.44f, 0.17f), outer);
        Quad(out, P(a0, 0.36f, 0), P(a0, 0.36f, 0.17f), P(a1, 0.36f, 0.17f), P(a1, 0.36f, 0), darkGold);
        Quad(out, P(a0, 0.36f, 0.17f), P(a0, 0.44f, 0.17f), P(a1, 0.44f, 0.17f), P(a1, 0.36f, 0.17f), lightGold);
        Quad(out, P(a0, 0.36f, 0), P(a1, 0.36f, 0), P(a1, 0.44f, 0), P(a0, 0.44f, 0), darkGold);
        // This band lies at radius 0.45, just outside the wall at 0.44, so the two surfaces do not
        // fight for the same depth.
        Quad(out, P(a0, 0.45f, 0.025f), P(a1, 0.45f, 0.025f), P(a1, 0.45f, 0.055f), P(a0, 0.45f, 0.055f), lightGold);
    }

    // A point reaches an eighth of π to either side of its middle, a quarter of π in all, so eight
    // of them close the ring's top edge without gaps.
    constexpr float eighth = MathHelper::Pi / 8.0f;
    for (int k = 0; k < 8; ++k) {
        const float b = static_cast<float>(k) * MathHelper::TwoPi / 8.0f;
        // Tall and short points alternate. The tips lie at radius 0.52, beyond the wall's 0.44, so
        // the points lean outwards.
        const float h = k % 2 == 0 ? 0.57f : 0.43f;
        const Vector3 l = P(b - eighth, 0.44f, 0.17f);
        const Vector3 r = P(b + eighth, 0.44f, 0.17f);
        const Vector3 t = P(b, 0.52f, h);
        const Vector3 li = P(b - eighth, 0.36f, 0.17f);
        const Vector3 ri = P(b + eighth, 0.36f, 0.17f);
        const Vector3 ti = P(b, 0.46f, h - 0.025f);
        Triangle(out, l, r, t, gold);
        Triangle(out, ri, li, ti, darkGold);
        Triangle(out, l, t, ti, lightGold);
        Triangle(out, l, ti, li, lightGold);
        Triangle(out, t, r, ri, sideGold);
        Triangle(out, t, ri, ti, sideGold);
    }

    for (int k = 0; k < 8; ++k) {
        const float b = static_cast<float>(k) * MathHelper::TwoPi / 8.0f;
        // A gem is four facets around the tip j + o, which points away from the ring. Its open
        // back is at radius 0.456, just outside the light band at 0.45. Here s runs along the
        // ring, o outwards and u upwards.
        const Vector3 j = P(b, 0.456f, 0.12f);
        const Vector3 s = P(b + MathHelper::PiOver2, 0.047f, 0);
        const Vector3 o = P(b, 0.025f, 0);
        const Vector3 u(0.0f, 0.065f, 0.0f);
        Triangle(out, j + u, j + s, j + o, Color(255, 99, 94));
        Triangle(out, j + s, j - u, j + o, Color(210, 26, 64));
        Triangle(out, j - u, j - s, j + o, Color(143, 17, 49));
        Triangle(out, j - s, j + u, j + o, Color(255, 170, 125));
    }
    return out;
}

void PrimitiveRenderer::Begin(const Matrix& view, const Matrix& projection, std::optional<std::string_view> mapId)
{
    device_.DepthStencilState = DepthStencilState::Default;
    device_.BlendState = BlendState::Opaque;
    // With culling off, the winding of a mesh does not decide whether a face is drawn, and
    // mirrored or flat shapes show from both sides.
    device_.RasterizerState = RasterizerState::CullNone;
    effect_->View = view;
    effect_->Projection = projection;
    ApplyFog(*effect_, mapId);
}

void PrimitiveRenderer::Mesh(const Vertices& vertices, const Matrix& world, Color color)
{
    // The mesh is recognised by its address, so a copy of Cube would be drawn unlit even inside
    // CalibrationArena. The lit copy has white vertices, which keeps the baked greys from
    // darkening faces the lights already shade.
    if (litArena_ && &vertices == &Cube) {
        litEffect_->World = world;
        litEffect_->DiffuseColor = color.ToVector3() * 0.78f;
        DrawPasses(device_, *litEffect_, litCube_);
        return;
    }
    effect_->World = world;
    effect_->DiffuseColor = color.ToVector3();
    DrawPasses(device_, *effect_, vertices);
}

void PrimitiveRenderer::Platform(Vector3 position, float radius, float height, Color color)
{
    // The cylinder's axis is X, so height scales X and radius the other two before the quarter
    // turn stands it up. The position is the middle, not the foot: height 2 at Y 5 reaches from 4
    // to 6.
    Mesh(Cylinder,
         Matrix::CreateScale(height, radius, radius) * Matrix::CreateRotationZ(MathHelper::PiOver2) *
             Matrix::CreateTranslation(position),
         color);
}

void PrimitiveRenderer::SoftShadow(Vector3 centre, Vector3 size, float yaw, float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // The factor scales alpha as well, which leaves black with alpha × 255. AlphaBlend expects
    // such premultiplied colours, and the rim is zero in all channels, so the fade is the
    // interpolation between the two.
    const Color solid = Color::Black * alpha;
    const Color rim = Color::Transparent;
    const auto dir = [](float a) { return Vector3(std::cos(a), 0.0f, std::sin(a)); };
    std::size_t n = 0;
    // shadow_ is refilled in place on every call. The nine puts per sector must match the
    // ShadowSectors × 9 size set in the constructor, as nothing here checks the index.
    const auto put = [&](Vector3 position, Color color) { shadow_[n++] = VertexPositionColor(position, color); };
    for (int k = 0; k < ShadowSectors; ++k) {
        const float a0 = static_cast<float>(k) * MathHelper::TwoPi / ShadowSectors;
        const float a1 = static_cast<float>(k + 1) * MathHelper::TwoPi / ShadowSectors;
        const Vector3 inner0 = dir(a0) * 0.58f;
        const Vector3 inner1 = dir(a1) * 0.58f;
        put(Vector3::Zero, solid);
        put(inner0, solid);
        put(inner1, solid);
        put(inner0, solid);
        put(dir(a0), rim);
        put(dir(a1), rim);
        put(inner0, solid);
        put(dir(a1), rim);
        put(inner1, solid);
    }
    device_.BlendState = BlendState::AlphaBlend;
    // The shadow is tested against the depth buffer but not written to it, so it cannot hide what
    // is drawn later at nearly the same height.
    device_.DepthStencilState = DepthStencilState::DepthRead;
    // The unit disc becomes an ellipse around the body: size.X of 2 gives a half-width of 1.4,
    // solid out to 0.812.
    Mesh(shadow_,
         Matrix::CreateScale(size.X * 0.7f, 1.0f, size.Z * 0.65f) * Matrix::CreateRotationY(yaw) *
             Matrix::CreateTranslation(centre),
         Color::White);
    // These are the states Begin sets, not the ones found on entry; a caller using others must set
    // them again.
    device_.BlendState = BlendState::Opaque;
    device_.DepthStencilState = DepthStencilState::Default;
}

void PrimitiveRenderer::Collider(const Vehicle& vehicle)
{
    const Matrix car = Matrix::CreateFromQuaternion(vehicle.Orientation) * Matrix::CreateTranslation(vehicle.Position);
    const Vector3 o = vehicle.ColliderOffset;
    const float hx = vehicle.ColliderWidth / 2.0f;
    const float hy = vehicle.ColliderHeight / 2.0f;
    const float hz = vehicle.ColliderLength / 2.0f;
    const Color magenta(255, 0, 255);
    constexpr float thin = 0.012f;
    // The offset is added before the car matrix, so it is in the car's own axes and turns with it.
    const auto edge = [&](Vector3 scale, Vector3 midpoint) { Mesh(Cube, Box(scale, o + midpoint) * car, magenta); };
    for (float a : {-1.0f, 1.0f})
        for (float b : {-1.0f, 1.0f}) edge({thin, thin, vehicle.ColliderLength}, {a * hx, b * hy, 0.0f});
    for (float a : {-1.0f, 1.0f})
        for (float b : {-1.0f, 1.0f}) edge({thin, vehicle.ColliderHeight, thin}, {a * hx, 0.0f, b * hz});
    for (float a : {-1.0f, 1.0f})
        for (float b : {-1.0f, 1.0f}) edge({vehicle.ColliderWidth, thin, thin}, {0.0f, a * hy, b * hz});
}

void PrimitiveRenderer::CalibrationArena(const kitmoor::Arena& arena, const Matrix& view, const Matrix& projection,
                                         bool gameLight)
{
    // Built on the first call and kept for later ones. Both members are assigned only at the end,
    // so an exception while building leaves litEffect_ null and the next call starts again.
    if (!litEffect_) {
        auto effect = std::make_unique<BasicEffect>(device_);
        effect->LightingEnabled = true;
        effect->VertexColorEnabled = true;
        effect->SpecularColor = Vector3::Zero;
        effect->FogEnabled = false;
        std::vector<CatalogVertex> cube;
        cube.reserve(Cube.size());
        const Vector3 centre = Vector3::Zero;
        for (std::size_t i = 0; i + 2 < Cube.size(); i += 3) {
            const Vector3 a = Cube[i].Position;
            const Vector3 b = Cube[i + 1].Position;
            const Vector3 c = Cube[i + 2].Position;
            Vector3 normal = Vector3::Normalize(Vector3::Cross(b - a, c - a));
            // A normal facing the cube's centre is flipped, so the result does not depend on
            // winding. The first top triangle gives (0, 1, 0), and its dot product with the
            // centroid is 0.5, so it stays.
            if (Vector3::Dot(normal, (a + b + c) * (1.0f / 3.0f) - centre) < 0.0f) normal = -normal;
            for (Vector3 p : {a, b, c}) cube.push_back({p, normal, {}, Color::White});
        }
        litCube_ = std::move(cube);
        litEffect_ = std::move(effect);
    }
    Begin(view, projection, std::nullopt);
    litEffect_->View = view;
    litEffect_->Projection = projection;
    // The lights are applied again on each call, since gameLight may differ from the last one.
    SceneLighting::Apply(*litEffect_, gameLight ? std::optional<std::string_view>("living") : std::nullopt);
    litArena_ = true;
    try {
        Arena(arena);
    } catch (...) {
        // Without this reset, a failed draw would leave later Cube meshes going to the lit effect
        // with an old camera.
        litArena_ = false;
        throw;
    }
    litArena_ = false;
}

void PrimitiveRenderer::Arena(const kitmoor::Arena& arena)
{
    const Color floor(222, 218, 197);
    const Color teal(104, 167, 157);
    const Color slate(38, 64, 76);
    const auto box = [this](Vector3 scale, Vector3 position, Color color) { Mesh(Cube, Box(scale, position), color); };

    // The base's top is at −0.05, under the floor slab, whose top is at 0. Flat markings rise a
    // few thousandths to hundredths above that, which keeps them from flickering against the
    // floor.
    box({52, 2, 52}, {0, -1.05f, 0}, Color(90, 101, 100));
    box({50, 0.2f, 50}, {0, -0.1f, 0}, floor);
    for (int v = -24; v <= 24; v += 4) {
        const auto at = static_cast<float>(v);
        box({0.026f, 0.009f, 49.8f}, {at, 0.004f, 0}, Color(203, 202, 186));
        box({49.8f, 0.009f, 0.026f}, {0, 0.004f, at}, Color(203, 202, 186));
    }
    for (float x : {-25.0f, 25.0f}) {
        box({0.6f, 1, 51}, {x, 0.5f, 0}, teal);
        box({0.8f, 0.08f, 51}, {x, 1.02f, 0}, slate);
    }
    for (float z : {-25.0f, 25.0f}) {
        box({51, 1, 0.6f}, {0, 0.5f, z}, teal);
        box({51, 0.08f, 0.8f}, {0, 1.02f, z}, slate);
    }
    for (int x = -22; x <= 22; x += 4) {
        box({1.6f, 0.4f, 0.025f}, {static_cast<float>(x), 0.54f, -24.66f}, floor);
        box({1.6f, 0.4f, 0.025f}, {static_cast<float>(x), 0.54f, 24.66f}, floor);
    }
    for (int k = 0; k < 48; ++k) {
        const float a = static_cast<float>(k) * MathHelper::TwoPi / 48.0f;
        // Turning by −a lays the long Z side along the circle. At radius 5 a step is about 0.654
        // long, so pieces of 0.68 overlap slightly and the ring looks closed.
        Mesh(Cube,
             Matrix::CreateScale(0.12f, 0.015f, 0.68f) * Matrix::CreateRotationY(-a) *
                 Matrix::CreateTranslation(5.0f * std::cos(a), 0.015f, 5.0f * std::sin(a)),
             teal);
    }
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 2; ++j)
            box({1, 0.02f, 1}, {static_cast<float>(i - 5), 0.015f, static_cast<float>(j + 8)},
                (i + j) % 2 == 0 ? slate : Color(244, 240, 220));
    for (const Obstacle& obstacle : arena.PracticeObstacles) {
        const Vector3 c = obstacle.Center;
        const Vector3 s = obstacle.Size;
        // A flat plate stands in for a shadow: larger than the obstacle, shifted to one side, and
        // at floor level whatever the obstacle's height.
        box({s.X + 0.5f, 0.015f, s.Z + 0.4f}, {c.X + 0.3f, 0.02f, c.Z + 0.25f}, Color(179, 182, 164));
        box(s, c, obstacle.Color);
        // The lid rests on the top face: half the height plus half its own 0.07 thickness.
        box({s.X * 0.7f, 0.07f, s.Z * 0.7f}, c + Vector3(0, s.Y * 0.5f + 0.035f, 0), Color(246, 218, 159));
    }
    // Ramps are drawn unturned; the practice world's only ramp has no rotation.
    for (const Ramp& ramp : arena.World->Ramps)
        for (int k = 0; k < 48; ++k) {
            // The slope is 48 upright slices, each as high as the ramp at its middle. For a height
            // of 4.8, the first is 0.05 and the last 4.75. The low end is at +Z, and the 0.01
            // minimum keeps flat slices from vanishing.
            const float t = static_cast<float>(k) + 0.5f;
            const float s = ramp.Height * t / 48.0f;
            box({ramp.Width, std::max(s, 0.01f), ramp.Depth / 48.0f},
                {ramp.X, s * 0.5f, ramp.Z + ramp.Depth * 0.5f - ramp.Depth * t / 48.0f}, Color(222, 161, 89));
        }
    for (const Trampoline& pad : arena.World->Trampolines) {
        // Pads are drawn as squares whose side is the diameter, so the corners reach beyond the
        // radius.
        box({2 * pad.Radius, 0.05f, 2 * pad.Radius}, {pad.X, 0.025f, pad.Z}, Color(42, 116, 135));
        box({1.5f * pad.Radius, 0.025f, 1.5f * pad.Radius}, {pad.X, 0.06f, pad.Z}, Color(91, 225, 214));
    }
    for (float x : {-26.0f, 26.0f})
        for (float z : {-26.0f, 26.0f}) {
            box({1.4f, 3.2f, 1.4f}, {x, 1.6f, z}, slate);
            box({1.8f, 0.35f, 1.8f}, {x, 3.3f, z}, Color(248, 180, 82));
        }
    const Matrix sign = Matrix::CreateTranslation(0, 1, -25);
    const Color signColor(244, 178, 61);
    // The parts are placed relative to the sign, and one matrix moves them all to the wall at Z
    // −25. The three uprights start at 1.05, inside the bar's 0.7 to 1.3, so no gap shows.
    Mesh(Cube, Box({5, 0.6f, 0.6f}, {0, 1, 0}) * sign, signColor);
    Mesh(Cube, Box({0.8f, 1.5f, 0.6f}, {-2, 1.8f, 0}) * sign, signColor);
    Mesh(Cube, Box({0.8f, 2.1f, 0.6f}, {0, 2.1f, 0}) * sign, signColor);
    Mesh(Cube, Box({0.8f, 1.5f, 0.6f}, {2, 1.8f, 0}) * sign, signColor);
}

void PrimitiveRenderer::Dispose()
{
    // litEffect_ is null unless CalibrationArena has run. The destructor calls this too, so after
    // an explicit Dispose the effects are disposed a second time.
    if (litEffect_) litEffect_->Dispose();
    if (effect_) effect_->Dispose();
}

} // namespace kitmoor
