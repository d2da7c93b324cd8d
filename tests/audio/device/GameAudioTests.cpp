/*
 * Tests the GameAudio player against OpenAL's null driver, so sources start, run and end in real
 * time without a sound card. The fixture owns a car with its manifest, a cue queue, a vehicle and
 * a clock; a test changes these, builds a player, runs frames through Update and then reads back
 * voices, loops, volume, pan and pitch. Failures fall into two groups: a manifest that is absent
 * or belongs to another car throws to the caller, while a bad sound or a failing source leaves a
 * silent player that printed one line. The last tests need no player: they check the pure
 * functions for placement and engine rate, the synthesised clips and the small record types.
 */
#include "core/Vehicle.h"
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/render/GameAudio.h"
#include "shared/render/VehicleAudioClips.h"
#include "support/Errors.h"
#include "tests/audio/GameAudioFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace kitmoor {
namespace {

// Runs during static initialisation, before a test can open a device. The last argument 0 keeps a
// driver already chosen in the environment.
const bool NullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// The listener's right-hand direction passed to Update: sources on +x pan right, those on -x pan
// left, and those straight along y or z stay centred.
const Vector3 Right{1.0f, 0.0f, 0.0f};

// GoogleTest builds a fresh fixture for each test, so changes to the manifest, vehicle or queue do
// not leak between tests. Inside one test they persist, which is why the table-driven tests reset
// what they alter.
class GameAudioTest : public ::testing::Test {
protected:
    // The manifest is read from car_ when this is called, so a test must edit car_.Manifest or its
    // sounds before building the player. Default preferences leave the channels audible.
    std::unique_ptr<GameAudio> Player(bool secondary = false, AudioPreferences preferences = {})
    {
        return std::make_unique<GameAudio>(preferences, &car_.WithManifest(), secondary);
    }

    // Runs the frame with the queued cues; the car stands at the origin unless moved.
    void Frame(GameAudio& audio, bool active = true, bool engineOn = true, std::optional<Vector3> listener = std::nullopt,
               const GameAudio::CueFilter& filter = {})
    {
        audio.Update(queue_, vehicle_, active, Right, time_, engineOn, false, listener, filter);
        // Time moves on by one 60 Hz frame after the update, so successive calls never pass the
        // same time.
        time_ += 1.0 / 60.0;
    }

    // The defaults describe a full-gain cue at the origin that belongs to the player's own car.
    // Tests that need distance must therefore pass both a position and local = false.
    static FeedbackCue Cue(FeedbackKind kind, Vector3 position = {}, bool local = true, float gain = 1.0f)
    {
        FeedbackCue cue;
        cue.Kind = kind;
        cue.Position = position;
        cue.Local = local;
        cue.Gain = gain;
        return cue;
    }

    // Returns the keys in pool order, which is start order with the oldest first. Comparisons
    // against this vector therefore check order as well as content.
    static std::vector<std::string> Keys(const GameAudio& audio)
    {
        std::vector<std::string> keys;
        for (const GameAudio::Voice& voice : audio.Voices()) keys.push_back(voice.Key);
        return keys;
    }

    // Asks the sources themselves for their state instead of trusting ActiveLoops, so the two can
    // be checked against each other. A set makes the order of the loop map irrelevant.
    static std::set<std::string> PlayingLoops(const GameAudio& audio)
    {
        std::set<std::string> playing;
        for (const auto& [name, loop] : audio.Loops())
            if (loop->State() == SoundState::Playing) playing.insert(name);
        return playing;
    }

