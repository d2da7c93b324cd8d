/*
 * Pins down which WAV files are accepted and how their peak levels are drawn. Validation is driven
 * by a table of files assembled chunk by chunk, each paired with the message it must fail with or
 * an empty string. The peak tests then place a few known samples and look for them in the expected
 * one of 128 bins. Samples are given as signed values around silence for both widths.
 */
#include "editor/article/NativeSound.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::FormatChunk;
using testing::DataChunk;
using testing::MessageOf;
using testing::PcmWav;
using testing::RiffWave;
using testing::WavChunk;

// Besides files that are too long, this message answers those under 44 bytes and those without the
// RIFF or WAVE mark.
const std::string SizeMessage = "Usá WAV PCM de hasta 20 MB.";
const std::string TruncatedMessage = "WAV truncado";
const std::string FormatMessage = "WAV PCM mono/estéreo, 8/16 bits y 8–48 kHz.";
const std::string SilentMessage = "WAV sin audio";

// Changes only the number of bytes and leaves the sizes written in the header alone. Growing
// appends zeros.
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A valid WAV of exactly `size` bytes (even sizes only): one 16-bit mono data chunk filling it.
std::vector<std::uint8_t> WavOfSize(std::size_t size) { return PcmWav(std::vector<int>((size - 44) / 2, 7)); }

struct ValidateCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::string Message; // empty when the file is accepted
};

TEST(NativeSoundValidate, AcceptsAndRefusesAsTabled)
{
    const WavChunk data = DataChunk({1, 2, 3, 4});
    std::vector<std::uint8_t> notRiff = PcmWav({1, 2});
    // Offset 0 starts the RIFF mark and offset 8 the WAVE mark; one wrong letter in either is
    // enough for a refusal.
    notRiff[0] = 'X';
    std::vector<std::uint8_t> notWave = PcmWav({1, 2});
    notWave[8] = 'X';
    // The JUNK chunks in the rows without a format or data chunk bring the file to 52 bytes.
    // Without them it would be shorter than 44 and get the size message instead. Other rows show
    // that the chunks are walked to the end: a truncated chunk or a bad second fmt is refused even
    // after a good pair, and an empty data chunk does no harm if a later one has audio. A missing
    // pad byte is tolerated only at the very end of the file.
    const std::vector<ValidateCase> cases = {
        {"plain 16-bit mono", PcmWav({1, 2}), ""},
        {"8-bit stereo", PcmWav({1, 2}, 2, 8), ""},
        {"43 bytes", Resized(PcmWav({}), 43), SizeMessage},
        {"exactly 20 MiB", WavOfSize(20'971'520), ""},
        {"one byte past 20 MiB", Resized(PcmWav({1, 2}), 20'971'521), SizeMessage},
        {"not RIFF", notRiff, SizeMessage},
        {"not WAVE", notWave, SizeMessage},
        {"44 bytes, empty data", PcmWav({}), SilentMessage},
        {"no format chunk", RiffWave({data, {"JUNK", std::string(16, 'j')}}), SilentMessage},
        {"no data chunk", RiffWave({FormatChunk(1, 8000, 16), {"JUNK", std::string(8, 'x')}}), SilentMessage},
        {"extensible tag describing 16-bit PCM", RiffWave({FormatChunk(1, 44100, 16, 0xFFFE, std::nullopt, 40), data}), FormatMessage},
        {"float tag", RiffWave({FormatChunk(1, 44100, 16, 3), data}), FormatMessage},
        {"short format chunk", RiffWave({FormatChunk(1, 44100, 16, 1, std::nullopt, 14), {"JUNK", "ab"}, data}), FormatMessage},
        {"three channels", RiffWave({FormatChunk(3, 44100, 16), data}), FormatMessage},
        {"24 bits", RiffWave({FormatChunk(1, 44100, 24), data}), FormatMessage},
        {"rate 7,999", RiffWave({FormatChunk(1, 7999, 16), data}), FormatMessage},
        {"rate 8,000", RiffWave({FormatChunk(1, 8000, 16), data}), ""},
        {"rate 48,000", RiffWave({FormatChunk(1, 48000, 16), data}), ""},
        {"rate 48,001", RiffWave({FormatChunk(1, 48001, 16), data}), FormatMessage},
        {"long format chunk", RiffWave({FormatChunk(2, 22050, 8, 1, std::nullopt, 18), data}), ""},
        {"chunk past the end after fmt and data", RiffWave({FormatChunk(1, 8000, 16), data, {"JUNK", "abcd", 100}}), TruncatedMessage},
        {"data chunk past the end", RiffWave({FormatChunk(1, 8000, 16), {"data", "abcd", 5}}), TruncatedMessage},
        {"negative size", RiffWave({FormatChunk(1, 8000, 16), data, {"JUNK", "abcd", -1}}), TruncatedMessage},
        {"bad second fmt after a good one", RiffWave({FormatChunk(1, 8000, 16), data, FormatChunk(1, 96000, 16)}), FormatMessage},
        {"empty data then audio", RiffWave({FormatChunk(1, 8000, 16), DataChunk({}), data}), ""},
        {"odd chunk with its pad byte", RiffWave({FormatChunk(1, 8000, 8), {"LIST", "abc"}, DataChunk({1, 2, 3}, 8)}), ""},
        {"last odd chunk without its pad byte", RiffWave({FormatChunk(1, 8000, 8), {"data", "abc", std::nullopt, false}}), ""},
    };
    for (const ValidateCase& c : cases)
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeSound::Validate(c.Bytes); }), c.Message) << c.Name;
}

