/*
 * Runs the scripted expanding-effect scenario in an editor game and removes a layer between two of
 * its steps. The scenario remembers where its layers stand, so the next one it adds lands on an
 * index it does not expect. The test then steps frame by frame until the error appears, and checks
 * its text, the step counter and the missing pass line.
 */
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kitmoor::testing {
namespace {

class ExpandingEffectSmoke : public EditorGameTest {
protected:
    std::unique_ptr<CatalogEditorGame> Scenario()
    {
        EditorStart start = Start(true);
        start.Properties.ExpandingEffectSmoke = true;
        start.Properties.NavigationSmoke = true;
        return Make(start);
    }

    // Frames until the scenario has run the step; false when it never does.
    bool Through(CatalogEditorGame& game, int step)
    {
        // Gives up after 60 frames, so a stalled scenario fails the ASSERT of the caller and does
        // not hang.
        for (int i = 0; i < 60 && game.Scripted().expandingStep <= step; ++i) Frames(game, 1);
        return game.Scripted().expandingStep > step;
    }
};

TEST_F(ExpandingEffectSmoke, ATubeLayerRemovedBeforeTheBubbleStepFailsItsPresetSelection)
{
    auto game = Scenario();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    game->RunOneFrame();
    ASSERT_TRUE(Through(*game, 0));
    // The tube is the layer at index 1, the one removed below.
    EXPECT_EQ(game->ArticleStudio().selectedLayer, 1);
    ASSERT_TRUE(Through(*game, 1));

    // The tube goes: the next layer added takes its place, index 1.
    game->ArticleModel().Edit(
        [](NativeArticle& article) {
            // Builds a new array of clones without index 1. Later layers move down by one, and the
            // count drops with them.
            JsonPtr kept = JsonNode::Array();
            for (std::size_t i = 0; i < article.Emitters->Count(); ++i)
                if (i != 1) kept->Push(JsonNode::Clone(article.Emitters->At(i)));
            article.Emitters = std::move(kept);
        },
        true);
    std::string message;
    const std::string out = PrintedBy([&] {
        // Stops at the first message, so no frame runs after the failure; ten frames without one
        // leave it empty and fail the comparison.
        for (int i = 0; i < 10 && message.empty(); ++i) message = MessageOf<IoError>([&] { Frames(*game, 1); });
    });
    // The suffix is read after the failure, when the studio's error has its final value.
    EXPECT_EQ(message, "EXPANDING_GPU: bubble preset selection / " + game->ArticleStudio().studioError);
    EXPECT_EQ(game->Scripted().expandingStep, 3);
    EXPECT_EQ(out.find("EXPANDING_GPU_PASS"), std::string::npos);
}

} // namespace
} // namespace kitmoor::testing
