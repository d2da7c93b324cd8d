/*
 * Exercises rendering, mode selection and peak levels of WAV data without touching a disk. A test
 * builds a small source WAV in memory, passes it to the code under test, strips the 44-byte header
 * from the result and compares integers worked out independently in the test. Refusals are
 * compared by their whole message. Most sources run at 8 kHz, where 0.125 ms is one frame, so the
 * millisecond arguments can be turned into frame counts by multiplying by eight.
 */
#include "editor/article/LoopAudio.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::DataChunk;
using testing::FormatChunk;
using testing::MessageOf;
using testing::PcmWav;
using testing::RiffWave;
using testing::SampleValues;

// The refusal texts are compared character by character, so a change of wording in the renderer
// has to be repeated here. This one covers three arguments at once: start, end and crossfade,
// including values that are not finite.
const std::string RangeMessage = "Elegí un inicio anterior al fin y un suavizado entre 0 y 50 ms.";
const std::string TwoSamplesMessage = "El tramo debe contener al menos dos muestras.";
const std::string HalfSpanMessage = "El suavizado no puede superar la mitad del tramo. Reducilo o ampliá el recorte.";
const std::string FadeRangeMessage = "Cada fundido debe estar entre 0 y 5000 ms.";
const std::string FadeLengthMessage = "El fundido no puede durar más que el tramo. Reducilo o ampliá el recorte.";
// NaN compares false with everything, so a test of the form "below 0 or above 50" would let it
// pass. The bounds table uses it to hold the renderer to refusing it.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();

// Mono 16-bit frames whose value is ten times their index, at 8 kHz: one frame is 0.125 ms.
std::vector<int> Ramp(int frames)
{
    std::vector<int> samples;
    // Values leave the 16-bit range from index 3277 on, so longer ramps are used only where a
    // message is checked and the samples are not.
    for (int i = 0; i < frames; ++i) samples.push_back(10 * i);
    return samples;
}

std::vector<int> OutputSamples(const std::vector<std::uint8_t>& wav, int bits = 16)
{
    // The length comes from the data size field, little-endian at offset 40, and not from the end
    // of the vector, so a pad byte is never taken for a sample. Three bytes are read, which is
    // enough below 16 MiB. The fixed offsets hold only for a header of exactly 44 bytes.
    return SampleValues(std::span(wav).subspan(44, wav[40] | wav[41] << 8 | wav[42] << 16), bits);
}

TEST(LoopAudioRender, WholeSpanIsTheCanonicalHeaderAndTheSourceSamples)
{
    // Both 16-bit extremes are included. Eight values divide evenly into four stereo frames, so
    // the same list serves one and two channels.
    const std::vector<int> samples = {5, -7, 300, -32768, 32767, 0, 12, -1};
    for (int bits : {8, 16})
        for (int channels : {1, 2}) {
            std::vector<int> values = samples;
            // Brings the list into the signed 8-bit range: 300 becomes 127 and -32768 becomes
            // -128.
            if (bits == 8)
                for (int& v : values) v = std::clamp(v, -128, 127);
            // Foreign chunks stand before, between and after the two that matter, one of them with
            // an odd length. The render has to step over them and leave them out of its output.
            const auto source = RiffWave({{"JUNK", "abcd"}, FormatChunk(channels, 22050, bits), {"LIST", "xyz"},
                                          DataChunk(values, bits), {"cue ", std::string(24, 'c')}});
            EXPECT_EQ(LoopAudio::Render(source, 0, 1, 0, 0, 0), PcmWav(values, channels, bits, 22050)) << bits << " " << channels;
        }
}

TEST(LoopAudioRender, OddDataGetsAPadByteInsideTheRiffSize)
{
    // Three 16-bit samples are 6 bytes, already even, so nothing is added and the RIFF size is 50
    // - 8 = 42.
    const auto sixteen = LoopAudio::Render(PcmWav({1, 2, 3}), 0, 1, 0, 0, 0);
    EXPECT_EQ(sixteen.size(), 44u + 6);
    EXPECT_EQ(sixteen[40], 6);
    EXPECT_EQ(sixteen[4], 42);

    // Three 8-bit samples are 3 bytes. The data size stays 3, while the file grows to 48 bytes and
    // the RIFF size, which counts the pad, is 48 - 8 = 40.
    const auto eight = LoopAudio::Render(PcmWav({1, 2, 3}, 1, 8), 0, 1, 0, 0, 0);
    ASSERT_EQ(eight.size(), 44u + 3 + 1);
    EXPECT_EQ(eight[40], 3);
    EXPECT_EQ(eight[4], 40);
    EXPECT_EQ(eight.back(), 0);
    EXPECT_EQ(OutputSamples(eight, 8), (std::vector<int>{1, 2, 3}));
}

