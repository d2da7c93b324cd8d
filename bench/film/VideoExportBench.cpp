// The 1080p export of a moving 5 s film through the real ffmpeg (goal: at least 0.8 of the slower of
// its two parts), against its parts alone: drawing the same frames at the same clocks and reading
// each back, with no encoder; and ffmpeg encoding raw frames of the same film from a pipe with the
// first pass's arguments. "fps" is frames a second; the export also mixes and muxes. ffmpeg alone is
// fed 20 of the film's frames in turn, so the frames need not all sit in memory. The last benchmark
// runs all three one after another in a few rounds and gives "ratio", the median over the rounds of
// the export over the slower part, so one round disturbed by the machine does not decide it.
#include "bench/BenchWindow.h"
#include "bench/Elapsed.h"
#include "core/Vehicle.h"
#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaVideo.h"
#include "editor/film/CinemaViewFactory.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "framework/graphics/RenderTarget2D.h"
#include "platform/ChildProcess.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/MapArtRenderer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace kitmoor {
namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int TakeFrames = 301;
constexpr int VideoFrames = 300;
constexpr int SampledFrames = 20;
const std::filesystem::path Ffmpeg = "/usr/bin/ffmpeg";

// Two cars circling with a chase shot, so every frame differs.
CinemaProject MovingFilm(const GarageSelection& loadout)
{
    CinemaProject film;
    film.Map = "living";
    for (int a = 0; a < 2; ++a) {
        CinemaActor actor(loadout);
        for (int i = 0; i < TakeFrames; ++i) {
            Vehicle car;
            const float t = static_cast<float>(i) / 60.0f + static_cast<float>(a) * 1.7f;
            car.Position = {std::sin(t * 0.9f) * 9.0f, 0.0f, std::cos(t * 0.9f) * 9.0f};
            car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitY, t * 0.9f + 1.57f);
            car.Velocity = {std::cos(t) * 8.0f, 0.0f, -std::sin(t) * 8.0f};
            car.ForwardSpeed = 8.0f;
            car.Distance = t * 8.0f;
            car.WheelSpin = t * 52.7f;
            car.Boosting = i % 90 < 60;
            car.Grounded = true;
            actor.Frames.push_back(CinemaFrame::Capture(car, {}, {}, 0.0f, 0.0f));
        }
        film.Actors.push_back(std::move(actor));
    }
    CinemaCamera chase;
    chase.Actor = *film.Actors.front().Id;
    film.Cameras.push_back(chase);
    return film;
}

struct Bench {
    bench::BenchWindow window;
    testing::TempFolder folder;
    std::unique_ptr<EditorWorkspace> workspace;
    std::unique_ptr<DeviceCinemaViews> views;
    std::unique_ptr<PrimitiveRenderer> primitives;
    std::unique_ptr<CinemaSession> stage;

    bool Open(benchmark::State& state)
    {
        std::string error;
        if (!window.Open(error)) {
            bench::SkipWithoutDisplay(state, error);
            return false;
        }
        if (!std::filesystem::exists(Ffmpeg)) {
            state.SkipWithError("ffmpeg is not installed");
            return false;
        }
        ChildProcess::IgnoreBrokenPipes();
        CatalogData::SetDefaultPathForTesting(KITMOOR_FILM_RUNTIME_DIR);
        workspace = std::make_unique<EditorWorkspace>(folder / "workspace", true);
        views = std::make_unique<DeviceCinemaViews>(window.Device());
        primitives = std::make_unique<PrimitiveRenderer>(window.Device());
        const GarageSelection loadout = workspace->Catalog().Default();
        stage = std::make_unique<CinemaSession>(*views, [this](const GarageSelection& l) {
            return workspace->Catalog().Compose(l);
        }, loadout);
        stage->Load(MovingFilm(loadout));
        return true;
    }

    ~Bench()
    {
        if (stage) stage->Dispose();
        stage.reset();
        if (primitives) primitives->Dispose();
        CatalogData::SetDefaultPathForTesting(std::nullopt);
    }
};

