/*
 * Plays steps 36 to 57 of a scripted editor session, with an extra step 141, and checks what each
 * one did. A call of SmokeRun::Return handles the step held in smokeStep: it tests the state left
 * by the input returned before, may name a capture, and returns the next input. Longer steps go to
 * helpers, some of which feed input straight into dialogs and forms. Later steps build on what
 * earlier ones leave behind, such as an open dialog, the size in smokeFrameSize or the count in
 * smokeWait, so their order matters.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/SmokeRun.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/vehicle/DriveState.h"
#include "framework/graphics/RenderTarget2D.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace kitmoor {

namespace {

using Id = ControlId;
using Form = VehicleDataForm;
using Picker = ComparisonPicker;

constexpr int PaintFinishSection = 5;
// An index into the calibration's values, whereas Metalness and NitroZ are control ids, made by
// adding such an index to FirstField.
constexpr int FinishField = 28;
constexpr int Metalness = Id::FirstField + 29;
constexpr int NitroZ = Id::FirstField + 22;

void Check(bool condition, std::string_view message) { SmokeRun::Check(condition, message); }

// Measures the UI render target, not the window. The target is dereferenced unchecked, so one must
// exist by the time this is called.
Point FrameSize(const CatalogEditorGame& game)
{
    const RenderTarget2D& target = *game.Context().surface->UiTarget();
    return {target.Width(), target.Height()};
}

void Resize(GraphicsDeviceManager& graphics, int width, int height)
{
    graphics.PreferredBackBufferWidth = width;
    graphics.PreferredBackBufferHeight = height;
    // The preferred sizes are only a request; the device takes them up here.
    graphics.ApplyChanges();
}

// Counts a call of a resize step; true once the count reached the threshold.
bool Waited(ScriptedState& s, int threshold) { return ++s.smokeWait >= threshold; }

// Step 41: another card was opened; the target car's draft is found again by a second workspace.
void Recovery(SmokeAccess& a)
{
    CatalogEditorGame& game = a.Game;
    EditorWorkspace& cars = *game.Context().carModel;
    // Guards the rest of the step: if the click had landed on the target car again, selecting it
    // below would prove nothing about finding its draft.
    Check(cars.Selection().Vehicle != a.State.smokeTarget, "Vehicle selection failed");
    cars.Select(a.State.smokeTarget);
    game.RebuildModel();
    // Opened on the same workspace while the first one is still alive. It must arrive at the same
    // calibration and still call it unsaved, so the draft is reachable without the first
    // workspace's selection.
    EditorWorkspace second(a.Workspace, true);
    second.Select(a.State.smokeTarget);
    Check(second.Document().Current() == cars.Document().Current() && second.CurrentDirty(), "Recovery failed");
}

// Step 45: the car studio at its base calibration, fully visible, for the reference views.
void ViewReset(SmokeAccess& a)
{
    CatalogEditorGame& game = a.Game;
    game.Modes().catalogHomeOn = false;
    game.Context().focusId = Id::ViewThreeQuarter;
    // Reset comes before ApplyDraft, so that what gets applied is the base calibration and not the
    // edited one.
    game.Context().carModel->Reset();
    game.ApplyDraft();
    a.Opacity = 1.0f;
    game.Studio().showBody = true;
    game.Studio().showCannon = false;
    game.Inspector().layout.Set(0.0f);
}

// Step 47: close on the front wheel on the +x side, from the side.
void DetailView(CatalogEditorGame& game)
{
    StudioCamera& camera = game.Studio().camera;
    // Current and target zoom are set together, which leaves no distance to ease over before the
    // capture.
    camera.Zoom.Current = 0.28f;
    camera.Zoom.Target = 0.28f;
    const std::vector<WheelMount>& wheels = game.Context().previewData->Wheels;
    const auto wheel =
        std::find_if(wheels.begin(), wheels.end(), [](const WheelMount& w) { return w.Front && w.Position.X > 0.0f; });
    // Must stay ahead of the dereference below: with no wheels, or none that is both in front and
    // at positive x, find_if returns end().
    Check(wheel != wheels.end(), "Detail view has no front wheel");
    camera.Focus = wheel->Position;
    camera.ViewMode = StudioView::Side;
}

// Step 54: the section list jumps to the paint finish, whose "Original" hides the paint values.
void SectionJump(CatalogEditorGame& game)
{
    NativeChoiceDialog& dialog = game.Context().choiceDialog;
    // Picks from the dialog that the click on SectionList in step 52 opened; step 53 leaves it
    // open for this.
    dialog.Update(ScriptedRun::Click(dialog.Row(1)), 0.0f);
    const InspectorLayout& layout = game.Inspector().layout;
    // Expanding alone is not enough: the header has to sit exactly at the top edge of the clipped
    // column.
    Check(layout.Expanded[PaintFinishSection] && layout.Header(PaintFinishSection).Y == InspectorLayout::ColumnClip.Y,
          "Section did not reveal its header");
    const std::vector<int> ids = game.ControlIds();
    // Tests both sides of the rule: the finish value is below 0.5, and the metalness control is
    // missing from the ids on offer.
    Check(game.Context().carModel->Document().Current().Value(FinishField) < 0.5f &&
              std::find(ids.begin(), ids.end(), Metalness) == ids.end(),
          "Original finish should disable paint parameters");
}

// For places known by rectangle, such as dialog rows and form fields; SmokeRun::Click takes a
// control id instead.
MenuInput Pressed(Rectangle rectangle) { return ScriptedRun::Click(rectangle); }

// Step 55: the comparison picker's cancel, apply and hide, then the staged car data form.
void ComparisonAndForm(SmokeAccess& a)
{
    // The inputs here go directly to their handlers instead of being returned, so the whole
    // exchange runs within one step.
    CatalogEditorGame& game = a.Game;
    EditorWorkspace& cars = *game.Context().carModel;
    NativeChoiceDialog& dialog = game.Context().choiceDialog;
    Form& form = a.Form.fields;

    // A copy, so it keeps the old values to compare with if the document changes.
    const VehicleCalibration before = cars.Document().Current();
    game.ChooseComparison();
    game.ComparisonInput(MenuInput::Moved(0, 1), 0.0f);
    game.ComparisonInput(MenuInput::Cancelled(), 0.0f);
    Check(!game.Modes().comparisonShown && cars.Document().Current() == before, "Comparison cancel mutated car");
    // The same move as before, now confirmed: the comparison must show and hold a reference.
    game.ChooseComparison();
    game.ComparisonInput(MenuInput::Moved(0, 1), 0.0f);
    game.ComparisonInput(MenuInput::Confirmed(), 0.0f);
    Check(game.Modes().comparisonShown && game.Comparison().referenceId.has_value(), "Comparison did not apply");
    game.ChooseComparison();
    game.ComparisonInput(Pressed(Picker::ZoneBounds(Picker::RemoveReference)), 0.0f);
    Check(!game.Modes().comparisonShown, "Hide comparison missing");

    cars.DuplicateVehicle();
    game.RebuildModel();
    game.OpenMetadata();
    // Kept for two later checks: the form must return to it after a cancelled choice, and the
    // stored car must still have it after an accepted one.
    const std::string rarity = form.formRarity;
    game.MetadataInput(Pressed(Form::Bounds[Form::RarityField]));
    dialog.Update(MenuInput::Moved(0, 1), 0.0f);
    dialog.Update(MenuInput::Cancelled(), 0.0f);
    Check(form.formRarity == rarity, "Rarity cancel mutated form");

    // Choices are staged: picking row 2 turns the form's rarity into "epico" while the stored car
    // keeps the old one until the form is applied.
    game.ChooseVehicleRarity();
    dialog.Update(Pressed(dialog.Row(2)), 0.0f);
    const LocalVehicle* stored = game.EditingCar();
    Check(form.formRarity == "epico" && stored && stored->Rarity == rarity, "Selector applied before form confirmation");

    form.formName = "Cambios descartados";
    game.MetadataInput(MenuInput::Cancelled());
    // Reopening has to load the form afresh, so the text written before the cancel must be gone.
    game.OpenMetadata();
    Check(form.formName != "Cambios descartados", "Cancel kept metadata changes");

    form.formName = "Auto de prueba UX";
    // Text that is no number: applying it must keep the form open and fill formError.
    form.formPriceText = "inválido";
    game.MetadataInput(Pressed(Form::Bounds[Form::ApplyField]));
    Check(game.Modes().formOpen && !form.formError.empty(), "Invalid form accepted");

    form.formPriceText = "1200";
    form.formError.clear();
    // Leaves the status dialog open over the form; step 55 captures it and StatusAndApply then
    // chooses in it.
    game.ChooseVehicleStatus();
}

// Step 56: the nested status choice, a cancelled archive, the apply and typing on a selector.
void StatusAndApply(SmokeAccess& a)
{
    CatalogEditorGame& game = a.Game;
    NativeChoiceDialog& dialog = game.Context().choiceDialog;
    Form& form = a.Form.fields;

    // Row 1 answers the status dialog left by the previous step. Only the dialog may close; the
    // form beneath stays open with the new status.
    dialog.Update(Pressed(dialog.Row(1)), 0.0f);
    Check(game.Modes().formOpen && form.formStatus == Form::Ready, "Nested status closed form");

    // Reaches the archive action by focus and confirm instead of a press, then cancels the
    // question it raises.
    form.formFocus = Form::ArchiveField;
    game.MetadataInput(MenuInput::Confirmed());
    dialog.Update(MenuInput::Cancelled(), 0.0f);
    Check(game.Modes().formOpen, "Archive cancel closed form");

    game.MetadataInput(Pressed(Form::Bounds[Form::ApplyField]));
    // Looked up after the apply, so the checks read the stored car: the text "1200" must have
    // become the price 1200.
    const LocalVehicle* stored = game.EditingCar();
    Check(!game.Modes().formOpen && stored && stored->Name == "Auto de prueba UX" && stored->Price == 1200 &&
              stored->Status == Form::Ready,
          "Apply metadata failed");

    game.OpenMetadata();
    // A selector takes no typed text. The letter must not slip into the name, which the reopened
    // form has loaded from the stored car.
    form.formFocus = Form::RarityField;
    game.MetadataText(U's');
    Check(form.formName == "Auto de prueba UX", "Typing on selector changed hidden input");
}

} // namespace

// Expects a scripted drive to be running at step 36 and smokeTarget to name the car with the
// unsaved draft. A step without a case returns empty input and leaves smokeStep alone.
MenuInput SmokeRun::Return(SmokeAccess& a, int step)
{
    CatalogEditorGame& game = a.Game;
    ScriptedState& s = a.State;
    EditorContext& c = game.Context();
    const EditorModes& m = game.Modes();
    // The argument is evaluated first, so the input is built before the step moves on.
    const auto advance = [&s](MenuInput input) {
        ScriptedRun::Advance(s.smokeStep);
        return input;
    };
    switch (step) {
    case 36:
        // A scripted drive ends itself on its next update.
        game.Drive().EndRequested = true;
        return advance(MenuInput());
    case 37:
        Check(!m.driveActive && c.carModel->CurrentDirty(), "Back lost draft");
        return advance(SmokeRun::Click(game, Id::BackToCatalog));
    case 38: Check(m.catalogHomeOn, "Back did not show catalog"); return advance(SmokeRun::Click(game, Id::ClearSearch));
    case 39:
        Check(game.Cars().size() == c.carModel->Vehicles().size(), "Clear search failed");
        return advance(SmokeRun::Click(game, Id::NextPage));
    case 40: Check(game.Home().browserPage == 1, "Next page failed"); return advance(SmokeRun::Click(game, Id::FirstRow));
    case 41:
        Recovery(a);
        // The order is 41, 141, 42, so both steps set the number by hand; advance would skip the
        // return to the catalog home.
        s.smokeStep = 141;
        return SmokeRun::Click(game, Id::BackToCatalog);
    case 141:
        Check(m.catalogHomeOn, "Close belongs to catalog home");
        s.smokeStep = 42;
        return SmokeRun::Click(game, Id::CloseEditor);
    case 42:
        // The dialog opens with the harmless button focused, so a hasty confirm keeps the editor
        // open. One move to the right must reach ConfirmClose.
        Check(m.closeConfirm && c.focusId == Id::KeepEditing, "Unsafe close focus");
        c.pendingCapture = "close";
        return advance(MenuInput::Moved(1, 0));
    case 43:
        Check(m.closeConfirm && c.focusId == Id::ConfirmClose, "Close focus navigation");
        return advance(MenuInput::PointedAt({10.0f, 10.0f}, true, true));
    case 44: Check(m.closeConfirm, "Background click closed dialog"); return advance(MenuInput::Cancelled());
    case 45:
        Check(!m.closeConfirm, "Cancel close failed");
        ViewReset(a);
        c.pendingCapture = "reference-front";
        return advance(SmokeRun::Click(game, Id::ViewThreeQuarter));
    case 46: c.pendingCapture = "reference-rear"; return advance(SmokeRun::Click(game, Id::ViewRearThreeQuarter));
    case 47:
        DetailView(game);
        c.pendingCapture = "detail-wheel";
        return advance(MenuInput());
    case 48:
        // Two points under overlays must not reach the scene, while one in the open view must, so
        // blocking everything would fail too.
        Check(!game.ScenePointer(100.0f, 180.0f) && !game.ScenePointer(500.0f, 749.0f) &&
                  game.ScenePointer(460.0f, 440.0f),
              "Overlay pointer isolation");
        c.pendingCapture = "reference-final";
        return advance(SmokeRun::Click(game, Id::ViewThreeQuarter));
    case 49:
        // Starting from 0, the first nine calls return empty input and the tenth goes on.
        if (!Waited(s, 10)) return MenuInput();
        // Measured before the resize: step 50 needs it to see the target shrink, step 52 to see it
        // return.
        s.smokeFrameSize = FrameSize(game);
        Resize(a.Graphics, 960, 600);
        // Without this, step 50 would start at 10 and wait 5 calls instead of 15.
        s.smokeWait = 0;
        c.pendingCapture = "resize-change";
        return advance(MenuInput());
    case 50: {
        if (!Waited(s, 15)) return MenuInput();
        const Point size = FrameSize(game);
        Check(size.X < s.smokeFrameSize.X && size.Y < s.smokeFrameSize.Y, "Resize did not update native editor target");
        Check(c.surface->SceneTarget()->MultiSampleCount() == 4, "Editor MSAA missing");
        c.pendingCapture = "resized";
        // Clicks a control at the reduced size, so step 51 can tell whether pointer positions
        // still match the layout.
        return advance(SmokeRun::Click(game, NitroZ));
    }
    case 51:
        Check(m.numberField == NitroZ && InspectorLayout::ColumnClip.Contains(game.Bounds(NitroZ)),
              "Resize broke inspector input or clipping");
        // Step 52 demands exactly the size stored in step 49, which holds only if the window had
        // the logical size then.
        Resize(a.Graphics, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight);
        s.smokeWait = 0;
        c.pendingCapture = "resize-restored";
        return advance(MenuInput::Cancelled());
    case 52:
        if (!Waited(s, 15)) return MenuInput();
        Check(FrameSize(game) == s.smokeFrameSize, "Editor resize restore failed");
        return advance(SmokeRun::Click(game, Id::SectionList));
    case 53:
        Check(c.choiceDialog.IsOpen(), "Section selector missing");
        c.pendingCapture = "sections";
        return advance(MenuInput());
    case 54:
        SectionJump(game);
        c.pendingCapture = "paint-inspector";
        return advance(MenuInput());
    case 55:
        ComparisonAndForm(a);
        c.pendingCapture = "vehicle-status";
        return advance(MenuInput());
    case 56:
        StatusAndApply(a);
        c.pendingCapture = "vehicle-form";
        return advance(MenuInput());
    case 57:
        SuiteRun::Pass("CALIBRATOR_UX_PASS: section jump, compare/cancel/hide, staged metadata selectors, cancel/apply, "
                     "invalid price, archive cancellation and typing focus.");
        SuiteRun::Pass("EDITOR_GPU_PASS: native Retina + MSAA, resize/restore + clipped numeric input, right inspector "
                     "clipping, accordion fold/reopen, keyboard reveal, independent panel scroll/camera, numeric "
                     "fields, opacity/visibility, slider undo, save/reload/recovery, unsaved driving, safe close, full "
                     "scene and detail views. Temporary workspace only.");
        // No case handles 58, so a further call before the game stops cannot print the pass lines
        // twice.
        s.smokeStep = 58;
        game.Exit();
        return MenuInput();
    default: return MenuInput();
    }
}

} // namespace kitmoor
