// The framing of a projectile or explosion preview: eight seconds of its particles, simulated when
// the preview is rebuilt. The budget is three 60 Hz frames, 50 ms, on one core.
#include "editor/vehicle/EquipmentAudition.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace kitmoor {
namespace {

void FitEffects(benchmark::State& state)
{
    const CatalogData data{std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR)};
    const EquipmentAudition audition(static_cast<int>(state.range(0)), data, Vector3::Zero);
    const BoundingBox box(Vector3(-0.1f), Vector3(0.1f));
    for (auto _ : state) benchmark::DoNotOptimize(audition.FitEffects(box));
}

BENCHMARK(FitEffects)
    ->ArgName("slot")
    ->Arg(EquipmentAudition::Projectile)
    ->Arg(EquipmentAudition::Explosion)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kitmoor