    testing::AudioCar car_;
    // Update empties this queue even when the player is silent or the frame inactive, so a table
    // of cases can share it without leftovers.
    FeedbackQueue queue_;
    Vehicle vehicle_;
    double time_ = 10.0;
};

TEST_F(GameAudioTest, LoadsClipsAndLoopsAndSaysSo)
{
    // Declared outside the lambda so that the player outlives the capture of its output and can be
    // inspected afterwards.
    std::unique_ptr<GameAudio> audio;
    EXPECT_EQ(testing::PrintedBy([&] { audio = Player(); }),
              "AUDIO_READY: 16 PCM clips; 3 loops; maximum 16 transient voices.\n");
    EXPECT_TRUE(audio->Enabled());
    EXPECT_EQ(audio->ActiveLoops(), 0);

    const GameAudio::Clip& engine = audio->Clips().at("engine");
    EXPECT_EQ(engine.Volume, 0.5f);
    EXPECT_TRUE(audio->Loops().at("engine")->IsLooped());
    // "jump" is never loaded (its file does not exist) and "body-impact" is replaced: both are synthesised.
    for (const auto& [name, samples] : {std::pair{"jump", 2866}, std::pair{"body-impact", 4851}}) {
        // The expected length is samples over rate: 2866 / 22050 is about 0.130 s and 4851 / 22050
        // is 0.22 s. Matching these shows that the synthesised sound is in use, with neutral
        // volume and rate.
        const GameAudio::Clip& clip = audio->Clips().at(name);
        EXPECT_NEAR(clip.Sound->Duration().TotalSeconds(), samples / 22050.0, 1e-4) << name;
        EXPECT_EQ(clip.Volume, 1.0f);
        EXPECT_EQ(clip.BaseRate, 1.0f);
    }

    // A secondary player loads the same clips and loops; only its pool is smaller, 4 voices
    // instead of 16.
    EXPECT_EQ(testing::PrintedBy([&] { Player(true); }), "AUDIO_READY: 16 PCM clips; 3 loops; maximum 4 transient voices.\n");
}

TEST_F(GameAudioTest, ManifestWithoutSoundsHasOnlyTheSynthesisedClips)
{
    // With both sections gone only "jump" and "body-impact" remain, as they need no files. The
    // frame that follows must cope with there being no engine loop to drive.
    car_.Manifest->Remove("sounds");
    car_.Manifest->Remove("engine");
    std::unique_ptr<GameAudio> audio;
    EXPECT_EQ(testing::PrintedBy([&] { audio = Player(); }),
              "AUDIO_READY: 2 PCM clips; 0 loops; maximum 16 transient voices.\n");
    Frame(*audio);
    EXPECT_EQ(audio->ActiveLoops(), 0);
}

// A wrong schema, vehicle or release is a packaging mistake rather than a sound problem, so the
// constructor throws instead of falling back to silence. An absent field counts the same as a
// wrong one.
TEST_F(GameAudioTest, ManifestOfAnotherCarReachesTheCaller)
{
    struct Case {
        const char* Name;
        std::function<void(JsonNode&)> Change;
        const char* Message;
    };
    const Case cases[] = {
        {"schema", [](JsonNode& m) { m.Set("schema", "vokra-spyre-audio@2"); }, "Audio schema"},
        {"vehicle", [](JsonNode& m) { m.Set("vehicleId", "other-car"); }, "Audio schema"},
        {"release", [](JsonNode& m) { m.Set("release", 8); }, "Audio schema"},
        {"no release", [](JsonNode& m) { m.Remove("release"); }, "Audio schema"},
        {"no schema", [](JsonNode& m) { m.Remove("schema"); }, "Audio schema"},
    };
    for (const Case& c : cases) {
        // Parsed anew for each case, otherwise the damage done by earlier cases would add up and
        // hide which change caused the error.
        car_.Manifest = JsonReader::Parse(testing::CarManifest);
        c.Change(*car_.Manifest);
        try {
            Player();
            ADD_FAILURE() << c.Name << ": nothing thrown";
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), c.Message) << c.Name;
        }
    }
    // A null manifest gets its own message, so it can be told apart from one that is present but
    // does not match.
    car_.Manifest.reset();
    try {
        Player();
        ADD_FAILURE() << "no manifest: nothing thrown";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Missing audio manifest");
    }
}

TEST_F(GameAudioTest, BadSoundFilesLeaveASilentPlayer)
{
    struct Case {
        const char* Name;
        std::function<void(testing::AudioCar&)> Change;
        const char* Line;
    };
    // Line holds the error type that the player prints after "AUDIO_DISABLED: ". The "zero rates"
    // case fails because 0 / 0 gives no usable ratio; a single zero is accepted, as
    // AZeroRateOrBaseRateIsAnOctaveAtTheLimit shows.
    const Case cases[] = {
        {"missing file", [](testing::AudioCar& c) { c.Sound("fire").Set("file", "gone.wav"); }, "IoError"},
        {"not a WAV", [](testing::AudioCar& c) { c.Sound("fire").Set("file", "text.wav"); }, "InvalidDataError"},
        {"folder in name", [](testing::AudioCar& c) { c.Sound("fire").Set("file", "../long.wav"); }, "InvalidDataError"},
        {"text volume", [](testing::AudioCar& c) { c.Sound("fire").Set("volume", "loud"); }, "InvalidDataError"},
        {"text loop", [](testing::AudioCar& c) { c.Sound("skid").Set("loop", "yes"); }, "InvalidOperationError"},
        {"sounds array", [](testing::AudioCar& c) { c.Manifest->Set("sounds", JsonNode::Array()); }, "InvalidOperationError"},
        {"text engine rate", [](testing::AudioCar& c) { c.Manifest->Get("engine")->Set("sampleIdleRate", "x"); },
         "InvalidDataError"},
        {"engine number", [](testing::AudioCar& c) { c.Manifest->Set("engine", 3); }, "InvalidOperationError"},
        {"zero rates", [](testing::AudioCar& c) { c.Sound("fire").Set("rate", 0).Set("baseRate", 0); },
         "InvalidDataError"},
        {"negative base rate", [](testing::AudioCar& c) { c.Sound("fire").Set("baseRate", -1); }, "InvalidDataError"},
        {"negative rate", [](testing::AudioCar& c) { c.Sound("fire").Set("rate", -0.5); }, "InvalidDataError"},
        {"7 kHz file",
         [](testing::AudioCar& c) {
             // The file is valid PCM but lies below the lowest accepted rate of 8000 Hz. It has to
             // be written before the player is built, since loading happens in the constructor.
             Files::WriteAllText(c.Data.AudioRoot / "slow.wav", testing::ToneWav(0.1, 7000));
             c.Sound("fire").Set("file", "slow.wav");
         },
         "InvalidDataError"},
        {"96 kHz file",
         [](testing::AudioCar& c) {
             // The same check from the other side: 96000 Hz is above the highest accepted rate of
             // 48000 Hz.
             Files::WriteAllText(c.Data.AudioRoot / "fast.wav", testing::ToneWav(0.1, 96000, 2));
             c.Sound("fire").Set("file", "fast.wav");
         },
         "InvalidDataError"},
    };
    for (const Case& c : cases) {
        car_.Manifest = JsonReader::Parse(testing::CarManifest);
        c.Change(car_);
        std::unique_ptr<GameAudio> audio;
        // The constructor must return normally here. One bad entry disables the whole player, and
        // its good clips and loops are dropped too, so no half-loaded state remains.
        EXPECT_EQ(testing::PrintedBy([&] { audio = Player(); }), std::string("AUDIO_DISABLED: ") + c.Line + "\n") << c.Name;
        EXPECT_FALSE(audio->Enabled()) << c.Name;
        EXPECT_TRUE(audio->Clips().empty()) << c.Name;
        EXPECT_TRUE(audio->Loops().empty()) << c.Name;

        audio->Play("horn", 1.0f, 0.0f);
        // A silent player still has to drain the queue; otherwise cues would pile up for as long
        // as the match runs.
        queue_.Enqueue(Cue(FeedbackKind::Fire));
        EXPECT_EQ(testing::PrintedBy([&] { Frame(*audio); }), "") << c.Name << ": a silent player says nothing more";
        EXPECT_EQ(audio->PlayedCount(), 0) << c.Name;
        EXPECT_EQ(queue_.Count(), 0u) << c.Name;
    }
}

