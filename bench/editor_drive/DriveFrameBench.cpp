// One frame of the test drive (arena step, camera, effects and the car's audio, then the arena, the
// car, its shots and particles and the drive's column) on the shipped catalog's first car, against
// the bare frame of the render surface (begin, clear, an empty sprite pass, present). The budget is
// four bare frames: the "ratio" counter. Run it under a display with the null audio driver, e.g.
// ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1920x1080x24" bench/editor_drive/editor_drive_bench
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/DriveRules.h"
#include "editor/vehicle/DriveState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace kitmoor {
namespace {

constexpr int BaselineFrames = 60;
constexpr float FrameSeconds = 1.0f / 60.0f;
// The arena is reset now and then so the car keeps driving and firing instead of resting at a wall.
constexpr int ResetEvery = 240;

struct DriveBench {
    testing::TempFolder Folder;
    std::unique_ptr<CatalogEditorGame> Game;
    double Total = 0.0;
    int Frames = 0;
};

std::unique_ptr<DriveBench> Open()
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    auto bench = std::make_unique<DriveBench>();
    EditorStart start;
    start.WorkspaceFolder = bench->Folder.Path() / "workspace";
    start.ScriptedRun = true;
    start.CapturePath = (bench->Folder.Path() / "editor.png").string();
    try {
        bench->Game = std::make_unique<CatalogEditorGame>(start);
    } catch (const IoError&) {
        return nullptr;
    }
    bench->Game->RunOneFrame();
    bench->Game->Modes().catalogHomeOn = false;
    bench->Game->RebuildModel();
    bench->Game->BeginDrive();
    return bench;
}

void BareFrame(DriveBench& bench)
{
    CatalogEditorGame& game = *bench.Game;
    EditorContext& c = game.Context();
    c.surface->Begin(2, 4);
    game.GraphicsDevice().Clear(Color(21, 17, 38));
    game.BeginUi();
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    game.GraphicsDevice().Present();
}

void DriveFrame(DriveBench& bench)
{
    CatalogEditorGame& game = *bench.Game;
    EditorContext& c = game.Context();
    GraphicsDevice& device = game.GraphicsDevice();
    if (++bench.Frames % ResetEvery == 0) game.ResetDrive();
    bench.Total += FrameSeconds;
    game.StepDrive(DriveRules::Scripted(game.Drive().Arena.Elapsed, false), FrameSeconds, bench.Total);

    c.surface->Begin(2, 4);
    device.Clear(Color(21, 17, 38));
    const Viewport full = device.Viewport;
    device.Viewport = Viewport(c.surface->SceneRect(DriveRules::Viewport));
    game.DrawDrive(game.DriveView(), game.DriveProjection());
    device.Viewport = full;
    device.SetVertexBuffer(nullptr);
    device.Indices = nullptr;
    game.BeginUi();
    game.DrawDriveUi();
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    device.Present();
}

template <class Frame>
double Seconds(DriveBench& bench, Frame frame, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) frame(bench);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

void TestDriveFrame(benchmark::State& state)
{
    auto bench = Open();
    if (!bench || !bench->Game->Modes().driveActive) {
        state.SkipWithError("no display to open a window on, or the drive did not open");
        return;
    }
    // Warm both paths before measuring the baseline.
    Seconds(*bench, DriveFrame, 5);
    const double bare = Seconds(*bench, BareFrame, BaselineFrames);
    for (auto _ : state) DriveFrame(*bench);
    const double drive = Seconds(*bench, DriveFrame, BaselineFrames);
    state.counters["bare_ms"] = bare * 1000.0;
    state.counters["drive_ms"] = drive * 1000.0;
    state.counters["ratio"] = drive / bare;
    bench.reset();
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}

BENCHMARK(TestDriveFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kitmoor