TEST(LoopAudioRender, CrossfadeBlendsTheTailIntoTheHeadPerChannel)
{
    // Stereo 16-bit at 8 kHz, 20 frames; 0.5 ms is a crossfade of 4 frames.
    std::vector<int> samples;
    // One channel is a line and the other a parabola, so swapped or mixed channels cannot give the
    // expected numbers. Both stay within 16 bits over the 20 frames.
    const auto left = [](int f) { return 1000 * f - 7000; };
    const auto right = [](int f) { return -37 * f * f + 5; };
    for (int f = 0; f < 20; ++f) samples.insert(samples.end(), {left(f), right(f)});
    const auto out = OutputSamples(LoopAudio::Render(PcmWav(samples, 2, 16, 8000), 0, 1, 0.5, 0, 0));
    ASSERT_EQ(out.size(), 2u * (20 - 4));
    // Source frames 4 .. 15 copied, then the blends of frame 16 + i into frame i.
    for (int f = 0; f < 12; ++f) {
        EXPECT_EQ(out[2 * f], left(f + 4));
        EXPECT_EQ(out[2 * f + 1], right(f + 4));
    }
    for (int i = 0; i < 4; ++i) {
        // The weight is taken at the middle of each step: 0.125, 0.375, 0.625, 0.875. It never
        // reaches 0 or 1, so each blended frame holds something of both ends.
        const double p = (i + 0.5) / 4;
        for (int c = 0; c < 2; ++c) {
            // The lambdas have different types. The conditional works because neither captures
            // anything, so both convert to a plain function pointer; a capture in either would
            // stop this compiling.
            const auto value = c == 0 ? left : right;
            // For the left channel at i = 0 this is 9000 × 0.875 - 7000 × 0.125 = 7000.
            const double blend = value(16 + i) * (1 - p) + value(i) * p;
            EXPECT_EQ(out[2 * (12 + i) + c], static_cast<int>(std::nearbyint(blend))) << i << " " << c;
        }
    }
}

TEST(LoopAudioRender, SelectionAndCrossfadeOfASpan)
{
    // Frames 10 .. 89 kept, 8 frames (1 ms) crossfaded: 72 frames starting at source frame 18.
    const auto out = OutputSamples(LoopAudio::Render(PcmWav(Ramp(100), 1, 16, 8000), 0.1, 0.9, 1, 0, 0));
    // The span holds 80 frames. The 8 at its head are not copied to the front but return only
    // inside the blends at the end, which leaves 80 - 8 = 72.
    ASSERT_EQ(out.size(), 72u);
    EXPECT_EQ(out.front(), 180);
    // The last copied frame is 18 + 63 = 81; the blends begin right after it.
    EXPECT_EQ(out[63], 810);
    // The first blend is mostly frame 82, the last mostly frame 17: the loop runs on into frame 18.
    EXPECT_EQ(out[64], static_cast<int>(std::nearbyint(820 * (1 - 0.0625) + 100 * 0.0625)));
    // This gives 55.625 + 159.375 = 215, close to the 180 that follows when playback wraps to the
    // first frame.
    EXPECT_EQ(out[71], static_cast<int>(std::nearbyint(890 * 0.0625 + 170 * (1 - 0.0625))));
}

// Two frames of four are exactly half the span, the longest crossfade that is accepted.
TEST(LoopAudioRender, EightBitBlendsAroundTheirSilenceWithTiesToEven)
{
    // Four frames, two crossfaded (0.25 ms): nothing is copied, only the blends remain.
    const auto out = OutputSamples(LoopAudio::Render(PcmWav({-128, 100, 127, -50}, 1, 8, 8000), 0, 1, 0.25, 0, 0), 8);
    // 127 × 3/4 - 128 × 1/4 = 63.25; -50 × 1/4 + 100 × 3/4 = 62.5, which rounds to even.
    EXPECT_EQ(out, (std::vector<int>{63, 62}));
}

