#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/SmokeRun.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "framework/math/Point.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kitmoor::testing {
namespace {

using Id = ControlId;

class SmokeClick : public EditorGameTest {
protected:
    // The car studio on the selected car, in a scripted window.
    std::unique_ptr<CatalogEditorGame> Studio()
    {
        auto game = Open(true);
        if (!game) return nullptr;
        game->Modes().catalogHomeOn = false;
        return game;
    }

    // The control a click at the point takes: the first of the focus order whose rectangle it hits.
    static std::optional<int> Taken(const CatalogEditorGame& game, Vector2 point)
    {
        const std::vector<int> ids = game.ControlIds();
        const auto hit = std::find_if(ids.begin(), ids.end(), [&](int id) { return game.Hit(id, point); });
        return hit == ids.end() ? std::nullopt : std::optional<int>(*hit);
    }
};

struct ClickCase {
    const char* Name;
    int Id;
    // Where the inspector rests before the click: at its top, or at its bottom.
    bool ScrolledToEnd;
    // An inspector control, which the inspector's clip must contain.
    bool InPanel;
};

TEST_F(SmokeClick, ScrollsTheInspectorToTheControlAndAimsWhereOnlyItIsHit)
{
    OPEN_OR_SKIP(probe, true);
    probe.reset();
    const ClickCase cases[] = {
        // The rear axle's mounted width, below the view from the top of the inspector.
        {"field 416", Id::FirstField + 16, false, true},
        // The collider's width, in the last section.
        {"field 400", Id::FirstField, false, true},
        // The body section's header is first: out of view from the end.
        {"section header", Id::BodyHeader, true, true},
        {"front-axle header", Id::FrontAxleHeader, false, true},
        // The opacity slider is on the toolbar: no scroll at all.
        {"opacity slider", Id::BodyOpacity, true, false},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto game = Studio();
        ASSERT_TRUE(game);
        InspectorLayout& layout = game->Inspector().layout;
        layout.Set(c.ScrolledToEnd ? layout.MaxScroll() : 0.0f);
        const float before = layout.Scroll.Current;
        if (c.InPanel) {
            ASSERT_FALSE(InspectorLayout::ColumnClip.Contains(game->Bounds(c.Id))) << "starts hidden";
        }

        const MenuInput click = SmokeRun::Click(*game, c.Id);
        ASSERT_TRUE(click.PointerPosition);
        EXPECT_TRUE(click.Click && click.PointerDown);
        const Vector2 p = *click.PointerPosition;
        const Rectangle bounds = game->Bounds(c.Id);
        if (c.InPanel) {
            EXPECT_NE(layout.Scroll.Current, before);
            EXPECT_TRUE(InspectorLayout::ColumnClip.Contains(bounds));
            EXPECT_TRUE(InspectorLayout::Hit(Point(static_cast<int>(p.X), static_cast<int>(p.Y)), bounds));
        } else {
            EXPECT_EQ(layout.Scroll.Current, before);
        }
        EXPECT_EQ(Taken(*game, p), c.Id);
    }
}

TEST_F(SmokeClick, AimsAFieldAtItsNumberBoxNotItsSlider)
{
    auto game = Studio();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    const int id = Id::FirstField + 16;
    const Vector2 p = *SmokeRun::Click(*game, id).PointerPosition;
    const Rectangle field = game->Inspector().layout.Field(16);
    EXPECT_TRUE(InspectorLayout::Number(field).Contains(p));
    EXPECT_FALSE(InspectorLayout::Slider(field).Contains(p));
}

TEST_F(SmokeClick, OnTheCatalogHomeAimsAtTheRectangleAlone)
{
    OPEN_OR_SKIP(game, true);
    ASSERT_TRUE(game->Modes().catalogHomeOn);
    const float scroll = game->Inspector().layout.Scroll.Current;
    const MenuInput click = SmokeRun::Click(*game, Id::CatalogSearch);
    EXPECT_EQ(*click.PointerPosition, Vector2(541.0f, 126.0f));
    EXPECT_EQ(game->Inspector().layout.Scroll.Current, scroll);
}

class SmokeSteps : public EditorGameTest {
protected:
    // A scripted window that the main editor scenario drives.
    std::unique_ptr<CatalogEditorGame> Driven()
    {
        auto game = Open(true);
        if (!game) return nullptr;
        CatalogEditorGame* g = game.get();
        game->UseScriptedDriver([g] { return g->SmokeMenu(); });
        return game;
    }
};

// Values between the scenario's phases have no code: after the warm-up they leave the counter and
// the screen as they are.
TEST_F(SmokeSteps, CountersWithoutAStepDoNothing)
{
    for (int step : {58, 99, 114, 140, 142}) {
        SCOPED_TRACE(step);
        auto game = Driven();
        if (!game) GTEST_SKIP() << "No display to open a window on";
        game->Scripted().smokeStep = step;
        Frames(*game, 15);
        EXPECT_EQ(game->Scripted().smokeStep, step);
        EXPECT_TRUE(game->Modes().catalogHomeOn);
        EXPECT_FALSE(game->Context().pendingCapture);
    }
}

TEST_F(SmokeSteps, TheFirstStepWaitsForTheWarmUpThenOpensTheSearch)
{
    auto game = Driven();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    Frames(*game, 10);
    EXPECT_EQ(game->Scripted().smokeStep, 0);
    for (int i = 0; i < 5 && game->Scripted().smokeStep == 0; ++i) Frames(*game, 1);
    EXPECT_EQ(game->Scripted().smokeStep, 1);
    EXPECT_GE(game->FrameCount(), 12);
    EXPECT_TRUE(game->Modes().searchActive);
}

} // namespace
} // namespace kitmoor::testing
