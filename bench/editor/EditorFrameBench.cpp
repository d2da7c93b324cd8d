// Frames of the editor window. The baseline draws 2,000 sprites through the editor's render surface;
// the catalog home's frame, with its six car cards drawn from cached pictures, should cost at most
// 1.5 times that. EditorFirstFrame is the start: the editor made and its first frame drawn. Run it
// under a display, e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" bench/editor/editor_bench
#include "bench/BenchWindow.h"
#include "editor/shell/CatalogEditorGame.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/RenderSurface.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

constexpr int SpriteCount = 2000;

// Keeps the surface's and the editor's start-up lines out of the report.
class QuietOutput {
public:
    // Hands std::cout the buffer of log_ and keeps the old one, which the destructor puts back
    // before log_ goes away; otherwise std::cout would be left with a dangling buffer.
    QuietOutput() : previous_(std::cout.rdbuf(log_.rdbuf())) {}
    ~QuietOutput() { std::cout.rdbuf(previous_); }

private:
    // Must stay declared before previous_, whose initialiser already uses its buffer.
    std::ostringstream log_;
    std::streambuf* previous_;
};

void EditorSpriteFrame(benchmark::State& state)
{
    bench::BenchWindow window;
    std::string error;
    if (!window.Open(error)) return bench::SkipWithoutDisplay(state, error);
    GraphicsDevice& device = window.Device();
    SpriteBatch batch(device);
    std::vector<Color> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) texels.emplace_back(8 * x, 8 * y, 128, 255);
    Texture2D sprite(device, 32, 32);
    sprite.SetData(texels);
    std::vector<Vector2> positions;
    // A fixed seed puts the sprites in the same places on every run. The shift by 8 drops the low
    // bits, which repeat quickly in a generator of this kind.
    std::uint32_t seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    // Subtracting the sprite's 32 pixels keeps each one wholly inside the window: x is at most
    // 1247.
    for (int i = 0; i < SpriteCount; ++i)
        positions.emplace_back(next(bench::BenchWindow::Width - 32), next(bench::BenchWindow::Height - 32));
    std::unique_ptr<RenderSurface> surface;
    {
        // The first Begin happens here too, so what it prints is swallowed and its first-time work
        // is not timed. The scope ends before the loop and gives std::cout back.
        const QuietOutput quiet;
        surface = std::make_unique<RenderSurface>(device, window.Host().Window());
        surface->Begin(2, 4);
    }
    for (auto _ : state) {
        surface->Begin(2, 4);
        device.Clear(Color(21, 17, 38, 255));
        surface->Compose(batch, true);
        batch.Begin();
        for (const Vector2& position : positions) batch.Draw(sprite, position, Color::White);
        batch.End();
        surface->Present(batch, Color::Black);
        device.Present();
    }
    bench::CountFrames(state);
}
BENCHMARK(EditorSpriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void CatalogHomeFrame(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    const testing::TempFolder folder;
    auto clock = std::make_shared<testing::ManualClock>();
    EditorStart start;
    start.WorkspaceFolder = folder.Path();
    start.ScriptedRun = true;
    std::unique_ptr<CatalogEditorGame> game;
    try {
        const QuietOutput quiet;
        game = std::make_unique<CatalogEditorGame>(start, clock);
        // Without focus, a game of this kind sleeps between frames, and that sleep would be
        // counted as frame time.
        game->InactiveSleepTime(TimeSpan::Zero);
        // Every card's picture is rendered, one a frame, before the timing starts.
        for (int i = 0; i < 12; ++i) {
            // The clock is moved by hand, one target frame time before each frame, so the game's
            // time does not depend on how fast the machine draws.
            clock->Advance(game->TargetElapsedTime());
            game->RunOneFrame();
        }
    } catch (const KitmoorError& e) {
        // No guard object restores the data path, so each way out of the function has to clear it.
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        return bench::SkipWithoutDisplay(state, e.what());
    }
    state.SetLabel(std::to_string(std::min<std::size_t>(6, game->BrowserItems().size())) + " cards");
    for (auto _ : state) {
        clock->Advance(game->TargetElapsedTime());
        game->RunOneFrame();
    }
    bench::CountFrames(state);
    // The game goes first, while the data path is still set and its workspace folder still exists.
    game.reset();
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(CatalogHomeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void EditorFirstFrame(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    auto clock = std::make_shared<testing::ManualClock>();
    for (auto _ : state) {
        // Making the temporary folder is not part of the start, so the timing resumes only just
        // before the editor is constructed.
        state.PauseTiming();
        auto folder = std::make_unique<testing::TempFolder>();
        EditorStart start;
        start.WorkspaceFolder = folder->Path();
        start.ScriptedRun = true;
        state.ResumeTiming();
        try {
            // Declared before the game and therefore destroyed after it, so lines printed while
            // the game shuts down are swallowed too.
            const QuietOutput quiet;
            CatalogEditorGame game(start, clock);
            game.RunOneFrame();
            // Paused inside the scope, so that destroying the game as the scope closes is not
            // timed.
            state.PauseTiming();
        } catch (const KitmoorError& e) {
            CatalogData::SetDefaultPathForTesting(std::nullopt);
            return bench::SkipWithoutDisplay(state, e.what());
        }
        // Removed once the game that worked in it is gone, and before the timing resumes for the
        // next round.
        folder.reset();
        state.ResumeTiming();
    }
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(EditorFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kitmoor
