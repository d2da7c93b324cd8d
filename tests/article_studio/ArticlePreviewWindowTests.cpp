/*
 * Drives the article preview in a real studio window: its particles, camera, layer selection,
 * sound voice and error message. An edit made through the studio is checked first; once accepted
 * it becomes one undo step and refreshes the preview, while a refused one leaves the draft and the
 * renderer alone. Tests that change the article model directly call the rebuild themselves. Play
 * and audio buttons share one voice, so the sound tests follow its state and identity across
 * presses. The last test starts this same program again to see the studio without an audio device.
 */
#include "tests/article_studio/ArticleStudioTest.h"

#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace kitmoor::testing {
namespace {

class ArticlePreviewWindowTest : public ArticleStudioTest {
protected:
    // Goes through ArticleEdit, so the value is checked and recorded like an edit made by the
    // author.
    static void SetAudio(CatalogEditorGame& game, const char* key, float value)
    {
        game.ArticleEdit([&](NativeArticle& article) { article.Audio->Set(key, value); });
    }

    static SoundState VoiceState(const CatalogEditorGame& game)
    {
        // There is no voice before the first play or after a rebuild. Reading that as Stopped
        // spares the tests a null check.
        const auto& voice = game.ArticleStudio().articleVoice;
        return voice ? voice->State() : SoundState::Stopped;
    }
};

TEST_F(ArticlePreviewWindowTest, AnExplosionHasLiveParticlesRightAfterTheRebuild)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Explosion);
    // With playback off, the particles must come from the rebuild itself and not from time passing
    // in later frames. The clock staying at 0 below confirms it.
    game->ArticleStudio().previewPlaying = false;
    game->RebuildArticle();
    const ArticleStudioState& a = game->ArticleStudio();
    ASSERT_EQ(a.studioError, "");
    ASSERT_NE(a.articleEffects, nullptr);
    EXPECT_GT(a.articleEffects->Count(), 0);
    EXPECT_FALSE(a.articleAudition->Playing());
    EXPECT_EQ(a.previewClock, 0.0f);
    EXPECT_FALSE(a.effectFrame.has_value());
    EXPECT_FALSE(a.waveformPeaks.empty());
    EXPECT_NE(a.articleSound, nullptr);
    Frames(*game, 2);
}

TEST_F(ArticlePreviewWindowTest, TheCameraIsPlacedOnlyForANewArticle)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Wheel);
    // Held by reference, so the values read below are those of the live camera after each edit and
    // rebuild.
    StudioOrbitCamera& camera = game->ArticleCamera();
    EXPECT_FLOAT_EQ(camera.Yaw, 0.9f);
    EXPECT_FLOAT_EQ(camera.Pitch, 0.4f);
    // The author's view survives an edit of the same article.
    camera.Yaw = 2.0f;
    camera.Pitch = 0.1f;
    game->ArticleEdit([](NativeArticle& article) { article.Name = "Rueda editada"; });
    EXPECT_EQ(game->ArticleModel().Current()->Name, "Rueda editada");
    EXPECT_FLOAT_EQ(camera.Yaw, 2.0f);
    EXPECT_FLOAT_EQ(camera.Pitch, 0.1f);
    // Another wheel is framed again.
    camera.Yaw = 2.0f;
    // Another article of the same kind is enough to reset the view, so framing depends on the
    // article's id and not on its kind. The id framed last is kept in lastFramedArticle.
    game->ArticleModel().Create("wheel");
    game->RebuildArticle();
    EXPECT_FLOAT_EQ(camera.Yaw, 0.9f);
    NewArticle(*game, Rules::Cannon);
    EXPECT_FLOAT_EQ(camera.Yaw, -0.65f);
    // A pitch of atan(0.65) is about 0.576 radians.
    EXPECT_FLOAT_EQ(camera.Pitch, std::atan(0.65f));
    EXPECT_EQ(game->ArticleStudio().lastFramedArticle, CurrentId(*game));
}

