/*
 * Works the interior editor of the studio, where boxes are added, selected, hidden, moved and
 * undone on the first car. Input goes in through InteriorInput and InteriorText, which change the
 * focus, the tab, the selected index and the open number field kept in Interior() and Modes().
 * Clicks are aimed with the layout functions of InteriorEditing, so they follow the layout if it
 * moves. Some tests also draw a frame and read pixels back, since the row's colour and the outline
 * can be seen only there.
 */
#include "editor/shell/ControlIds.h"
#include "framework/math/Vector4.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Id = InteriorControlId;

// The interior editor open on the small garage's first car, drawn once.
class InteriorWindowTest : public EditorGameTest {
protected:
    // Leaves the editor open, so a test about opening it has to close it first. Null means that no
    // window could be opened.
    std::unique_ptr<CatalogEditorGame> OpenEditor()
    {
        auto game = Open(true);
        if (!game) return nullptr;
        game->Modes().catalogHomeOn = false;
        game->RebuildModel();
        EXPECT_TRUE(game->OpenInteriorEditor());
        Frames(*game, 1);
        return game;
    }

    static void AddBoxes(CatalogEditorGame& game, int count)
    {
        // NewInterior is asked again for each box, after the one before it has been added.
        for (int i = 0; i < count; ++i) ASSERT_TRUE(game.AddInterior(game.NewInterior()));
    }

    static std::vector<int> Enabled(const CatalogEditorGame& game)
    {
        // The order the arrows follow, with the disabled controls already left out.
        return InteriorEditing::FocusOrder(game.InteriorControls());
    }

    static Color LogicalPixel(const CatalogEditorGame& game, int x, int y)
    {
        const Rectangle r = game.Context().surface->UiRect({x, y, 1, 1});
        return UiPixel(game, r.X, r.Y);
    }

    // Finds where a point of the scene falls in the 914 by 800 view. Dividing by W gives -1 to 1
    // on both axes, and y is turned over because it grows upwards there and downwards on the
    // screen. A clip position of 0, 0 gives 457, 400.
    static Point Project(const CatalogEditorGame& game, Vector3 point)
    {
        const StudioCamera::ViewMatrices m = game.Studio().camera.Matrices();
        const Vector4 clip = Vector4::Transform(point, m.View * m.Projection);
        return {static_cast<int>((clip.X / clip.W + 1.0f) / 2.0f * 914.0f),
                static_cast<int>((1.0f - clip.Y / clip.W) / 2.0f * 800.0f)};
    }
};

#define EDITOR_OR_SKIP(game)                                                                                     \
    auto game = OpenEditor();                                                                                    \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(InteriorWindowTest, WithNoBoxesTheArrowsWalkOnlyTheEnabledControls)
{
    EDITOR_OR_SKIP(game);
    const std::vector<int> order{0, 1, 3, 90, 91, 92, 93, 94, 100, 101, 102, 103, 104};
    ASSERT_EQ(Enabled(*game), order);
    std::vector<int> walked;
    // Goes one step further than there are controls, 14 presses for 13, so the last one shows the
    // wrap back to the first.
    for (std::size_t i = 0; i <= order.size(); ++i) {
        game->InteriorInput(Move(1, 0), false);
        walked.push_back(game->Interior().interiorFocus);
    }
    std::vector<int> expected = order;
    expected.push_back(order.front());
    EXPECT_EQ(walked, expected);
}

// The toggle lies on the row, so it has to get the click before the row does. A click on it
// changes the box and selects it; a click elsewhere on the row selects without changing anything.
TEST_F(InteriorWindowTest, AVisibilityToggleHidesAndSelectsItsBoxWithoutTheRow)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 2);
    game->SelectInterior(0);
    game->InteriorInput(ClickAt(Middle(InteriorEditing::VisibilityToggle(1, 0.0f))), false);
    EXPECT_FALSE(game->Interiors().Boxes[1].Enabled);
    EXPECT_TRUE(game->Interiors().Boxes[0].Enabled);
    EXPECT_EQ(game->Interior().interiorIndex, 1);
    EXPECT_EQ(game->Interior().interiorFocus, Id::FirstVisibility + 1);
    // The row takes the click elsewhere and only selects.
    game->InteriorInput(ClickAt(Middle({940, 227, 40, 33})), false);
    EXPECT_EQ(game->Interior().interiorIndex, 0);
    EXPECT_EQ(game->Interior().interiorFocus, Id::FirstRow);
    EXPECT_TRUE(game->Interiors().Boxes[0].Enabled);
}

