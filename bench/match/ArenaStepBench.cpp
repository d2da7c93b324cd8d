// A 10-car battle with bots on the practice world, stepped at 60 frames a second, one core.
// "sim_seconds_per_second" is simulated time per second of run time (the goal is 1000 or more);
// "frame_percent" is the share of a 16.7 ms frame one tick takes, in per cent.
#include "shared/match/Arena.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

constexpr float Dt = 1.0f / 60.0f;

void BattleTick(benchmark::State& state)
{
    kitmoor::Arena arena;
    arena.Mode = "battle";
    arena.BotsEnabled = true;
    arena.Countdown = 0.0;
    // The round must outlast the run.
    arena.RoundLength = std::numeric_limits<double>::max();
    arena.KillTarget = std::numeric_limits<int>::max();
    arena.Reset();
    const kitmoor::Controls idle;
    for (auto _ : state) {
        arena.Step(idle, Dt);
        benchmark::DoNotOptimize(arena.Player->Position);
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["sim_seconds_per_second"] = benchmark::Counter(ticks * Dt, benchmark::Counter::kIsRate);
    // Inverted rate: run time over simulated time, scaled to per cent.
    state.counters["frame_percent"] =
        benchmark::Counter(ticks * Dt / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["shots_fired"] = arena.BotShots;
}

} // namespace

BENCHMARK(BattleTick)->MinTime(2.0);
