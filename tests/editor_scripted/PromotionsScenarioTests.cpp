/*
 * Drives the scripted promotions scenario in a real window and checks that it stops with the right
 * message when something is changed between two of its steps. Each case gets a window of its own,
 * runs frames until its step is next and the editor is idle, plants its change and then waits for
 * the failure. The expected text is worked out only after that failure, because one message quotes
 * the panel's notice.
 */
#include "editor/promotions/HomePromotionsPanel.h"
#include "editor/promotions/PromotionFixture.h"
#include "editor/promotions/PromotionsState.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_scripted/ScenarioTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kitmoor::testing {
namespace {

class PromotionsScenario : public ScenarioTest {
protected:
    std::unique_ptr<CatalogEditorGame> Game()
    {
        ScriptedCheckProperties properties;
        properties.NavigationSmoke = true;
        properties.PromotionsSmoke = true;
        return Scenario(properties);
    }

    static HomePromotionsPanel* Panel(CatalogEditorGame& game)
    {
        // Null until the promotions state exists, and also while that state has no panel.
        return game.Promotions() ? game.Promotions()->panel.get() : nullptr;
    }
};

TEST_F(PromotionsScenario, EachPlantedFaultFailsWithItsBareText)
{
    struct Case {
        const char* Name;
        // The step that runs next when the fault is planted.
        int Step;
        // Runs once between two frames; Message is then asked after the failure, on the same
        // window.
        std::function<void(CatalogEditorGame&)> Plant;
        std::function<std::string(CatalogEditorGame&)> Message;
    };
    const auto text = [](std::string message) { return [message](CatalogEditorGame&) { return message; }; };
    const Case cases[] = {
        // The car studio's focus order has no promotions entry.
        {"the catalog home hidden", 0, [](CatalogEditorGame& game) { game.Modes().catalogHomeOn = false; },
         text("Promotions catalog entry not keyboard reachable")},
        {"a publication before the direct one", 14,
         [](CatalogEditorGame& game) { game.Scripted().promotions.fixture->PublishedRevision = 1; },
         text("Unexpected publication in smoke")},
        // A file cannot be imported while another view is open.
        {"the type view open over the card", 21,
         [](CatalogEditorGame& game) { Panel(game)->Activate(PromotionControls::NewCard); },
         [](CatalogEditorGame& game) { return "Image import failed: " + Panel(game)->Notice(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto game = Game();
        // The skip returns from the whole test, so the remaining cases are not tried either.
        if (!game) GTEST_SKIP() << "No display to open a window on";
        // GoogleTest allows one capture of standard output at a time. Take ends it for each case,
        // and the destructor does so if an assertion leaves the loop early.
        CapturedOutput output;
        game->RunOneFrame();
        const PromotionsSmokeState& s = game->Scripted().promotions;
        const auto ready = [&] {
            const HomePromotionsPanel* panel = Panel(*game);
            // A step number alone is not enough: a waiting capture or a busy panel would still
            // belong to the step before. Step 0 is also held until twelve frames have been
            // counted.
            return s.step == c.Step && !game->Context().pendingCapture && !(panel && panel->Busy()) &&
                   game->FrameCount() >= 12;
        };
        ASSERT_TRUE(Until(*game, ready));
        c.Plant(*game);
        // A run of 60 frames without a failure gives an empty string, which matches none of the
        // expected messages.
        const std::string failure = Failure(*game, 60).value_or("");
        EXPECT_EQ(failure, c.Message(*game));
        EXPECT_EQ(output.Take().find("PROMOTIONS_GPU_PASS"), std::string::npos);
        // A step-0 failure builds nothing.
        if (c.Step == 0) {
            EXPECT_FALSE(s.fixture);
        }
    }
}

} // namespace
} // namespace kitmoor::testing
