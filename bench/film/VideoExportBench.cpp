// The 1080p export of a moving 5 s film through the real ffmpeg (goal: at least 0.8 of the slower of
// its two parts), against its parts alone: drawing the same frames at the same clocks and reading
// each back, with no encoder; and ffmpeg encoding raw frames of the same film from a pipe with the
// first pass's arguments. "fps" is frames a second; the export also mixes and muxes. ffmpeg alone is
// fed every frame the export encodes, each drawn once into memory beforehand (about 2.5 GB at
// 1080p), since x264 encodes a repeated frame almost for free. The last benchmark runs all three
// one after another in a few rounds and gives "ratio", the median over the rounds of the export
// over the slower part, so one round disturbed by the machine does not decide it, with the CPU
// seconds a frame of each side: drawing and encoding share the cores in the export, so on a
// software rasterizer the export's frames a second are bounded by the cores over their sum.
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
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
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
    // Every frame of the export as read back, for ffmpeg alone; drawn on first use.
    std::vector<std::vector<std::uint8_t>> frames;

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

// CPU seconds so far: this process's threads (the game thread, the rasterizer's, the writer) and
// the children waited for (the encoder and the muxer).
struct CpuClock {
    double Own = 0.0;
    double Children = 0.0;

    static CpuClock Now()
    {
        timespec own{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
        return {static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec),
                seconds(children.ru_utime) + seconds(children.ru_stime)};
    }
};

// One side's frames a second and CPU seconds a frame, its own and its children's.
struct Run {
    double Fps = 0.0;
    double OwnCpu = 0.0;
    double ChildCpu = 0.0;

    static Run Of(int frames, std::chrono::steady_clock::time_point start, const CpuClock& before)
    {
        const CpuClock after = CpuClock::Now();
        const double count = std::max(frames, 1);
        return {frames / bench::SecondsSince(start), (after.Own - before.Own) / count,
                (after.Children - before.Children) / count};
    }
};

// The whole export, mux included.
Run Export(Bench& bench, benchmark::State& state)
{
    const CpuClock cpu = CpuClock::Now();
    const auto start = std::chrono::steady_clock::now();
    CinemaVideo video(bench.window.Device(), *bench.stage, Ffmpeg, bench.folder / "film.mp4", Width, Height);
    while (!video.Complete()) {
        video.Render(*bench.primitives);
        if (video.Frames() < VideoFrames) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!video.Succeeded()) state.SkipWithError(video.Error().c_str());
    return Run::Of(video.Frames(), start, cpu);
}

// The export's frames one at a time with nothing after them: seek to the export's clock, draw, read
// back; each frame's bytes go to keep when it is given.
Run DrawingAlone(Bench& bench, std::vector<std::vector<std::uint8_t>>* keep = nullptr)
{
    GraphicsDevice& device = bench.window.Device();
    RenderTarget2D target(device, Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24, 0,
                          RenderTargetUsage::DiscardContents);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Width) * Height * 4);
    const double duration = bench.stage->Project.Duration();
    const CpuClock cpu = CpuClock::Now();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    for (double t = 0.0; frames == 0 || t < duration - 1e-8; t = bench.stage->Project.Advance(t, 1.0 / 60.0)) {
        bench.stage->Seek(t, false, 0.0);
        device.SetRenderTarget(&target);
        device.Clear(ClearOptions::Target | ClearOptions::DepthBuffer, MapArtRenderer::Background("living"), 1.0f, 0);
        bench.stage->Draw(*bench.primitives, 16.0f / 9.0f);
        device.SetRenderTarget(nullptr);
        target.GetData(keep != nullptr ? keep->emplace_back(bytes.size()) : bytes);
        ++frames;
    }
    benchmark::DoNotOptimize(bytes.data());
    return Run::Of(frames, start, cpu);
}