TEST_F(GameAudioTest, LoopsStartAndStopWithTheCar)
{
    // One frame of the scenario: Set changes a default vehicle, and Playing lists exactly the
    // loops that must sound after the update.
    struct Step {
        const char* Name;
        std::function<void(Vehicle&)> Set;
        bool EngineOn;
        std::set<std::string> Playing;
    };
    // The order matters because one player runs through all steps: "boosting again" proves that
    // loops stopped by "engine off" can restart, and "idle again" does the same after "disabled".
    // Skidding is heard only with the wheels on the ground.
    const std::vector<Step> steps = {
        {"idle", [](Vehicle&) {}, true, {"engine"}},
        {"boosting", [](Vehicle& v) { v.Boosting = true; }, true, {"engine", "nitro"}},
        {"skidding", [](Vehicle& v) { v.Skid = 0.5f; }, true, {"engine", "skid"}},
        {"skidding in the air", [](Vehicle& v) { v.Skid = 0.5f; v.OnWheels = false; }, true, {"engine"}},
        {"engine off", [](Vehicle& v) { v.Boosting = true; v.Skid = 1.0f; }, false, {}},
        {"boosting again", [](Vehicle& v) { v.Boosting = true; v.Skid = 1.0f; }, true, {"engine", "nitro", "skid"}},
        {"disabled", [](Vehicle& v) { v.Disabled = true; v.Boosting = true; }, true, {}},
        {"idle again", [](Vehicle&) {}, true, {"engine"}},
    };
    const auto audio = Player();
    for (const Step& step : steps) {
        // Starts from a default vehicle so that a flag set by an earlier step, such as Boosting,
        // does not carry over.
        vehicle_ = Vehicle();
        step.Set(vehicle_);
        Frame(*audio, true, step.EngineOn);
        EXPECT_EQ(PlayingLoops(*audio), step.Playing) << step.Name;
        EXPECT_EQ(audio->ActiveLoops(), static_cast<int>(step.Playing.size())) << step.Name;
    }

    // An inactive frame discards its cues instead of keeping them: the queue ends empty and no
    // voice starts, so nothing old bursts out when play resumes.
    queue_.Enqueue(Cue(FeedbackKind::Fire));
    Frame(*audio, false);
    EXPECT_EQ(audio->ActiveLoops(), 0) << "an inactive frame stops everything";
    EXPECT_EQ(queue_.Count(), 0u);
    EXPECT_TRUE(audio->Voices().empty());
    EXPECT_EQ(audio->Motors(), Vector2());
}

