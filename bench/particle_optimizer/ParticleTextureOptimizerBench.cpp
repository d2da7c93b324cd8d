#include "bench/BenchWindow.h"
#include "editor/article/ParticleTextureOptimizer.h"
#include "tests/fixtures/CraftedImages.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>

namespace {

using namespace kitmoor;

// The largest texture authors bring in practice: a 4096 x 4096 photo-like PNG (noise over the left
// quarter of each row), shrunk to the particle limit of 512 in three halving passes. Budget: one
// second an iteration under llvmpipe.
void PrepareLargeTexture(benchmark::State& state)
{
    bench::BenchWindow window;
    std::string error;
    if (!window.Open(error)) return bench::SkipWithoutDisplay(state, error);
    ImportedBody body;
    body.Textures.push_back({"large.png", testing::CraftedImages::Png(4096, 4096, 4096)});
    body.Parts.push_back({"large.png", Vector3(1, 1, 1), 1, 0.5f, 0, true, std::vector<CatalogVertex>(3)});
    for (auto _ : state) benchmark::DoNotOptimize(ParticleTextureOptimizer::Prepare(window.Device(), body, 512));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["source_MiB"] = static_cast<double>(body.Textures[0].Bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(PrepareLargeTexture)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