TEST_F(InteriorWindowTest, RowsScrolledOutOfTheListCannotBeClicked)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 6);
    game->SelectInterior(5);
    // Selecting the last of six boxes scrolls the list far enough to show it, and that pushes the
    // first row out at the top.
    ASSERT_EQ(game->Interior().interiorScroll.Current, 72.0f);
    // Row 0 now lies between the add button and the visibility switch, above the list.
    const Rectangle row = InteriorEditing::Row(0, 72.0f);
    MenuInput input;
    input.Click = true;
    // Two units above the lower edge of where row 0 would be. The selection and the number of
    // boxes both stay, so neither the hidden row nor the add button took the click.
    input.PointerPosition = Vector2(1000.0f, static_cast<float>(row.Y + row.Height - 2));
    game->InteriorInput(input, false);
    EXPECT_EQ(game->Interior().interiorIndex, 5);
    EXPECT_EQ(game->Interiors().Boxes.size(), 6u);
}

TEST_F(InteriorWindowTest, ArrowsStepANumberBoxAndShiftStepsATenth)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 1);
    const float x = game->SelectedInterior()->Position.X;
    game->Interior().interiorFocus = Id::FirstNumber;
    game->InteriorInput(Move(0, 1), false);
    EXPECT_NEAR(game->SelectedInterior()->Position.X, x + 0.01f, 1e-5f);
    game->InteriorInput(Move(0, -1), true);
    // One full step up and a tenth of a step down: 0.01 - 0.001 leaves 0.009.
    EXPECT_NEAR(game->SelectedInterior()->Position.X, x + 0.009f, 1e-5f);
}

TEST_F(InteriorWindowTest, TheTabsWrapFromRotationToPosition)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 1);
    // The last of the three tabs, numbered 0 to 2. One step on gives 0, and one step back from
    // there gives 2 again.
    game->Interior().interiorTab = 2;
    game->Interior().interiorFocus = Id::FirstTab + 2;
    game->InteriorInput(Move(0, 1), false);
    EXPECT_EQ(game->Interior().interiorTab, 0);
    EXPECT_EQ(game->Interior().interiorFocus, Id::FirstTab);
    game->InteriorInput(Move(0, -1), false);
    EXPECT_EQ(game->Interior().interiorTab, 2);
}

// Leaving a field applies its text first, and the click goes through only if that works. 9 is
// outside -6 to 6, so the tab and the open field stay as they are and the notice names the range.
TEST_F(InteriorWindowTest, AnInvalidTypedValueBlocksTheClickThatTriedToLeaveIt)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 1);
    game->InteriorInput(ClickAt(Middle(InteriorEditing::NumberBounds(0, 0))), false);
    ASSERT_EQ(game->Modes().interiorField, 0);
    for (const char c : std::string("9")) game->InteriorText(static_cast<unsigned char>(c));
    game->InteriorInput(ClickAt(Middle(InteriorEditing::TabBounds(1))), false);
    EXPECT_EQ(game->Interior().interiorTab, 0);
    EXPECT_EQ(game->Modes().interiorField, 0);
    EXPECT_EQ(game->Interior().interiorNotice, "Ingresá un valor entre -6 y 6.");

    // 8 is the backspace character. It removes the 9, so the field then holds just 1, and the same
    // click succeeds.
    game->InteriorText(8);
    game->InteriorText('1');
    game->InteriorInput(ClickAt(Middle(InteriorEditing::TabBounds(1))), false);
    EXPECT_EQ(game->Interior().interiorTab, 1);
    EXPECT_EQ(game->Modes().interiorField, -1);
    EXPECT_EQ(game->SelectedInterior()->Position.X, 1.0f);
}

TEST_F(InteriorWindowTest, ClosingRestoresTheViewOpacityAndToggles)
{
    EDITOR_OR_SKIP(game);
    // The view is remembered when the editor opens, so the editor is closed first and opened again
    // after the view has been changed.
    ASSERT_TRUE(game->CloseInteriorEditor());
    game->SetOpacity(328.0f + 123.0f * 0.5f);
    game->Studio().showWheels = false;
    game->Studio().showBody = false;
    // Read back instead of written as a number: the test needs only the same value again at the
    // end.
    const float opacity = game->Opacity();
    ASSERT_TRUE(game->OpenInteriorEditor());
    EXPECT_EQ(game->Opacity(), 1.0f);
    EXPECT_TRUE(game->Studio().showBody);
    // Both changes are made inside the editor, so that closing has something to throw away.
    game->ActivateInterior(Id::SeeInside);
    game->ActivateInterior(Id::Wheels);
    EXPECT_NEAR(game->Opacity(), 0.2f, 1e-6f);
    ASSERT_TRUE(game->CloseInteriorEditor());
    EXPECT_EQ(game->Opacity(), opacity);
    EXPECT_FALSE(game->Studio().showWheels);
    EXPECT_FALSE(game->Studio().showBody);
}

