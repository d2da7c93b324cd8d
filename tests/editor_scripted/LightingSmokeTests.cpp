/*
 * Compares renders of the same car under the game and studio lights, then runs the whole scripted
 * lighting scenario. The first test calls the renders twice and checks that pixels repeat and that
 * the device state survives. The second takes the preview renderer away and expects an exception
 * with the light untouched. The last one lets the scenario run to its end and checks its printed
 * lines, its images and the screen it stops on.
 */
#include "editor/scripted/LightingRenders.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedState.h"
#include "framework/graphics/BlendState.h"
#include "framework/graphics/DepthStencilState.h"
#include "framework/graphics/RasterizerState.h"
#include "tests/editor_scripted/ScenarioTest.h"
#include "tests/fixtures/CapturedOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

using LightingSmoke = ScenarioTest;

TEST_F(LightingSmoke, RendersMatchTheGarageOnEveryRunAndLeaveTheLightAndTheDeviceAsFound)
{
    SHIPPED_OR_SKIP(game);
    OpenMuscleCar(*game);
    GraphicsDevice& device = game->GraphicsDevice();
    // Set by hand so that the comparison after the renders has known values to find again.
    device.BlendState = BlendState::NonPremultiplied;
    device.DepthStencilState = DepthStencilState::DepthRead;
    device.RasterizerState = RasterizerState::CullClockwise;
    const std::vector<RenderTargetBinding> bound = device.GetRenderTargets();
    const Viewport viewport = device.Viewport;

    std::vector<LightingImages> runs;
    for (int run = 0; run < 2; ++run) {
        // The check sets the light for each render, whatever the author chose.
        game->Context().gameLight = false;
        runs.push_back(LightingRenders(*game));
        EXPECT_TRUE(game->Context().gameLight);
    }
    for (const LightingImages& images : runs) {
        // 57600 pixels. Asserted first, because empty images would also compare equal below.
        ASSERT_EQ(images.Game.size(), 240u * 240u);
        EXPECT_EQ(images.Game, images.Garage);
        EXPECT_EQ(images.Game, images.Thumbnail);
        // A lower bound, not an exact count: the lights must differ visibly, here in at least 400
        // of the 57600 pixels.
        EXPECT_GE(Changed(images.Game, images.Studio), 400);
        EXPECT_GE(Changed(images.CourseGame, images.CourseStudio), 500);
    }
    // Repeats must match to the pixel, so nothing of the first run may leak into the second.
    EXPECT_EQ(runs[0].Game, runs[1].Game);
    EXPECT_EQ(runs[0].Garage, runs[1].Garage);

    EXPECT_EQ(device.GetRenderTargets(), bound);
    EXPECT_EQ(device.Viewport, viewport);
    EXPECT_EQ(device.BlendState, BlendState::NonPremultiplied);
    EXPECT_EQ(device.DepthStencilState, DepthStencilState::DepthRead);
    EXPECT_EQ(device.RasterizerState, RasterizerState::CullClockwise);
    EXPECT_TRUE(device.Dither());
}

TEST_F(LightingSmoke, WithoutACarPreviewNothingIsRenderedAndTheLightStays)
{
    SHIPPED_OR_SKIP(game);
    game->Context().previewRenderer.reset();
    // The opposite of what a completed render leaves, so a light switched before the exception
    // would be noticed.
    game->Context().gameLight = false;
    EXPECT_THROW(LightingRenders(*game), InvalidOperationError);
    EXPECT_FALSE(game->Context().gameLight);
}

TEST_F(LightingSmoke, SwitchesTheLightOnEveryScreenThenPassesAndEnds)
{
    SHIPPED_OR_SKIP(game, [](ScriptedCheckProperties& p) { p.LightingSmoke = true; });
    ::testing::internal::CaptureStdout();
    // Ten frames must not be enough to start the steps.
    Frames(*game, 10);
    EXPECT_EQ(game->Scripted().lightingStep, 0) << "warm-up";
    EXPECT_TRUE(game->Context().gameLight);

    const bool exited = FramesUntilEnded(*game, 400);
    // Ends the capture before the ASSERT, which then prints the collected output if the scenario
    // did not finish.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exited) << out;
    EXPECT_GT(game->Scripted().lightingStep, 9);

    // Built in the order the run has to print: the render results, one capture line per image, and
    // the interface result last.
    std::vector<std::string> lines{
        "LIGHTING_GPU_PASS: game/garage pixel parity, distinct studio light, fixed game thumbnails and lit "
        "calibration course.\n",
        "TRANSPARENCY_GPU_PASS: "};
    for (const char* name : {"car-game", "car-studio", "interior-game", "equipment-game", "equipment-studio",
                             "drive-studio", "drive-game", "article-game", "article-studio"}) {
        EXPECT_TRUE(fs::exists(Capture(name))) << name;
        lines.push_back("EDITOR_CAPTURE: " + Capture(name).string() + "\n");
    }
    lines.push_back("LIGHTING_UI_PASS: default, car/interior/equipment/article/drive continuity, clicks, L, camera "
                    "isolation, modal/text guards, unchanged calibration.\n");
    ExpectInOrder(out, lines);

    // The article studio on the new wheel, under the studio light; the car never changed.
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_FALSE(game->Modes().driveActive);
    EXPECT_FALSE(game->Context().gameLight);
    EXPECT_LT(game->Modes().articleField, 0);
    // Asserted because the next line dereferences the article.
    ASSERT_NE(game->OpenArticle(), nullptr);
    EXPECT_EQ(game->OpenArticle()->Kind.value_or(""), "wheel");
    EXPECT_FALSE(game->Context().carModel->CurrentDirty());
}

} // namespace
} // namespace kitmoor::testing
