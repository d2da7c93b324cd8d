// Frames per second of a 1280 x 800 frame of 2,000 sprites: cleared, drawn and presented, straight to
// the back buffer and through the editor's render surface. Run it under a display, e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" bench/graphics/graphics_bench
#include "bench/BenchWindow.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/render/RenderSurface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

constexpr int SpriteCount = 2000;

// Members are destroyed in reverse order, so the sprite and the batch, both built on the window's
// device, go before the window does. Keep Window first.
struct Scene {
    bench::BenchWindow Window;
    std::unique_ptr<SpriteBatch> Batch;
    std::unique_ptr<Texture2D> Sprite;
    std::vector<Vector2> Positions;
    std::vector<Color> Tints;
};

// Null when there is no display to draw on.
std::unique_ptr<Scene> MakeScene(std::string& error)
{
    auto scene = std::make_unique<Scene>();
    if (!scene->Window.Open(error)) return nullptr;
    GraphicsDevice& device = scene->Window.Device();
    scene->Batch = std::make_unique<SpriteBatch>(device);
    std::vector<Color> texels;
    // A gradient filled row by row; the largest varying channel value is 8 * 31 = 248, so none
    // passes 255.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) texels.emplace_back(8 * x, 8 * y, 128, 255);
    scene->Sprite = std::make_unique<Texture2D>(device, 32, 32);
    scene->Sprite->SetData(texels);
    // The fixed seed restarts the sequence in each call, so both benchmarks draw the same scene.
    std::uint32_t seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at 2^32 repeat soonest, so the lowest eight are
        // dropped before the remainder brings the value into 0 to range - 1.
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < SpriteCount; ++i) {
        scene->Positions.emplace_back(static_cast<float>(next(bench::BenchWindow::Width - 32)), static_cast<float>(next(bench::BenchWindow::Height - 32)));
        // Alpha runs from 128 to 128 + 127 = 255, so it stays within a byte.
        scene->Tints.emplace_back(255, 255, 255, 128 + next(128));
    }
    return scene;
}

void DrawSprites(Scene& scene)
{
    scene.Batch->Begin();
    for (int i = 0; i < SpriteCount; ++i)
        scene.Batch->Draw(*scene.Sprite, scene.Positions[static_cast<std::size_t>(i)],
                          scene.Tints[static_cast<std::size_t>(i)]);
    scene.Batch->End();
}

void BM_BackBufferSprites(benchmark::State& state)
{
    std::string error;
    auto scene = MakeScene(error);
    if (!scene) {
        bench::SkipWithoutDisplay(state, error);
        return;
    }
    GraphicsDevice& device = scene->Window.Device();
    state.SetLabel(device.RendererDescription());
    for (auto _ : state) {
        device.Clear(Color::CornflowerBlue);
        DrawSprites(*scene);
        device.Present();
    }
    bench::CountFrames(state);
}
BENCHMARK(BM_BackBufferSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderSurfaceSprites(benchmark::State& state)
{
    std::string error;
    auto scene = MakeScene(error);
    if (!scene) {
        bench::SkipWithoutDisplay(state, error);
        return;
    }
    GraphicsDevice& device = scene->Window.Device();
    std::ostringstream log;
    // Catches what the surface prints while it is built and first begun. The old buffer goes back
    // before the timed loop, as cout must not be left pointing at a local stream.
    auto* previous = std::cout.rdbuf(log.rdbuf());
    RenderSurface surface(device, scene->Window.Host().Window());
    surface.Begin(2, 4);
    std::cout.rdbuf(previous);
    const std::string lines = log.str();
    const auto line = lines.find("RENDER_SURFACE");
    // With no newline after the match, find gives npos and substr clamps the huge length, so the
    // label runs to the end of the text.
    if (line != std::string::npos) state.SetLabel(lines.substr(line, lines.find('\n', line) - line));
    for (auto _ : state) {
        surface.Begin(2, 4);
        device.Clear(Color(23, 23, 41, 255));
        surface.Compose(*scene->Batch, true);
        DrawSprites(*scene);
        // Takes the same batch as Compose, so DrawSprites must have ended its own batch by now. It
        // comes before device.Present, which closes the frame.
        surface.Present(*scene->Batch, Color::Black);
        device.Present();
    }
    bench::CountFrames(state);
}
BENCHMARK(BM_RenderSurfaceSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kitmoor
