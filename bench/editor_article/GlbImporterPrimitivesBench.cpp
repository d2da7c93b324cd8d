#include "editor/article/GlbImporter.h"
#include "tests/fixtures/GlbBodies.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace kitmoor;

// The file authors were kept waiting by: 512 primitives of 8 triangles each over one accessor of
// 1.5 M positions (18 MB), against one primitive of the same 4,096 triangles over the same
// accessor. Import time must follow the triangles, not primitives times the accessor's size.
constexpr int Primitives = 512;
constexpr int Triangles = Primitives * 8;
constexpr int Vertices = 1'500'000;

const std::vector<std::uint8_t>& File(int primitives)
{
    static const std::vector<std::uint8_t> one = testing::SharedAccessorGlb(1, Triangles, Vertices).Bytes();
    static const std::vector<std::uint8_t> many = testing::SharedAccessorGlb(Primitives, Triangles, Vertices).Bytes();
    return primitives == 1 ? one : many;
}

double Seconds(int primitives)
{
    std::vector<std::uint8_t> copy = File(primitives);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(GlbImporter::Parse(std::move(copy)));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GlbImportOfPrimitivesOverOneAccessor(benchmark::State& state)
{
    const auto primitives = static_cast<int>(state.range(0));
    for (auto _ : state) state.SetIterationTime(Seconds(primitives));
}
BENCHMARK(GlbImportOfPrimitivesOverOneAccessor)->Arg(1)->Arg(Primitives)->UseManualTime()->Unit(benchmark::kMillisecond);

// The time of the 512 primitives over that of the one, as the counter "ratio"; the goal is at
// most 2.
void GlbImportPrimitivesRatio(benchmark::State& state)
{
    double one = 0.0, many = 0.0;
    for (auto _ : state) {
        const double first = Seconds(1);
        const double second = Seconds(Primitives);
        one += first;
        many += second;
        state.SetIterationTime(first + second);
    }
    state.counters["ratio"] = many / one;
}
BENCHMARK(GlbImportPrimitivesRatio)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