// Renders a constant signal without a crossfade, so every output sample is the constant times the
// gain at that frame and the fade curve can be read off directly.
std::vector<int> Faded(double fadeInMs, double fadeOutMs, int frames = 100, int value = 1000)
{
    return OutputSamples(LoopAudio::Render(PcmWav(std::vector<int>(static_cast<std::size_t>(frames), value), 1, 16, 8000), 0, 1, 0,
                                           fadeInMs, fadeOutMs));
}

TEST(LoopAudioRender, FadesKeepTheLengthAndReachSilence)
{
    // 1.25 ms is 10 frames at 8 kHz.
    const std::vector<int> in = Faded(1.25, 0);
    ASSERT_EQ(in.size(), 100u);
    EXPECT_EQ(in[0], 0);
    // Ten frames have nine steps between them, so the gain is i / 9: 0 at frame 0, 4/9 here (444)
    // and already 1 at frame 9. Dividing by ten would leave frame 9 below full level.
    EXPECT_EQ(in[4], static_cast<int>(std::nearbyint(1000 * 4 / 9.0)));
    EXPECT_EQ(in[9], 1000);
    EXPECT_EQ(in[10], 1000);

    const std::vector<int> out = Faded(0, 1.25);
    EXPECT_EQ(out[89], 1000);
    EXPECT_EQ(out[90], 1000);
    // The fade-out mirrors the fade-in: the gain is (99 - i) / 9, which is 1 at frame 90, 4/9 here
    // and 0 at the last frame.
    EXPECT_EQ(out[95], static_cast<int>(std::nearbyint(1000 * 4 / 9.0)));
    EXPECT_EQ(out[99], 0);

    // One frame of fade is that frame silent.
    const std::vector<int> single = Faded(0.125, 0.125);
    // With a single frame the divisor "length - 1" is zero, so this length needs a gain of 0
    // chosen by hand.
    EXPECT_EQ(single[0], 0);
    EXPECT_EQ(single[1], 1000);
    EXPECT_EQ(single[98], 1000);
    EXPECT_EQ(single[99], 0);

    // Fades over the whole output overlap and multiply.
    const std::vector<int> both = Faded(12.5, 12.5);
    ASSERT_EQ(both.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(both[static_cast<std::size_t>(i)], static_cast<int>(std::nearbyint(1000 * (i / 99.0 * ((99 - i) / 99.0))))) << i;
}

TEST(LoopAudioRender, EightBitFadesAroundTheirSilence)
{
    // 0.5 ms is 4 frames with the gains 0, 1/3, 2/3 and 1. The expected values -33 and -67 are
    // signed distances from silence; scaling the stored unsigned bytes would pull the sound off
    // centre.
    const auto out = OutputSamples(LoopAudio::Render(PcmWav(std::vector<int>(8, -100), 1, 8, 8000), 0, 1, 0, 0.5, 0), 8);
    EXPECT_EQ(out, (std::vector<int>{0, static_cast<int>(std::nearbyint(-100 / 3.0)), static_cast<int>(std::nearbyint(-200 / 3.0)),
                                     -100, -100, -100, -100, -100}));
}

TEST(LoopAudioRender, FadedHalvesRoundToEvenInEveryChannelAndWidth)
{
    // Three frames of each fade (0.375 ms at 8 kHz) give the gains 0, 1/2, 1 and 1, 1/2, 0.
    const std::vector<int> stereo{7, -7, 3, -5, 9, 9, 9, 9, 1, -1, 7, 7};
    for (const int bits : {16, 8}) {
        const auto out = OutputSamples(LoopAudio::Render(PcmWav(stereo, 2, bits, 8000), 0, 1, 0, 0.375, 0.375), bits);
        EXPECT_EQ(out, (std::vector<int>{0, 0, 2, -2, 9, 9, 9, 9, 0, 0, 0, 0})) << bits;
    }
}

// The render as its definition reads: the span after the crossfade, the blends, then both fades.
std::vector<int> DefinedRender(const std::vector<int>& source, int crossfade, int fadeIn, int fadeOut)
{
    // A plain mono reference to hold the faster render against. It needs a crossfade of at most
    // half the source, otherwise the copied range below would end before it starts.
    const int frames = static_cast<int>(source.size());
    const int n = frames - crossfade;
    std::vector<int> out(source.begin() + crossfade, source.end() - crossfade);
    for (int i = 0; i < crossfade; ++i) {
        const double p = (i + 0.5) / crossfade;
        // The blend is rounded to an integer here, before any fade. A faded blend is therefore
        // rounded twice, and a render that multiplies both factors first can differ by one.
        out.push_back(static_cast<int>(std::nearbyint(source[static_cast<std::size_t>(frames - crossfade + i)] * (1 - p) +
                                                      source[static_cast<std::size_t>(i)] * p)));
    }
    for (int i = 0; i < n; ++i) {
        double g = 1;
        if (i < fadeIn) g = fadeIn == 1 ? 0 : static_cast<double>(i) / (fadeIn - 1);
        // Multiplies instead of assigning, so a frame covered by both fades gets the product of
        // their gains.
        if (i >= n - fadeOut) g *= fadeOut == 1 ? 0 : static_cast<double>(n - 1 - i) / (fadeOut - 1);
        auto& sample = out[static_cast<std::size_t>(i)];
        if (g != 1) sample = static_cast<int>(std::nearbyint(sample * g));
    }
    return out;
}

TEST(LoopAudioRender, CrossfadeAndLongFadesTogetherMatchTheirDefinition)
{
    // 10,000 frames at 8 kHz; fades longer than the runs the render scales at a time, reaching into
    // the blends, or covering the whole output. At 25 ms the copied frames end at 9600: a fade-in
    // of 9760 frames runs on into the blends, past where a fade-out of 9600 frames starts.
    std::vector<int> source;
    // The values run from -1000 to 1000 and none repeats within 2001 frames, so a shift by a few
    // frames shows up as a mismatch.
    for (int i = 0; i < 10000; ++i) source.push_back(i * 37 % 2001 - 1000);
    struct Case {
        double crossfadeMs, fadeInMs, fadeOutMs;
    };
    // With 50 ms the crossfade is 400 frames and the output 9600. Fades of 5600 and 4800 frames
    // then overlap from frame 4800 to 5599. The last case has a crossfade of one frame and fades
    // that do not meet: 8 frames in, and a fade-out starting at 407.
    for (const Case& c :
         {Case{50, 0, 0}, Case{50, 700, 600}, Case{25, 1200, 1200}, Case{25, 1220, 1200}, Case{0.125, 1, 1199}}) {
        const auto out = OutputSamples(LoopAudio::Render(PcmWav(source, 1, 16, 8000), 0, 1, c.crossfadeMs, c.fadeInMs, c.fadeOutMs));
        const auto frames = [](double ms) { return static_cast<int>(std::nearbyint(ms * 8)); };
        EXPECT_EQ(out, DefinedRender(source, frames(c.crossfadeMs), frames(c.fadeInMs), frames(c.fadeOutMs)))
            << c.crossfadeMs << " " << c.fadeInMs << " " << c.fadeOutMs;
    }
}

TEST(LoopAudioRender, BoundsAreCheckedBeforeAnyOutput)
{
    struct Case {
        const char* Name;
        int Frames;
        int Rate;
        double Start, End, CrossfadeMs, FadeInMs, FadeOutMs;
        // Empty where the render has to succeed, because MessageOf is expected to give an empty
        // string when nothing is thrown.
        std::string Message;
    };
    // Some rows sit right on a limit. At 44.1 kHz 60 ms is 2646 frames: a crossfade of 30 ms is
    // 1323, exactly half, and passes, while 50 ms is 2205 and fails. A fade of 12.625 ms is 101
    // frames against an output of 100. After a 1 ms crossfade only 92 frames remain, so a fade of
    // 100 no longer fits. The last row breaks two rules, and its message shows which fade is
    // examined first.
    const std::vector<Case> cases = {
        {"start equals end", 100, 8000, 0.5, 0.5, 0, 0, 0, RangeMessage},
        {"start after end", 100, 8000, 0.6, 0.5, 0, 0, 0, RangeMessage},
        {"start below 0", 100, 8000, -0.01, 1, 0, 0, 0, RangeMessage},
        {"end above 1", 100, 8000, 0, 1.01, 0, 0, 0, RangeMessage},
        {"NaN start", 100, 8000, NaN, 1, 0, 0, 0, RangeMessage},
        {"infinite end", 100, 8000, 0, Infinity, 0, 0, 0, RangeMessage},
        {"NaN crossfade", 100, 8000, 0, 1, NaN, 0, 0, RangeMessage},
        {"negative crossfade", 100, 8000, 0, 1, -0.5, 0, 0, RangeMessage},
        {"crossfade above 50 ms", 8000, 8000, 0, 1, 50.01, 0, 0, RangeMessage},
        {"one-frame span", 10, 8000, 0.5, 0.6, 0, 0, 0, TwoSamplesMessage},
        {"two-frame span", 10, 8000, 0.5, 0.7, 0, 0, 0, ""},
        {"two-frame span less a one-frame crossfade", 10, 8000, 0.5, 0.7, 0.125, 0, 0, TwoSamplesMessage},
        {"three-frame span less a one-frame crossfade", 10, 8000, 0.5, 0.8, 0.125, 0, 0, ""},
        {"50 ms crossfade on a 60 ms span", 2646, 44100, 0, 1, 50, 0, 0, HalfSpanMessage},
        {"30 ms crossfade on a 60 ms span", 2646, 44100, 0, 1, 30, 0, 0, ""},
        {"fade-in of exactly 5000 ms", 40'000, 8000, 0, 1, 0, 5000, 0, ""},
        {"fade-out of exactly 5000 ms", 40'000, 8000, 0, 1, 0, 0, 5000, ""},
        {"fade-in of 5000.5 ms", 100, 8000, 0, 1, 0, 5000.5, 0, FadeRangeMessage},
        {"fade-out of 5000.5 ms", 100, 8000, 0, 1, 0, 0, 5000.5, FadeRangeMessage},
        {"negative fade", 100, 8000, 0, 1, 0, -1, 0, FadeRangeMessage},
        {"NaN fade", 100, 8000, 0, 1, 0, 0, NaN, FadeRangeMessage},
        {"fade-in longer than the output", 100, 8000, 0, 1, 0, 12.625, 0, FadeLengthMessage},
        {"fade-out longer than the output", 100, 8000, 0, 1, 0, 0, 20, FadeLengthMessage},
        {"fade as long as the output", 100, 8000, 0, 1, 0, 12.5, 12.5, ""},
        {"fade longer than the output after a crossfade", 100, 8000, 0, 1, 1, 12.5, 0, FadeLengthMessage},
        {"fade-in tested before fade-out", 100, 8000, 0, 1, 0, 20, 5001, FadeLengthMessage},
    };
    for (const Case& c : cases) {
        const auto source = PcmWav(Ramp(c.Frames), 1, 16, c.Rate);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopAudio::Render(source, c.Start, c.End, c.CrossfadeMs, c.FadeInMs, c.FadeOutMs); }),
                  c.Message)
            << c.Name;
    }
}

