/*
 * Runs the editor's particle texture checks in a real window, once straight through and once as a
 * scripted scenario that is disturbed halfway. The first test expects silence and a set of fixture
 * models on disk. The second steps the scenario frame by frame, swaps the imported model's file
 * between two steps and expects the next step to notice.
 */
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// The studio's notice must stay empty: a machine without a sound device would fill it.
const bool NullAudio = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

TEST_F(EditorGameTest, ParticleTextureChecksPassEveryCaseSilentlyAndGiveTheMainFixture)
{
    OPEN_OR_SKIP(game, true);
    // The checks report by throwing, so the empty output only shows that they add no text of their
    // own.
    EXPECT_EQ(PrintedBy([&] { game->ParticleTextureChecks(); }), "");
    const fs::path fixtures = game->Context().carModel->LocalStore().DirectoryPath() / "texture-fixtures";
    EXPECT_EQ(game->Scripted().particleTextureFixture, fixtures / "model-1-False.glb");
    EXPECT_TRUE(fs::is_regular_file(game->Scripted().particleTextureFixture));
    for (const char* sub : {"jpg", "small", "noise"})
        EXPECT_TRUE(fs::exists(fixtures / sub / "model-1-False.glb")) << sub;
    EXPECT_TRUE(game->GraphicsDevice().Dither());
}

TEST_F(EditorGameTest, AModelFileReplacedBeforeTheNitroStepFailsAsOverwritten)
{
    EditorStart start = Start(true);
    start.Properties.ParticleTextureSmoke = true;
    start.Properties.NavigationSmoke = true;
    // The variable was set during static initialisation, before a window could open. A value
    // already in the environment is kept and also counts as success.
    ASSERT_TRUE(NullAudio);
    // Over the shipped garage, whose explosions and nitros the scenario composes with.
    std::unique_ptr<CatalogEditorGame> game;
    try {
        game = std::make_unique<CatalogEditorGame>(start, clock_);
        game->InactiveSleepTime(TimeSpan::Zero);
    } catch (const IoError&) {
        GTEST_SKIP() << "No display to open a window on";
    }
    game->RunOneFrame();
    // A reference, so the loops below see the step move on as frames run.
    const int& step = game->Scripted().particleTextureStep;
    std::string early;
    std::string message;
    // No assertion inside: the output is captured until the call returns.
    const std::string out = PrintedBy([&] {
        // Stops as soon as step 4 is the next to run, on the first failure, or after 120 frames.
        for (int i = 0; i < 120 && step <= 3 && early.empty(); ++i)
            early = MessageOf<IoError>([&] { Frames(*game, 1); });
        if (step != 4 || !early.empty()) return;
        // Another valid model of the fixtures, in place of the dropped one.
        const fs::path model = game->Scripted().particleTextureModel;
        // The replacement is a valid model too, so the failure comes from the changed file and not
        // from an unreadable one.
        fs::copy_file(model.parent_path() / "jpg" / "model-1-False.glb", model, fs::copy_options::overwrite_existing);
        for (int i = 0; i < 10 && message.empty(); ++i) message = MessageOf<IoError>([&] { Frames(*game, 1); });
    });
    ASSERT_TRUE(early.empty()) << early;
    EXPECT_EQ(message, "PARTICLE_TEXTURE_GPU: source file overwritten / " + game->ArticleStudio().studioError);
    // The step had already moved from 4 to 5 when the failure was thrown.
    EXPECT_EQ(step, 5);
    EXPECT_NE(out.find("PARTICLE_TEXTURE_IMPORT: omitted PBR maps=3; source="), std::string::npos) << out;
    EXPECT_EQ(out.find("PARTICLE_TEXTURE_GPU_PASS"), std::string::npos);
}

} // namespace
} // namespace kitmoor::testing
