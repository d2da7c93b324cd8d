/*
 * Drives the editor's menu step with made-up moves, confirms, cancels, hovers and clicks, and
 * checks what each one does to the focus, the modes, the car's values and the workspace messages.
 * A test opens a game, picks the home or the car screen through catalogHomeOn, places the focus or
 * aims at a control's bounds, and sends one input per EditMenu call. State carries over from call
 * to call within a test, so the order of the inputs is part of what is checked. Where it matters
 * whether the editor still runs, a test draws a frame and compares the frame count.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/EditorParameter.h"
#include "platform/IFilePicker.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Files.h"
#include "support/Numbers.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Id = ControlId;

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Answers the open panel with nothing and remembers what it was asked for.
class AskedPicker : public IFilePicker {
public:
    // One entry per Body call, in call order. Save requests leave no entry here.
    std::vector<std::string> Asked;

    std::optional<std::string> Body(std::string_view type) override
    {
        // Builds an owned string, so the entry stays readable after the caller's view is gone. The
        // conversion from string_view is explicit, which emplace_back allows and push_back would
        // not.
        Asked.emplace_back(type);
        return std::nullopt;
    }
    std::optional<std::string> Save(std::string_view) override { return std::nullopt; }
};

class EditMenuTest : public EditorGameTest {
protected:
    // Goes through the workspace to the current document on each call, so a read after an undo, a
    // redo or a commit sees the new value. Keep a copy of the result to compare with later.
    static float Value(const CatalogEditorGame& game, int field)
    {
        return game.Context().carModel->Document().Current().Value(field);
    }

    // The car screen with the field's rectangle scrolled into view and the focus on it.
    static Rectangle FocusField(CatalogEditorGame& game, int field)
    {
        // A field's control id is FirstField plus its index, so field 28 is FirstField + 28. The
        // focus has to be set before RevealFocus, which scrolls to whatever is focused.
        game.Context().focusId = Id::FirstField + field;
        game.RevealFocus();
        // Read last, because the scrolling can move the rectangle. Bounds taken before it could
        // send a click to another control.
        return game.Bounds(Id::FirstField + field);
    }

    // Writes wheel articles into the fixture's store: a count of 8 gives article-n0 to article-n7.
    // The index in the id gives each article its own path, so none overwrites another. The caller
    // runs this before it opens the game.
    void WriteArticles(int count)
    {
        const ArticleStore store(Store());
        for (int i = 0; i < count; ++i) {
            const std::string id = "article-n" + std::to_string(i);
            NativeArticle article;
            article.Id = id;
            article.Kind = "wheel";
            article.Name = "Rueda " + std::to_string(i);
            article.Version = 1;
            store.Write(store.PathFor(id, "articles"), article);
        }
    }

    // Only builds the path. The folder may be missing, and one test puts a plain file in its
    // place.
    fs::path Recovery() const { return Workspace() / EditorWorkspace::RecoveryFolder; }
};

// ---- The focus walk -------------------------------------------------------------------------------------

TEST_F(EditMenuTest, TheFocusWalkWrapsAtBothEndsAndStartsFromOutsideTheListAsWritten)
{
    OPEN_OR_SKIP(game, true);
    for (const bool home : {true, false}) {
        // The screen is switched before the ids are read, because the list belongs to the screen
        // that is showing.
        game->Modes().catalogHomeOn = home;
        const std::vector<int> ids = game->ControlIds();
        // With three or more ids, ids[1] is neither the first nor the last entry, so a plain step
        // can be told apart from a wrap.
        ASSERT_GE(ids.size(), 3u);
        // A reference into the game's context: writing it places the focus, and reading it after
        // EditMenu gives the result of the walk.
        int& focus = game->Context().focusId;
        struct WalkCase {
            int From;
            MenuInput Input;
            int To;
        };
        // The first argument of Move walks down (1) or up (-1), the second right or left. 999 is
        // an id that is not in the list, and the walk treats it like index 0: one step down lands
        // on ids[1], one step up wraps to the last id.
        for (const WalkCase& c : {WalkCase{ids.back(), Move(1), ids.front()},
                                  WalkCase{ids.front(), Move(-1), ids.back()},
                                  WalkCase{ids.front(), Move(1), ids[1]},
                                  WalkCase{999, Move(1), ids[1]},
                                  WalkCase{999, Move(-1), ids.back()},
                                  // Left and right walk like up and down off the inspector fields.
                                  WalkCase{ids.back(), Move(0, 1), ids.front()},
                                  WalkCase{ids.front(), Move(0, -1), ids.back()}}) {
            // Placed anew for each case, so no case depends on where the previous one ended.
            focus = c.From;
            game->EditMenu(c.Input, false);
            EXPECT_EQ(focus, c.To) << "home " << home << " from " << c.From;
        }
    }
}

TEST_F(EditMenuTest, HoveringMovesTheFocusWithoutActivatingAndAClickActivates)
{
    OPEN_OR_SKIP(game, true);
    // The same point serves the hover and the click, so the difference in outcome comes from the
    // press alone.
    const Vector2 close = Middle(game->Bounds(Id::CloseEditor));
    game->EditMenu(Hover(close), false);
    EXPECT_EQ(game->Context().focusId, Id::CloseEditor);
    EXPECT_FALSE(game->Modes().closeConfirm);
    game->EditMenu(ClickAt(close), false);
    EXPECT_TRUE(game->Modes().closeConfirm);
    // Opening the confirmation puts the focus on the button that keeps the editor, so a second
    // confirm by habit does not close it.
    EXPECT_EQ(game->Context().focusId, Id::KeepEditing);

    // On the car screen too: hovering the front view focuses it and leaves the view alone.
    game->Modes().closeConfirm = false;
    // With the dialog closed and the home switched off, the hover below reaches the car screen.
    // The bounds of the front view are read after this switch.
    game->Modes().catalogHomeOn = false;
    game->EditMenu(Hover(Middle(game->Bounds(Id::ViewFront))), false);
    EXPECT_EQ(game->Context().focusId, Id::ViewFront);
    EXPECT_EQ(game->Studio().camera.ViewMode, StudioView::Orbit);
}

TEST_F(EditMenuTest, ThePageButtonsAreReachableOnlyWhileTheirPageExists)
{
    // Eight articles come on top of whatever the category already holds. The asserts below keep
    // the total between 7 and 12, which is two pages of six: page 0 has only a next page and page
    // 1 only a previous one.
    WriteArticles(8);
    OPEN_OR_SKIP(game, true);
    game->ChooseCategory(1);
    ASSERT_GT(game->BrowserItemCount(), 6u);
    ASSERT_LE(game->BrowserItemCount(), 12u);
    HomeState& home = game->Home();
    for (const int page : {0, 1}) {
        home.browserPage = page;
        // Read after the page is set, since the page decides which of the two page buttons can be
        // reached.
        const std::vector<int> ids = game->ControlIds();
        std::vector<int> visited;
        game->Context().focusId = ids.front();
        // From the first id, as many moves as there are ids make one full lap, and the two extra
        // moves go past the wrap. With 10 ids that is 12 moves, so a reachable button cannot be
        // missed.
        for (std::size_t i = 0; i < ids.size() + 2; ++i) {
            game->EditMenu(Move(1), false);
            visited.push_back(game->Context().focusId);
        }
        EXPECT_EQ(Has(visited, Id::PreviousPage), page == 1) << page;
        EXPECT_EQ(Has(visited, Id::NextPage), page == 0) << page;
    }
    // Turning the page through its buttons.
    home.browserPage = 0;
    // The focus is placed by hand, so this part does not depend on the walk. Next comes first,
    // because page 0 has no previous page.
    game->Context().focusId = Id::NextPage;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(home.browserPage, 1);
    game->Context().focusId = Id::PreviousPage;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(home.browserPage, 0);
}

// ---- Inspector fields --------------------------------------------------------------------------------------

TEST_F(EditMenuTest, LeftAndRightStepAFieldAndShiftStepsFinely)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    FocusField(*game, 0);
    const float start = Value(*game, 0);
    // On an inspector field, left and right change the value instead of walking the focus.
    game->EditMenu(Move(0, 1), false);
    EXPECT_NEAR(Value(*game, 0), start + EditorParameter::VehicleStep(0, false), 1e-5f);
    // The second argument of EditMenu is the shift state. One coarse step up and one fine step
    // down leave the value at start + coarse - fine, so the two step sizes must really differ in
    // use.
    game->EditMenu(Move(0, -1), true);
    EXPECT_NEAR(Value(*game, 0), start + EditorParameter::VehicleStep(0, false) - EditorParameter::VehicleStep(0, true),
                1e-5f);
    EXPECT_EQ(game->Context().focusId, Id::FirstField);
    // -1 means that no field is being typed into.
    EXPECT_EQ(game->Modes().numberField, -1);
}

TEST_F(EditMenuTest, ThePlusAndMinusMarksStepTheField)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    const Rectangle r = FocusField(*game, 0);
    const float start = Value(*game, 0);
    const float step = EditorParameter::VehicleStep(0, false);
    const float right = static_cast<float>(r.X + r.Width);
    const float top = static_cast<float>(r.Y + 10);
    // The plus mark is hit 6 pixels in from the right edge and the minus mark 22 pixels in, both
    // 10 below the top. For a field at X 100 with width 200 the clicks land at x 294 and 278.
    game->EditMenu(ClickAt({right - 6.0f, top}), false);
    EXPECT_NEAR(Value(*game, 0), start + step, 1e-5f);
    game->EditMenu(ClickAt({right - 22.0f, top}), false);
    // One plus and two minuses give start + step - 2 * step = start - step. Ending below the start
    // shows that the minus mark does more than take back the plus.
    game->EditMenu(ClickAt({right - 22.0f, top}), false);
    EXPECT_NEAR(Value(*game, 0), start - step, 1e-5f);
    EXPECT_EQ(game->Modes().numberField, -1);
}

TEST_F(EditMenuTest, ConfirmStartsTypingTheShownValueAndTheFirstDigitReplacesIt)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    modes.catalogHomeOn = false;
    FocusField(*game, 0);
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(modes.numberField, Id::FirstField);
    EXPECT_EQ(modes.numberText, Numbers::Format(Value(*game, 0), "0.000"));
    // While this is set, the next typed character replaces the whole text instead of being added
    // to it, which is why the text becomes just "2".
    EXPECT_TRUE(modes.replaceNumber);
    game->TextInput(U'2');
    EXPECT_EQ(modes.numberText, "2");
    // The walk waits while a number is typed; confirm commits it.
    game->EditMenu(Move(1), false);
    // The move is swallowed, so the typed number cannot lose its field halfway through.
    EXPECT_EQ(game->Context().focusId, Id::FirstField);
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(modes.numberField, -1);
    EXPECT_FLOAT_EQ(Value(*game, 0), 2.0f);

    // Cancel drops the typed text.
    game->EditMenu(Confirm(), false);
    game->TextInput(U'3');
    game->EditMenu(Cancel(), false);
    EXPECT_EQ(modes.numberField, -1);
    EXPECT_FLOAT_EQ(Value(*game, 0), 2.0f);
    // Cancel was used up by the typing. With no number being typed, the same input on the car
    // screen goes back to the home.
    EXPECT_FALSE(modes.catalogHomeOn);
}

TEST_F(EditMenuTest, AClickOutsideTheTypedFieldCommitsFirstAndActsOnlyWhenTheNumberIsValid)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    modes.catalogHomeOn = false;
    const Rectangle field = FocusField(*game, 0);
    const Vector2 body = Middle(game->Bounds(Id::ShowBody));
    // The body has to be visible at the start, so that a later false can only come from the click
    // on its switch.
    ASSERT_TRUE(game->Studio().showBody);

    game->EditMenu(Confirm(), false);
    // Set directly instead of through TextInput, to put text in place that cannot be read as a
    // number.
    modes.numberText = "abc";
    game->EditMenu(ClickAt(body), false);
    EXPECT_EQ(modes.numberField, Id::FirstField);
    EXPECT_EQ(modes.numberText, "abc");
    // The failed commit also uses up the click: the typing stays open, the text is kept and the
    // switch under the pointer does not react.
    EXPECT_TRUE(game->Studio().showBody);
    // A click on the typed field itself keeps the typing.
    game->EditMenu(ClickAt(Middle(InspectorLayout::Number(field))), false);
    EXPECT_EQ(modes.numberField, Id::FirstField);

    modes.numberText = "1.5";
    // The same click with a valid number does both things in one call: it commits 1.5, then
    // toggles the body and takes the focus.
    game->EditMenu(ClickAt(body), false);
    EXPECT_EQ(modes.numberField, -1);
    EXPECT_FLOAT_EQ(Value(*game, 0), 1.5f);
    EXPECT_FALSE(game->Studio().showBody);
    EXPECT_EQ(game->Context().focusId, Id::ShowBody);
}

TEST_F(EditMenuTest, ASliderDragIsOneUndoStep)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    modes.catalogHomeOn = false;
    const Rectangle track = InspectorLayout::Slider(FocusField(*game, 0));
    const float start = Value(*game, 0);
    const float y = static_cast<float>(track.Y) + static_cast<float>(track.Height) / 2.0f;
    // Presses at 80% of the track's width and half its height. For a track at X 100 with width 200
    // that is x 260. The press alone already changes the value and starts the drag.
    game->EditMenu(ClickAt({static_cast<float>(track.X) + 0.8f * static_cast<float>(track.Width), y}), false);
    ASSERT_EQ(modes.sliderField, Id::FirstField);
    const float pressed = Value(*game, 0);
    // The press has to move the value, or the undo at the end would prove nothing.
    EXPECT_NE(pressed, start);
    // The menu waits while the drag runs.
    game->EditMenu(Move(1), false);
    EXPECT_EQ(game->Context().focusId, Id::FirstField);
    for (const float t : {0.6f, 0.3f, 0.1f}) game->Slide(static_cast<float>(track.X) + t * static_cast<float>(track.Width));
    // Ends the drag, after which the press and the three slides count as one entry in the history.
    game->EndSlider();
    EXPECT_NE(Value(*game, 0), pressed);
    // False asks for an undo. One call has to return to the value before the press, not to the
    // pressed value or to one of the slides between.
    game->HistoryVehicle(false);
    EXPECT_FLOAT_EQ(Value(*game, 0), start);
}

TEST_F(EditMenuTest, TheCustomFinishValuesIgnoreStepsConfirmsAndClicksWhileTheFinishIsOff)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    modes.catalogHomeOn = false;
    // Field 28 is the finish switch, and a value below 0.5 means off. Fields 29 to 33 depend on
    // it.
    ASSERT_LT(Value(*game, 28), 0.5f);
    for (int field = 29; field <= 33; ++field) {
        // The focus can rest there after an undo turned the finish off.
        const Rectangle r = FocusField(*game, field);
        const float start = Value(*game, field);
        game->EditMenu(Move(0, 1), false);
        // The step back is a fine one, so the pair would not cancel out. If the steps were taken,
        // the value would end at start + coarse - fine and the check below would fail.
        game->EditMenu(Move(0, -1), true);
        game->EditMenu(Confirm(), false);
        game->EditMenu(ClickAt({static_cast<float>(r.X + r.Width - 6), static_cast<float>(r.Y + 10)}), false);
        game->EditMenu(ClickAt(Middle(InspectorLayout::Slider(r))), false);
        EXPECT_FLOAT_EQ(Value(*game, field), start) << field;
        // The confirm must not open the number typing, and the click on the track must not leave a
        // drag running.
        EXPECT_EQ(modes.numberField, -1) << field;
        EXPECT_EQ(modes.sliderField, -1) << field;
    }
}

// ---- The activation table ----------------------------------------------------------------------------------

TEST_F(EditMenuTest, TheViewPresetsSetTheirModeAndAngles)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    const StudioCamera& camera = game->Studio().camera;
    struct PresetCase {
        int Id;
        StudioView Mode;
        float Yaw;
        float Pitch;
    };
    // The camera carries over from row to row. The rear view runs first, so the three-quarter row
    // has to bring the yaw back from 2.49 to -0.65 and the pitch from 0.3 to 0.34.
    for (const PresetCase& c : {PresetCase{Id::ViewRearThreeQuarter, StudioView::RearThreeQuarter, 2.4915929f, 0.3f},
                                PresetCase{Id::ViewThreeQuarter, StudioView::Orbit, -0.65f, 0.34f},
                                PresetCase{Id::ViewFront, StudioView::Front, -0.65f, 0.34f},
                                PresetCase{Id::ViewSide, StudioView::Side, -0.65f, 0.34f},
                                PresetCase{Id::ViewTop, StudioView::Top, -0.65f, 0.34f}}) {
        game->EditMenu(ClickAt(Middle(game->Bounds(c.Id))), false);
        EXPECT_EQ(camera.ViewMode, c.Mode) << c.Id;
        EXPECT_FLOAT_EQ(camera.Yaw, c.Yaw) << c.Id;
        EXPECT_FLOAT_EQ(camera.Pitch, c.Pitch) << c.Id;
    }
}

TEST_F(EditMenuTest, TheSwitchesAndSectionHeadersToggle)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    StudioState& studio = game->Studio();
    InspectorLayout& layout = game->Inspector().layout;
    // Pairs a control with a function that reads its state, because the states live in different
    // places: behind a game method, in the studio state and in the layout's Expanded entries.
    struct SwitchCase {
        int Id;
        std::function<bool()> Read;
    };
    // The readers capture by reference, so each call sees the state of that moment. They must not
    // outlive the locals they refer to.
    const std::vector<SwitchCase> cases{
        {Id::ShowCollider, [&] { return game->ColliderSwitch(); }},
        {Id::GuidesThrough, [&] { return studio.guidesThrough; }},
        {Id::ShowBody, [&] { return studio.showBody; }},
        {Id::ShowWheels, [&] { return studio.showWheels; }},
        {Id::ShowGuides, [&] { return studio.showGuides; }},
        {Id::ShowCannon, [&] { return studio.showCannon; }},
        {Id::ColliderHeader, [&] { return layout.Expanded[0]; }},
        {Id::FrontAxleHeader, [&] { return layout.Expanded[1]; }},
        {Id::RearAxleHeader, [&] { return layout.Expanded[2]; }},
        {Id::MountsHeader, [&] { return layout.Expanded[3]; }},
        {Id::BodyHeader, [&] { return layout.Expanded[4]; }},
        {Id::PaintFinishHeader, [&] { return layout.Expanded[5]; }},
    };
    // Two confirms must flip the state and flip it back. That holds whichever way a switch starts,
    // and leaves the screen as it was for the next case.
    for (const SwitchCase& c : cases) {
        const bool before = c.Read();
        game->Context().focusId = c.Id;
        game->EditMenu(Confirm(), false);
        EXPECT_NE(c.Read(), before) << c.Id;
        game->EditMenu(Confirm(), false);
        EXPECT_EQ(c.Read(), before) << c.Id;
    }
}

TEST_F(EditMenuTest, TheOpacityCyclesByKeyboardAndAClickStartsItsDrag)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    game->Context().focusId = Id::BodyOpacity;
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        game->EditMenu(Confirm(), false);
        seen.push_back(game->Opacity());
    }
    // The third value shows the cycle wrapping from the lowest opacity to full. Comparing vectors
    // is exact, with no tolerance for the floats.
    EXPECT_EQ(seen, (std::vector<float>{0.35f, 0.15f, 1.0f}));
    EXPECT_FALSE(game->OpacityDrag());

    const Rectangle r = game->Bounds(Id::BodyOpacity);
    // The place along the control's width becomes the opacity, so a press at half the width gives
    // 0.5. A confirm has no such position and steps through the fixed values instead.
    game->EditMenu(ClickAt({static_cast<float>(r.X) + 0.5f * static_cast<float>(r.Width), Middle(r).Y}), false);
    EXPECT_TRUE(game->OpacityDrag());
    EXPECT_FLOAT_EQ(game->Opacity(), 0.5f);
}

TEST_F(EditMenuTest, TheCarScreenCommandsReachTheWorkspace)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    EditorWorkspace& cars = *game->Context().carModel;
    int& focus = game->Context().focusId;
    const float start = Value(*game, 0);

    // The 0.25 is added to field 0, as the redo below shows with start + 0.25. Without this change
    // there would be nothing to undo.
    ASSERT_TRUE(cars.Change(0, 0.25f, false));
    focus = Id::Undo;
    game->EditMenu(Confirm(), false);
    EXPECT_FLOAT_EQ(Value(*game, 0), start);
    focus = Id::Redo;
    game->EditMenu(Confirm(), false);
    EXPECT_FLOAT_EQ(Value(*game, 0), start + 0.25f);
    focus = Id::BaseCalibration;
    game->EditMenu(Confirm(), false);
    // The calibration command takes the redone change away again, so the value is back at start.
    EXPECT_FLOAT_EQ(Value(*game, 0), start);

    focus = Id::GroundFrontAxle;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(cars.Message(), "EJE DELANTERO APOYADO EN EL PISO · PODÉS DESHACER");
    focus = Id::GroundRearAxle;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(cars.Message(), "EJE TRASERO APOYADO EN EL PISO · PODÉS DESHACER");
    focus = Id::GroundBody;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(cars.Message(), "CARROCERÍA APOYADA EN EL PISO · PODÉS DESHACER");
    // The method returns a reference, so the test can switch the collider off here. The true below
    // then shows that recalculating turns it on.
    game->ColliderSwitch() = false;
    focus = Id::RecalculateCollider;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(cars.Message(), "COLLIDER RECALCULADO · CARROCERÍA Y RUEDAS · PODÉS EDITARLO O DESHACER");
    EXPECT_TRUE(game->ColliderSwitch());

    focus = Id::SectionList;
    game->EditMenu(Confirm(), false);
    EXPECT_TRUE(game->Context().choiceDialog.IsOpen());
    // The dialog is dismissed through its own Update instead of EditMenu, so it is closed before
    // the next command is sent.
    game->Context().choiceDialog.Update(Cancel(), 0.0f);

    // A copy, because duplicating moves the selection to the new car.
    const std::string original = cars.Selection().Vehicle;
    focus = Id::Duplicate;
    game->EditMenu(Confirm(), false);
    EXPECT_NE(cars.Selection().Vehicle, original);
    // A non-null result means the car has a local entry. The car selected on opening has none, so
    // the duplicate is a local copy and it is the one selected.
    EXPECT_NE(cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle), nullptr);

    focus = Id::BackToCatalog;
    game->EditMenu(Confirm(), false);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_EQ(focus, Id::FirstRow);
}

TEST_F(EditMenuTest, TheHomeControlsReachTheirScreens)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    HomeState& home = game->Home();
    int& focus = game->Context().focusId;

    focus = Id::CatalogSearch;
    game->EditMenu(Confirm(), false);
    EXPECT_TRUE(modes.searchActive);
    // Puts a character in the query, so that the empty query after the clear button is a real
    // change.
    game->TextInput(U'q');
    // Confirm ends the typing; a click elsewhere ends it and acts.
    game->EditMenu(Confirm(), false);
    EXPECT_FALSE(modes.searchActive);
    modes.searchActive = true;
    // A click on the search box itself does not count as a click elsewhere, so the typing goes on.
    game->EditMenu(ClickAt(Middle(game->Bounds(Id::CatalogSearch))), false);
    EXPECT_TRUE(modes.searchActive);
    // Both are moved off zero, so that the resets below can be seen. One click on the clear button
    // ends the typing and resets the query, the filter and the page.
    home.browserFilter = 2;
    home.browserPage = 1;
    game->EditMenu(ClickAt(Middle(game->Bounds(Id::ClearSearch))), false);
    EXPECT_FALSE(modes.searchActive);
    EXPECT_EQ(home.searchQuery, "");
    EXPECT_EQ(home.browserFilter, 0);
    EXPECT_EQ(home.browserPage, 0);

    for (const int id : {static_cast<int>(Id::StatusFilter), static_cast<int>(Id::SortOrder)}) {
        focus = id;
        game->EditMenu(Confirm(), false);
        EXPECT_TRUE(game->Context().choiceDialog.IsOpen()) << id;
        game->Context().choiceDialog.Update(Cancel(), 0.0f);
    }

    focus = Id::FirstCategory + 3;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(home.browserCategory, 3);
    focus = Id::CategoryPicker;
    game->EditMenu(Confirm(), false);
    EXPECT_TRUE(modes.categoryPickerOpen);
    // The picker opens with its highlight on the category in use, here the 3 chosen just before.
    EXPECT_EQ(home.categoryHighlight, 3);
    // The open picker takes the input before the walk.
    game->EditMenu(Cancel(), false);
    EXPECT_FALSE(modes.categoryPickerOpen);
    // The same cancel must not also reach the home, where it would open the close confirmation.
    EXPECT_FALSE(modes.closeConfirm);

    game->ChooseCategory(0);
    // The ids are kept in a local list, so they can still be compared after a row has been opened.
    const std::vector<std::string> items = game->BrowserItems();
    ASSERT_GE(items.size(), 2u);
    // Row controls are numbered from their first id. On page 0 the row index is also the item
    // index, so row 1 acts on items[1].
    focus = Id::FirstRowAction + 1;
    game->EditMenu(Confirm(), false);
    EXPECT_EQ(modes.actionItemId, items[1]);
    game->EditMenu(Cancel(), false);
    EXPECT_FALSE(modes.actionItemId.has_value());

    focus = Id::FirstRow + 1;
    game->EditMenu(Confirm(), false);
    EXPECT_FALSE(modes.catalogHomeOn);
    EXPECT_EQ(game->Context().carModel->Selection().Vehicle, items[1]);
}

TEST_F(EditMenuTest, NewItemOnTheCarsAsksForABodyFile)
{
    OPEN_OR_SKIP(game, true);
    auto picker = std::make_unique<AskedPicker>();
    // Taken before the pointer is moved. Moving hands over the ownership but leaves the object
    // where it is, so the reference holds as long as the game keeps this picker.
    AskedPicker& asked = *picker;
    game->Context().filePicker = std::move(picker);
    game->EditMenu(ClickAt(Middle(game->Bounds(Id::NewItem))), false);
    EXPECT_EQ(asked.Asked, (std::vector<std::string>{"glb"}));
    // On an article category the article studio takes it, not the body picker.
    game->ChooseCategory(1);
    game->EditMenu(ClickAt(Middle(game->Bounds(Id::NewItem))), false);
    // Still one entry: the second click added no request to the one for "glb".
    EXPECT_EQ(asked.Asked.size(), 1u);
}

TEST_F(EditMenuTest, InspectorCommandFailuresBecomeTheNoticeAndTheFrameGoesOn)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    EditorWorkspace& cars = *game->Context().carModel;
    const std::string car = cars.Selection().Vehicle;
    // The car's body and wheels turn unreadable under the open editor.
    for (const fs::directory_entry& entry : fs::directory_iterator(garage.Garage()))
        if (entry.path().extension() == ".mesh") Files::WriteAllText(entry.path(), "no mesh");
    // Title is just the start of the message. What follows the slash depends on the failure, so
    // the test does not fix its text.
    struct FailureCase {
        int Id;
        const char* Title;
    };
    for (const FailureCase& c : {FailureCase{Id::RecalculateCollider, "NO SE PUDO RECALCULAR / "},
                                 FailureCase{Id::GroundFrontAxle, "NO SE PUDO APOYAR / "},
                                 FailureCase{Id::GroundRearAxle, "NO SE PUDO APOYAR / "},
                                 FailureCase{Id::GroundBody, "NO SE PUDO APOYAR / "}}) {
        // Cleared before each case, because three of them share a title and an old message could
        // pass for a new one.
        cars.Notice("");
        game->Context().focusId = c.Id;
        game->EditMenu(Confirm(), false);
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // check.
        EXPECT_EQ(cars.Message().rfind(c.Title, 0), 0u) << c.Id << ": " << cars.Message();
        // The message has to be longer than its title, so some reason must follow the slash.
        EXPECT_GT(cars.Message().size(), std::string(c.Title).size()) << c.Id;
    }
    const int before = game->FrameCount();
    // One more counted frame shows that the failures did not stop the editor.
    Frames(*game, 1);
    EXPECT_EQ(game->FrameCount(), before + 1);
    EXPECT_EQ(cars.Selection().Vehicle, car);
}

// ---- Cancel and the close confirmation ----------------------------------------------------------------------

TEST_F(EditMenuTest, CancelOpensTheConfirmationOnTheHomeAndGoesHomeFromTheStudio)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    int& focus = game->Context().focusId;
    game->EditMenu(Cancel(), false);
    EXPECT_TRUE(modes.closeConfirm);
    EXPECT_EQ(focus, Id::KeepEditing);
    game->EditMenu(Cancel(), false);
    EXPECT_FALSE(modes.closeConfirm);
    // Cancelling the dialog puts the focus on the close button, not on the control that had it
    // before.
    EXPECT_EQ(focus, Id::CloseEditor);

    modes.catalogHomeOn = false;
    focus = Id::ViewFront;
    game->EditMenu(Cancel(), false);
    EXPECT_TRUE(modes.catalogHomeOn);
    EXPECT_FALSE(modes.closeConfirm);
    EXPECT_EQ(focus, Id::FirstRow);
}

TEST_F(EditMenuTest, TheConfirmationTogglesItsButtonsAndKeepEditingCloseOnlyTheDialog)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    int& focus = game->Context().focusId;
    const int before = game->FrameCount();
    // A confirm right after opening keeps the editor.
    game->EditMenu(Cancel(), false);
    game->EditMenu(Confirm(), false);
    EXPECT_FALSE(modes.closeConfirm);

    game->EditMenu(Cancel(), false);
    game->EditMenu(Move(0, 1), false);
    EXPECT_EQ(focus, Id::ConfirmClose);
    game->EditMenu(Move(0, -1), false);
    EXPECT_EQ(focus, Id::KeepEditing);
    // These button rectangles are constants, so they are not asked from Bounds. Hovering moves the
    // focus between the two buttons but does not press them.
    game->EditMenu(Hover(Middle(EditorControls::ConfirmCloseButton)), false);
    EXPECT_EQ(focus, Id::ConfirmClose);
    EXPECT_TRUE(modes.closeConfirm);
    game->EditMenu(ClickAt(Middle(EditorControls::KeepEditingButton)), false);
    EXPECT_FALSE(modes.closeConfirm);
    Frames(*game, 1);
    EXPECT_EQ(game->FrameCount(), before + 1);
}

TEST_F(EditMenuTest, ClosingWithoutAWritableRecoveryCopyKeepsTheEditorOpen)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    // Null means the car has no local entry. Together with the change below, this makes closing
    // depend on a recovery copy.
    ASSERT_EQ(cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle), nullptr);
    ASSERT_TRUE(cars.Change(0, 0.25f, false));
    fs::remove_all(Recovery());
    // The parent folder has to exist before the file can be written. A plain file under the
    // recovery folder's name then keeps the folder from being made, so the copy cannot be saved.
    fs::create_directories(Workspace());
    Files::WriteAllText(Recovery(), "not a folder");

    game->EditMenu(Cancel(), false);
    game->EditMenu(Move(0, 1), false);
    game->EditMenu(Confirm(), false);
    // The dialog goes away even though closing was refused. The message says why, and the frame
    // count below shows the editor still running.
    EXPECT_FALSE(game->Modes().closeConfirm);
    EXPECT_EQ(cars.Message(), "NO SE PUDO PROTEGER EL BORRADOR / CONSERVÁ ESTA VENTANA");
    const int before = game->FrameCount();
    Frames(*game, 1);
    EXPECT_EQ(game->FrameCount(), before + 1);
}

TEST_F(EditMenuTest, ClosingWritesTheRecoveryCopyOfADirtyShippedCarAndExits)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    ASSERT_TRUE(cars.Change(0, 0.25f, false));
    // Accepts a missing folder as well as an empty one. The exists test comes first because
    // is_empty throws on a missing path. What is found after closing was therefore written by
    // closing.
    ASSERT_FALSE(fs::exists(Recovery()) && !fs::is_empty(Recovery()));

    game->EditMenu(Cancel(), false);
    game->EditMenu(ClickAt(Middle(EditorControls::ConfirmCloseButton)), false);
    ASSERT_TRUE(fs::is_directory(Recovery()));
    EXPECT_FALSE(fs::is_empty(Recovery()));
    const int before = game->FrameCount();
    Frames(*game, 1);
    // No frame is counted after the close, which is how the exit shows.
    EXPECT_EQ(game->FrameCount(), before);
}

TEST_F(EditMenuTest, TheOpenConfirmationIsDrawnOverTheDimmedHome)
{
    OPEN_OR_SKIP(game, true);
    Frames(*game, 1);
    // Sampled before the dialog opens, at a point outside its panel, as the base for the dimmed
    // colour expected later.
    const Color under = UiPixel(*game, 280, 600);
    game->EditMenu(Cancel(), false);
    Frames(*game, 1);
    EXPECT_TRUE(Near(UiPixel(*game, 330, 300), Color(36, 29, 55), 1));
    // Mixes 12% of the home with 88% of the overlay, and adds 0.5 so that the cast rounds to
    // nearest. For 100 under 21 that is 12 + 18.48 + 0.5 = 30.98, which gives 30.
    const auto dim = [](int below, int over) { return static_cast<int>(below * 0.12f + over * 0.88f + 0.5f); };
    EXPECT_TRUE(Near(UiPixel(*game, 280, 600), Color(dim(under.R, 21), dim(under.G, 17), dim(under.B, 38)), 2));
    EXPECT_TRUE(Near(UiPixel(*game, 400, 477), EditorPalette::Accent, 1));
    // Pins the palette value itself. The check before it compares the screen with the constant, so
    // it would also pass if the constant changed.
    EXPECT_TRUE(Near(EditorPalette::Accent, Color(0xFF, 0xD8, 0x3D), 0));
    EXPECT_TRUE(Near(UiPixel(*game, 690, 477), EditorPalette::Fill, 1));
}

} // namespace
} // namespace kitmoor::testing
