/*
 * Checks the motor strengths GameAudio works out and what a virtual pad receives from it. A test
 * queues a cue with Explode, sets the vehicle, and calls Frame, which passes both to Update at the
 * time held in time_. That clock moves only when a test advances it, so a pulse lasts across
 * frames until then.
 */
#include "core/Vehicle.h"
#include "framework/audio/SoundEffectInstance.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/render/GameAudio.h"
#include "tests/audio/GameAudioFixture.h"
#include "tests/fixtures/VirtualPad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace kitmoor {
namespace {

// Initialised before main, and so before any test opens an audio device, to choose OpenAL Soft's
// silent driver. The final 0 keeps a value already set in the environment.
const bool NullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

using testing::VirtualPad;
using Sent = VirtualPad::Sent;

class GameAudioRumbleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    std::unique_ptr<GameAudio> Player(bool secondary = false, AudioPreferences preferences = {})
    {
        // The player gets a pointer to data inside car_, which belongs to the fixture and so
        // outlives the players made in a test body.
        return std::make_unique<GameAudio>(preferences, &car_.WithManifest(), secondary);
    }

    void Frame(GameAudio& audio, bool rumbleOn = true)
    {
        audio.Update(queue_, vehicle_, true, {1.0f, 0.0f, 0.0f}, time_, true, rumbleOn);
    }

    void Explode(bool local = true)
    {
        FeedbackCue cue;
        cue.Kind = FeedbackKind::Explosion;
        cue.Local = local;
        queue_.Enqueue(cue);
    }

    testing::AudioCar car_;
    FeedbackQueue queue_;
    Vehicle vehicle_;
    double time_ = 5.0;
};

void ExpectMotors(const GameAudio& audio, float low, float high, const char* what)
{
    EXPECT_NEAR(audio.Motors().X, low, 1e-6) << what;
    EXPECT_NEAR(audio.Motors().Y, high, 1e-6) << what;
}

TEST_F(GameAudioRumbleTest, PulsesAndHumReachThePad)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    const auto audio = Player();

    Explode();
    Frame(*audio);
    ExpectMotors(*audio, 1.0f, 0.9f, "explosion pulse");
    ASSERT_FALSE(pad.Received.empty());
    EXPECT_EQ(pad.Received.back().first, 65535);
    // 0.9 * 65535 is 58981.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(pad.Received.back().second, 0.9 * 65535, 1.0);

    // Moves past the end of the explosion pulse, so that the motors show the boost hum alone.
    time_ += 0.6;
    vehicle_.Boosting = true;
    vehicle_.ForwardSpeed = 38.0f;
    Frame(*audio);
    ExpectMotors(*audio, 0.182f, 0.424f, "boost hum after the pulse");

    // Turning rumble off must send zeros to the pad, as it would otherwise go on with the last
    // strength it received.
    Frame(*audio, false);
    ExpectMotors(*audio, 0.0f, 0.0f, "no pad in use");
    EXPECT_EQ(pad.Received.back(), std::make_pair(0, 0));

    Explode(false);
    Frame(*audio);
    EXPECT_EQ(audio->Rumble().Until, 0.0) << "another car's cue never rumbles";

    vehicle_.Boosting = false;
    Explode();
    Frame(*audio);
    // Time has not moved since the explosion, so Stop has to cut off a pulse that is still
    // running.
    audio->Stop();
    ExpectMotors(*audio, 0.0f, 0.0f, "stopped");
    EXPECT_EQ(pad.Received.back(), std::make_pair(0, 0));
    EXPECT_EQ(audio->Rumble().Until, 0.0);
}

TEST_F(GameAudioRumbleTest, NoRumbleWithoutVibrationOrForASecondaryPlayer)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    AudioPreferences still;
    still.Vibration = false;
    const auto quiet = Player(false, still);
    Explode();
    Frame(*quiet);
    ExpectMotors(*quiet, 0.0f, 0.0f, "vibration off");

    const auto film = Player(true);
    Explode();
    Frame(*film);
    // Even a direct request for full strength is ignored by a secondary player.
    film->SetMotors(1.0f, 1.0f);
    ExpectMotors(*film, 0.0f, 0.0f, "secondary");
    // Neither player sent anything, not even a pair of zeros.
    EXPECT_TRUE(pad.Received.empty());
}

TEST_F(GameAudioRumbleTest, FrameThatLosesItsSoundStillRumbles)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    const auto audio = Player();
    // A disposed loop makes the sound part of the next frame fail, which turns the audio off but
    // must not hold back the pulse.
    audio->Loops().at("engine")->Dispose();
    Explode();
    EXPECT_EQ(testing::PrintedBy([&] { Frame(*audio); }), "AUDIO_DISABLED: InvalidOperationError\n");
    EXPECT_FALSE(audio->Enabled());
    ExpectMotors(*audio, 1.0f, 0.9f, "the pulse is still sent");
}

TEST_F(GameAudioRumbleTest, RumbleNobodyTakesIsReset)
{
    // With no VirtualPad in this test, the explosion's 1.0 and 0.9 have no taker, so the pulse is
    // dropped instead of staying pending.
    const auto audio = Player();
    Explode();
    Frame(*audio);
    ExpectMotors(*audio, 0.0f, 0.0f, "no pad attached");
    EXPECT_EQ(audio->Rumble().Until, 0.0);
    EXPECT_EQ(audio->Rumble().Priority, 0.0f);
}

} // namespace
} // namespace kitmoor
