#pragma once

#include <benchmark/benchmark.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <string_view>

namespace kitmoor::bench {

// The yardstick of the JSON readers: the best of five RapidJSON SAX passes over the text, building
// nothing, in seconds.
inline double SaxSeconds(std::string_view text)
{
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        rapidjson::MemoryStream stream(text.data(), text.size());
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::Reader reader;
        benchmark::DoNotOptimize(reader.Parse(stream, handler).IsError());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = i == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// Runs the body once per iteration, keeps the best time and reports its speed against the SAX pass
// measured in the same run: "ratio_to_sax" is the SAX time over the body's.
template <typename Body> void AgainstSax(benchmark::State& state, std::string_view text, Body body)
{
    const double sax = SaxSeconds(text);
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = best == 0 ? seconds : std::min(best, seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["sax_MBps"] = static_cast<double>(text.size()) / sax / 1e6;
    state.counters["ratio_to_sax"] = sax / best;
}

} // namespace kitmoor::bench