TEST_F(GameAudioTest, EngineLoopFollowsSpeedAndBoost)
{
    const auto audio = Player();
    vehicle_.ForwardSpeed = -12.0f;
    Frame(*audio);
    const SoundEffectInstance& engine = *audio->Loops().at("engine");
    // Reverse speed counts by its size. At 12 the speed part is 0.5, giving 0.24 * 0.5 * 0.86 =
    // 0.1032; the rate is 1 + 12 * 0.04 = 1.48, and its base-2 logarithm is the pitch in octaves.
    EXPECT_FLOAT_EQ(engine.Volume(), 0.24f * 0.5f * (0.72f + 0.28f * 0.5f));
    EXPECT_FLOAT_EQ(engine.Pitch(), std::log2(1.48f));
    EXPECT_EQ(engine.Pan(), 0.0f);

    // At 100 the speed part is capped at 1, so the factor 0.72 + 0.28 becomes 1. The rate 1 + 4 +
    // 0.35 = 5.35 is cut to 3, and log2(3), about 1.58, is cut again to a pitch of 1.
    vehicle_.ForwardSpeed = 100.0f;
    vehicle_.Boosting = true;
    Frame(*audio);
    EXPECT_FLOAT_EQ(engine.Volume(), 0.24f * 0.5f);
    EXPECT_EQ(engine.Pitch(), 1.0f) << "rate 3 is limited to one octave";
    EXPECT_FLOAT_EQ(audio->Loops().at("nitro")->Volume(), 0.24f);
}

TEST_F(GameAudioTest, SecondaryPlayerPlacesItsLoopsAndScalesThem)
{
    const auto audio = Player(true);
    vehicle_.Position = {24.0f, 0.0f, 0.0f};
    Frame(*audio, true, true, Vector3());
    const SoundEffectInstance& engine = *audio->Loops().at("engine");
    // Distance 24 of 48 gives (1 - 0.5)^2 = 0.25, a secondary player's loops get a further 0.35,
    // and a standing car 0.72. The product is 0.00756, with full right pan of 0.85.
    EXPECT_FLOAT_EQ(engine.Volume(), 0.24f * 0.5f * 0.25f * 0.35f * 0.72f);
    EXPECT_FLOAT_EQ(engine.Pan(), 0.85f);

    // At exactly 48 the gain is zero, and the loop is stopped rather than left running at volume
    // 0.
    vehicle_.Position = {48.0f, 0.0f, 0.0f};
    Frame(*audio, true, true, Vector3());
    EXPECT_EQ(audio->ActiveLoops(), 0) << "out of hearing range";
}

TEST_F(GameAudioTest, PreferencesSilenceChannels)
{
    struct Case {
        const char* Name;
        AudioPreferences Preferences;
        std::set<std::string> Loops;
        std::size_t Voices;
    };
    // Each preference differs from the defaults in one field only, so a result can be pinned on
    // that field.
    AudioPreferences muted, silent, noEffects, noEngine;
    muted.Muted = true;
    silent.Volume = 0.0f;
    noEffects.EffectsVolume = 0.0f;
    noEngine.EngineVolume = 0.0f;
    // Boosting would normally sound both engine and nitro. Nitro belongs to the effects channel,
    // so it goes quiet with EffectsVolume and survives EngineVolume 0. The 3 voices are the horn
    // plus "fire" and "travel" from the one cue.
    const Case cases[] = {
        {"muted", muted, {}, 0},
        {"master volume 0", silent, {}, 0},
        {"effects volume 0", noEffects, {"engine"}, 0},
        {"engine volume 0", noEngine, {"nitro"}, 3},
    };
    for (const Case& c : cases) {
        const auto audio = Player(false, c.Preferences);
        vehicle_ = Vehicle();
        vehicle_.Boosting = true;
        queue_.Enqueue(Cue(FeedbackKind::Fire));
        audio->Play("horn", 1.0f, 0.0f);
        Frame(*audio);
        EXPECT_EQ(PlayingLoops(*audio), c.Loops) << c.Name;
        EXPECT_EQ(audio->Voices().size(), c.Voices) << c.Name;
    }
}

TEST_F(GameAudioTest, PoolNeverExceedsItsVoicesAndReusesTheOldest)
{
    // Five starts more than the pool holds force five evictions, on the primary's 16 voices and on
    // the secondary's 4.
    for (const bool secondary : {false, true}) {
        const auto audio = Player(secondary);
        const std::size_t cap = secondary ? 4 : 16;
        std::vector<GameAudio::Voice> started;
        for (std::size_t i = 0; i < cap + 5; ++i) {
            // A copy of the pool taken before the start. Its shared pointers keep the evicted
            // instance alive, so that its disposal can still be checked.
            const std::vector<GameAudio::Voice> before(audio->Voices().begin(), audio->Voices().end());
            // Alternating two clips shows that eviction goes by age and not by key.
            audio->Play(i % 2 ? "fire" : "explosion", 1.0f, 0.0f);
            ASSERT_LE(audio->Voices().size(), cap);
            started.push_back(audio->Voices().back());
            if (i >= cap) {
                EXPECT_TRUE(before.front().Instance->IsDisposed()) << "the oldest voice is stopped and released";
                // The second oldest moves to the front, so the remaining voices keep their order.
                EXPECT_EQ(audio->Voices().front(), before[1]);
            }
        }
        EXPECT_EQ(audio->Voices().size(), cap);
        EXPECT_EQ(audio->PeakVoices(), cap);
        // PlayedCount counts starts, evicted ones included: 21 for a pool of 16 and 9 for a pool
        // of 4. PeakVoices stays at the cap.
        EXPECT_EQ(audio->PlayedCount(), static_cast<std::int64_t>(cap + 5));
        // Only the first five were pushed out. The rest must still be sounding, so this relies on
        // both clips lasting longer than the loop takes to run.
        for (std::size_t i = 0; i < started.size(); ++i)
            EXPECT_EQ(started[i].Instance->State(), i < 5 ? SoundState::Stopped : SoundState::Playing) << i;
    }
}