TEST(LoopAudioRender, EveryRenderedSpanReadsBack)
{
    // Spans of 1 to 6 frames of ten, each with crossfades of 0 to 3 frames (0.125 ms each at 8 kHz).
    const auto source = PcmWav(Ramp(10), 1, 16, 8000);
    for (int frames = 1; frames <= 6; ++frames) {
        for (int crossfade = 0; crossfade <= 3; ++crossfade) {
            std::vector<std::uint8_t> wav;
            // Only the render is guarded. If reading the result back threw, the exception would
            // escape the loop body and fail the test.
            try {
                wav = LoopAudio::Render(source, 0.2, 0.2 + frames / 10.0, crossfade * 0.125, 0, 0);
            } catch (const InvalidDataError&) {
                // A refusal is fine here, for example one frame, or two with a crossfade of one.
                // What counts is that whatever is rendered can be read again.
                continue;
            }
            EXPECT_EQ(LoopAudio::Read(wav).Frames, frames - crossfade) << frames << " frames, crossfade " << crossfade;
        }
    }
    const LoopAudio::Pcm pcm = LoopAudio::Read(source);
    // Two frames less a crossfade of one leave a single frame. The selection step refuses this by
    // itself, without a render around it.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopAudio::Selection(pcm, 0.2, 0.4, 0.125); }), TwoSamplesMessage);
}