TEST_F(ArticlePreviewWindowTest, RemovingTheSelectedLastLayerClampsTheSelection)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Nitro);
    game->ArticleEdit([](NativeArticle& article) {
        article.Emitters->Push(ArticleWorkspace::Preset(1));
        article.Emitters->Push(ArticleWorkspace::Preset(2));
    });
    // Read from the model, because a new nitro may already have layers before the two pushed here.
    const int count = static_cast<int>(game->ArticleModel().Current()->Emitters->Count());
    ASSERT_GE(count, 3);
    // With three layers the selection is 2; dropping the last layer leaves indices 0 and 1, and
    // the selection must follow to 1.
    game->ArticleStudio().selectedLayer = count - 1;
    game->ArticleEdit([](NativeArticle& article) {
        JsonPtr kept = JsonNode::Array();
        // Written as i + 1 < Count because the count is unsigned: Count - 1 would wrap to a huge
        // number on an empty array.
        for (std::size_t i = 0; i + 1 < article.Emitters->Count(); ++i) kept->Push(article.Emitters->At(i)->Clone());
        article.Emitters = std::move(kept);
    });
    EXPECT_EQ(game->ArticleStudio().selectedLayer, count - 2);
    // The rebuild clamps at the lower end too, so a negative selection comes back as 0.
    game->ArticleStudio().selectedLayer = -3;
    game->RebuildArticle();
    EXPECT_EQ(game->ArticleStudio().selectedLayer, 0);
}

TEST_F(ArticlePreviewWindowTest, AWheelWithoutAMeshSaysToImportOne)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Wheel);
    // The mesh is removed in the model and the rebuild is called separately. It must report the
    // lack of a mesh as a message and leave neither renderer nor effects behind, instead of
    // throwing.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Mesh.reset(); }, true);
    game->RebuildArticle();
    EXPECT_EQ(game->ArticleStudio().studioError, "Importá un GLB antes de guardar.");
    EXPECT_EQ(game->ArticleStudio().articleRenderer, nullptr);
    EXPECT_EQ(game->ArticleStudio().articleEffects, nullptr);
    // Everything that reads the preview copes with its absence.
    game->ToggleArticlePlayback();
    game->ToggleArticleAudio();
    Frames(*game, 3);
    EXPECT_TRUE(game->Modes().articleStudioOpen);
}

TEST_F(ArticlePreviewWindowTest, ARefusedEditKeepsTheDraftAndShowsWhy)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Nitro);
    const std::string before = JsonWriter::Compact(game->ArticleModel().Current()->Json().get());
    // Kept only to compare addresses. A rebuild can destroy the object, so this pointer must not
    // be dereferenced later.
    const CatalogRenderer* renderer = game->ArticleStudio().articleRenderer.get();
    ASSERT_NE(renderer, nullptr);
    const std::size_t undo = game->ArticleModel().UndoCount();
    // A negative price is what gets refused here. The draft is compared as text, so a half-applied
    // edit would show.
    game->ArticleEdit([](NativeArticle& article) { article.Price = -5; });
    EXPECT_FALSE(game->ArticleStudio().studioError.empty());
    EXPECT_EQ(JsonWriter::Compact(game->ArticleModel().Current()->Json().get()), before);
    EXPECT_EQ(game->ArticleModel().UndoCount(), undo);
    // Not rebuilt.
    EXPECT_EQ(game->ArticleStudio().articleRenderer.get(), renderer);
    // A good edit is one undo step and clears the message.
    game->ArticleEdit([](NativeArticle& article) { article.Price = 5; });
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    EXPECT_EQ(game->ArticleModel().UndoCount(), undo + 1);
}

