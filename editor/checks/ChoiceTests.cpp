/*
 * Feeds one dialog a chain of scripted input frames and checks the committed value, the
 * highlighted row and the number of times the callback ran. Nothing is reset between blocks: the
 * value carries over as 2, then 11, then 10, so each expected number depends on the steps before
 * it. A step that closes the dialog is followed by a fresh open before more rows are tried. A
 * failed check ends the run through the catching wrapper, so later steps never see a broken state.
 */
#include "editor/checks/ChoiceTests.h"

#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteRun.h"
#include "shared/ui/NativeChoiceDialog.h"
#include "shared/ui/UiChoice.h"

#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr SuiteCheck<KitmoorError> Check{"CHOICE_TEST: "};

UiChoice Row(int index) { return {"Option " + std::to_string(index), ""}; }

MenuInput Step(int vertical, int horizontal)
{
    MenuInput input;
    input.MoveY = vertical;
    input.MoveX = horizontal;
    return input;
}

MenuInput Confirm()
{
    MenuInput input;
    input.ConfirmPressed = true;
    return input;
}

MenuInput Cancel()
{
    MenuInput input;
    input.CancelPressed = true;
    return input;
}

// A press handed straight to the dialog: pressed this frame, not held.
MenuInput Click(Vector2 point)
{
    MenuInput input;
    input.PointerPosition = point;
    input.Click = true;
    return input;
}

MenuInput Hover(Vector2 point)
{
    MenuInput input;
    input.PointerPosition = point;
    return input;
}

Vector2 CentreOf(const Rectangle& rectangle)
{
    const Point centre = rectangle.Center();
    return {static_cast<float>(centre.X), static_cast<float>(centre.Y)};
}

} // namespace

int ChoiceTests::Run()
{
    return SuiteRun::Catching([] {
        NativeChoiceDialog dialog;
        std::vector<UiChoice> rows;
        for (int i = 0; i < 19; ++i) rows.push_back(Row(i));
        int value = 2;
        int applied = 0;
        // The callback reads and writes the suite's own variables, so reopening shows the value
        // in effect now.
        const auto open = [&] {
            dialog.Open("Test", "Synthetic values", rows, value, [&](int index) {
                value = index;
                ++applied;
            });
        };

        open();
        dialog.Update(Step(1, 0), 0.0f);
        Check(value == 2 && dialog.SelectedIndex() == 3, "navigation committed a value");

        dialog.Update(Cancel(), 0.0f);
        Check(!dialog.IsOpen() && value == 2 && applied == 0, "cancel changed value");

        open();
        // A horizontal step moves a page, here from row 2 to row 9, and brings row 11 within reach
        // of the click below.
        dialog.Update(Step(0, 1), 0.0f);
        Check(dialog.SelectedIndex() == 9, "paging did not navigate");

        dialog.Update(Click(CentreOf(dialog.Row(11))), 0.0f);
        Check(value == 11 && applied == 1 && !dialog.IsOpen(), "wrong paged item applied");

        // The dialog is already closed, so this frame must not reach the callback a second time.
        dialog.Update(Confirm(), 0.0f);
        Check(applied == 1, "duplicate confirmation after close");

        open();
        // One step up from 11 highlights 10. The pointer then rests on row 13 without a click, and
        // the confirmation must still apply 10.
        dialog.Update(Step(-1, 0), 0.0f);
        const int highlighted = dialog.SelectedIndex();
        dialog.Update(Hover(CentreOf(dialog.Row(13))), 0.0f);
        Check(dialog.SelectedIndex() == highlighted, "stationary pointer stole keyboard focus");

        dialog.Update(Confirm(), 0.0f);
        Check(value == 10, "keyboard confirmation ignored");

        open();
        dialog.Update(Click({10.0f, 10.0f}), 0.0f);
        Check(dialog.IsOpen() && value == 10, "outside click applied value");

        // The dialog is still open after the outside click. This wheel value moves the highlight
        // from 10 to 11 but commits nothing.
        dialog.Update(MenuInput(), -120.0f);
        Check(dialog.SelectedIndex() == 11 && value == 10, "wheel changed committed value");

        dialog.Update(Cancel(), 0.0f);
        // The cancelled highlight was 11, so finding 10 shows that opening starts from the value
        // passed in.
        open();
        Check(dialog.SelectedIndex() == 10, "reopening lost actual value");

        SuiteRun::Pass("CHOICE_PASS: cancel, paged pointer selection, keyboard/mando navigation, focus, wheel, "
                       "commit-once and reopen.");
        return 0;
    });
}

} // namespace kitmoor
