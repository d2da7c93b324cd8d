/*
 * Feeds the seeds, and then a fixed series of damaged copies of them, to WireFuzzOne and expects
 * it to report nothing.
 */
#include "tests/network/WireFuzz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kitmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int Runs = 10'000;

// Byte values that sit on the codec's limits once they land in a count, a kind or a mask.
const std::uint8_t Boundaries[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x7F, 0x80, 0xFF, 0x3F, 0xC0, 0xFE};

Bytes Mutate(Bytes input, std::mt19937& random)
{
    // Draws from 0 to count - 1. The count has to be at least 1, since 0 would wrap around.
    const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    const int edits = 1 + static_cast<int>(pick(4));
    // Erasing and cutting can leave the call byte alone; the size check then stops before pick is
    // asked for a choice among none.
    for (int i = 0; i < edits && input.size() > 1; ++i) {
        // The first byte picks the call; mutations start after it.
        const std::size_t at = 1 + pick(input.size() - 1);
        switch (pick(6)) {
        case 0: input[at] = static_cast<std::uint8_t>(pick(256)); break;
        case 1: input[at] = Boundaries[pick(std::size(Boundaries))]; break;
        case 2: input.erase(input.begin() + static_cast<std::ptrdiff_t>(at)); break;
        case 3: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(pick(256))); break;
        case 4: input.resize(at); break;
        default: input[at] ^= static_cast<std::uint8_t>(1u << pick(8)); break;
        }
    }
    return input;
}

TEST(WireFuzz, SeedsPass)
{
    for (const Bytes& seed : testing::WireFuzzSeeds()) EXPECT_EQ(testing::WireFuzzOne(seed.data(), seed.size()), "");
}

TEST(WireFuzz, SeededMutationsFailOnlyInTheCodecsOwnWays)
{
    const std::vector<Bytes> seeds = testing::WireFuzzSeeds();
    // The constant seed repeats the same mutations with the same standard library, so the run
    // number printed on failure leads back to its input.
    std::mt19937 random(20261217);
    for (int run = 0; run < Runs; ++run) {
        // Cycles through the seeds. Mutate takes its input by value, so the seed stays intact for
        // later runs.
        const Bytes input = Mutate(seeds[static_cast<std::size_t>(run) % seeds.size()], random);
        const std::string outcome = testing::WireFuzzOne(input.data(), input.size());
        ASSERT_EQ(outcome, "") << "run " << run;
    }
}

} // namespace
} // namespace kitmoor
