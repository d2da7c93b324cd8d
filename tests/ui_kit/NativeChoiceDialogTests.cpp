/*
 * Drives the choice dialog through its input alone, with nothing drawn. The helpers build one
 * MenuInput per kind of action; a test opens a list, passes inputs to Update, and reads back the
 * selection, the open state and the layout rectangles. Confirmed indices are collected in the
 * fixture's chosen list, which is not cleared by opening another list within the same test. Row
 * positions depend on the page, so rectangles are asked for after opening.
 */
#include "shared/ui/NativeChoiceDialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// Odd indices get a description and even ones an empty text, so both kinds of option occur in a
// list.
std::vector<UiChoice> Options(int count)
{
    std::vector<UiChoice> options;
    for (int i = 0; i < count; ++i) options.push_back({"Opción " + std::to_string(i), i % 2 ? "detalle" : ""});
    return options;
}

// The vertical step comes first, as in MenuInput itself: Move(1, 0) goes one row down and Move(0,
// 1) one page forward.
MenuInput Move(int y, int x) { return MenuInput(y, x, false, false, std::nullopt, false, false, false); }
MenuInput Confirm() { return MenuInput(0, 0, true, false, std::nullopt, false, false, false); }
MenuInput CancelKey() { return MenuInput(0, 0, false, true, std::nullopt, false, false, false); }
MenuInput Pointer(Vector2 p, bool click) { return MenuInput(0, 0, false, false, p, click, click, false); }
// The centre of a rectangle, so a click does not depend on how its edges are treated.
Vector2 Inside(Rectangle r) { return {static_cast<float>(r.X + r.Width / 2), static_cast<float>(r.Y + r.Height / 2)}; }

class ChoiceDialogTest : public ::testing::Test {
protected:
    void OpenWith(int count, int current)
    {
        dialog.Open("Elegí", "Ayuda", Options(count), current, [this](int index) { chosen.push_back(index); });
    }

    NativeChoiceDialog dialog;
    std::vector<int> chosen;
};

TEST(UiChoiceTest, ValueEqualityAndText)
{
    EXPECT_EQ((UiChoice{"A", "b"}), (UiChoice{"A", "b"}));
    EXPECT_NE((UiChoice{"A", "b"}), (UiChoice{"A", ""}));
    EXPECT_EQ((UiChoice{"A", "b"}).ToString(), "UiChoice { Label = A, Description = b }");
}

// An index outside the list is clamped for the selection, 9 of 5 options giving 4, while the
// current index is kept as it was passed.
TEST_F(ChoiceDialogTest, OpenClampsTheSelectionButKeepsTheCurrentIndex)
{
    struct Case {
        int Count, Current, Selected;
    };
    for (const Case c : {Case{5, 9, 4}, Case{5, -3, 0}, Case{20, 15, 15}}) {
        OpenWith(c.Count, c.Current);
        EXPECT_TRUE(dialog.IsOpen());
        EXPECT_EQ(dialog.SelectedIndex(), c.Selected);
        EXPECT_EQ(dialog.CurrentIndex(), c.Current);
    }
    // The dialog is still open from the last case, so this also shows that opening an empty list
    // leaves it closed, without a callback.
    dialog.Open("t", "h", {}, 0, [this](int index) { chosen.push_back(index); });
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_TRUE(chosen.empty());
}

// The panel grows by 62 for each row, a row of 54 and a gap of 8, from 252 at one row to 624 at
// seven, and stays centred at y 400. Further options go to new pages instead of making it taller.
TEST_F(ChoiceDialogTest, LayoutFollowsTheRowCount)
{
    struct Case {
        int Count;
        Rectangle Panel;
    };
    for (const Case c : {Case{1, {280, 274, 720, 252}}, Case{7, {280, 88, 720, 624}}, Case{20, {280, 88, 720, 624}}}) {
        OpenWith(c.Count, 0);
        EXPECT_EQ(dialog.Panel(), c.Panel);
    }
    EXPECT_EQ(dialog.Row(0), Rectangle(304, 186, 672, 54));
    // Row 8 is the second slot of the second page: 8 modulo 7 is 1, so its top is 186 + 62 = 248.
    EXPECT_EQ(dialog.Row(8), Rectangle(304, 248, 672, 54));
    EXPECT_EQ(dialog.Cancel(), Rectangle(834, 653, 142, 38));
    EXPECT_EQ(dialog.Previous(), Rectangle(304, 653, 42, 38));
    EXPECT_EQ(dialog.Next(), Rectangle(354, 653, 42, 38));
}

TEST_F(ChoiceDialogTest, MovementStepsRowsPagesAndWheel)
{
    struct Case {
        int Start;
        MenuInput Input;
        float Wheel;
        int Selected;
    };
    // A page is seven rows: 15 goes back to 8, and forward it stops at the last index, 19, instead
    // of 22. Nothing wraps around. A wheel value of 120 moves up one row, and when both axes are
    // set the vertical one wins.
    const Case cases[] = {
        {15, Move(0, -1), 0.0f, 8},   {15, Move(0, 1), 0.0f, 19},  {15, Move(1, 0), 0.0f, 16},
        {0, Move(-1, 0), 0.0f, 0},    {15, Move(0, 0), 120.0f, 14}, {15, Move(0, 0), -120.0f, 16},
        {15, Move(1, 1), 0.0f, 16},   {19, Move(5, 0), 0.0f, 19},
    };
    for (const Case& c : cases) {
        OpenWith(20, c.Start);
        dialog.Update(c.Input, c.Wheel);
        EXPECT_EQ(dialog.SelectedIndex(), c.Selected) << "from " << c.Start;
        EXPECT_TRUE(dialog.IsOpen());
    }
    EXPECT_TRUE(chosen.empty());
}

