// One frame of the car studio (grid, car, guides and the inspector) on the shipped catalog's first
// car, against the bare frame of the render surface (begin, clear, an empty sprite pass, present).
// The budget is three bare frames: the "ratio" counter. Run it under a display, e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" bench/editor_studio/editor_studio_bench
#include "editor/shell/CatalogEditorGame.h"
#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace kitmoor {
namespace {

constexpr Rectangle StudioViewport{0, 0, 914, 800};
constexpr int BaselineFrames = 60;

struct Studio {
    testing::TempFolder Folder;
    std::unique_ptr<CatalogEditorGame> Game;
};

std::unique_ptr<Studio> Open()
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    auto studio = std::make_unique<Studio>();
    EditorStart start;
    start.WorkspaceFolder = studio->Folder.Path() / "workspace";
    start.ScriptedRun = true;
    start.CapturePath = (studio->Folder.Path() / "editor.png").string();
    try {
        studio->Game = std::make_unique<CatalogEditorGame>(start);
    } catch (const IoError&) {
        return nullptr;
    }
    studio->Game->RunOneFrame();
    studio->Game->Modes().catalogHomeOn = false;
    studio->Game->RebuildModel();
    return studio;
}

void BareFrame(CatalogEditorGame& game)
{
    EditorContext& c = game.Context();
    c.surface->Begin(2, 4);
    game.GraphicsDevice().Clear(Color(23, 23, 41));
    game.BeginUi();
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    game.GraphicsDevice().Present();
}

void StudioFrame(CatalogEditorGame& game)
{
    EditorContext& c = game.Context();
    GraphicsDevice& device = game.GraphicsDevice();
    c.surface->Begin(2, 4);
    device.Clear(Color(23, 23, 41));
    const Viewport full = device.Viewport;
    device.Viewport = Viewport(c.surface->SceneRect(StudioViewport));
    game.DrawStudioScene();
    device.Viewport = full;
    device.SetVertexBuffer(nullptr);
    device.Indices = nullptr;
    game.BeginUi();
    game.DrawEditorUi();
    game.DrawLightingSelector();
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    device.Present();
}

template <class Frame>
double Seconds(CatalogEditorGame& game, Frame frame, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) frame(game);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

void CarStudioFrame(benchmark::State& state)
{
    auto studio = Open();
    if (!studio) {
        state.SkipWithError("no display to open a window on");
        return;
    }
    CatalogEditorGame& game = *studio->Game;
    // Warm both paths before measuring the baseline.
    Seconds(game, StudioFrame, 5);
    const double bare = Seconds(game, BareFrame, BaselineFrames);
    for (auto _ : state) StudioFrame(game);
    const double studioSeconds = Seconds(game, StudioFrame, BaselineFrames);
    state.counters["bare_ms"] = bare * 1000.0;
    state.counters["studio_ms"] = studioSeconds * 1000.0;
    state.counters["ratio"] = studioSeconds / bare;
    studio.reset();
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}

BENCHMARK(CarStudioFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kitmoor
