/*
 * Checks how the sound of an equipment preview follows the preview's own state. A test builds an
 * EquipmentAudition, wraps it in an EquipmentAudio, moves the preview with Step or Toggle, and
 * then calls Update, which brings the voice in line with what the preview is doing. The fixture's
 * manifest is shared with the catalog data, so a sound entry has to be edited before the audio is
 * built from it. Load failures are expected as text in Error while the preview keeps running.
 */
#include "editor/vehicle/EquipmentAudio.h"
#include "framework/audio/SoundEffectInstance.h"
#include "tests/editor_audition/AuditionFixture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kitmoor::testing {
namespace {

using Audition = EquipmentAudition;

// Runs during static initialisation, before main, so the variable is set by the time a test opens
// audio. The final 0 keeps a driver the caller has already chosen; setenv returns 0 in that case
// too.
const bool NullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

constexpr float Frame = 1.0f / 60.0f;

class EquipmentAudioTest : public AuditionTest {
protected:
    EquipmentAudio Audio(const EquipmentAudition& audition, AudioPreferences preferences = {}) const
    {
        return EquipmentAudio(audition, data, preferences);
    }
};

TEST_F(EquipmentAudioTest, NitroLoopsAndStopsOnPause)
{
    EquipmentAudition audition = Audition(Audition::Nitro);
    EquipmentAudio audio = Audio(audition);
    ASSERT_FALSE(audio.Error()) << *audio.Error();
    audition.Step(Frame);
    audio.Update(audition);
    EXPECT_TRUE(audio.Playing());
    EXPECT_TRUE(audio.Instance()->IsLooped());
    // Nitro starts out playing, so this first Toggle is a pause.
    audition.Toggle();
    audio.Update(audition);
    EXPECT_FALSE(audio.Playing());
}

TEST_F(EquipmentAudioTest, ExplosionPlaysOncePerExplosion)
{
    // The entry is switched to a 0.05 s tone so that the wait below ends soon; its limit is 1000
    // sleeps of 5 ms, about 5 s.
    Files::WriteAllText(folder.Path() / "short.wav", ToneWav(0.05));
    Sound("explosion").Set("file", "short.wav");
    EquipmentAudition audition = Audition(Audition::Explosion);
    EquipmentAudio audio = Audio(audition);
    audio.Update(audition);
    EXPECT_TRUE(audio.Playing());
    EXPECT_FALSE(audio.Instance()->IsLooped());
    // The short sound ends by itself and stays ended while no new explosion fires.
    for (int i = 0; i < 1000 && audio.Playing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(audio.Playing());
    audio.Update(audition);
    EXPECT_FALSE(audio.Playing());
    // The restart fires a new explosion, which plays the sound again.
    audition.Toggle();
    audition.Toggle();
    // No Update ran between the two toggles, so the audio can't rely on having seen a pause: it
    // has to notice the new explosion itself.
    audio.Update(audition);
    EXPECT_TRUE(audio.Playing());
}

TEST_F(EquipmentAudioTest, SilencedChannelsStopTheVoice)
{
    AudioPreferences quiet;
    quiet.EngineVolume = 0.0f;
    AudioPreferences muted;
    muted.Muted = true;
    // Zero engine volume and the mute switch must give the same result: no playing voice, and no
    // error, since silence by choice is not a failure.
    for (const AudioPreferences& preferences : {quiet, muted}) {
        EquipmentAudition audition = Audition(Audition::Engine);
        audition.Toggle();
        EquipmentAudio audio = Audio(audition, preferences);
        audition.Step(Frame);
        audio.Update(audition);
        EXPECT_FALSE(audio.Playing());
        EXPECT_FALSE(audio.Error());
        // The animation runs silently.
        EXPECT_GT(audition.Time(), 0.0f);
    }
}

TEST_F(EquipmentAudioTest, PitchIsTheOctavesOfRateOverBaseRate)
{
    // Pitch is log2(rate / baseRate), held within one octave either way: 2 / 1 gives 1, 1 / 2
    // gives -1, and 8 / 1 would be 3 but stays at 1. With 0 / 0 there is no ratio, and the pitch
    // is 0.
    struct Row {
        double rate, baseRate;
        float pitch;
    };
    for (const Row row : {Row{2, 1, 1.0f}, Row{1, 2, -1.0f}, Row{8, 1, 1.0f}, Row{1.5, 1, std::log2(1.5f)},
                          Row{0, 0, 0.0f}}) {
        Sound("travel").Set("rate", row.rate).Set("baseRate", row.baseRate);
        EquipmentAudition audition = Audition(Audition::Projectile);
        audition.Toggle();
        EquipmentAudio audio = Audio(audition);
        audio.Update(audition);
        EXPECT_NEAR(audio.Instance()->Pitch(), row.pitch, 1e-5f) << row.rate << " / " << row.baseRate;
    }
}

TEST_F(EquipmentAudioTest, EngineVolumeGrowsWithSpeed)
{
    EquipmentAudition audition = Audition(Audition::Engine);
    audition.Toggle();
    EquipmentAudio audio = Audio(audition);
    // A tiny step leaves the speed almost at zero, so the first check sees the resting volume,
    // 0.0864. After 600 frames, or 10 s, the expected volume is 0.24 × 0.5 × 0.86 = 0.1032.
    audition.Step(1e-6f);
    audio.Update(audition);
    // Gain 1 × mix 0.24 × entry volume 0.5, at 72 % near rest.
    EXPECT_NEAR(audio.Instance()->Volume(), 0.24f * 0.5f * 0.72f, 1e-4f);
    for (int i = 0; i < 600; ++i) audition.Step(Frame);
    audio.Update(audition);
    EXPECT_NEAR(audio.Instance()->Volume(), 0.24f * 0.5f * (0.72f + 0.28f * 0.5f), 1e-3f);
    EXPECT_GT(audio.Instance()->Pitch(), 0.0f);
}

// A piece that has no sound key is a normal case with a null Instance and no error, unlike a nitro
// whose manifest entry is gone, which does report one.
TEST_F(EquipmentAudioTest, PiecesWithoutSoundHaveNoVoice)
{
    for (const int slot : {Audition::Wheel, Audition::Cannon, Audition::Tombstone}) {
        EquipmentAudition audition = Audition(slot);
        EquipmentAudio audio = Audio(audition);
        audio.Update(audition);
        EXPECT_FALSE(audio.Error());
        EXPECT_EQ(audio.Instance(), nullptr);
    }
}

TEST_F(EquipmentAudioTest, LoadFailuresBecomeTheErrorText)
{
    struct Row {
        const char* file;
        const char* error;
    };
    const std::string prefix = "No se pudo reproducir el sonido: ";
    // The entry goes last: the others change it.
    for (const Row row : {Row{"text.wav", nullptr}, Row{"missing.wav", nullptr}, Row{"../loop.wav", nullptr},
                          Row{nullptr, "Este artículo no tiene sonido de vista previa."}}) {
        SCOPED_TRACE(row.file ? row.file : "no entry");
        if (row.file) Sound("nitro").Set("file", row.file);
        else manifest->Get("sounds")->Remove("nitro");
        EquipmentAudition audition = Audition(Audition::Nitro);
        EquipmentAudio audio = Audio(audition);
        ASSERT_TRUE(audio.Error());
        // With a start position of 0, rfind can match only at the beginning, so this tests that
        // the text starts with the prefix.
        EXPECT_EQ(audio.Error()->rfind(prefix, 0), 0u) << *audio.Error();
        if (row.error) {
            EXPECT_EQ(*audio.Error(), prefix + row.error);
        }
        EXPECT_EQ(audio.Instance(), nullptr);
        audition.Step(Frame);
        audio.Update(audition);
        EXPECT_FALSE(audio.Playing());
        EXPECT_GT(audition.Time(), 0.0f);
    }
}

TEST_F(EquipmentAudioTest, DisposeReleasesTheVoice)
{
    EquipmentAudition audition = Audition(Audition::Nitro);
    EquipmentAudio audio = Audio(audition);
    audio.Update(audition);
    audio.Dispose();
    EXPECT_FALSE(audio.Playing());
    EXPECT_EQ(audio.Instance(), nullptr);
    // The preview is still playing here, yet an Update after Dispose must not bring the voice
    // back.
    audio.Update(audition);
    EXPECT_FALSE(audio.Playing());
}

} // namespace
} // namespace kitmoor::testing
