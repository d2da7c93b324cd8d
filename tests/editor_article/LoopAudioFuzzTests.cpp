/*
 * Mutates a small set of WAV files and checks that the readers either return or refuse each result
 * with one of their known sentences. Every seed has to pass FuzzWavOnce unchanged before the
 * mutations start. The mutator then edits copies of the seeds in turn, and each result goes
 * through all the readers and once more through Render, whose outcome is tallied to show that the
 * run reached both success and every refusal.
 */
#include "tests/editor_article/LoopAudioFuzz.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Shared among the seeds in turn, about 360 runs each. Lowering it can leave a refusal unreached
// and fail the final count.
constexpr int Mutations = 4000;

// Valid files of every layout, and the refusals of each reader, to grow mutations from.
std::vector<Bytes> SeedCorpus()
{
    const WavChunk data = DataChunk({3, -3, 300, -300, 32767, -32768});
    return {
        PcmWav({1, -2, 3, -4}),
        PcmWav({1, -2, 3, -4, 5, -6}, 2, 8, 8000),
        PcmWav({1, 2, 3}, 1, 8, 48000),
        RiffWave({{"JUNK", "abcd"}, FormatChunk(2, 22050, 16), {"LIST", "abc"}, data, {"cue ", std::string(24, 'c')}}),
        RiffWave({FormatChunk(1, 8000, 16), DataChunk({1, 2}), FormatChunk(2, 11025, 8, 1, std::nullopt, 18), DataChunk({1, 2, 3, 4}, 8)}),
        RiffWave({DataChunk({16384}), FormatChunk(1, 8000, 8), DataChunk({-128, 127}, 8)}),
        RiffWave({FormatChunk(1, 8000, 16, 1, 4), data}),
        RiffWave({FormatChunk(1, 8000, 16, 0xFFFE, std::nullopt, 40), data}),
        RiffWave({FormatChunk(1, 8000, 8), {"data", "abc", std::nullopt, false}}),
        RiffWave({FormatChunk(1, 8000, 16), data, {"JUNK", "abcd", -1}}),
        PcmWav({}),
    };
}

// Values that sit on the walk's limits, for the 32-bit fields a mutation overwrites.
const std::uint32_t Sizes[] = {0, 1, 2, 3, 4, 15, 16, 17, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF8, 8000, 48000, 48001};

class WavMutator {
public:
    explicit WavMutator(std::uint32_t seed) : random_(seed) {}

    // Works on its own copy, so the seeds stay intact between runs. Truncating at 0 can empty the
    // file, and the loop then stops, because size() - 1 would wrap around for the next position.
    Bytes Mutate(Bytes bytes)
    {
        const int steps = 1 + Pick(3);
        for (int step = 0; step < steps && !bytes.empty(); ++step) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random_);
            switch (Pick(5)) {
            case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << Pick(8)); break;
            case 1: bytes[at] = static_cast<std::uint8_t>(Pick(256)); break;
            case 2: bytes.resize(at); break;
            case 3: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(Pick(256))); break;
            default: {
                // A chunk size, a rate or a count: any aligned word of the file.
                const std::size_t word = at & ~std::size_t{3};
                // A word that would run past the end is left alone: in a file of 46 bytes,
                // position 45 gives word 44, which needs 48. The step then changes nothing.
                if (word + 4 > bytes.size()) break;
                const std::uint32_t value = Sizes[Pick(static_cast<int>(std::size(Sizes)))];
                // Written low byte first, as RIFF stores its fields: 48000 becomes 80 BB 00 00 in
                // hexadecimal.
                for (int i = 0; i < 4; ++i) bytes[word + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
                break;
            }
            }
        }
        return bytes;
    }

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    std::mt19937 random_;
};

TEST(LoopAudioFuzz, EveryInputReturnsOrIsRefusedWithItsOwnSentence)
{
    const std::vector<Bytes> seeds = SeedCorpus();
    for (const Bytes& seed : seeds) ASSERT_TRUE(FuzzWavOnce(seed));
    // A fixed seed makes a failing run number repeatable. The standard fixes the engine's sequence
    // but not that of the distributions, so another standard library may produce other mutations.
    WavMutator mutator(20261217);
    std::set<std::string> refusals;
    int accepted = 0;
    for (int run = 0; run < Mutations; ++run) {
        const Bytes bytes = mutator.Mutate(seeds[static_cast<std::size_t>(run) % seeds.size()]);
        ASSERT_TRUE(FuzzWavOnce(bytes)) << "run " << run;
        try {
            // Called again because FuzzWavOnce answers only yes or no, and the tally needs the
            // sentence itself.
            LoopAudio::Render(bytes, 0, 1, 0, 0, 0);
            ++accepted;
        } catch (const InvalidDataError& error) {
            refusals.insert(error.what());
        }
    }
    // The mutations reach every refusal and still leave files that render.
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(refusals.size(), 5u);
}

} // namespace
} // namespace kitmoor
