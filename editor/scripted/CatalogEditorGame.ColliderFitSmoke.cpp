/*
 * Scripts a run over the inspector's fit and ground buttons, one step per call, where the returned
 * input is what the editor is to act on next. A step therefore checks the outcome of the input
 * returned before it, then prepares and returns its own. The car is an imported fixture whose
 * fields are typed in and applied as a draft, and document snapshots from before and after the fit
 * are compared across steps. Buttons are also tested for focus, clipping and folding.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/GlbImporter.h"
#include "editor/checks/ColliderFitTests.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/checks/VehicleFloorTests.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorControls.h"
#include "editor/shell/SliderDrag.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

using Id = ControlId;
using Layout = InspectorLayout;

constexpr std::string_view Tag = "COLLIDER_FIT_GPU";
constexpr ScriptedGate Gate{"CWL", 1800, "Collider smoke timeout"};
// How far a grounded wheel's lowest point may sit from the floor.
constexpr float FloorTolerance = 0.00002f;
// One pixel below the inspector's visible clip.
constexpr int BelowClip = Layout::ColumnClip.Y + Layout::ColumnClip.Height + 1;

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

MenuInput FocusStep() { return MenuInput::Moved(0, 1); }

// ControlIds is asked afresh, so a control in a folded section is expected to count as not
// focusable.
bool Focusable(const CatalogEditorGame& game, int id)
{
    const std::vector<int> ids = game.ControlIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// In the focus order and wholly inside the clip, edges included.
bool InsideClip(const CatalogEditorGame& game, int id)
{
    const Rectangle r = game.Bounds(id);
    const Rectangle& clip = Layout::ColumnClip;
    return Focusable(game, id) && r.X >= clip.X && r.X + r.Width <= clip.X + clip.Width && r.Y >= clip.Y &&
           r.Y + r.Height <= clip.Y + clip.Height;
}

// Panel controls outside the catalog home go through the inspector's own hit test instead of their
// bare rectangle, so its clipping is part of the answer.
bool HitAt(const CatalogEditorGame& game, int id, Point point)
{
    const Rectangle r = game.Bounds(id);
    if (EditorControls::PanelControl(id) && !game.Modes().catalogHomeOn) return Layout::Hit(point, r);
    return r.Contains(point);
}

Point CentreOf(const CatalogEditorGame& game, int id)
{
    const Vector2 centre = ScriptedRun::Centre(game.Bounds(id));
    return {static_cast<int>(centre.X), static_cast<int>(centre.Y)};
}

// The control is focused and a press at its centre reaches it.
bool FocusedAndHit(const CatalogEditorGame& game, int id)
{
    return game.Context().focusId == id && HitAt(game, id, CentreOf(game, id));
}

bool BelowClipMisses(const CatalogEditorGame& game, int id)
{
    return !HitAt(game, id, {CentreOf(game, id).X, BelowClip});
}

bool Grounded(const EditorWorkspace& cars, bool front)
{
    return std::abs(VehicleFloorTests::WheelBottom(cars, front)) <= FloorTolerance;
}

} // namespace

MenuInput CatalogEditorGame::ColliderFitSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    ScriptedState& s = *scripted_;
    EditorWorkspace& cars = *c.carModel;
    InspectorLayout& layout = inspector_.layout;
    const auto set = [&](int field, std::string_view text) {
        Check(cars.SetValue(field, text), "field refused its value");
    };
    // Nothing below advances colliderStep; the order of steps rests on Consume moving it on as it
    // hands out the current number.
    switch (ScriptedRun::Consume(s.colliderStep)) {
    case 0: {
        const std::filesystem::path glb =
            ParticleModelTests::Fixture(cars.Calibrations().Folder(), 1, false, std::nullopt, "image/png");
        cars.Import(glb, &GlbImporter::Read);
        modes_.catalogHomeOn = false;
        RebuildModel();
        ColliderFitTests::CheckFit(cars);
        set(0, "0.3");
        set(10, "0.4");
        set(15, "0.32");
        ApplyDraft();
        // The typed values are applied first, so the snapshot holds a car moved away from its
        // fitted state and undo has something exact to return to.
        s.beforeFit = cars.Document().Current();
        layout.Jump(0);
        // Focus starts on the section header; one step down must land on the button, which step 1
        // checks before confirming.
        c.focusId = Id::ColliderHeader;
        Check(InsideClip(*this, Id::RecalculateCollider) && EditorControls::PanelControl(Id::RecalculateCollider),
              "fit button missing or clipped");
        return FocusStep();
    }
    case 1:
        Check(FocusedAndHit(*this, Id::RecalculateCollider), "keyboard/controller focus did not reach button");
        c.pendingCapture = "collider-fitted";
        return MenuInput::Confirmed();
    case 2: {
        ColliderFitTests::CheckFit(cars);
        s.afterFit = cars.Document().Current();
        // The fit must change the document and also reach the preview; a fit that stopped at the
        // document would leave the old size on screen.
        Check(!(*s.afterFit == *s.beforeFit) && c.previewData && c.previewData->ColliderSize == s.afterFit->Size,
              "button did not apply fit");
        c.pendingCapture = "collider-undone";
        return ScriptedRun::Click(*this, Id::Undo);
    }
    case 3:
        Check(cars.Document().Current() == *s.beforeFit, "UI undo failed");
        return ScriptedRun::Click(*this, Id::RecalculateCollider);
    case 4:
        // Step 1 fitted through confirm and step 3 through a click, both from the same unfitted
        // state, so the two results must be equal.
        Check(cars.Document().Current() == *s.afterFit, "mouse fit differs from confirm");
        set(11, "0.7");
        ApplyDraft();
        // Editing field 11 must leave the collider size as it was: fitting happens on request, not
        // as a side effect of a wheel edit.
        Check(cars.Document().Current().Size == s.afterFit->Size, "wheel edit auto-fitted collider");
        layout.Toggle(0);
        Check(!Focusable(*this, Id::RecalculateCollider), "collapsed fit button is still interactive");
        layout.Jump(0);
        Check(BelowClipMisses(*this, Id::RecalculateCollider), "fit button ignores clip");
        set(8, "1");
        set(10, "0.1");
        // Field 8 at 1 and field 10 at 0.1 are in the document before the button is used; step 6
        // then wants the wheel's lowest point within 0.00002 of the floor.
        ApplyDraft();
        layout.Jump(1);
        c.focusId = Id::FrontAxleHeader;
        Check(InsideClip(*this, Id::GroundFrontAxle), "front ground button missing/clipped");
        return FocusStep();
    case 5:
        Check(FocusedAndHit(*this, Id::GroundFrontAxle), "ground button keyboard/controller focus");
        c.pendingCapture = "front-grounded";
        return MenuInput::Confirmed();
    case 6:
        Check(Grounded(cars, true), "front confirm did not ground wheels");
        set(13, "1");
        set(15, "0.1");
        ApplyDraft();
        layout.Jump(2);
        c.focusId = Id::RearAxleHeader;
        Check(InsideClip(*this, Id::GroundRearAxle), "rear ground button missing/clipped");
        c.pendingCapture = "rear-grounded";
        return ScriptedRun::Click(*this, Id::GroundRearAxle);
    case 7: {
        Check(Grounded(cars, false), "rear click did not ground wheels");
        // A drag of the front wheel radius to the right end of its track.
        constexpr int RadiusField = Id::FirstField + 10;
        // The drag runs in a fixed order: field chosen, Begin, Slide, EndSlider. Slide is given a
        // screen x, so a track at x 900 and 200 wide is dragged to 1100, its right end.
        modes_.sliderField = RadiusField;
        SliderDrag::Begin(cars);
        const Rectangle track = Layout::Slider(Bounds(RadiusField));
        Slide(static_cast<float>(track.X + track.Width));
        EndSlider();
        VehicleFloorTests::CheckFloor(cars);
        const VehicleCalibration& current = cars.Document().Current();
        // Dragging the radius to its end may shift the axle to keep the wheel on the floor, so the
        // preview is compared with the corrected document and not with the dragged value.
        Check(c.previewData && current.Rig && c.previewData->Front == current.Rig->Front,
              "preview lost auto-corrected height");
        layout.Toggle(1);
        layout.Toggle(2);
        Check(!Focusable(*this, Id::GroundFrontAxle) && !Focusable(*this, Id::GroundRearAxle),
              "collapsed ground buttons still interactive");
        layout.Jump(1);
        Check(BelowClipMisses(*this, Id::GroundFrontAxle), "ground button ignores clip");
        SuiteRun::Pass("COLLIDER_FIT_GPU_PASS: collider fit and both axle ground buttons; keyboard/controller confirm, "
                       "mouse, constrained slider, preview, undo and folding/clip. Temporary workspace only.");
        Exit();
        return MenuInput();
    }
    default: return MenuInput();
    }
}

} // namespace kitmoor
