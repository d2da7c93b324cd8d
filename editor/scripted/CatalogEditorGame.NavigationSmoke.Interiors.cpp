/*
 * Exercises the interior editor in depth and then closes it, one step per call. Most input goes
 * straight to InteriorInput so that its effect can be checked in the same step; returned clicks
 * and confirmations are checked in the next one. Edits are compared with copies of the calibration
 * taken beforehand, which shows whether undo restores everything and whether viewer controls leave
 * the document alone. The steps expect three boxes with the first one selected, fill the list to
 * its limit, cut it back to three, save, and finally compare the viewer with the settings held
 * from before the editor.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/vehicle/InteriorEditing.h"

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace kitmoor {

namespace {

using Layout = InteriorEditing;

constexpr std::string_view Tag = "NAVIGATION_GPU";
constexpr Rectangle AddBox{930, 147, 318, 36};
constexpr Rectangle ShowInteriors{930, 191, 318, 28};
constexpr Rectangle DeleteBox{1154, 379, 94, 31};
constexpr Rectangle BackToCar{18, 27, 163, 40};
constexpr Rectangle SaveInteriors{1006, 25, 248, 44};
constexpr Rectangle UndoButton{812, 25, 86, 44};
constexpr Rectangle NormalView{30, 116, 94, 30};
constexpr Rectangle InspectView{130, 116, 122, 30};
constexpr Rectangle OpacityTrack{277, 111, 165, 39};
constexpr int SizeX = 3;
constexpr int NameField = 9;
// This and LastRowFocus are values for interiorFocus, so they must follow the editor's own focus
// order.
constexpr int RotationXStep = 76;
constexpr int LastRowFocus = 24;
constexpr char32_t Tab = 9;

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

MenuInput PressAt(Rectangle rectangle) { return ScriptedRun::Press(rectangle); }

// Left and top edges count as inside, right and bottom do not: an area at X 18 with width 163
// takes 18 up to, but not including, 181.
bool Inside(Rectangle area, Vector2 point)
{
    return point.X >= static_cast<float>(area.X) && point.X < static_cast<float>(area.X + area.Width) &&
           point.Y >= static_cast<float>(area.Y) && point.Y < static_cast<float>(area.Y + area.Height);
}

// Returns a copy, so later edits do not alter a value already taken. The optional must hold a box
// before it is read.
InteriorBox Selected(const CatalogEditorGame& game)
{
    const std::optional<InteriorBox> box = game.SelectedInterior();
    Check(box.has_value(), "no interior box selected");
    return *box;
}

// For values that come out of float arithmetic, where exact equality could fail through rounding.
// The tolerance itself is already too far.
bool Near(float a, float b, float tolerance) { return std::abs(a - b) < tolerance; }

} // namespace

// Steps 48 to 58: the interior editor's finer behaviour, its persistence and the return to the
// viewer. The driver hands in the car preview's opacity, which step 56 sets.
MenuInput NavigationInteriorStep(CatalogEditorGame& game, int step, float& opacity)
{
    EditorContext& c = game.Context();
    EditorModes& modes = game.Modes();
    InteriorState& interior = game.Interior();
    EditorWorkspace& cars = *c.carModel;
    // Feeds input at once, so a step can check the result on its next line. The flag asks for the
    // smaller step size.
    const auto input = [&](const MenuInput& in, bool fine = false) { game.InteriorInput(in, fine); };
    // Loads from the store and not from the open document, so it shows what was really saved. The
    // status text is dropped.
    const auto stored = [&] {
        std::string status;
        return cars.Calibrations().Load(cars.Document().Base(), status);
    };
    switch (step) {
    case 48: {
        bool captured = false;
        for (const InteriorControl& control : game.InteriorControls()) {
            const Vector2 centre = ScriptedRun::Centre(control.Bounds);
            captured = captured || game.ScenePointer(centre.X, centre.Y);
        }
        Check(!captured, "interior UI captured camera input");
        // The opposite case: without it, a ScenePointer that refused every point would pass the
        // loop above.
        Check(game.ScenePointer(120.0f, 450.0f), "cleared left viewport still blocked camera");
        return ScriptedRun::Click(InspectView);
    }
    case 49:
        Check(game.Opacity() == 0.2f, "inspect mode did not reveal interior");
        input(PressAt(Layout::TabBounds(1)));
        // A field hidden by the current tab has an empty rectangle and so offers nothing to click.
        // On tab 1 that holds for field 0, while the size field has real bounds.
        Check(interior.interiorTab == 1 && Layout::NumberBounds(0, 1) == Rectangle() &&
                  !(Layout::NumberBounds(SizeX, 1) == Rectangle()),
              "transform tabs overlap hidden fields");
        c.pendingCapture = "interiors-inspect";
        return ScriptedRun::Click(Layout::NumberBounds(SizeX, 1));
    case 50:
        Check(modes.interiorField == SizeX, "size value input missing");
        ScriptedRun::Type(game, "-1");
        return MenuInput::Confirmed();
    case 51:
        // The typed -1 must be refused with a notice and the field kept open, leaving the width at
        // the 0.38 given to the first box earlier.
        Check(modes.interiorField == SizeX && !interior.interiorNotice.empty() && Selected(game).Size.X == 0.38f,
              "invalid size changed model or lost error");
        // Leaving the editor must also be refused while the bad value is pending. The Cancel
        // returned below then closes the field alone.
        input(PressAt(BackToCar));
        Check(modes.interiorEditorOpen && modes.interiorField == SizeX, "invalid value silently abandoned");
        c.pendingCapture = "interiors-validation";
        return MenuInput::Cancelled();
    case 52: {
        // A negative interiorField means that no field is being edited.
        Check(modes.interiorEditorOpen && modes.interiorField < 0 && interior.interiorNotice.empty(),
              "Esc did not cancel only value entry");
        input(PressAt(Layout::StepBounds(SizeX, interior.interiorTab, 1)), true);
        // One fine step adds 0.001, taking 0.38 to 0.381, and the tolerance absorbs float
        // rounding.
        Check(Near(Selected(game).Size.X, 0.381f, 0.00001f), "fine step changed wrong field or amount");
        input(PressAt(Layout::Swatch(2)));
        Check(Selected(game).Color == Layout::Palette[2], "palette did not apply");
        game.StartInteriorText(SizeX);
        game.InteriorText(Tab);
        // Tab moves from field 3 to field 4, the next one in the visible group.
        Check(modes.interiorField == SizeX + 1, "Tab did not stay within visible transform group");
        input(MenuInput::Cancelled());
        game.StartInteriorText(NameField);
        const std::string name = interior.interiorText;
        // The flag is raised around a single character only, so that the overlay owns that text.
        // Left on, it would affect the text input that follows.
        modes.catalogReview = true;
        game.TextInput(U's');
        modes.catalogReview = false;
        Check(interior.interiorText == name, "overlay text leaked into the interior name");
        input(MenuInput::Cancelled());
        // A full copy, so the comparison after Undo covers every box and not just the count, which
        // drops from 3 to 2 in between.
        const InteriorCalibration before = game.Interiors();
        input(PressAt(DeleteBox));
        Check(game.Interiors().Boxes.size() == 2, "delete failed");
        input(PressAt(UndoButton));
        Check(game.Interiors() == before && game.SelectedInterior().has_value(), "Undo lost deleted piece");
        c.pendingCapture = "interiors-size";
        break;
    }
    case 53: {
        // Copied before any viewer control is used, so the check further down can show that focus
        // and opacity stay out of the document.
        const VehicleCalibration calibration = cars.Document().Current();
        game.FrameInterior();
        const InteriorCalibration interiors = game.Interiors();
        // A vehicle without body data falls back to a default BodyCalibration, so there is still a
        // transform to apply.
        const Matrix body = calibration.Body.value_or(BodyCalibration()).Transform();
        // The box position is relative to the interior, so it has to go through the mount and then
        // the body before it can be compared with a camera point.
        const Vector3 expected = Vector3::Transform(Selected(game).Position, interiors.Mount * body);
        const StudioCamera& camera = game.Studio().camera;
        // The camera aims at the sum of its focus and its pan target, so neither value alone would
        // match.
        Check(Vector3::Distance(camera.Focus + camera.PanTarget, expected) <= 0.0001f,
              "focus did not target selected box");
        input(PressAt(OpacityTrack));
        Check(interior.interiorOpacityDrag, "opacity track did not begin drag");
        // 42% along the track is 277 + 165 × 0.42 = 346.3, which must give an opacity of 0.42. The
        // drag flag is cleared by hand because no release is sent.
        game.SetInteriorOpacity(static_cast<float>(OpacityTrack.X) + static_cast<float>(OpacityTrack.Width) * 0.42f);
        interior.interiorOpacityDrag = false;
        Check(Near(game.Opacity(), 0.42f, 0.0001f), "opacity did not follow continuous drag");
        input(PressAt(NormalView));
        Check(cars.Document().Current() == calibration && game.Opacity() == 1.0f,
              "viewer controls modified saved content");
        game.Reframe();
        input(PressAt(Layout::TabBounds(2)));
        interior.interiorFocus = RotationXStep;
        input(MenuInput::Moved(1, 0), true);
        Check(Selected(game).Rotation.X == 0.1f, "keyboard fine rotation did not work");
        c.pendingCapture = "interiors-rotation";
        break;
    }
    case 54: {
        while (game.Interiors().Boxes.size() < static_cast<std::size_t>(Layout::BoxLimit))
            game.AddInterior(game.NewInterior());
        // Adding must scroll the list by itself: the offset has left zero and the centre of row
        // 15, drawn at that offset, lies in the visible area.
        Check(interior.interiorScroll.Current > 0.0f &&
                  Inside(Layout::ListArea, ScriptedRun::Centre(Layout::Row(15, interior.interiorScroll.Current))),
              "last piece not revealed");
        input(PressAt(AddBox));
        Check(game.Interiors().Boxes.size() == static_cast<std::size_t>(Layout::BoxLimit), "disabled Add changed count");
        const StudioCamera& camera = game.Studio().camera;
        // Frame size and zoom target are noted so that the wheel can be shown to move the list and
        // leave the camera alone.
        const float frame = camera.FrameSize;
        const float zoom = camera.Zoom.Target;
        const Vector2 list = ScriptedRun::Centre(Layout::ListArea);
        game.ScrollInteriors(120.0f, list.X, list.Y);
        // Advances the scroll animation by hand, as no frames pass between the wheel input and the
        // check.
        interior.interiorScroll.Step(0.3f);
        Check(interior.interiorScroll.Current < Layout::MaxScroll(Layout::BoxLimit) && camera.FrameSize == frame &&
                  camera.Zoom.Target == zoom,
              "list wheel changed camera instead of list");
        // Current and target are both reset; changing just one would let the animation move the
        // list again.
        interior.interiorScroll.Current = 0.0f;
        interior.interiorScroll.Target = 0.0f;
        // The selection is noted because a row cut off by the list's edge must not take a click
        // outside its visible part.
        const int index = interior.interiorIndex;
        input(MenuInput::PointedAt({945.0f, 373.0f}, true, false));
        Check(interior.interiorIndex == index, "clipped row received click");
        interior.interiorFocus = LastRowFocus;
        input(MenuInput::Moved(0, 1));
        Check(interior.interiorIndex == 14 &&
                  Inside(Layout::ListArea, ScriptedRun::Centre(Layout::Row(14, interior.interiorScroll.Current))),
              "keyboard focus failed to reveal row");
        c.pendingCapture = "interiors-many";
        break;
    }
    case 55: {
        interior.interiorTab = 0;
        const InteriorCalibration before = game.Interiors();
        const Rectangle slider = Layout::SliderBounds(0, 0);
        // Begin, slide and end form one gesture from 40 to 60 pixels along the slider, so a single
        // undo must bring back the earlier state in full.
        game.BeginInteriorSlider(0, static_cast<float>(slider.X + 40));
        game.SlideInterior(static_cast<float>(slider.X + 60));
        game.EndInteriorSlider();
        game.UndoInterior(false);
        Check(game.Interiors() == before, "slider gesture was not one undo action");
        // Cuts the filled list back to three boxes before the final captures and the save.
        game.ChangeInteriors(
            [](InteriorCalibration interiors) {
                interiors.Boxes.resize(3);
                return interiors;
            },
            true);
        game.SelectInterior(0);
        interior.interiorTab = 0;
        input(PressAt(Layout::VisibilityToggle(0, interior.interiorScroll.Current)));
        Check(!Selected(game).Enabled, "row visibility selected without toggling");
        // Both visibility changes are undone, so the calibration saved at the end of this step has
        // them back on.
        game.UndoInterior(false);
        input(PressAt(ShowInteriors));
        Check(!game.Interiors().Enabled, "master visibility did not change");
        game.UndoInterior(false);
        c.pendingCapture = "interiors-final";
        return ScriptedRun::Click(SaveInteriors);
    }
    case 56: {
        const VehicleCalibration saved = stored();
        Check(!cars.CurrentDirty() && saved.Body && saved.Body->Interiors && *saved.Body->Interiors == game.Interiors(),
              "new controls did not persist");
        game.TransparencyGpuTests();
        opacity = 0.7f;
        game.Reframe();
        c.pendingCapture = "interiors-opacity-70";
        break;
    }
    case 57:
        // Half a turn, so the second capture shows the same transparency from the opposite side.
        game.Studio().camera.Yaw += std::numbers::pi_v<float>;
        c.pendingCapture = "interiors-opacity-70-reverse";
        break;
    case 58: {
        // Read before closing, so the comparison does not depend on what closing does to these
        // fields.
        const float viewOpacity = interior.savedViewOpacity;
        const bool wheels = interior.savedWheelsVisible;
        game.CloseInteriorEditor();
        Check(!modes.interiorEditorOpen && game.Opacity() == viewOpacity && game.Studio().showWheels == wheels,
              "return lost normal viewer settings");
        SuiteRun::Pass("INTERIOR_UX_PASS: grouped fields, clipped scrolling list, camera isolation, fine steps, invalid "
                       "input, palette, visibility, focus, keyboard, undo, save/reload and viewer restoration.");
        break;
    }
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
