/*
 * Checks sounds synthesised from JSON parameters into mono 16-bit WAV data at 44.1 kHz. The tests
 * build a parameter object, generate the bytes and compare either the whole file or the samples
 * behind the header with a formula repeated here in float. They also fix the defaults, the silent
 * ends, the handling of extreme numbers and the refusals.
 */
#include "editor/article/NativeSound.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kitmoor {
namespace {

using testing::MessageOf;
using testing::SampleValues;

// Noise is on unless a test passes 0, which those comparing exact levels have to do.
JsonPtr Audio(float duration, float tone = 120, float wave = 0, float noise = 0.2f)
{
    JsonPtr audio = JsonNode::Object();
    audio->Set("duration", duration).Set("tone", tone).Set("wave", wave).Set("noise", noise);
    return audio;
}

std::vector<int> Samples(const std::vector<std::uint8_t>& wav) { return SampleValues(std::span(wav).subspan(44)); }

TEST(NativeSoundGenerate, OneSecondHasTheExactHeader)
{
    const std::vector<std::uint8_t> wav = NativeSound::Generate(Audio(1).get(), false);
    // 44,100 samples of two bytes plus the 44-byte header. In the header below, 0x158AC is 88,236,
    // the file less 8 bytes, and 0x15888 is 88,200, both the data size and the byte rate.
    ASSERT_EQ(wav.size(), 88'244u);
    const std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F', 0xAC, 0x58, 0x01, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                              16,  0,   0,   0,   1,    0,    1,    0,    0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0,
                                              2,   0,   16,  0,   'd',  'a',  't',  'a',  0x88, 0x58, 0x01, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(wav.begin(), wav.begin() + 44), header);
}

TEST(NativeSoundGenerate, DefaultsAndEqualParametersGiveEqualBytes)
{
    const JsonPtr empty = JsonNode::Object();
    const std::vector<std::uint8_t> defaults = NativeSound::Generate(empty.get(), false);
    EXPECT_EQ(defaults.size(), 88'244u);
    EXPECT_EQ(NativeSound::Generate(nullptr, false), defaults);
    // Both sounds contain noise, so equal bytes mean that the noise is repeatable and not freshly
    // seeded on each call.
    EXPECT_EQ(NativeSound::Generate(Audio(0.5f, 440, 1).get(), true), NativeSound::Generate(Audio(0.5f, 440, 1).get(), true));
}

TEST(NativeSoundGenerate, EverySoundEndsSilent)
{
    for (bool loop : {false, true})
        for (float wave : {0.0f, 1.0f, 2.0f}) {
            const std::vector<int> samples = Samples(NativeSound::Generate(Audio(0.25f, 333, wave).get(), loop));
            ASSERT_EQ(samples.size(), 11'025u);
            EXPECT_EQ(samples.back(), 0) << loop << " " << wave;
            // A one-shot's attack and a loop's ramp both start at 0.
            EXPECT_EQ(samples.front(), 0) << loop << " " << wave;
        }
}

TEST(NativeSoundGenerate, LoopedSquareWithoutNoiseHoldsFullLevelBetweenTheRamps)
{
    const std::vector<int> samples = Samples(NativeSound::Generate(Audio(0.5f, 210, 2, 0).get(), true));
    const int n = static_cast<int>(samples.size());
    ASSERT_EQ(n, 22'050);
    // The conversion truncates: 0.6 × 32767 is 19,660.2.
    const int level = static_cast<int>(0.6f * 32767.0f);
    ASSERT_EQ(level, 19'660);
    // The ramps take 882 samples, or 20 ms, at each end; only the stretch between them is at full
    // level.
    for (int i = 882; i <= n - 883; ++i) {
        // One period is exactly 210 samples, so the edges fall on whole samples, such as phase 4.5
        // at i = 945. Float rounding decides the level there, and a change to double or to the
        // order of operations could flip it.
        const float phase = static_cast<float>(i) / 44100.0f * 210.0f;
        const bool high = phase - std::floor(phase) < 0.5f;
        ASSERT_EQ(samples[static_cast<std::size_t>(i)], high ? level : -level) << i;
    }
    // The ramps rise linearly: sample 441 is at half the envelope.
    EXPECT_EQ(std::abs(samples[441]), static_cast<int>(441.0f / 882.0f * 0.6f * 32767.0f));
}

TEST(NativeSoundGenerate, OneShotAttacksAndDecays)
{
    JsonPtr audio = Audio(1, 100, 1, 0);
    audio->Set("attack", 0.5f).Set("decay", 1.0f);
    const std::vector<int> samples = Samples(NativeSound::Generate(audio.get(), false));
    // Saw wave at i = 11025: t = 0.25, phase exactly 25, so s = -1; the envelope is 0.5 × e^-0.25.
    const float t = 11025.0f / 44100.0f;
    // The attack is half done, so v is about -0.5 × 0.7788 × 0.6 = -0.2336, which truncates to
    // -7655.
    const float v = -1.0f * (std::min(t / 0.5f, 1.0f) * std::exp(-1.0f * t)) * 0.6f;
    EXPECT_EQ(samples[11025], static_cast<int>(v * 32767.0f));
    // At 22050 the attack has just ended and the phase is a whole 50, the extreme of the saw. From
    // there to 40000 the decay falls from about 0.61 to 0.40.
    EXPECT_LT(std::abs(samples[40000]), std::abs(samples[22050]));
}

TEST(NativeSoundGenerate, OutOfRangeValuesSaturate)
{
    // A wave beyond any integer or NaN is no 1 or 2: the sine.
    const JsonPtr sine = Audio(0.1f, 300, 0);
    // Converting such a float straight to int is undefined in C++, so the value has to be tested
    // or clamped first.
    for (float wave : {std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f})
        EXPECT_EQ(NativeSound::Generate(Audio(0.1f, 300, wave).get(), false), NativeSound::Generate(sine.get(), false)) << wave;
    // No duration at all gives a header without samples, never a negative size.
    for (float duration : {std::numeric_limits<float>::quiet_NaN(), -1.0f, 0.0f}) {
        const std::vector<std::uint8_t> wav = NativeSound::Generate(Audio(duration).get(), true);
        ASSERT_EQ(wav.size(), 44u) << duration;
        EXPECT_EQ(wav[4], 36);
        EXPECT_EQ(wav[40], 0);
    }
}

TEST(NativeSoundGenerate, RefusesWhatCannotBeMade)
{
    const std::string size = "Usá WAV PCM de hasta 20 MB.";
    // 238 s needs 20,991,600 bytes of samples, just over the limit of 20,971,520, while 237 s
    // would fit. For the other two the sample count fits in no 64-bit integer, so they test the
    // check itself against overflow.
    for (float duration : {238.0f, 1e30f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeSound::Generate(Audio(duration).get(), false); }), size) << duration;
    JsonPtr audio = Audio(1);
    audio->Set("decay", "fuerte");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeSound::Generate(audio.get(), false); }), "Número inválido: decay");
}

} // namespace
} // namespace kitmoor