TEST(LoopAudioRender, FramesRoundToNearestWithTiesToEven)
{
    const auto ten = PcmWav(Ramp(10), 1, 16, 8000);
    // 0.25 × 10 = 2.5 goes down to frame 2, and 0.35 × 10 = 3.5 goes up to frame 4 below. Rounding
    // halves up would fail the first, truncating the second.
    EXPECT_EQ(OutputSamples(LoopAudio::Render(ten, 0.25, 1, 0, 0, 0)).front(), 20);
    EXPECT_EQ(OutputSamples(LoopAudio::Render(ten, 0.35, 1, 0, 0, 0)).front(), 40);
    EXPECT_EQ(OutputSamples(LoopAudio::Render(ten, 0, 0.25, 0, 0, 0)).size(), 2u);

    // 0.3125 ms is 2.5 frames, 0.4375 ms is 3.5 frames at 8 kHz.
    const LoopAudio::Pcm pcm = LoopAudio::Read(PcmWav(Ramp(100), 1, 16, 8000));
    // The three numbers are start frame, end frame (exclusive) and crossfade frames, here 2.5
    // rounded to 2.
    EXPECT_EQ(LoopAudio::Selection(pcm, 0, 1, 0.3125), (LoopAudio::Frames{0, 100, 2}));
    EXPECT_EQ(LoopAudio::Selection(pcm, 0, 1, 0.4375), (LoopAudio::Frames{0, 100, 4}));
    EXPECT_EQ(OutputSamples(LoopAudio::Render(PcmWav(Ramp(100), 1, 16, 8000), 0, 1, 0.3125, 0, 0)).size(), 98u);
    // A fade of 2.5 frames is 2: frame 0 silent, frame 1 whole.
    const std::vector<int> faded = Faded(0.3125, 0);
    EXPECT_EQ(faded[0], 0);
    EXPECT_EQ(faded[1], 1000);
}

