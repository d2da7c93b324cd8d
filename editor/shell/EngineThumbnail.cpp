/*
 * Draws a fixed V engine from boxes and platforms under an orthographic camera, and can render it
 * into a new texture. Create remembers the device's targets and viewport, binds and clears its own
 * target, then hands the aspect to the caller's drawing or to Draw. Draw begins the primitives
 * with View and Projection itself, so it needs only a current target.
 */
#include "editor/shell/EngineThumbnail.h"

#include "framework/graphics/GraphicsDevice.h"
#include "shared/render/PrimitiveRenderer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kitmoor {

namespace {

constexpr Color Steel{138, 155, 172};
constexpr Color Dark{47, 58, 73};
constexpr Color Red{225, 67, 62};
constexpr Color Yellow{244, 191, 64};

// The matrices apply from left to right: scale, position, then extra. With an extra transform,
// position is therefore measured in that transform's own space.
void Box(PrimitiveRenderer& primitives, Vector3 scale, Vector3 position, Color color,
         const std::optional<Matrix>& extra = std::nullopt)
{
    Matrix world = Matrix::CreateScale(scale) * Matrix::CreateTranslation(position);
    if (extra) world = world * *extra;
    primitives.Mesh(primitives.Cube, world, color);
}

} // namespace

Matrix EngineThumbnail::View()
{
    return Matrix::CreateLookAt({3.0f, 2.7f, -3.5f}, {0.0f, 0.65f, 0.0f}, Vector3::Up);
}

Matrix EngineThumbnail::Projection(float aspect)
{
    // At the thumbnail's 600 by 408 the aspect is about 1.47, so the view is 3.3 units wide and
    // about 2.24 high.
    return Matrix::CreateOrthographic(ViewWidth, ViewWidth / aspect, 0.01f, 20.0f);
}

void EngineThumbnail::Draw(PrimitiveRenderer& primitives, float aspect)
{
    primitives.Begin(View(), Projection(aspect), std::nullopt);
    Box(primitives, {1.12f, 0.42f, 1.32f}, {0.0f, 0.29f, 0.0f}, Steel);
    Box(primitives, {0.94f, 0.15f, 1.13f}, {0.0f, 0.03f, 0.0f}, Dark);
    for (const float s : {-1.0f, 1.0f}) {
        // Rotating before translating tilts each bank about its own origin. For s = 1 the top
        // leans 0.35 radians, about 20 degrees, towards positive x; s = -1 mirrors it.
        const Matrix bank = Matrix::CreateRotationZ(-s * 0.35f) * Matrix::CreateTranslation(s * 0.51f, 0.68f, 0.0f);
        Box(primitives, {0.53f, 0.43f, 1.5f}, {0.0f, 0.0f, 0.0f}, Steel, bank);
        Box(primitives, {0.61f, 0.16f, 1.58f}, {0.0f, 0.25f, 0.0f}, Red, bank);
        for (int i = 0; i < 3; ++i)
            Box(primitives, {0.035f, 0.018f, 1.15f}, {static_cast<float>(i - 1) * 0.12f, 0.339f, 0.0f}, Yellow, bank);
        for (const float z : {-0.62f, 0.62f})
            for (const float x : {-0.23f, 0.23f}) Box(primitives, {0.07f, 0.04f, 0.07f}, {x, 0.35f, z}, Steel, bank);
        // These four take no bank matrix, so they stay upright beside the tilted bank, at z -0.51,
        // -0.17, 0.17 and 0.51.
        for (int i = 0; i < 4; ++i)
            Box(primitives, {0.4f, 0.13f, 0.13f}, {s * 0.87f, 0.42f, static_cast<float>(i) * 0.34f - 0.51f}, Dark);
    }
    Box(primitives, {0.33f, 0.48f, 0.88f}, {0.0f, 0.73f, 0.0f}, Dark);
    primitives.Platform({0.0f, 1.08f, 0.0f}, 0.45f, 0.15f, Steel);
    primitives.Platform({0.0f, 1.18f, 0.0f}, 0.48f, 0.07f, Yellow);
    primitives.Platform({0.0f, 1.235f, 0.0f}, 0.1f, 0.04f, Dark);
    Box(primitives, {0.39f, 0.65f, 0.13f}, {0.0f, 0.36f, -0.74f}, Dark);
    Box(primitives, {0.48f, 0.32f, 0.09f}, {0.0f, 0.19f, -0.83f}, Steel);
    Box(primitives, {0.16f, 0.14f, 0.04f}, {0.0f, 0.19f, -0.89f}, Yellow);
}

std::unique_ptr<RenderTarget2D> EngineThumbnail::Create(GraphicsDevice& device, PrimitiveRenderer& primitives,
                                                        const Drawing& drawing)
{
    const std::vector<RenderTargetBinding> targets = device.GetRenderTargets();
    const Viewport viewport = device.Viewport;
    const auto restore = [&] {
        device.SetRenderTargets(std::span<const RenderTargetBinding>(targets.data(), targets.size()));
        device.Viewport = viewport;
    };
    const int samples = std::min(MostSamples, device.MaxSampleCount());
    auto target = std::make_unique<RenderTarget2D>(device, Width, Height, false, SurfaceFormat::Color,
                                                   DepthFormat::Depth24, samples);
    try {
        device.SetRenderTarget(target.get());
        device.Clear(ClearColor);
        const float aspect = static_cast<float>(Width) / static_cast<float>(Height);
        if (drawing) drawing(aspect);
        else Draw(primitives, aspect);
        restore();
    } catch (...) {
        // Runs before the rethrow so that the device has let go of the new target when unwinding
        // destroys it.
        restore();
        throw;
    }
    return target;
}

} // namespace kitmoor
