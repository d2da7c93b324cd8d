/*
 * Checks SoundEffect, which holds PCM data read from a WAV stream or given directly, and
 * SoundEffectInstance, which plays it on a source. Playback runs in real time on the null driver,
 * so clip lengths and sleeps are chosen together. Unusable file content gives InvalidDataError,
 * bad arguments InvalidArgumentError, and use after disposal InvalidOperationError.
 */
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "support/Errors.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace kitmoor {
namespace {

// The test command exports the null driver; a run without it on a machine with no card would
// otherwise find no device.
const bool NullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

TEST(SoundEffect, ReadsWavStreams)
{
    struct Case {
        int Rate, Channels, Bits;
    };
    // The rows vary rate, channel count and sample width together; the duration must come out the
    // same regardless. At 11025 Hz half a second is 5512.5 frames, hence the tolerance of 1 ms
    // below.
    for (const Case c : {Case{22050, 1, 16}, Case{44100, 2, 16}, Case{11025, 1, 8}}) {
        std::istringstream stream(testing::ToneWav(0.5, c.Rate, c.Channels, c.Bits));
        const auto effect = SoundEffect::FromStream(stream);
        EXPECT_EQ(effect->SampleRate(), c.Rate);
        EXPECT_EQ(static_cast<int>(effect->Channels()), c.Channels);
        EXPECT_NEAR(effect->Duration().TotalSeconds(), 0.5, 0.001);
    }
}

TEST(SoundEffect, RefusesWhatIsNotPcmWave)
{
    std::string adpcm = testing::ToneWav(0.1);
    adpcm[20] = 2; // format tag
    // The explicit length 12 keeps the zero bytes, at which a plain literal would end. The other
    // two inputs are a wave whose format tag is not PCM and a file cut off after 40 bytes.
    for (const std::string& bytes : {std::string("RIFF\0\0\0\0WAVX", 12), adpcm, testing::ToneWav(0.1).substr(0, 40)}) {
        std::istringstream stream(bytes);
        EXPECT_THROW(SoundEffect::FromStream(stream), InvalidDataError);
    }
    // Three bytes cannot hold a whole number of 16-bit samples.
    EXPECT_THROW(SoundEffect(std::vector<std::uint8_t>(3), 22050, AudioChannels::Mono), InvalidArgumentError);
    // Well-formed files at a rate the device does not take are bad data too, not a bad argument.
    for (const auto& [rate, channels] : {std::pair{7000, 1}, std::pair{7999, 2}, std::pair{48001, 1}, std::pair{96000, 2}}) {
        SCOPED_TRACE(rate);
        std::istringstream stream(testing::ToneWav(0.1, rate, channels));
        EXPECT_THROW(SoundEffect::FromStream(stream), InvalidDataError);
    }
    // Both limits are themselves accepted, while 7999 and 48001 above are refused.
    for (const int rate : {8000, 48000}) {
        std::istringstream stream(testing::ToneWav(0.1, rate));
        EXPECT_EQ(SoundEffect::FromStream(stream)->SampleRate(), rate);
    }
    // Four bytes make two whole samples, so only the rate is at fault. Given directly it is the
    // caller's mistake, hence a different error from the one for a file.
    EXPECT_THROW(SoundEffect(std::vector<std::uint8_t>(4), 100, AudioChannels::Mono), InvalidArgumentError);
}

TEST(SoundEffectInstance, StatesFollowPlayPauseResumeStop)
{
    // Two seconds is long enough that the voice cannot end by itself between the steps.
    SoundEffect effect(testing::TonePcm(2.0), 22050, AudioChannels::Mono);
    const auto voice = effect.CreateInstance();
    EXPECT_EQ(voice->State(), SoundState::Stopped);
    voice->Play();
    EXPECT_EQ(voice->State(), SoundState::Playing);
    voice->Pause();
    EXPECT_EQ(voice->State(), SoundState::Paused);
    voice->Resume();
    EXPECT_EQ(voice->State(), SoundState::Playing);
    voice->Stop();
    EXPECT_EQ(voice->State(), SoundState::Stopped);
    // Resume continues only a paused voice; after Stop it must not start playback again.
    voice->Resume();
    EXPECT_EQ(voice->State(), SoundState::Stopped);
}

TEST(SoundEffectInstance, ShortVoiceEndsAndLoopDoesNot)
{
    SoundEffect effect(testing::TonePcm(0.05), 22050, AudioChannels::Mono);
    const auto once = effect.CreateInstance();
    const auto looped = effect.CreateInstance();
    // Looping is set before Play. The 400 ms wait is eight times the clip's 50 ms, so the plain
    // voice has surely ended while the looped one is still going.
    looped->SetIsLooped(true);
    once->Play();
    looped->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(once->State(), SoundState::Stopped);
    EXPECT_EQ(looped->State(), SoundState::Playing);
}

TEST(SoundEffectInstance, PropertiesKeepTheirRanges)
{
    SoundEffect effect(testing::TonePcm(0.1), 22050, AudioChannels::Mono);
    const auto voice = effect.CreateInstance();
    voice->SetVolume(0.25f);
    voice->SetPan(-0.5f);
    voice->SetPitch(1.0f);
    EXPECT_EQ(voice->Volume(), 0.25f);
    EXPECT_EQ(voice->Pan(), -0.5f);
    EXPECT_EQ(voice->Pitch(), 1.0f);
    // Volume runs from 0 to 1, pan and pitch from -1 to 1. Values outside throw instead of being
    // clamped, so callers such as GameAudio limit volume and pitch themselves.
    EXPECT_THROW(voice->SetVolume(1.5f), InvalidArgumentError);
    EXPECT_THROW(voice->SetPan(-1.1f), InvalidArgumentError);
    EXPECT_THROW(voice->SetPitch(2.0f), InvalidArgumentError);
    voice->Dispose();
    // State can still be read after disposal and reports Stopped, whereas Play throws.
    EXPECT_EQ(voice->State(), SoundState::Stopped);
    EXPECT_THROW(voice->Play(), InvalidOperationError);
}

TEST(SoundEffectInstance, OutlivesItsDisposedEffect)
{
    SoundEffect effect(testing::TonePcm(1.0), 22050, AudioChannels::Mono);
    const auto voice = effect.CreateInstance();
    voice->Play();
    // Disposing the effect blocks new instances but does not cut off one that is already playing.
    effect.Dispose();
    EXPECT_TRUE(effect.IsDisposed());
    EXPECT_EQ(voice->State(), SoundState::Playing);
    EXPECT_THROW(effect.CreateInstance(), InvalidOperationError);
}

} // namespace
} // namespace kitmoor