NativeArticle Article(const char* kind, JsonPtr audio)
{
    NativeArticle article;
    article.Kind = kind;
    // Takes over the parameter tree, so a test that needs the tree again passes in a clone.
    article.Audio = std::move(audio);
    return article;
}

JsonPtr Parameters(std::optional<bool> trimLoop, const char* source = "a.wav")
{
    JsonPtr audio = JsonNode::Object();
    audio->Set("loopSource", source).Set("loopStart", 0.1).Set("loopEnd", 0.9).Set("loopFadeMs", 1.0f);
    // With no value the key is left out altogether, which lets a test tell a missing trimLoop from
    // one that is false.
    if (trimLoop) audio->Set("trimLoop", *trimLoop);
    // The numbers are stored on purpose in different forms, as double, float and text, and all of
    // them have to be readable as parameters.
    audio->Set("trimFadeInMs", 1.25).Set("trimFadeOutMs", JsonNode::NumberFromText("2.5"));
    return audio;
}

TEST(LoopAudioPrepare, AppliesTheModeOfTheArticle)
{
    // The extra chunk makes the source differ from its canonical render, so returning the input
    // unchanged would not pass as "whole".
    const auto source = RiffWave({{"JUNK", "ab"}, FormatChunk(1, 8000, 16), DataChunk(Ramp(100))});
    const auto whole = LoopAudio::Render(source, 0, 1, 0, 0, 0);
    const auto looped = LoopAudio::Render(source, 0.1, 0.9, 1, 0, 0);
    const auto oneShot = LoopAudio::Render(source, 0.1, 0.9, 0, 1.25, 2.5);
    // Were these two equal, the rows that tell looping from one-shot playback would prove nothing.
    ASSERT_NE(looped, oneShot);
    struct Case {
        const char* Name;
        NativeArticle Article;
        std::optional<std::string_view> Wav;
        const std::vector<std::uint8_t>& Expected;
    };
    const Case cases[] = {
        {"pack", Article("pack", Parameters(true)), "a.wav", whole},
        {"null WAV name", Article("sound", Parameters(true)), std::nullopt, whole},
        {"parameters of another file", Article("sound", Parameters(true, "b.wav")), "a.wav", whole},
        {"no audio object", Article("sound", nullptr), "a.wav", whole},
        {"sound looped", Article("sound", Parameters(true)), "a.wav", looped},
        {"sound not looped", Article("sound", Parameters(false)), "a.wav", oneShot},
        {"sound without trimLoop", Article("sound", Parameters(std::nullopt)), "a.wav", oneShot},
        {"engine always loops", Article("engine", Parameters(false)), "a.wav", looped},
        {"cannon never loops", Article("cannon", Parameters(true)), "a.wav", oneShot},
    };
    for (const Case& c : cases) EXPECT_EQ(LoopAudio::Prepare(c.Article, source, c.Wav), c.Expected) << c.Name;
    EXPECT_EQ(OutputSamples(looped).size(), 72u);
}

