/*
 * Checks what happens when no audio device can be opened. The driver name is set during static
 * initialisation, replacing any value from the environment, so it is in place before the first
 * test asks for a device. SoundEffect reports the failure by throwing; GameAudio catches it and
 * becomes a silent player whose calls remain usable. Manifest errors are still thrown.
 */
#include "core/Vehicle.h"
#include "support/Errors.h"
#include "framework/audio/SoundEffect.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/render/GameAudio.h"
#include "tests/audio/GameAudioFixture.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace kitmoor {
namespace {

// An unknown driver name opens no device: the same as a machine with no sound card.
const bool NoDriver = [] { return setenv("ALSOFT_DRIVERS", "no-such-driver", 1) == 0; }();

TEST(NoAudioHardware, SoundEffectsFailToLoad)
{
    // The PCM and the WAV are both valid, so the missing device is the only possible cause of the
    // error.
    EXPECT_THROW(SoundEffect(testing::TonePcm(0.1), 22050, AudioChannels::Mono), NoAudioHardwareError);
    std::istringstream stream(testing::ToneWav(0.1));
    EXPECT_THROW(SoundEffect::FromStream(stream), NoAudioHardwareError);
}

TEST(NoAudioHardware, GameAudioIsADisabledPlayer)
{
    testing::AudioCar car;
    for (const bool secondary : {false, true}) {
        std::unique_ptr<GameAudio> player;
        // The player must be constructed normally and report the cause once; the capture further
        // down then proves that later calls print nothing.
        EXPECT_EQ(testing::PrintedBy([&] { player = std::make_unique<GameAudio>(AudioPreferences(), &car.WithManifest(), secondary); }),
                  "AUDIO_DISABLED: NoAudioHardwareError\n");
        GameAudio& audio = *player;
        EXPECT_FALSE(audio.Enabled());
        EXPECT_TRUE(audio.Clips().empty());
        EXPECT_TRUE(audio.Loops().empty());

        FeedbackQueue queue;
        FeedbackCue cue;
        cue.Kind = FeedbackKind::Explosion;
        cue.Local = true;
        queue.Enqueue(cue);
        Vehicle vehicle;
        vehicle.Boosting = true;
        // Runs the main calls in one capture, so a single unexpected line from Play, Loop, Update
        // or Stop fails the test.
        EXPECT_EQ(testing::PrintedBy([&] {
                      audio.Play("fire", 1.0f, 0.0f);
                      audio.Loop("engine", 1.0f, 1.0f, 0.0f);
                      audio.Update(queue, vehicle, true, {1.0f, 0.0f, 0.0f}, 1.0, true, true);
                      audio.Stop();
                  }),
                  "");
        // The cue is consumed although nothing can play it, so the queue does not grow on a
        // machine without sound.
        EXPECT_EQ(queue.Count(), 0u);
        EXPECT_EQ(audio.PlayedCount(), 0);
        EXPECT_EQ(audio.ActiveLoops(), 0);
    }
}

TEST(NoAudioHardware, ManifestFailuresStillReachTheCaller)
{
    testing::AudioCar car;
    // A wrong release has to win over the missing device: if the device error came first, the
    // constructor would return a silent player and hide the mismatch.
    car.Manifest->Set("release", 8);
    EXPECT_THROW(GameAudio(AudioPreferences(), &car.WithManifest(), false), InvalidDataError);
}

} // namespace
} // namespace kitmoor