TEST_F(GameAudioTest, EndedVoicesAreCollectedEachFrame)
{
    const auto audio = Player();
    audio->Play("horn", 1.0f, 0.0f);
    audio->Play("fire", 1.0f, 0.0f);
    audio->Play("horn", 1.0f, 0.0f);
    // Holds a share of the instance so that it can be examined after the player has let go of it.
    const auto horn = audio->Voices().front().Instance;
    // Playback advances in real time, so the test really has to wait. The horn must be shorter
    // than 400 ms and "fire" longer. The ended horns lie on both sides of "fire", which checks
    // removal from the front and the back.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Frame(*audio);
    EXPECT_EQ(Keys(*audio), std::vector<std::string>{"fire"});
    EXPECT_TRUE(horn->IsDisposed());
    EXPECT_EQ(audio->PeakVoices(), 3u);
}

TEST_F(GameAudioTest, CuesPlayTheirSounds)
{
    // Keys lists the voices one cue starts, in start order; an empty list means that the kind is
    // silent.
    struct Case {
        FeedbackKind Kind;
        std::vector<std::string> Keys;
    };
    const Case cases[] = {
        {FeedbackKind::Fire, {"fire", "travel"}}, {FeedbackKind::Impact, {"impact"}},
        {FeedbackKind::Shield, {"impact"}},       {FeedbackKind::Explosion, {"explosion"}},
        {FeedbackKind::Tombstone, {"tombstone"}}, {FeedbackKind::Pickup, {"pickup"}},
        {FeedbackKind::Activate, {"activate"}},   {FeedbackKind::Shockwave, {}},
        {FeedbackKind::Jump, {"jump"}},           {FeedbackKind::BodyImpact, {"body-impact"}},
    };
    for (const Case& c : cases) {
        // A new player for each kind keeps voices still sounding from the previous case out of the
        // comparison.
        const auto audio = Player();
        queue_.Enqueue(Cue(c.Kind));
        Frame(*audio);
        EXPECT_EQ(Keys(*audio), c.Keys) << ToString(c.Kind);
    }

    const auto audio = Player();
    // The cue's own gain of 0.5 is one of the two halves in the expected 0.24 * 0.5 * 0.5 = 0.06.
    queue_.Enqueue(Cue(FeedbackKind::Impact, {}, true, 0.5f));
    Frame(*audio);
    EXPECT_FLOAT_EQ(audio->Voices().front().Instance->Volume(), 0.24f * 0.5f * 0.5f);
}