TEST(LoopAudioPrepare, RefusesNonNumericParametersOnlyWhenTheyApply)
{
    JsonPtr audio = Parameters(false);
    audio->Set("trimFadeOutMs", "largo");
    const auto source = PcmWav(Ramp(100), 1, 16, 8000);
    // A sound that does not loop needs its fade lengths, so the text value is reached and the
    // message names its key.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopAudio::Prepare(Article("sound", JsonNode::Clone(audio.get())), source, "a.wav"); }),
              "Número inválido: trimFadeOutMs");
    // A loop takes the crossfade and no fades, so the unusable fade-out is never an obstacle. The
    // same goes below, where the parameters belong to another WAV.
    EXPECT_EQ(LoopAudio::Prepare(Article("engine", JsonNode::Clone(audio.get())), source, "a.wav"),
              LoopAudio::Render(source, 0.1, 0.9, 1, 0, 0));
    EXPECT_EQ(LoopAudio::Prepare(Article("sound", std::move(audio)), source, "b.wav"), LoopAudio::Render(source, 0, 1, 0, 0, 0));
}

TEST(LoopAudioPeaks, ChannelsShareTheBins)
{
    std::vector<int> samples;
    // The left channel is silent and the right at full scale. Sixteen bins of four frames each
    // must all show 1, the louder channel.
    for (int frame = 0; frame < 64; ++frame) samples.insert(samples.end(), {0, -32768});
    const std::vector<float> peaks = LoopAudio::Peaks(PcmWav(samples, 2), 16);
    ASSERT_EQ(peaks.size(), 16u);
    for (float peak : peaks) EXPECT_EQ(peak, 1.0f);
}

TEST(LoopAudioPeaks, BinsSplitTheFrames)
{
    // 10 frames in 4 bins: frames 0-2, 3-4, 5-7, 8-9.
    std::vector<int> samples(10, 0);
    // Levels are divided by 128 for 8 bits: 64 gives 0.5, -32 gives 0.25 by its magnitude, and 127
    // stays just below 1. Frames 2 and 3 lie on either side of a bin border.
    samples[2] = 64;
    samples[3] = -32;
    samples[9] = 127;
    EXPECT_EQ(LoopAudio::Peaks(PcmWav(samples, 1, 8), 4), (std::vector<float>{0.5f, 0.25f, 0.0f, 127.0f / 128.0f}));
    // More bins than frames leaves some empty.
    EXPECT_EQ(LoopAudio::Peaks(PcmWav({-16384, 0}), 4), (std::vector<float>{0.5f, 0, 0, 0}));
}

TEST(LoopAudioPeaks, RefusesFewerThanOneBin)
{
    // A bad bin count is reported with a different error type than bad WAV data. The wording is
    // left open; an empty string would mean that nothing was thrown.
    for (int bins : {0, -1})
        EXPECT_NE(MessageOf<InvalidArgumentError>([&] { LoopAudio::Peaks(PcmWav({1, 2}), bins); }), "") << bins;
}

} // namespace
} // namespace kitmoor
