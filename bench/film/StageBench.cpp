// The recording stage's backward seek from the end of a 300 s film with 8 visible actors (budget
// 100 ms anywhere, one core, not audible): a seek back restores the nearest checkpoint before its
// target and replays the actor ticks from there. The targets sweep the film and every place between
// two checkpoints; "worst_ms" is the slowest seek, "actor_tick_us" the cost of one replayed visual
// tick of one actor, "checkpoint_MiB" the memory the checkpoints hold at the end, "whole_replay_ms"
// the first seek, which replays the whole film. The second benchmark changes one take before each
// seek: a seek after a take was recorded again. FirstSeekAfterALoad times that first seek alone, the
// film loaded afresh before each.
#include "core/Vehicle.h"
#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaViewFactory.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CatalogData.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kitmoor {
namespace {

constexpr int Actors = 8;
constexpr std::int64_t Frames = 18'001;
constexpr double From = 300.0;
constexpr std::int64_t Every = CinemaSession::CheckpointTicks;

// Targets as ticks: just after, halfway between and just before checkpoints across the film, and
// near its end, where a seek from the start would replay the most.
std::vector<std::int64_t> Targets()
{
    std::vector<std::int64_t> ticks;
    for (const std::int64_t base : {std::int64_t{0}, 15 * Every, 30 * Every, 45 * Every, 58 * Every, 59 * Every})
        for (const std::int64_t phase : {std::int64_t{1}, Every / 2, Every - 1, Every})
            ticks.push_back(std::min(base + phase, Frames - 2));
    ticks.push_back(17'970);
    return ticks;
}

// Moving and boosting, a shot in flight on most ticks, a shot cue when it leaves.
CinemaActor GeneratedActor(const GarageSelection& loadout, int a)
{
    CinemaActor actor(loadout);
    actor.Name = "ACTOR 0" + std::to_string(a + 1);
    actor.Frames.reserve(static_cast<std::size_t>(Frames));
    for (int i = 0; i < Frames; ++i) {
        Vehicle car;
        const float t = static_cast<float>(i) / 60.0f;
        car.Position = {std::sin(t * 0.4f + static_cast<float>(a)) * 18.0f, 0.0f, std::cos(t * 0.3f) * 18.0f};
        car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitY, t * 0.3f);
        car.Velocity = {std::cos(t) * 8.0f, 0.0f, -std::sin(t) * 8.0f};
        car.ForwardSpeed = 8.0f + std::sin(t);
        car.Distance = t * 8.0f;
        car.WheelSpin = t * 52.7f;
        car.Boosting = i % 90 < 60;
        car.Grounded = true;
        const int age = i % 50;
        const CinemaProjectile shot{1 + i / 50, car.Position + Vector3(0.0f, 0.6f, -0.5f * static_cast<float>(age)),
                                    {0.0f, 0.0f, -30.0f}};
        const CinemaCue cue{FeedbackKind::Fire, car.Position, 1.0f};
        actor.Frames.push_back(
            CinemaFrame::Capture(car, {&shot, age < 45 ? 1u : 0u}, {&cue, age == 0 ? 1u : 0u}, 0.1f, 0.05f));
    }
    return actor;
}

// A stage over the film runtime's catalog and the generated film, which it has not loaded yet.
struct FilmStage {
    ~FilmStage() { Stage.Dispose(); }

    // Before the workspace reads the catalog, and after everything else is gone.
    struct RuntimeCatalog {
        RuntimeCatalog() { CatalogData::SetDefaultPathForTesting(KITMOOR_FILM_RUNTIME_DIR); }
        ~RuntimeCatalog() { CatalogData::SetDefaultPathForTesting(std::nullopt); }
        RuntimeCatalog(const RuntimeCatalog&) = delete;
        RuntimeCatalog& operator=(const RuntimeCatalog&) = delete;
    } Runtime;
    const testing::TempFolder Folder;
    const EditorWorkspace Workspace{Folder / "workspace", true};
    HeadlessCinemaViews Views;
    CinemaSession Stage{Views, [this](const GarageSelection& loadout) { return Workspace.Catalog().Compose(loadout); },
                        Workspace.Catalog().Default()};
    CinemaProject Film = [this] {
        CinemaProject film;
        film.MaxSeconds = 300;
        for (int a = 0; a < Actors; ++a) film.Actors.push_back(GeneratedActor(Workspace.Catalog().Default(), a));
        return film;
    }();
};

// With `retake`, before each seek one actor's take is replaced by an equal one, as if recorded again:
// that actor replays from the start and the others from their checkpoints.
void SeekBack(benchmark::State& state, bool retake)
{
    FilmStage setup;
    CinemaSession& stage = setup.Stage;
    stage.Load(std::move(setup.Film));
    // The first seek replays the whole film, as every seek back did before checkpoints, and lays them.
    const auto first = std::chrono::steady_clock::now();
    stage.Seek(From, false, 0.0);
    const double replay = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();

    const std::vector<std::int64_t> targets = Targets();
    std::size_t next = 0;
    std::int64_t ticks = 0;
    double worst = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        const double to = static_cast<double>(targets[next % targets.size()]) / 60.0;
        if (retake) {
            std::vector<CinemaFrame>& take = stage.Project.Actors[next % Actors].Frames;
            take.front() = CinemaFrame(*take.front().State, *take.front().Shots, *take.front().Cues);
        }
        ++next;
        const std::int64_t before = stage.VisualSteps();
        const auto start = std::chrono::steady_clock::now();
        stage.Seek(to, false, 0.0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        total += seconds;
        ticks += stage.VisualSteps() - before;
        stage.Seek(From, false, 0.0);
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["whole_replay_ms"] = replay * 1e3;
    state.counters["actor_tick_us"] = ticks > 0 ? total * 1e6 / static_cast<double>(ticks) : 0.0;
    state.counters["checkpoint_MiB"] = static_cast<double>(stage.CheckpointBytes()) / 1048576.0;
}

// The first seek after a film is loaded has no checkpoint to start from: it replays the whole film.
void FirstSeekAfterALoad(benchmark::State& state)
{
    FilmStage setup;
    CinemaSession& stage = setup.Stage;
    std::int64_t ticks = 0;
    double total = 0.0;
    for (auto _ : state) {
        stage.Load(setup.Film);
        const std::int64_t before = stage.VisualSteps();
        const auto start = std::chrono::steady_clock::now();
        stage.Seek(From, false, 0.0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ticks += stage.VisualSteps() - before;
    }
    state.counters["actor_tick_us"] = ticks > 0 ? total * 1e6 / static_cast<double>(ticks) : 0.0;
}
BENCHMARK(FirstSeekAfterALoad)->Unit(benchmark::kMillisecond)->UseManualTime();

void BackwardSeekNearTheEnd(benchmark::State& state) { SeekBack(state, false); }
BENCHMARK(BackwardSeekNearTheEnd)->Unit(benchmark::kMillisecond)->UseManualTime();

void BackwardSeekAfterOneTakeChanged(benchmark::State& state) { SeekBack(state, true); }
BENCHMARK(BackwardSeekAfterOneTakeChanged)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace kitmoor
