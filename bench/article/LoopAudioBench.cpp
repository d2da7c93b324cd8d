#include "editor/article/LoopAudio.h"
#include "tests/fixtures/WavFixture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace kitmoor;

// The largest accepted WAV: 20 MiB of stereo 16-bit at 44.1 kHz, about 119 s of a loud tone.
const std::vector<std::uint8_t>& LargestWav()
{
    static const std::vector<std::uint8_t> wav = [] {
        // What is left of 20 MiB after the RIFF header, the LIST, fmt and data chunk headers.
        const std::size_t frames = (20 * 1024 * 1024 - 12 - 12 - 24 - 8) / 4;
        std::vector<int> samples;
        samples.reserve(2 * frames);
        for (std::size_t f = 0; f < frames; ++f) {
            const int value = static_cast<int>(f * 2654435761u >> 16) - 32768;
            samples.push_back(value);
            samples.push_back(-value / 2);
        }
        return testing::RiffWave({{"LIST", "abc"}, testing::FormatChunk(2, 44100, 16), testing::DataChunk(samples)});
    }();
    return wav;
}

// Budget: within 3x the plain copy below, with no memory beyond the source and the one output.
void RenderLoopAndFades(benchmark::State& state)
{
    const std::vector<std::uint8_t>& wav = LargestWav();
    std::size_t capacity = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> out = LoopAudio::Render(wav, 0, 1, 50, 5000, 5000);
        capacity = out.capacity();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wav.size()));
    state.counters["output_capacity_MiB"] = static_cast<double>(capacity) / (1024 * 1024);
}
BENCHMARK(RenderLoopAndFades)->Unit(benchmark::kMillisecond);

void CopyBytes(benchmark::State& state)
{
    const std::vector<std::uint8_t>& wav = LargestWav();
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(wav.begin(), wav.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wav.size()));
}
BENCHMARK(CopyBytes)->Unit(benchmark::kMillisecond);

} // namespace