// ffmpeg's first pass fed from memory with every distinct frame the export sends.
Run FfmpegAlone(Bench& bench, benchmark::State& state)
{
    if (bench.frames.empty()) DrawingAlone(bench, &bench.frames);
    const CpuClock cpu = CpuClock::Now();
    const auto start = std::chrono::steady_clock::now();
    ChildProcess encoder(Ffmpeg, CinemaVideo::EncoderArguments(Width, Height, bench.folder / "alone.mp4"), true);
    int sent = 0;
    for (const std::vector<std::uint8_t>& frame : bench.frames) {
        if (!encoder.Write(frame)) break;
        ++sent;
    }
    encoder.CloseInput();
    if (!encoder.Wait().Succeeded()) state.SkipWithError(encoder.ErrorText().c_str());
    return Run::Of(sent, start, cpu);
}

void ExportOfAMovingFilmAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    for (auto _ : state) state.counters["fps"] = Export(bench, state).Fps;
}
BENCHMARK(ExportOfAMovingFilmAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void DrawingAloneAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    for (auto _ : state) state.counters["fps"] = DrawingAlone(bench).Fps;
}
BENCHMARK(DrawingAloneAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void FfmpegAloneFromAPipeAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    for (auto _ : state) state.counters["fps"] = FfmpegAlone(bench, state).Fps;
}
BENCHMARK(FfmpegAloneFromAPipeAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ExportAgainstTheSlowerOfItsPartsAt1080p(benchmark::State& state)
{
    Bench bench;
    if (!bench.Open(state)) return;
    constexpr int Rounds = 3;
    for (auto _ : state) {
        std::vector<double> drawing, ffmpeg, exported, ratio, drawCpu, encodeCpu, exportCpu, exportEncodeCpu,
            drawCores, encodeCores, exportCores, needed;
        for (int round = 0; round < Rounds; ++round) {
            const Run draw = DrawingAlone(bench);
            const Run encode = FfmpegAlone(bench, state);
            const Run whole = Export(bench, state);
            const double slower = std::min(draw.Fps, encode.Fps);
            drawing.push_back(draw.Fps);
            ffmpeg.push_back(encode.Fps);
            exported.push_back(whole.Fps);
            ratio.push_back(whole.Fps / slower);
            drawCpu.push_back(draw.OwnCpu);
            encodeCpu.push_back(encode.ChildCpu);
            exportCpu.push_back(whole.OwnCpu);
            exportEncodeCpu.push_back(whole.ChildCpu);
            drawCores.push_back(draw.OwnCpu * draw.Fps);
            encodeCores.push_back(encode.ChildCpu * encode.Fps);
            // The cores the export kept busy, and what a frame could cost on them to reach 0.8.
            const double cores = (whole.OwnCpu + whole.ChildCpu) * whole.Fps;
            exportCores.push_back(cores);
            needed.push_back(cores / (0.8 * slower));
        }
        state.counters["draw_fps"] = bench::Median(drawing);
        state.counters["ffmpeg_fps"] = bench::Median(ffmpeg);
        state.counters["export_fps"] = bench::Median(exported);
        state.counters["ratio"] = bench::Median(ratio);
        state.counters["best_ratio"] = *std::max_element(ratio.begin(), ratio.end());
        // CPU milliseconds a frame: drawing and reading back alone, the encoder alone, and in the
        // export the editor's side and its ffmpeg processes'; the cores each side kept busy, and the
        // CPU milliseconds a frame within which the export would meet 0.8 on the cores it had.
        state.counters["draw_cpu_ms"] = 1e3 * bench::Median(drawCpu);
        state.counters["ffmpeg_cpu_ms"] = 1e3 * bench::Median(encodeCpu);
        state.counters["export_draw_cpu_ms"] = 1e3 * bench::Median(exportCpu);
        state.counters["export_ffmpeg_cpu_ms"] = 1e3 * bench::Median(exportEncodeCpu);
        state.counters["draw_cores"] = bench::Median(drawCores);
        state.counters["ffmpeg_cores"] = bench::Median(encodeCores);
        state.counters["export_cores"] = bench::Median(exportCores);
        state.counters["meet_cpu_ms"] = 1e3 * bench::Median(needed);
    }
}

BENCHMARK(ExportAgainstTheSlowerOfItsPartsAt1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace kitmoor