// Frames a second of the whole export, mux included.
double Export(Bench& bench, benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    CinemaVideo video(bench.window.Device(), *bench.stage, Ffmpeg, bench.folder / "film.mp4", Width, Height);
    while (!video.Complete()) {
        video.Render(*bench.primitives);
        if (video.Frames() < VideoFrames) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!video.Succeeded()) state.SkipWithError(video.Error().c_str());
    return video.Frames() / bench::SecondsSince(start);
}

// The export's frames one at a time with nothing after them: seek to the export's clock, draw, read back.
double DrawingAlone(Bench& bench)
{
    GraphicsDevice& device = bench.window.Device();
    RenderTarget2D target(device, Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24, 0,
                          RenderTargetUsage::DiscardContents);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Width) * Height * 4);
    const double duration = bench.stage->Project.Duration();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    for (double t = 0.0; frames == 0 || t < duration - 1e-8; t = bench.stage->Project.Advance(t, 1.0 / 60.0)) {
        bench.stage->Seek(t, false, 0.0);
        device.SetRenderTarget(&target);
        device.Clear(ClearOptions::Target | ClearOptions::DepthBuffer, MapArtRenderer::Background("living"), 1.0f, 0);
        bench.stage->Draw(*bench.primitives, 16.0f / 9.0f);
        device.SetRenderTarget(nullptr);
        target.GetData(bytes);
        ++frames;
    }
    benchmark::DoNotOptimize(bytes.data());
    return frames / bench::SecondsSince(start);
}

// ffmpeg's first pass fed from memory.
double FfmpegAlone(Bench& bench, benchmark::State& state)
{
    GraphicsDevice& device = bench.window.Device();
    RenderTarget2D target(device, Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24);
    std::vector<std::vector<std::uint8_t>> raw;
    for (int s = 0; s < SampledFrames; ++s) {
        bench.stage->Seek(static_cast<double>(s * VideoFrames / SampledFrames) / 60.0, false, 0.0);
        device.SetRenderTarget(&target);
        device.Clear(ClearOptions::Target | ClearOptions::DepthBuffer, MapArtRenderer::Background("living"), 1.0f, 0);
        bench.stage->Draw(*bench.primitives, 16.0f / 9.0f);
        device.SetRenderTarget(nullptr);
        target.GetData(raw.emplace_back(static_cast<std::size_t>(Width) * Height * 4));
    }
    const auto start = std::chrono::steady_clock::now();
    ChildProcess encoder(Ffmpeg, CinemaVideo::EncoderArguments(Width, Height, bench.folder / "alone.mp4"), true);
    for (int i = 0; i < VideoFrames; ++i)
        if (!encoder.Write(raw[static_cast<std::size_t>(i * SampledFrames / VideoFrames)])) break;
    encoder.CloseInput();
    if (!encoder.Wait().Succeeded()) state.SkipWithError(encoder.ErrorText().c_str());
    return VideoFrames / bench::SecondsSince(start);
}

void ExportOfAMovingFilmAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    for (auto _ : state) state.counters["fps"] = Export(bench, state);
}
BENCHMARK(ExportOfAMovingFilmAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void DrawingAloneAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    for (auto _ : state) state.counters["fps"] = DrawingAlone(bench);
}
BENCHMARK(DrawingAloneAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void FfmpegAloneFromAPipeAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    for (auto _ : state) state.counters["fps"] = FfmpegAlone(bench, state);
}
BENCHMARK(FfmpegAloneFromAPipeAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ExportAgainstTheSlowerOfItsPartsAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    constexpr int Rounds = 3;
    for (auto _ : state) {
        std::vector<double> drawing, ffmpeg, exported, ratio;
        for (int round = 0; round < Rounds; ++round) {
            drawing.push_back(DrawingAlone(bench));
            ffmpeg.push_back(FfmpegAlone(bench, state));
            exported.push_back(Export(bench, state));
            ratio.push_back(exported.back() / std::min(drawing.back(), ffmpeg.back()));
        }
        state.counters["draw_fps"] = bench::Median(drawing);
        state.counters["ffmpeg_fps"] = bench::Median(ffmpeg);
        state.counters["export_fps"] = bench::Median(exported);
        state.counters["ratio"] = bench::Median(ratio);
        state.counters["best_ratio"] = *std::max_element(ratio.begin(), ratio.end());
    }
}
BENCHMARK(ExportAgainstTheSlowerOfItsPartsAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace kitmoor