TEST_F(ArticlePreviewWindowTest, TheVoicePlaysAtAQuarterOfTheVolumeAndTheRatesOctaves)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Projectile);
    struct Case {
        float rate;
        float pitch;
    };
    // Pitch is measured in octaves, the base 2 logarithm of the rate: 2 gives 1, 0.5 gives -1 and
    // 1 gives 0. The volume of 0.5 is scaled by 0.24 to 0.12.
    for (const Case c : {Case{2.0f, 1.0f}, Case{0.5f, -1.0f}, Case{1.0f, 0.0f}}) {
        SetAudio(*game, "volume", 0.5f);
        SetAudio(*game, "rate", c.rate);
        game->ToggleArticleAudio();
        // Refers to the studio's own pointer and is bound anew on each pass, so it shows the voice
        // in use for that rate.
        const auto& voice = game->ArticleStudio().articleVoice;
        ASSERT_NE(voice, nullptr) << game->ArticleStudio().studioError;
        EXPECT_FLOAT_EQ(voice->Volume(), 0.12f);
        EXPECT_FLOAT_EQ(voice->Pitch(), c.pitch) << c.rate;
        EXPECT_FALSE(voice->IsLooped());
        EXPECT_EQ(voice->State(), SoundState::Playing);
        // A second press stops it.
        game->ToggleArticleAudio();
        EXPECT_EQ(VoiceState(*game), SoundState::Stopped);
    }
    // Engines, nitros and wheels loop.
    NewArticle(*game, Rules::Engine);
    game->ToggleArticleAudio();
    ASSERT_NE(game->ArticleStudio().articleVoice, nullptr);
    EXPECT_TRUE(game->ArticleStudio().articleVoice->IsLooped());
    // A rebuild stops every article sound.
    game->RebuildArticle();
    EXPECT_EQ(game->ArticleStudio().articleVoice, nullptr);
}

TEST_F(ArticlePreviewWindowTest, ASoundArticlesPlayPausesAndResumesTheSameVoice)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Sound);
    // For a sound article the play button works on the voice alone; previewPlaying is still false
    // at the end.
    game->ToggleArticlePlayback();
    ASSERT_EQ(VoiceState(*game), SoundState::Playing) << game->ArticleStudio().studioError;
    // The address is noted to tell a resumed voice from a new one started from the beginning.
    const SoundEffectInstance* voice = game->ArticleStudio().articleVoice.get();
    game->ToggleArticlePlayback();
    EXPECT_EQ(VoiceState(*game), SoundState::Paused);
    game->ToggleArticlePlayback();
    EXPECT_EQ(VoiceState(*game), SoundState::Playing);
    EXPECT_EQ(game->ArticleStudio().articleVoice.get(), voice);
    EXPECT_FALSE(game->ArticleStudio().previewPlaying);
}

TEST_F(ArticlePreviewWindowTest, PausingAnEnginePausesItsSound)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Engine);
    ArticleStudioState& a = game->ArticleStudio();
    // A new engine stands still, so the first press below starts both motion and sound.
    ASSERT_FALSE(a.previewPlaying);
    game->ToggleArticlePlayback();
    EXPECT_TRUE(a.previewPlaying);
    EXPECT_TRUE(a.articleAudition->Playing());
    ASSERT_EQ(VoiceState(*game), SoundState::Playing);
    const SoundEffectInstance* voice = a.articleVoice.get();
    // The second press pauses the sound and keeps the voice, which lets the third press resume it.
    game->ToggleArticlePlayback();
    EXPECT_FALSE(a.previewPlaying);
    EXPECT_FALSE(a.articleAudition->Playing());
    EXPECT_EQ(VoiceState(*game), SoundState::Paused);
    game->ToggleArticlePlayback();
    EXPECT_EQ(VoiceState(*game), SoundState::Playing);
    EXPECT_EQ(a.articleVoice.get(), voice);
    // Starting the motion leaves a sound that already plays alone.
    game->ToggleArticlePlayback();
    game->ToggleArticleAudio();
    // Read again after the audio button, since the voice it leaves in place need not be the one
    // paused before.
    voice = a.articleVoice.get();
    ASSERT_EQ(VoiceState(*game), SoundState::Playing);
    ASSERT_FALSE(a.previewPlaying);
    game->ToggleArticlePlayback();
    EXPECT_TRUE(a.previewPlaying);
    EXPECT_EQ(a.articleVoice.get(), voice);
    EXPECT_EQ(VoiceState(*game), SoundState::Playing);
}

