/*
 * Turns one frame of menu input into actions on the catalog home and the car editor. EditMenu
 * offers the input in a fixed order: an open overlay, a running drag, text being typed, cancel,
 * focus movement, and finally a click or confirm on the focused control. Inspector fields have
 * their own handlers, and other controls go through the EditMenuActions table, which maps id
 * ranges to functions. The focus id in the context is shared by keyboard and pointer, so both
 * activate controls along the same path.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/Refusal.h"
#include "editor/shell/SliderDrag.h"
#include "editor/vehicle/EditorParameter.h"
#include "support/Numbers.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Id = ControlId;
using Click = std::optional<Vector2>;

// An index relative to Id::FirstField, as SetValue and Value take it, not a control id. The finish
// values that depend on it start at the next index, 29.
constexpr int FinishField = 28;
// The custom finish values count only while the finish selector is on.
constexpr int FirstCustomFinish = Id::FirstField + 29;
// The selector is stored as a float like the other fields; below 0.5 it counts as off.
constexpr float FinishOn = 0.5f;
constexpr int RowsPerPage = ControlId::RowsPerPage;

// Reduces a movement to one step: -3 gives -1, 0 stays 0 and 4 gives 1.
int Sign(int value) { return (value > 0) - (value < 0); }

} // namespace

// ---- The handler -------------------------------------------------------------------------------------

void CatalogEditorGame::EditMenu(const MenuInput& input, bool shift)
{
    // The order of the checks below is the priority of the input. Cancel, for example, ends typing
    // before it can leave the screen, and an open overlay keeps input from the controls under it.
    EditorModes& m = modes_;
    EditorContext& c = context_;
    if (EditMenuOverlay(input, shift)) return;
    // The frame moves a running drag.
    if (m.sliderField >= 0 || opacityDrag_ || inspector_.thumbDrag) return;

    const bool pointerClick = input.Click && input.PointerPosition;
    if (m.searchActive) {
        // Cancel and confirm both end the typing and keep the query; the press is used up, so it
        // neither leaves the screen nor activates a control.
        if (input.CancelPressed || input.ConfirmPressed) {
            m.searchActive = false;
            return;
        }
        // While typing continues, the frame stops here, so movement keys do not shift the focus
        // away from the search field.
        if (!pointerClick || Bounds(Id::CatalogSearch).Contains(*input.PointerPosition)) return;
        // A click elsewhere ends the typing and acts in the same frame.
        m.searchActive = false;
    }
    if (m.numberField >= 0) {
        // Cancel drops the typed text and leaves the car's value as it was.
        if (input.CancelPressed) {
            m.numberField = -1;
            m.numberText.clear();
            m.replaceNumber = false;
            return;
        }
        if (input.ConfirmPressed) {
            // The result needs no check: a refused number leaves the field open with its text.
            CommitNumber();
            return;
        }
        if (!pointerClick || Hit(m.numberField, *input.PointerPosition)) return;
        // An invalid number keeps the typing and drops the click.
        if (!CommitNumber()) return;
    }
    // Reached with no text being typed. The home asks before closing the editor, while the car
    // editor goes back to the home.
    if (input.CancelPressed) {
        if (m.catalogHomeOn) OpenCloseConfirm();
        else ReturnToCatalog();
        return;
    }

    // Read after a possible CommitNumber, so the focus order fits the state that the edit left
    // behind.
    const std::vector<int> ids = ControlIds();
    if (input.MoveY != 0) WalkFocus(ids, Sign(input.MoveY));
    if (input.MoveX != 0) {
        // On an inspector field left and right change the value, so fields are left with up and
        // down. Elsewhere both directions walk the focus.
        if (!m.catalogHomeOn && ControlId::Field(c.focusId)) return InspectorFieldStep(Sign(input.MoveX), shift);
        WalkFocus(ids, Sign(input.MoveX));
    }

    bool clicked = false;
    // Hovering alone moves the focus. A click counts when it lands on a control; beside them it
    // does nothing, even though a control has the focus.
    if (input.PointerPosition) {
        const auto hit = std::find_if(ids.begin(), ids.end(), [&](int id) { return Hit(id, *input.PointerPosition); });
        if (hit != ids.end()) {
            c.focusId = *hit;
            clicked = input.Click;
        }
    }
    if (!clicked && !input.ConfirmPressed) return;

    if (!m.catalogHomeOn && ControlId::Field(c.focusId)) return InspectorFieldInput(input, clicked, shift);
    // The position is passed for a click and left out for confirm, which lets an action such as
    // BodyOpacity tell the two apart.
    ActivateControl(c.focusId, clicked ? input.PointerPosition : std::nullopt);
}

// The first open overlay takes the input, so the array order decides between two open ones. True
// means that the frame is used up, even if the overlay did nothing with the input.
bool CatalogEditorGame::EditMenuOverlay(const MenuInput& input, bool shift)
{
    const EditorModes& m = modes_;
    struct Overlay {
        bool Open;
        std::function<void()> Input;
    };
    // In the order they take the input: a screen that lands adds its line under its name.
    const Overlay overlays[] = {
        // The interior-box editor.
        {m.interiorEditorOpen, [&] { InteriorInput(input, shift); }},
        // A catalog row's action menu.
        {m.actionItemId.has_value(), [&] { BrowserActionInput(input); }},
        // The category picker.
        {m.categoryPickerOpen, [&] { CategoryInput(input); }},
        // The factory equipment screen.
        {m.equipmentOpen, [&] { VehicleEquipmentInput(input); }},
        // The car data form.
        {m.formOpen, [&] { MetadataInput(input); }},
        // The close confirmation.
        {m.closeConfirm, [&] { CloseConfirmInput(input); }},
    };
    for (const Overlay& overlay : overlays) {
        if (!overlay.Open) continue;
        overlay.Input();
        return true;
    }
    return false;
}

// Wraps at both ends. With 5 entries, a step of -1 from index 0 gives (-1 % 5 + 5) % 5 = 4, and a
// step of 1 from index 4 gives 0. Adding n is needed because the C++ remainder of a negative
// number is not positive. An empty list leaves the focus alone.
void CatalogEditorGame::WalkFocus(const std::vector<int>& ids, int direction)
{
    if (ids.empty()) return;
    const int n = static_cast<int>(ids.size());
    const auto found = std::find(ids.begin(), ids.end(), context_.focusId);
    // From a focus outside the list the walk starts as if from the first entry.
    const int i = found == ids.end() ? 0 : static_cast<int>(found - ids.begin());
    context_.focusId = ids[static_cast<std::size_t>(((i + direction) % n + n) % n)];
    RevealFocus();
}

bool CatalogEditorGame::ShiftHeld() const
{
    return context_.keyboard.IsKeyDown(Keys::LeftShift) || context_.keyboard.IsKeyDown(Keys::RightShift);
}

// ---- Inspector fields --------------------------------------------------------------------------------

bool CatalogEditorGame::DisabledFinishValue(int id) const
{
    // Takes a control id, not a field index. Ids before the custom finish values or after the last
    // field are not disabled by this test.
    return id >= FirstCustomFinish && id <= Id::LastField &&
           context_.carModel->Document().Current().Value(FinishField) < FinishOn;
}

void CatalogEditorGame::InspectorFieldStep(int direction, bool shift)
{
    const int field = context_.focusId - Id::FirstField;
    // The finish is a choice between options, so a step opens its chooser instead of adding to the
    // number.
    if (field == FinishField) return ChooseBodyFinish();
    // The focus can still rest on a disabled finish value after an undo: a step must not change
    // what a click cannot.
    if (DisabledFinishValue(context_.focusId)) return;
    StepField(field, direction, shift);
}

// Confirm on a field opens it for typing. A click is tested against the slider track first, then
// the two step buttons, and opens typing if it hits neither.
void CatalogEditorGame::InspectorFieldInput(const MenuInput& input, bool clicked, bool shift)
{
    EditorModes& m = modes_;
    EditorWorkspace& cars = *context_.carModel;
    const int id = context_.focusId;
    const int field = id - Id::FirstField;
    if (DisabledFinishValue(id)) return;
    if (field == FinishField) return ChooseBodyFinish();
    if (clicked) {
        const Rectangle r = Bounds(id);
        const Vector2 p = *input.PointerPosition;
        if (SliderTrack(id).Contains(p)) {
            // The whole drag is one undo step, from this press to the release.
            m.sliderField = id;
            SliderDrag::Begin(cars);
            // The press itself already moves the value to the pointer. Begin must come first, so
            // that this first change belongs to the drag.
            return Slide(p.X);
        }
        const float right = static_cast<float>(r.X + r.Width);
        // The step buttons occupy the top 20 pixels at the right edge. With the edge at 300, an x
        // above 271 and below 286 steps down, and 286 or more steps up.
        if (p.Y < static_cast<float>(r.Y + 20) && p.X > right - 29.0f)
            return StepField(field, p.X < right - 14.0f ? -1 : 1, shift);
    }
    // Typing starts from the current value. The car stays unchanged until CommitNumber accepts the
    // text.
    m.numberField = id;
    m.numberText = Numbers::Format(cars.Document().Current().Value(field), "0.000");
    m.replaceNumber = true;
}

// Shift selects another step size, and the direction of -1 or 1 gives the sign. Arrow keys and the
// step buttons both end up here.
void CatalogEditorGame::StepField(int field, int direction, bool shift)
{
    context_.carModel->Change(field, static_cast<float>(direction) * EditorParameter::VehicleStep(field, shift), true);
    ApplyDraft();
}

// ---- Screens the handler moves between -----------------------------------------------------------------

void CatalogEditorGame::ReturnToCatalog()
{
    // The rows are cached, so edits made in the car editor would not show on the home without the
    // refresh. The focus moves to the first row because the editor's controls are gone.
    modes_.catalogHomeOn = true;
    RefreshBrowser();
    context_.focusId = Id::FirstRow;
}

// The focus starts on the button that keeps the editor open, so a second confirm press does not
// close it by accident.
void CatalogEditorGame::OpenCloseConfirm()
{
    modes_.closeConfirm = true;
    context_.focusId = Id::KeepEditing;
}

void CatalogEditorGame::CloseConfirmInput(const MenuInput& input)
{
    int& focus = context_.focusId;
    // Cancel equals keeping the editor open and returns the focus to the control that closes it.
    if (input.CancelPressed) {
        modes_.closeConfirm = false;
        focus = Id::CloseEditor;
        return;
    }
    // With two buttons, left and right both mean the other one.
    if (input.MoveX != 0) focus = focus == Id::KeepEditing ? Id::ConfirmClose : Id::KeepEditing;
    bool clicked = false;
    if (input.PointerPosition) {
        const Vector2 p = *input.PointerPosition;
        if (EditorControls::KeepEditingButton.Contains(p)) focus = Id::KeepEditing;
        else if (EditorControls::ConfirmCloseButton.Contains(p)) focus = Id::ConfirmClose;
        // A click beside both buttons is ignored, so it cannot confirm whichever button has the
        // focus.
        clicked = input.Click && (EditorControls::KeepEditingButton.Contains(p) ||
                                  EditorControls::ConfirmCloseButton.Contains(p));
    }
    if (!input.ConfirmPressed && !clicked) return;
    // The editor closes only over written recovery copies; a failed write keeps it open with
    // the workspace's notice.
    if (focus == Id::ConfirmClose && context_.carModel->Recover(true)) return Exit();
    // Reached after choosing to keep editing and after a failed recovery write; in both cases the
    // dialog goes and the editor stays.
    modes_.closeConfirm = false;
}

// A refusal comes back as text and is shown as the workspace's notice, so the user learns why the
// car was not grounded.
void CatalogEditorGame::GroundBody()
{
    const std::optional<std::string> failure = Refusal(
        [this] {
            context_.carModel->GroundBody();
            ApplyDraft();
        },
        false);
    if (failure) context_.carModel->Notice("NO SE PUDO APOYAR / " + *failure);
}

// ---- Activation ----------------------------------------------------------------------------------------

void CatalogEditorGame::ActivateControl(int id, std::optional<Vector2> click)
{
    // The first row whose range contains the id acts, so ranges must not overlap. An id without a
    // row does nothing, which makes it safe to pass an id that has no action.
    const std::vector<EditMenuAction>& table = EditMenuActions();
    const auto row =
        std::find_if(table.begin(), table.end(), [id](const EditMenuAction& a) { return id >= a.First && id <= a.Last; });
    if (row != table.end()) row->Act(*this, id, click);
}

// Rows with a range serve a run of consecutive ids, and their functions work out the position from
// the id. The ids in such a range must therefore stay consecutive and in order.
const std::vector<CatalogEditorGame::EditMenuAction>& CatalogEditorGame::EditMenuActions()
{
    using Game = CatalogEditorGame;
    // Built at the first call and shared by later ones. The functions capture no game object but
    // receive it as an argument, so the table does not depend on which game built it.
    static const std::vector<EditMenuAction> table{
        {Id::SaveCar, Id::SaveCar, [](Game& g, int, Click) { g.SaveAuto(); }},
        {Id::TestDrive, Id::TestDrive, [](Game& g, int, Click) { g.BeginDrive(); }},
        {Id::PublicationReview, Id::PublicationReview, [](Game& g, int, Click) { g.OpenCatalogReview(); }},
        {Id::HomePromotions, Id::HomePromotions, [](Game& g, int, Click) { g.OpenPromotions(); }},
        {Id::StudioSelector, Id::StudioSelector, [](Game& g, int, Click) { g.OpenStudioSelector(); }},
        {Id::Undo, Id::Undo, [](Game& g, int, Click) { g.HistoryVehicle(false); }},
        {Id::BaseCalibration, Id::BaseCalibration,
         [](Game& g, int, Click) {
             // Reset changes the workspace's car; ApplyDraft then carries the change on, as after
             // the other edits.
             g.context_.carModel->Reset();
             g.ApplyDraft();
         }},
        {Id::DiscardChanges, Id::DiscardChanges,
         [](Game& g, int, Click) { g.AskDiscardItem(g.context_.carModel->Selection().Vehicle); }},
        {Id::CloseEditor, Id::CloseEditor,
         [](Game& g, int, Click) {
             // The id does nothing in the car editor, where leaving leads back to the catalog
             // first.
             if (g.modes_.catalogHomeOn) g.OpenCloseConfirm();
         }},
        {Id::ViewThreeQuarter, Id::ViewTop, [](Game& g, int id, Click) { g.ViewPreset(id); }},
        {Id::ShowCollider, Id::ShowCollider, [](Game& g, int, Click) { g.showCollider_ = !g.showCollider_; }},
        {Id::GuidesThrough, Id::GuidesThrough,
         [](Game& g, int, Click) { g.studio_.guidesThrough = !g.studio_.guidesThrough; }},
        {Id::FrameCar, Id::FrameCar, [](Game& g, int id, Click) { g.ViewPreset(id); }},
        {Id::ColliderHeader, Id::MountsHeader,
         [](Game& g, int id, Click) { g.inspector_.layout.Toggle(id - Id::ColliderHeader); }},
        {Id::ShowBody, Id::ShowBody, [](Game& g, int, Click) { g.studio_.showBody = !g.studio_.showBody; }},
        {Id::ShowWheels, Id::ShowWheels, [](Game& g, int, Click) { g.studio_.showWheels = !g.studio_.showWheels; }},
        {Id::ShowGuides, Id::ShowGuides, [](Game& g, int, Click) { g.studio_.showGuides = !g.studio_.showGuides; }},
        {Id::BodyOpacity, Id::BodyOpacity,
         [](Game& g, int, Click click) {
             // A click starts a drag and sets the value at once. Confirm cycles instead: 1.0 goes
             // to 0.35, 0.35 to the minimum, and a value of 0.2 or less back to 1.0.
             if (click) {
                 g.opacityDrag_ = true;
                 g.SetOpacity(click->X);
             } else {
                 g.opacity_ = g.opacity_ > 0.9f ? 0.35f : g.opacity_ > 0.2f ? EditorControls::MinimumOpacity : 1.0f;
             }
         }},
        {Id::ViewRearThreeQuarter, Id::ViewRearThreeQuarter, [](Game& g, int id, Click) { g.ViewPreset(id); }},
        {Id::BackToCatalog, Id::BackToCatalog, [](Game& g, int, Click) { g.ReturnToCatalog(); }},
        {Id::CatalogSearch, Id::CatalogSearch, [](Game& g, int, Click) { g.modes_.searchActive = true; }},
        {Id::ClearSearch, Id::ClearSearch,
         [](Game& g, int, Click) {
             // The filter and page go back to 0 together with the query, so the full category
             // shows from its start.
             g.home_.searchQuery.clear();
             g.home_.browserFilter = 0;
             g.home_.browserPage = 0;
         }},
        {Id::NewItem, Id::NewItem,
         [](Game& g, int, Click) {
             // Category 0 holds the cars, where a new item begins with the choice of a body; other
             // categories create an article.
             if (g.home_.browserCategory != 0) g.NewBrowserArticle();
             else g.ChooseBody();
         }},
        {Id::CarData, Id::CarData, [](Game& g, int, Click) { g.OpenMetadata(); }},
        {Id::CategoryPicker, Id::CategoryPicker,
         [](Game& g, int, Click) {
             // The highlight starts on the current category, so confirming at once changes
             // nothing.
             g.modes_.categoryPickerOpen = true;
             g.home_.categoryHighlight = g.home_.browserCategory;
         }},
        {Id::StatusFilter, Id::StatusFilter, [](Game& g, int, Click) { g.ChooseBrowserFilter(); }},
        {Id::ShowCannon, Id::ShowCannon, [](Game& g, int, Click) { g.studio_.showCannon = !g.studio_.showCannon; }},
        {Id::BodyHeader, Id::PaintFinishHeader,
         [](Game& g, int id, Click) { g.inspector_.layout.Toggle(id - Id::BodyHeader + 4); }},
        {Id::Equipment, Id::Equipment, [](Game& g, int, Click) { g.OpenVehicleEquipment(); }},
        {Id::Duplicate, Id::Duplicate,
         [](Game& g, int, Click) {
             // The model is rebuilt before the data form opens, so the scene behind the form
             // already shows the copy.
             g.Guarded("DUPLICAR", [&g] {
                 g.context_.carModel->DuplicateVehicle();
                 g.RebuildModel();
                 g.OpenMetadata();
             });
         }},
        {Id::GroundBody, Id::GroundBody, [](Game& g, int, Click) { g.GroundBody(); }},
        {Id::Compare, Id::Compare, [](Game& g, int, Click) { g.ChooseComparison(); }},
        {Id::SortOrder, Id::SortOrder, [](Game& g, int, Click) { g.ChooseBrowserSort(); }},
        {Id::SectionList, Id::SectionList, [](Game& g, int, Click) { g.ChooseInspectorSection(); }},
        {Id::CompareSideBySide, Id::CompareOverlaid,
         [](Game& g, int id, Click) {
             // Two neighbouring ids set one flag: the side-by-side id gives true, the overlaid one
             // false. The view is framed again because the cars take up different space in the two
             // layouts.
             g.comparison_.comparisonSideBySide = id == Id::CompareSideBySide;
             g.Reframe();
         }},
        {Id::HideComparison, Id::HideComparison, [](Game& g, int, Click) { g.HideComparison(); }},
        {Id::InteriorEditor, Id::InteriorEditor, [](Game& g, int, Click) { g.OpenInteriorEditor(); }},
        {Id::Redo, Id::Redo, [](Game& g, int, Click) { g.HistoryVehicle(true); }},
        {Id::RecalculateCollider, Id::RecalculateCollider,
         [](Game& g, int, Click) {
             const std::optional<std::string> failure = Refusal(
                 [&g] {
                     g.context_.carModel->RecalculateCollider();
                     g.ApplyDraft();
                     // The collider is switched on so that the new result can be seen, even if it
                     // was hidden before.
                     g.showCollider_ = true;
                     g.Reframe();
                 },
                 true);
             if (failure) g.context_.carModel->Notice("NO SE PUDO RECALCULAR / " + *failure);
         }},
        {Id::GroundFrontAxle, Id::GroundRearAxle,
         [](Game& g, int id, Click) {
             const std::optional<std::string> failure = Refusal(
                 [&g, id] {
                     // The range holds the front and rear axle ids, so an id other than the front
                     // one means the rear.
                     g.context_.carModel->GroundAxle(id == Id::GroundFrontAxle);
                     g.ApplyDraft();
                 },
                 false);
             if (failure) g.context_.carModel->Notice("NO SE PUDO APOYAR / " + *failure);
         }},
        {Id::FirstRow, Id::LastRow,
         [](Game& g, int id, Click) { g.OpenBrowserItem(RowsPerPage * g.home_.browserPage + id - Id::FirstRow); }},
        {Id::PreviousPage, Id::PreviousPage, [](Game& g, int, Click) { --g.home_.browserPage; }},
        {Id::NextPage, Id::NextPage, [](Game& g, int, Click) { ++g.home_.browserPage; }},
        {Id::FirstRowAction, Id::LastRowAction,
         [](Game& g, int id, Click) {
             // Turns a button on the page into an index in the whole filtered list. With 6 rows a
             // page, the fourth button on page 2 gives 6 * 2 + 3 = 15. FirstRow uses the same sum,
             // so a row and its action button refer to the same item.
             g.OpenBrowserActions(RowsPerPage * g.home_.browserPage + id - Id::FirstRowAction);
         }},
        {Id::FirstCategory, Id::LastCategory, [](Game& g, int id, Click) { g.ChooseCategory(id - Id::FirstCategory); }},
        {Id::Account, Id::Account, [](Game& g, int, Click) { g.OpenStudioAccount(); }},
    };
    return table;
}

} // namespace kitmoor
