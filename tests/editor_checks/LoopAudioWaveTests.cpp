/*
 * Checks the WAV files that LoopAudioTests::Wave generates, given channels, bits per sample and
 * frames. The header is read byte by byte, the samples are recomputed from the formula, and
 * LoopAudio::Read then has to find the same data.
 */
#include "editor/article/LoopAudio.h"
#include "editor/checks/LoopAudioTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Little-endian and without a bounds check: at + 3 must lie inside the buffer.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24));
}

// Returns the raw unsigned value; callers cast it to int16_t to get a signed sample.
std::uint16_t Half(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length)
{
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

TEST(LoopAudioWave, StereoHeaderWalksPastTheJunkChunk)
{
    const std::vector<std::uint8_t> wav = LoopAudioTests::Wave(2, 16, 8000);
    const std::uint32_t data = 2 * 8000 * 2;
    ASSERT_EQ(wav.size(), 56u + data);
    EXPECT_EQ(Text(wav, 0, 4), "RIFF");
    EXPECT_EQ(Word(wav, 4), data + 48);
    EXPECT_EQ(Text(wav, 8, 8), "WAVEJUNK");
    // The length says 3 and leaves out the pad byte after it. A reader has to round up to an even
    // offset to find the next chunk at 24; stopping at 23 would misread it.
    EXPECT_EQ(Word(wav, 16), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(wav.begin() + 20, wav.begin() + 24), (std::vector<std::uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(Text(wav, 24, 4), "fmt ");
    EXPECT_EQ(Word(wav, 28), 16u);
    EXPECT_EQ(Half(wav, 32), 1u);
    EXPECT_EQ(Half(wav, 34), 2u);
    EXPECT_EQ(Word(wav, 36), 8000u);
    EXPECT_EQ(Word(wav, 40), 32000u);
    EXPECT_EQ(Half(wav, 44), 4u);
    EXPECT_EQ(Half(wav, 46), 16u);
    EXPECT_EQ(Text(wav, 48, 4), "data");
    EXPECT_EQ(Word(wav, 52), data);

    const LoopAudio::Pcm pcm = LoopAudio::Read(wav);
    EXPECT_EQ(pcm, (LoopAudio::Pcm{8000, 2, 16, 56, 8000}));
}

TEST(LoopAudioWave, SamplesFollowTheFadingSine)
{
    const std::vector<std::uint8_t> wide = LoopAudioTests::Wave(2, 16, 8000);
    const std::vector<std::uint8_t> narrow = LoopAudioTests::Wave(2, 8, 8000);
    for (int i : {0, 1, 42, 1000, 7999})
        for (int c = 0; c < 2; ++c) {
            // The level fades linearly from 1 towards 0.4, and channel 1 is quieter and inverted.
            // 8-bit samples are unsigned around 128, so the silent frame 0 is 0 in the wide file
            // and 128 in the narrow one.
            const double s = std::sin(0.037 * i) * (c == 0 ? 0.8 : -0.5) * (1 - 0.6 * i / 8000);
            const auto at = static_cast<std::size_t>(56 + (i * 2 + c) * 2);
            EXPECT_EQ(static_cast<std::int16_t>(Half(wide, at)), static_cast<std::int16_t>(s * 32767)) << i << c;
            EXPECT_EQ(narrow[static_cast<std::size_t>(56 + i * 2 + c)], static_cast<int>(s * 127 + 128)) << i << c;
        }
    // Truncated toward zero, not rounded: frame 40 of channel 1 is negative.
    const double negative = std::sin(0.037 * 40) * -0.5 * (1 - 0.6 * 40 / 8000);
    // The scaled value is about -16267.07, which truncates to -16267; rounding down would give
    // -16268.
    ASSERT_LT(negative, 0);
    EXPECT_EQ(static_cast<std::int16_t>(Half(wide, 56 + (40 * 2 + 1) * 2)), static_cast<int>(std::trunc(negative * 32767)));
}

TEST(LoopAudioWave, OddDataEndsWithOnePadByte)
{
    // Seven one-byte samples: the data length stays 7, while the RIFF size counts the pad byte, 7
    // + 1 + 48 = 56. The reader must not take the pad for an eighth frame.
    const std::vector<std::uint8_t> wav = LoopAudioTests::Wave(1, 8, 7);
    ASSERT_EQ(wav.size(), 56u + 7u + 1u);
    EXPECT_EQ(Word(wav, 4), 7u + 1u + 48u);
    EXPECT_EQ(Word(wav, 52), 7u);
    EXPECT_EQ(wav.back(), 0);
    EXPECT_EQ(LoopAudio::Read(wav).Frames, 7);
}

} // namespace
} // namespace kitmoor::testing