TEST_F(ArticlePreviewWindowTest, TheParticlesBoxByShape)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Explosion);
    CatalogEffects* effects = game->ArticleStudio().articleEffects;
    ASSERT_NE(effects, nullptr);
    ASSERT_GT(effects->Count(), 0);
    struct Case {
        const char* name;
        int shape;
        float size, scale, thickness;
        float reach;
    };
    // The reach is the distance from a particle's position to the edge of its box. A ring uses
    // half its scale (0.8 / 2 = 0.4), a tube ring size plus thickness (0.3 + 0.1 = 0.4), and a
    // sphere or bubble size times scale (0.5 × 2 = 1). The tiny cube falls back to a minimum of
    // 0.025. Each 9 sits in a value that its shape must ignore, so using it would push the box far
    // off.
    const Case cases[] = {
        {"ring", EffectParticle::Ring, 9.0f, 0.8f, 9.0f, 0.4f},
        {"tube ring", EffectParticle::TubeRing, 0.3f, 9.0f, 0.1f, 0.4f},
        {"sphere", EffectParticle::Sphere, 0.5f, 2.0f, 9.0f, 1.0f},
        {"bubble", EffectParticle::Bubble, 0.25f, 0.5f, 9.0f, 0.125f},
        {"tiny cube", EffectParticle::Cube, 0.001f, 1.0f, 0.0f, 0.025f},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < effects->Count(); ++i) {
            EffectParticle& p = effects->Particles()[static_cast<std::size_t>(i)];
            p.Shape = c.shape;
            p.Size = c.size;
            p.Scale = c.scale;
            p.Thickness = c.thickness;
            // With the particles stacked on one point, the box would extend by the reach alone.
            // Moving the first to x = -1 stretches only x; its upper edge relies on another live
            // particle staying at 1.
            p.Position = Vector3(1.0f, 2.0f, 3.0f);
        }
        // One particle elsewhere widens the box on x.
        effects->Particles()[0].Position = Vector3(-1.0f, 2.0f, 3.0f);
        const BoundingBox box = game->ParticleBounds();
        EXPECT_NEAR(box.Min.X, -1.0f - c.reach, 1e-5f) << c.name;
        EXPECT_NEAR(box.Max.X, 1.0f + c.reach, 1e-5f) << c.name;
        EXPECT_NEAR(box.Min.Y, 2.0f - c.reach, 1e-5f) << c.name;
        EXPECT_NEAR(box.Max.Z, 3.0f + c.reach, 1e-5f) << c.name;
    }
    // Particles beyond the live count do not count.
    effects->Particles()[static_cast<std::size_t>(effects->Count())].Position = Vector3(50.0f, 50.0f, 50.0f);
    EXPECT_LT(game->ParticleBounds().Max.X, 2.0f);
    // Without live particles there is nothing to enclose, so the call throws instead of returning
    // an empty box.
    effects->Clear();
    EXPECT_THROW(game->ParticleBounds(), InvalidOperationError);
}

