// What a bad image costs the decoder against what a real one does: a real 1024 x 1024 PNG and
// JPEG, then files that claim 8192 x 8192 but are cut short, and a progressive JPEG of far more
// scans than a real one. Each bad file should cost a fraction of the real decode (the counter
// "ratio" is its time over the real 1024 x 1024 decode of the same format).
//   bench/graphics/image_decode_bench
#include "framework/graphics/ImageCodec.h"
#include "support/Errors.h"
#include "tests/fixtures/CraftedImages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace kitmoor {
namespace {

using testing::CraftedImages;
using Bytes = std::vector<std::uint8_t>;

// Seconds of one decode, refused or not.
double DecodeSeconds(const Bytes& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        benchmark::DoNotOptimize(ImageCodec::Decode(bytes, 8192));
    } catch (const InvalidDataError&) {
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const Bytes& RealPng()
{
    static const Bytes bytes = CraftedImages::Png(1024, 1024, 4096);
    return bytes;
}

const Bytes& RealJpeg()
{
    static const Bytes bytes = CraftedImages::Jpeg(1024, 1024, true);
    return bytes;
}

void Measure(benchmark::State& state, const Bytes& bytes, const Bytes& real)
{
    const double baseline = DecodeSeconds(real);
    double total = 0;
    for (auto _ : state) total += DecodeSeconds(bytes);
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / baseline;
}

void BM_RealPng1024(benchmark::State& state) { Measure(state, RealPng(), RealPng()); }

void BM_TruncatedPng8192(benchmark::State& state)
{
    const Bytes start = CraftedImages::Png(8192, 8192, 0, 16);
    Measure(state, Bytes(start.begin(), start.begin() + 109), RealPng());
}

void BM_CutPng8192After900Rows(benchmark::State& state)
{
    Measure(state, CraftedImages::Png(8192, 8192, 400, 900), RealPng());
}

void BM_RealJpeg1024(benchmark::State& state) { Measure(state, RealJpeg(), RealJpeg()); }

void BM_TruncatedProgressiveJpeg8192(benchmark::State& state)
{
    Measure(state, CraftedImages::ClaimingJpeg(CraftedImages::Jpeg(64, 64, true), 8192, 8192, 600), RealJpeg());
}

void BM_ManyScanJpeg1024(benchmark::State& state)
{
    Measure(state, CraftedImages::Jpeg(1024, 1024, true, true), RealJpeg());
}

BENCHMARK(BM_RealPng1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TruncatedPng8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutPng8192After900Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RealJpeg1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TruncatedProgressiveJpeg8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManyScanJpeg1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kitmoor
