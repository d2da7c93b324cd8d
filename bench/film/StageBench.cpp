// The recording stage's backward seek near the end of a 300 s film with 8 visible actors (budget
// 100 ms, one core, not audible): a seek back restarts the visuals and replays every actor tick, so
// its cost is that of the visual step. "film_seconds_per_second" is the replay speed against real
// time; "actor_tick_us" is the cost of one visual tick of one actor.
#include "core/Vehicle.h"
#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaViewFactory.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CatalogData.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace kitmoor {
namespace {

constexpr int Actors = 8;
constexpr int Frames = 18'001;
constexpr double From = 300.0;
constexpr double To = 299.5;

// Moving and boosting, a shot in flight on most ticks, a shot cue when it leaves.
CinemaActor GeneratedActor(const GarageSelection& loadout, int a)
{
    CinemaActor actor(loadout);
    actor.Name = "ACTOR 0" + std::to_string(a + 1);
    actor.Frames.reserve(Frames);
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

void BackwardSeekNearTheEnd(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(KITMOOR_FILM_RUNTIME_DIR);
    const testing::TempFolder folder;
    const EditorWorkspace workspace(folder / "workspace", true);
    const CinemaSession::ComposeFunction compose = [&](const GarageSelection& loadout) {
        return workspace.Catalog().Compose(loadout);
    };
    HeadlessCinemaViews views;
    CinemaSession stage(views, compose, workspace.Catalog().Default());
    CinemaProject film;
    film.MaxSeconds = 300;
    for (int a = 0; a < Actors; ++a) film.Actors.push_back(GeneratedActor(workspace.Catalog().Default(), a));
    stage.Load(std::move(film));
    stage.Seek(From, false, 0.0);

    std::int64_t ticks = 0;
    for (auto _ : state) {
        const std::int64_t before = stage.VisualSteps();
        stage.Seek(To, false, 0.0);
        ticks += stage.VisualSteps() - before;
        state.PauseTiming();
        stage.Seek(From, false, 0.0);
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["film_seconds_per_second"] =
        benchmark::Counter(iterations * To, benchmark::Counter::kIsRate);
    state.counters["actor_tick_us"] = benchmark::Counter(static_cast<double>(ticks) / 1e6,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    stage.Dispose();
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(BackwardSeekNearTheEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kitmoor