TEST(NativeSoundPeaks, StereoChannelsShareTheBins)
{
    std::vector<int> samples;
    // 256 frames over 128 bins are two frames each. The left channel is silent, so a bin reaches 1
    // only if the right one counts in it too.
    for (int frame = 0; frame < 256; ++frame) samples.insert(samples.end(), {0, -32768});
    for (float peak : NativeSound::Peaks(PcmWav(samples, 2))) EXPECT_EQ(peak, 1.0f);
}

TEST(NativeSoundPeaks, BinsFollowTheSampleIndex)
{
    // 256 mono samples: two a bin; the loudest of each pair counts.
    std::vector<int> samples(256, 0);
    // Index 1 is the second sample of bin 0 and index 254 the first of bin 127, so both positions
    // in a pair are covered. The negative sample counts by magnitude: 8192 / 32768 = 0.25.
    samples[1] = 16384;
    samples[254] = -8192;
    const auto peaks = NativeSound::Peaks(PcmWav(samples));
    EXPECT_EQ(peaks[0], 0.5f);
    EXPECT_EQ(peaks[127], 0.25f);
    for (int bin = 1; bin < 127; ++bin) EXPECT_EQ(peaks[static_cast<std::size_t>(bin)], 0.0f) << bin;
}

TEST(NativeSoundPeaks, EightBitLevelsAroundTheirSilence)
{
    // With fewer samples than bins, sample i lands in bin i × 128 / 4, that is 0, 32, 64 and 96,
    // and the bins between stay at 0. Only -128 reaches a full 1, since levels are divided by 128.
    const auto peaks = NativeSound::Peaks(PcmWav({-128, 0, 64, 127}, 1, 8));
    EXPECT_EQ(peaks[0], 1.0f);
    EXPECT_EQ(peaks[32], 0.0f);
    EXPECT_EQ(peaks[64], 0.5f);
    EXPECT_EQ(peaks[96], 127.0f / 128.0f);
}

TEST(NativeSoundPeaks, StopsAtTheFirstDataChunkWithTheBitsBeforeIt)
{
    // The first data chunk comes before any fmt, so its bytes 00 40 read as one 16-bit sample of
    // 16384 (8-bit would give 1 and 0.5); the full-scale data after the 8-bit fmt is not read.
    const auto bytes = RiffWave({DataChunk({16384}), FormatChunk(1, 8000, 8), DataChunk({-128, -128}, 8)});
    const auto peaks = NativeSound::Peaks(bytes);
    EXPECT_EQ(peaks[0], 0.5f);
    for (int bin = 1; bin < 128; ++bin) EXPECT_EQ(peaks[static_cast<std::size_t>(bin)], 0.0f) << bin;

    // The reverse order: the 8-bit format precedes the first data chunk and applies to it, giving
    // two samples in bins 0 and 64. Had the later 16-bit chunk been read, its full-scale sample
    // would have put 1 into bin 0.
    const auto eightBit = NativeSound::Peaks(RiffWave({FormatChunk(1, 8000, 8), DataChunk({0, 64}, 8), FormatChunk(1, 8000, 16),
                                                       DataChunk({-32768})}));
    EXPECT_EQ(eightBit[0], 0.0f);
    EXPECT_EQ(eightBit[64], 0.5f);
}

TEST(NativeSoundPeaks, RefusedFilesFailWithTheValidateMessage)
{
    // A header with an empty data chunk is long enough to pass the size check, so the failure
    // comes from the lack of audio, with the same text that validation gives for this file.
    EXPECT_EQ(MessageOf<InvalidDataError>([] { NativeSound::Peaks(PcmWav({})); }), SilentMessage);
}

} // namespace
} // namespace kitmoor