TEST_F(ChoiceDialogTest, ConfirmCallsBackAfterClosing)
{
    OpenWith(5, 1);
    dialog.Update(Move(1, 0), 0.0f);
    dialog.Update(Confirm(), 0.0f);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(chosen, std::vector<int>{2});
    // Confirming a closed dialog must not call back a second time.
    dialog.Update(Confirm(), 0.0f);
    EXPECT_EQ(chosen.size(), 1u);

    // The callback may open the next list.
    dialog.Open("a", "", Options(3), 0, [this](int) { OpenWith(4, 3); });
    // The dialog has to close before it runs the callback. Closing afterwards would shut the list
    // that the callback has just opened.
    dialog.Update(Confirm(), 0.0f);
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Options().size(), 4u);
    EXPECT_EQ(dialog.SelectedIndex(), 3);
}

TEST_F(ChoiceDialogTest, CancelKeyAndCancelClickCloseWithoutCallingBack)
{
    OpenWith(5, 1);
    // This input moves, confirms and cancels at once; cancelling wins, so nothing is reported.
    dialog.Update(MenuInput(1, 0, true, true, std::nullopt, false, false, false), 0.0f);
    EXPECT_FALSE(dialog.IsOpen());
    OpenWith(5, 1);
    dialog.Update(CancelKey(), 0.0f);
    EXPECT_FALSE(dialog.IsOpen());
    OpenWith(5, 1);
    dialog.Update(Pointer(Inside(dialog.Cancel()), true), 0.0f);
    EXPECT_FALSE(dialog.IsOpen());
    OpenWith(5, 1);
    // Opening over an open dialog replaces its callback too. Confirming with a null callback is
    // allowed, and the earlier callback must not run.
    dialog.Open("otra", "", Options(2), 0, nullptr);
    dialog.Update(Confirm(), 0.0f);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(ChoiceDialogTest, ClickOnARowSelectsAndConfirms)
{
    OpenWith(20, 8);
    // Opened at 8, the dialog shows rows 7 to 13, so row 12 is on the visible page.
    dialog.Update(Pointer(Inside(dialog.Row(12)), true), 0.0f);
    EXPECT_EQ(chosen, std::vector<int>{12});
    // A click outside every row confirms nothing.
    OpenWith(5, 0);
    dialog.Update(Pointer({10.0f, 10.0f}, true), 0.0f);
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(ChoiceDialogTest, HoverHighlightsOnlyAMovingPointer)
{
    OpenWith(5, 0);
    const Vector2 overRow2 = Inside(dialog.Row(2));
    // The first position only becomes the reference.
    dialog.Update(Pointer(overRow2, false), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    dialog.Update(Pointer({overRow2.X + 5.0f, overRow2.Y}, false), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 2);
    EXPECT_TRUE(dialog.IsOpen());
    // A pointer resting on row 2 does not undo the arrow key.
    dialog.Update(MenuInput(1, 0, false, false, Vector2(overRow2.X + 5.0f, overRow2.Y), false, false, false), 0.0f);
    // The pointer has not moved since the last update, so just the key counts: 2 becomes 3.
    EXPECT_EQ(dialog.SelectedIndex(), 3);
    // A shift of half a pixel still counts as resting, while the 5 pixels before it counted as
    // movement.
    dialog.Update(Pointer({overRow2.X + 5.5f, overRow2.Y}, false), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 3);
    EXPECT_TRUE(chosen.empty());
}

// A page button moves seven rows only if the target exists: 2, 9, 16, then 23 is past the end and
// 16 stays. The arrow keys differ, since they stop at the first or last index instead.
TEST_F(ChoiceDialogTest, PageButtonsPageAndStopAtTheEnds)
{
    OpenWith(20, 2);
    dialog.Update(Pointer(Inside(dialog.Previous()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 2);
    dialog.Update(Pointer(Inside(dialog.Next()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 9);
    dialog.Update(Pointer(Inside(dialog.Next()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 16);
    dialog.Update(Pointer(Inside(dialog.Next()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 16);
    dialog.Update(Pointer(Inside(dialog.Previous()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 9);
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_TRUE(chosen.empty());
    // With one page the buttons are not there, and the spot is plain panel.
    OpenWith(7, 0);
    dialog.Update(Pointer(Inside(dialog.Next()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    EXPECT_TRUE(dialog.IsOpen());
}

// With 14 options both pages are full. From 8 the next page would be 15, past the last index 13,
// and clamping would wrongly jump to 13.
TEST_F(ChoiceDialogTest, NextOnTheLastFullPageKeepsTheSelection)
{
    OpenWith(14, 8);
    dialog.Update(Pointer(Inside(dialog.Next()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 8);
    dialog.Update(Pointer(Inside(dialog.Previous()), true), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    EXPECT_TRUE(dialog.IsOpen());
}

} // namespace
} // namespace kitmoor