TEST_F(ArticlePreviewWindowTest, ADraggedLayerShowsInTheEffectsAtOnce)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Explosion);
    game->SetArticleTab(ArticleTab::Effects);
    CatalogEffects* effects = game->ArticleStudio().articleEffects;
    ASSERT_NE(effects, nullptr);
    const int live = effects->Count();
    // The layer is edited as a clone, so the draft is untouched and the change reaches the effects
    // only through LiveLayerUpdate.
    JsonPtr edited = game->ArticleModel().Current()->Emitters->At(0)->Clone();
    edited->Set("count", 7.0f);
    edited->Set("life", 3.5f);
    game->LiveLayerUpdate(*edited);
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    // Same object and same live count: the update replaces the layer in the design without
    // restarting the particles already in flight.
    EXPECT_EQ(effects, game->ArticleStudio().articleEffects);
    EXPECT_EQ(effects->Count(), live);
    const JsonNode* layer = effects->Design().Explosion()->Get("nativeLayers")->At(0);
    EXPECT_EQ(JsonWriter::Compact(layer), JsonWriter::Compact(edited.get()));
    // New explosions come out of the edited layer.
    effects->Clear();
    effects->Elimination(Vector3::Zero);
    EXPECT_GT(effects->Count(), 0);
    EXPECT_FLOAT_EQ(effects->Particles()[0].MaxLife > 0.0f ? 1.0f : 0.0f, 1.0f);
    effects->Step(1.0f / 60.0f);
    Frames(*game, 2);
    // A layer the design does not have is refused with its reason.
    game->ArticleStudio().selectedLayer = 5;
    game->LiveLayerUpdate(*edited);
    EXPECT_FALSE(game->ArticleStudio().studioError.empty());
}

// Runs in its own process, where no audio device opens; skipped in the ordinary run.
TEST_F(ArticlePreviewWindowTest, WithoutAnAudioDeviceTheStudioGoesOnSilent)
{
    // The variable is set by the NoAudioDevice test below, which runs this one in a child process.
    if (std::getenv("KITMOOR_NO_AUDIO_CHILD") == nullptr) GTEST_SKIP() << "Runs in the child of NoAudioDevice";
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Sound);
    const ArticleStudioState& a = game->ArticleStudio();
    EXPECT_EQ(a.studioError.rfind("Audio no disponible: ", 0), 0u) << a.studioError;
    EXPECT_EQ(a.articleSound, nullptr);
    // The waveform is still there, so its peaks do not depend on an audio device.
    EXPECT_FALSE(a.waveformPeaks.empty());
    // Pressing play without a sound creates no voice and leaves the same explanation on show.
    game->ToggleArticlePlayback();
    EXPECT_EQ(a.articleVoice, nullptr);
    EXPECT_EQ(a.studioError.rfind("Audio no disponible: ", 0), 0u) << a.studioError;
    NewArticle(*game, Rules::Explosion);
    EXPECT_GT(a.articleEffects->Count(), 0);
    Frames(*game, 5);
    EXPECT_TRUE(game->Modes().articleStudioOpen);
}

TEST(NoAudioDevice, TheStudioShowsAudioNotAvailableAndKeepsDrawing)
{
    // Resolves the running test program through Linux's /proc, so the child is the same build as
    // its parent.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kitmoor-no-audio-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The filter repeats the full name of the test above, so the two must be renamed together. An
    // OpenAL Soft driver name that does not exist leaves the library without a device to open.
    const ProgramResult result =
        RunProgram(self, {"--gtest_filter=ArticlePreviewWindowTest.WithoutAnAudioDeviceTheStudioGoesOnSilent"},
                   {{"ALSOFT_DRIVERS", "nonexistent"}, {"KITMOOR_NO_AUDIO_CHILD", "1"}}, folder);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    // A skipped child exits with 0 as well, so the exit code cannot tell a skip from a pass; the
    // skip message in the output can. Its wording must stay the same as in the skip itself.
    if (result.Out.find("No display to open a window on") != std::string::npos) GTEST_SKIP() << "No display";
    // Asks for exactly one passed test. A filter that matched nothing would report 0 tests and be
    // caught here.
    EXPECT_NE(result.Out.find("[  PASSED  ] 1 test"), std::string::npos) << result.Out << result.Err;
}

} // namespace
} // namespace kitmoor::testing