TEST_F(GameAudioTest, LocalCuesAreFullOnlyOnThePrimaryPlayer)
{
    struct Case {
        const char* Name;
        bool Secondary;
        FeedbackCue Cue;
        float Volume; // 0: nothing plays
        float Pan;
    };
    // No listener is given, so distances run from the car at the origin. A local cue skips
    // distance only on the primary player; on a secondary it is placed like any other, silent at
    // 100 and 0.24 * 0.25 = 0.06 at 24. The 0.35 applied to a secondary's loops does not apply to
    // cues.
    const Case cases[] = {
        {"local far away", false, Cue(FeedbackKind::Fire, {100.0f, 0.0f, 0.0f}, true), 0.24f, 0.0f},
        {"local on a secondary", true, Cue(FeedbackKind::Fire, {100.0f, 0.0f, 0.0f}, true), 0.0f, 0.0f},
        {"other at 24", false, Cue(FeedbackKind::Fire, {-24.0f, 0.0f, 0.0f}, false), 0.06f, -0.85f},
        {"local at 24 on a secondary", true, Cue(FeedbackKind::Fire, {0.0f, 0.0f, 24.0f}, true), 0.06f, 0.0f},
        {"other at 48", false, Cue(FeedbackKind::Fire, {0.0f, 48.0f, 0.0f}, false), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const auto audio = Player(c.Secondary);
        queue_.Enqueue(c.Cue);
        Frame(*audio);
        if (c.Volume == 0.0f) {
            EXPECT_TRUE(audio->Voices().empty()) << c.Name;
            continue;
        }
        // A Fire cue starts "fire" and then "travel", hence two voices; the front one checked
        // below is "fire".
        ASSERT_EQ(audio->Voices().size(), 2u) << c.Name;
        EXPECT_FLOAT_EQ(audio->Voices().front().Instance->Volume(), c.Volume) << c.Name;
        EXPECT_FLOAT_EQ(audio->Voices().front().Instance->Pan(), c.Pan) << c.Name;
    }

    const auto audio = Player();
    // Measured from the car, 10 units would give (1 - 10 / 48)^2, about 0.63 of the volume. Full
    // volume proves that the passed listener is used instead.
    queue_.Enqueue(Cue(FeedbackKind::Fire, {10.0f, 0.0f, 0.0f}, false));
    Frame(*audio, true, true, Vector3{10.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(audio->Voices().front().Instance->Volume(), 0.24f) << "heard from the given listener";
}

TEST_F(GameAudioTest, FilterKeepsRejectedCuesSilent)
{
    const auto audio = Player();
    queue_.Enqueue(Cue(FeedbackKind::Fire, {}, true));
    queue_.Enqueue(Cue(FeedbackKind::Explosion, {}, false));
    // The filter decides only what is heard: the rejected local cue is still taken off the queue
    // and is not offered again next frame.
    Frame(*audio, true, true, std::nullopt, [](const FeedbackCue& cue) { return !cue.Local; });
    EXPECT_EQ(Keys(*audio), std::vector<std::string>{"explosion"});
    EXPECT_EQ(queue_.Count(), 0u);
}

TEST_F(GameAudioTest, PitchFollowsRateInOctaves)
{
    struct Case {
        const char* Name;
        float Pitch;
    };
    const auto audio = Player();
    // Pitch is in octaves and limited to -1 to 1. The exact comparison works because these
    // expected values are whole numbers.
    for (const Case c : {Case{"fire", 0.0f}, Case{"octave", 1.0f}, Case{"limited", 1.0f}, Case{"low", -1.0f}}) {
        audio->Play(c.Name, 1.0f, 0.25f);
        EXPECT_EQ(audio->Voices().back().Instance->Pitch(), c.Pitch) << c.Name;
        EXPECT_EQ(audio->Voices().back().Instance->Pan(), 0.25f) << c.Name;
    }
}

TEST_F(GameAudioTest, AZeroRateOrBaseRateIsAnOctaveAtTheLimit)
{
    // The pitch comes from rate over base rate. A zero rate tends to minus infinity octaves and a
    // zero base rate to plus infinity, so the limits turn them into -1 and 1 and the player stays
    // enabled.
    car_.Sound("fire").Set("rate", 0);
    car_.Sound("impact").Set("baseRate", 0);
    const auto audio = Player();
    ASSERT_TRUE(audio->Enabled());
    for (const auto& [name, pitch] : {std::pair{"fire", -1.0f}, std::pair{"impact", 1.0f}}) {
        audio->Play(name, 1.0f, 0.0f);
        EXPECT_EQ(audio->Voices().back().Instance->Pitch(), pitch) << name;
    }
}

TEST_F(GameAudioTest, PlayIgnoresWhatCannotBeHeard)
{
    const auto audio = Player();
    // A volume just under 0.001 is dropped before a voice is taken from the pool, and unknown
    // names are ignored without an error.
    audio->Play("fire", 0.0009f, 0.0f);
    audio->Play("no-such-sound", 1.0f, 0.0f);
    audio->Loop("no-such-loop", 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(audio->PlayedCount(), 0);
    audio->Play("fire", 10.0f, 0.0f);
    EXPECT_EQ(audio->Voices().back().Instance->Volume(), 1.0f) << "clamped";

    // The failed start must leave no trace: neither the pool nor the count includes it, so both
    // still show only the clamped voice.
    EXPECT_THROW(audio->Play("fire", 1.0f, 2.0f), InvalidArgumentError) << "a bad pan reaches the caller";
    EXPECT_EQ(audio->Voices().size(), 1u);
    EXPECT_EQ(audio->PlayedCount(), 1);
}

TEST_F(GameAudioTest, StopSilencesAndDisposeReleases)
{
    const auto audio = Player();
    vehicle_.Boosting = true;
    queue_.Enqueue(Cue(FeedbackKind::Explosion));
    Frame(*audio);
    ASSERT_EQ(audio->ActiveLoops(), 2);
    const auto voice = audio->Voices().front().Instance;

    // Stop releases transient voices but keeps clips and loops loaded, which lets the next frame
    // restart both loops. DisposeAudio below gives up everything.
    audio->Stop();
    EXPECT_EQ(audio->ActiveLoops(), 0);
    EXPECT_TRUE(audio->Voices().empty());
    EXPECT_TRUE(voice->IsDisposed());
    EXPECT_EQ(audio->Motors(), Vector2());
    EXPECT_TRUE(audio->Enabled());
    Frame(*audio);
    EXPECT_EQ(audio->ActiveLoops(), 2) << "a stopped player starts again";

    // These copies keep the loop and the sound reachable after the player empties its maps, so
    // their disposal can be checked.
    const auto loop = audio->Loops().at("engine");
    const auto sound = audio->Clips().at("fire").Sound;
    audio->DisposeAudio();
    EXPECT_FALSE(audio->Enabled());
    EXPECT_TRUE(audio->Clips().empty());
    EXPECT_TRUE(audio->Loops().empty());
    EXPECT_TRUE(loop->IsDisposed());
    EXPECT_TRUE(sound->IsDisposed());
    audio->Play("fire", 1.0f, 0.0f);
    queue_.Enqueue(Cue(FeedbackKind::Fire));
    Frame(*audio);
    EXPECT_TRUE(audio->Voices().empty());
    // A second release after DisposeAudio must do nothing harmful, as must the calls to Play and
    // Update above.
    audio->Dispose();
}

TEST_F(GameAudioTest, OneBrokenSourceDoesNotKeepTheOthersPlaying)
{
    const auto audio = Player();
    vehicle_.Boosting = true;
    Frame(*audio);
    audio->Play("fire", 1.0f, 0.0f);
    audio->Play("explosion", 1.0f, 0.0f);
    const auto explosion = audio->Voices().back().Instance;
    // Disposing a voice and a loop behind the player's back imitates sources that have failed. The
    // broken voice is the oldest, so Stop has to get past it to reach the explosion.
    audio->Voices().front().Instance->Dispose();
    audio->Loops().at("engine")->Dispose();

    audio->Stop();
    EXPECT_TRUE(audio->Voices().empty());
    EXPECT_TRUE(explosion->IsDisposed());
    EXPECT_EQ(audio->Loops().at("nitro")->State(), SoundState::Stopped);
    EXPECT_TRUE(audio->Enabled());
}

TEST_F(GameAudioTest, SourceFailingInAFrameSilencesThePlayer)
{
    const auto audio = Player();
    Frame(*audio);
    // Skid is not playing yet, so the damage stays unnoticed until the car skids and Update tries
    // to start the disposed loop. Update turns that error into one printed line and a silent
    // player; later frames print nothing.
    audio->Loops().at("skid")->Dispose();
    vehicle_.Skid = 1.0f;
    EXPECT_EQ(testing::PrintedBy([&] { Frame(*audio); }), "AUDIO_DISABLED: InvalidOperationError\n");
    EXPECT_FALSE(audio->Enabled());
    EXPECT_TRUE(audio->Loops().empty());
    EXPECT_EQ(testing::PrintedBy([&] { Frame(*audio); }), "");
}

TEST(GameAudioSpatial, GainFallsToZeroAtTheHearingRange)
{
    struct Case {
        bool Local;
        Vector3 Source;
        GameAudio::Placement Expected;
    };
    // Gain is (1 - distance / 48)^2, so 12 gives 0.75^2 = 0.5625. Pan is 0.85 times the sideways
    // share of the direction. At 47.99 the gain is practically 0 but the pan remains; from 48 on
    // both are 0. At distance 0 there is no direction, so pan is 0.
    const Case cases[] = {
        {true, {500.0f, 0.0f, 0.0f}, {1.0f, 0.0f}},
        {false, {24.0f, 0.0f, 0.0f}, {0.25f, 0.85f}},
        {false, {-24.0f, 0.0f, 0.0f}, {0.25f, -0.85f}},
        {false, {0.0f, 0.0f, -24.0f}, {0.25f, 0.0f}},
        {false, {0.0f, 12.0f, 0.0f}, {0.5625f, 0.0f}},
        {false, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}},
        {false, {47.99f, 0.0f, 0.0f}, {0.0f, 0.85f}},
        {false, {48.0f, 0.0f, 0.0f}, {0.0f, 0.0f}},
        {false, {0.0f, -60.0f, 0.0f}, {0.0f, 0.0f}},
    };
    // A listener away from the origin shows that only the offset between source and listener
    // counts.
    const Vector3 listener{2.0f, 1.0f, 3.0f};
    for (const Case& c : cases) {
        const GameAudio::Placement p = GameAudio::Spatial(c.Local, listener + c.Source, listener, Right);
        EXPECT_NEAR(p.Gain, c.Expected.Gain, 1e-5) << c.Source.ToString();
        EXPECT_NEAR(p.Pan, c.Expected.Pan, 1e-5) << c.Source.ToString();
    }
}

TEST(GameAudioEngineRate, IdlePlusSpeedPlusBoostWithinLimits)
{
    struct Case {
        const char* Engine;
        float Speed;
        bool Boosting;
        float Rate;
    };
    // Without settings the rate is 1 + 0.04 * |speed|, plus 0.35 when boosting, so 20 with boost
    // gives 2.15. An absent engine node and an empty one behave alike. Results are held within
    // 0.35 and 3: 0.1 rises to 0.35 and 5 falls to 3. The last row adds 0.5 + 0.5 + 1.
    const Case cases[] = {
        {nullptr, 20.0f, false, 1.8f},
        {nullptr, 20.0f, true, 2.15f},
        {nullptr, -20.0f, false, 1.8f},
        {nullptr, 100.0f, false, 3.0f},
        {nullptr, 0.0f, false, 1.0f},
        {"{}", 20.0f, false, 1.8f},
        {R"({"sampleIdleRate": 0.1, "sampleSpeedRate": 0})", 30.0f, false, 0.35f},
        {R"({"sampleIdleRate": 0.5, "sampleSpeedRate": 0.1, "sampleBoostRate": 1})", 5.0f, true, 2.0f},
    };
    for (const Case& c : cases) {
        const JsonPtr engine = c.Engine ? JsonReader::Parse(c.Engine) : nullptr;
        EXPECT_FLOAT_EQ(GameAudio::EngineRate(engine.get(), c.Speed, c.Boosting), c.Rate)
            << (c.Engine ? c.Engine : "none") << " at " << c.Speed;
    }
}

TEST(VehicleAudioClips, SynthesisedClipsAreShortDeterministicAndBounded)
{
    for (const auto& [jump, samples] : {std::pair{true, 2866}, std::pair{false, 4851}}) {
        const std::vector<std::uint8_t> pcm = VehicleAudioClips::Pcm(jump);
        ASSERT_EQ(pcm.size(), static_cast<std::size_t>(samples) * 2);
        // A second call must return the same bytes, so the noise cannot depend on a clock or on
        // state left by earlier calls.
        EXPECT_EQ(VehicleAudioClips::Pcm(jump), pcm);
        int peak = 0;
        for (std::size_t i = 0; i < pcm.size(); i += 2) {
            // Samples are 16-bit little-endian. The cast to int16_t restores the sign, for example
            // bytes FF FF become -1 instead of 65535.
            const auto sample = static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8);
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        EXPECT_EQ(pcm[0] | pcm[1] << 8, 0) << "the attack starts from silence";
        EXPECT_GT(peak, 3000);
        // 0.98 * 32767 is 32111.66, cut to 32111.
        EXPECT_LE(peak, 32111) << "limited to 0.98 of full scale";
    }
    EXPECT_NE(VehicleAudioClips::Pcm(true), VehicleAudioClips::Pcm(false));
}

TEST(VehicleAudioClips, SamplesFollowTheNoiseToneAndEnvelope)
{
    // Worked out independently in double precision; one step of rounding slack for the maths library.
    struct Case {
        bool Jump;
        int Index;
        int Sample;
    };
    // The picks cover the start, the middle and the last sample of both clips. Index 2865 of 2866
    // and index 4850 of 4851 are both 0, so the clips end in silence and do not click.
    const Case cases[] = {
        {true, 1, 189},      {true, 7, -396},      {true, 33, 8676},    {true, 100, 2358},  {true, 500, -300},
        {true, 1500, -977},  {true, 2000, -32},    {true, 2826, -14},   {true, 2865, 0},    {false, 1, 94},
        {false, 7, 414},     {false, 33, 8803},    {false, 100, -14763}, {false, 500, 14570}, {false, 1500, -93},
        {false, 2000, 1305}, {false, 4850, 0},
    };
    const std::vector<std::uint8_t> jump = VehicleAudioClips::Pcm(true);
    const std::vector<std::uint8_t> thud = VehicleAudioClips::Pcm(false);
    for (const Case& c : cases) {
        const std::vector<std::uint8_t>& pcm = c.Jump ? jump : thud;
        // Two bytes per sample: index 33 starts at byte 66.
        const auto at = static_cast<std::size_t>(c.Index) * 2;
        const auto sample = static_cast<std::int16_t>(pcm[at] | pcm[at + 1] << 8);
        EXPECT_NEAR(sample, c.Sample, 1) << (c.Jump ? "jump" : "body impact") << " sample " << c.Index;
    }
}

TEST(GameAudioRecords, ValueEqualityAndText)
{
    const auto sound = std::make_shared<SoundEffect>(testing::TonePcm(0.1), 22050, AudioChannels::Mono);
    const GameAudio::Clip clip{sound, 0.5f, 2.0f, 1.0f};
    EXPECT_EQ(clip, (GameAudio::Clip{sound, 0.5f, 2.0f, 1.0f}));
    // Clips compare the sound by identity: a second SoundEffect made from the same PCM is a
    // different sound.
    EXPECT_NE(clip, (GameAudio::Clip{std::make_shared<SoundEffect>(testing::TonePcm(0.1), 22050, AudioChannels::Mono),
                                     0.5f, 2.0f, 1.0f}));
    EXPECT_EQ(clip.ToString(), "Clip { Sound = SoundEffect, Volume = 0.5, Rate = 2, BaseRate = 1 }");
    const GameAudio::Voice voice{std::shared_ptr<SoundEffectInstance>(sound->CreateInstance()), "fire"};
    EXPECT_EQ(voice.ToString(), "Voice { Instance = SoundEffectInstance, Key = fire }");
    // A null instance prints as nothing between "=" and the comma, so a voice without a source can
    // still be written out.
    EXPECT_EQ((GameAudio::Voice{nullptr, "x"}).ToString(), "Voice { Instance = , Key = x }");
}

} // namespace
} // namespace kitmoor