TEST_F(InteriorWindowTest, TheSelectedRowIsDrawnInItsPanelColour)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 2);
    game->SelectInterior(1);
    Frames(*game, 1);
    const Rectangle selected = InteriorEditing::Row(1, 0.0f);
    EXPECT_EQ(LogicalPixel(*game, selected.X + 250, selected.Y + 4), Color(49, 39, 67));
    const Rectangle other = InteriorEditing::Row(0, 0.0f);
    // The same spot on the row that is not selected, to show that the colour comes from the
    // selection and not from the panel behind.
    EXPECT_NE(LogicalPixel(*game, other.X + 250, other.Y + 4), Color(49, 39, 67));
}

TEST_F(InteriorWindowTest, TheSelectedBoxOutlineShowsOnlyWithGuides)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 1);
    // A copy, so it stays the same whatever the editor does with its list afterwards.
    const InteriorBox box = *game->SelectedInterior();
    const VehicleCalibration& calibration = game->Context().carModel->Document().Current();
    // Points are multiplied from the left, so the box's own transform applies first, then the
    // mount and then the body.
    const Matrix world = box.Transform() * InteriorEditor::InteriorsOf(calibration).Mount *
                         InteriorEditor::BodyOf(calibration).Transform();
    // The middle of the box's top front edge.
    const Point at = Project(*game, Vector3::Transform({0.0f, 0.5f, 0.5f}, world));
    // Checks that the edge is in the part of the view being read; a point outside it would make
    // the colours below say nothing.
    ASSERT_TRUE(Rectangle(0, 220, 900, 480).Contains(at)) << at.X << "," << at.Y;
    const auto cyan = [&] {
        int best = -1000;
        for (int dy = -3; dy <= 3; ++dy) {
            const Color p = LogicalPixel(*game, at.X, at.Y + dy);
            // Scores how cyan a pixel is: pure cyan gives 255 + 255 - 0 = 510, and any grey gives
            // 0. The best of seven pixels in a column is taken, because the line may fall a little
            // above or below the computed point.
            best = std::max(best, p.G + p.B - 2 * p.R);
        }
        return best;
    };
    ASSERT_TRUE(game->Interior().interiorGuides);
    Frames(*game, 1);
    const int shown = cyan();
    game->ActivateInterior(Id::Guides);
    Frames(*game, 1);
    const int hidden = cyan();
    // The same pixels are compared with and without guides, so the scene behind them counts for
    // both. The margin of 40 keeps small differences from passing as an outline.
    EXPECT_GT(shown, hidden + 40) << shown << " " << hidden;
}

TEST_F(InteriorWindowTest, CommandZUndoesTheEditorsLastChange)
{
    EDITOR_OR_SKIP(game);
    AddBoxes(*game, 2);
    // The car's undo command also covers the boxes. It takes back one of the two additions, and
    // the selected index must then point at the box that is left.
    game->HistoryVehicle(false);
    EXPECT_EQ(game->Interiors().Boxes.size(), 1u);
    EXPECT_EQ(game->Interior().interiorIndex, 0);
    EXPECT_TRUE(game->Modes().interiorEditorOpen);
}

TEST_F(InteriorWindowTest, TheCarScreenOpensTheEditorWhichThenTakesItsInput)
{
    EDITOR_OR_SKIP(game);
    ASSERT_TRUE(game->CloseInteriorEditor());
    game->ActivateControl(ControlId::InteriorEditor);
    ASSERT_TRUE(game->Modes().interiorEditorOpen);
    // Sent through the car screen's input and not through InteriorInput, to show that the screen
    // passes it on while the editor is open.
    game->EditMenu(Move(1), false);
    EXPECT_EQ(game->Interior().interiorFocus, Id::Back);
    game->EditMenu(Cancel(), false);
    EXPECT_FALSE(game->Modes().interiorEditorOpen);
    EXPECT_FALSE(game->Modes().catalogHomeOn) << "the cancel went to the editor, not to the car screen";
}

} // namespace
} // namespace kitmoor::testing
