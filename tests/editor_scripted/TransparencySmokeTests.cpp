/*
 * Runs the transparency scenario from its flag to the end of the window and checks the state after
 * each step. The scenario's step counter drives the test: frames run until the counter has passed
 * a step, then opacity and camera are read. Captures are checked last, from the files and from the
 * order of their lines in the output.
 */
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_scripted/ScenarioTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

class TransparencySmoke : public ScenarioTest {
protected:
    // Over the shipped garage, whose "super-muscle" the scenario opens.
    std::unique_ptr<CatalogEditorGame> Scenario()
    {
        return ScenarioTest::Scenario([](ScriptedCheckProperties& p) { p.TransparencySmoke = true; });
    }

    // Frames until the scenario has run the step; false when it never does.
    bool Through(CatalogEditorGame& game, int step)
    {
        // The counter passes a step once that step has run, so a step already behind returns at
        // once without a frame. Sixty frames bound the wait when the scenario is stuck.
        for (int i = 0; i < 60 && game.Scripted().transparencyStep <= step; ++i) Frames(game, 1);
        return game.Scripted().transparencyStep > step;
    }
};

TEST_F(TransparencySmoke, CapturesTheCarAtThreeOpacitiesFromBothSidesThenEnds)
{
    auto game = Scenario();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ::testing::internal::CaptureStdout();
    game->RunOneFrame();
    Frames(*game, 10);
    EXPECT_EQ(game->Scripted().transparencyStep, 0) << "warm-up";

    ASSERT_TRUE(Through(*game, 0));
    EXPECT_EQ(game->Context().carModel->Selection().At(0), "super-muscle");
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_TRUE(game->Modes().interiorEditorOpen);
    EXPECT_FLOAT_EQ(game->Opacity(), 0.7f);
    // Kept from the front view: the next step must add half a turn to the yaw and leave the pitch
    // alone.
    const float yaw = game->Studio().camera.Yaw;
    const float pitch = game->Studio().camera.Pitch;

    ASSERT_TRUE(Through(*game, 1));
    EXPECT_EQ(game->Studio().camera.Yaw, yaw + std::numbers::pi_v<float>);
    EXPECT_EQ(game->Studio().camera.Pitch, pitch);
    EXPECT_FLOAT_EQ(game->Opacity(), 0.7f);
    ASSERT_TRUE(Through(*game, 2));
    EXPECT_FLOAT_EQ(game->Opacity(), 0.2f);
    ASSERT_TRUE(Through(*game, 3));
    EXPECT_FLOAT_EQ(game->Opacity(), 1.0f);

    // The call after the last capture ends the window: no frame counts after it.
    ASSERT_TRUE(Through(*game, 4));
    // Three more frames must leave this count unchanged, which shows that the window has ended.
    const int ended = game->FrameCount();
    Frames(*game, 3);
    EXPECT_EQ(game->FrameCount(), ended);

    const std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t at = 0;
    for (const char* name : {"opacity-70-front", "opacity-70-rear", "opacity-20", "opacity-100"}) {
        const fs::path file = folder / "captures" / ("editor-" + std::string(name) + ".png");
        EXPECT_TRUE(fs::exists(file)) << file;
        const std::size_t line = out.find("EDITOR_CAPTURE: " + file.string() + "\n", at);
        ASSERT_NE(line, std::string::npos) << name << " in order in:\n" << out;
        // The next search starts past this match, so the same four lines in another order would
        // fail.
        at = line + 1;
    }
}

} // namespace
} // namespace kitmoor::testing
