/*
 * Drives the editor through a fixed scenario, one numbered step per menu poll, and checks what the
 * previous step's input did before handing back the next input. SmokeMenu picks the handler from
 * the step number held in the scripted state, which also carries values from early steps to later
 * comparisons. The numbers don't run in order: 0 to 3 open a car from the catalog, 100 to 111
 * cover the equipment screen, 4 to 35 the calibrator, 112 and 113 the test drive, and 36 onward
 * goes to SmokeRun::Return. Later steps depend on the draft, camera and undo history left by
 * earlier ones.
 */
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/SmokeRun.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/vehicle/DriveState.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/math/Point.h"
#include "shared/render/GameAudio.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <string>

namespace kitmoor {

namespace {

using Id = ControlId;
using Slot = EquipmentAudition::Slot;

constexpr ScriptedGate Gate{"LC", 1800, "Editor graphical test timed out"};
// Steps above this number do nothing, so a new step with a higher number needs this raised as well
// as a branch in SmokeMenu.
constexpr int LastStep = 141;
constexpr float Frame = 1.0f / 60.0f;
constexpr float PreviewAspect = 560.0f / 360.0f;
// The three buttons of the equipment screen are pressed by position, not by control id, so these
// rectangles have to follow the screen's layout.
constexpr Rectangle PlayButton{320, 111, 235, 32};
constexpr Rectangle CarToggle{565, 111, 168, 32};
constexpr Rectangle FrameButton{743, 111, 137, 32};

void Check(bool condition, std::string_view message) { SmokeRun::Check(condition, message); }

MenuInput Click(CatalogEditorGame& game, int id) { return SmokeRun::Click(game, id); }

MenuInput Enter(CatalogEditorGame& game, std::string_view text)
{
    // The text goes in first and the confirmation is returned as this poll's input, so the result
    // can only be checked in a later step.
    ScriptedRun::Type(game, text);
    return MenuInput::Confirmed();
}

// std::endl flushes, so a passed phase is already in the output if a later check ends the run.
void Pass(std::string_view line) { std::cout << line << std::endl; }

// The row of slot k in the equipment screen's left list.
MenuInput SlotClick(int slot)
{
    // Rows are 70 pixels apart with slot 1 at y 154, so slot 3 is pressed at 154 + 70 * 2 = 294.
    return MenuInput::PointedAt({100.0f, static_cast<float>(154 + 70 * (slot - 1))}, true, true);
}

struct EquipmentView {
    BoundingBox Framing;
    Matrix View;
    Matrix Projection;

    // Compares the bounds and both matrices exactly, with no tolerance, so the slightest camera
    // drift counts as a change.
    bool operator==(const EquipmentView&) const = default;
};

EquipmentView Framing(CatalogEditorGame& game)
{
    // The matrices depend on the preview bounds as well as on the camera, so the box is kept in
    // the result: a piece that altered the framing would show up even if the camera's own values
    // stayed put.
    const BoundingBox box = game.Equipment().previewBounds;
    const StudioOrbitCamera::ViewMatrices m = game.EquipmentCamera().Matrices(box, PreviewAspect, false, false);
    return {box, m.View, m.Projection};
}

// One pointer update of the equipment camera, a frame long.
void Gesture(CatalogEditorGame& game, std::optional<Vector2> pointer, bool orbit, bool pan, float wheel = 0.0f,
             bool focused = true)
{
    game.UpdateEquipmentCamera(wheel, Frame, pointer, orbit, pan, focused);
}

// A missing audio object counts as silence, so this also holds for pieces without sound and after
// the screen has closed.
bool SoundSilent(const EquipmentState& e) { return !e.equipmentAudio || !e.equipmentAudio->Playing(); }

// False also when there is no audition at all; a check that needs one to exist has to test the
// pointer itself.
bool Playing(const EquipmentState& e) { return e.audition && e.audition->Playing(); }

// Step 101: orbit, pan, zoom, panel isolation and focus loss of the equipment camera.
void EquipmentCamera(CatalogEditorGame& game, const ScriptedState& s)
{
    Check(game.Modes().equipmentOpen, "Equipment screen did not open");
    StudioOrbitCamera& camera = game.EquipmentCamera();
    const EquipmentView before = Framing(game);

    // The first call presses at a point and the second moves 60 pixels along both x and y with the
    // button held, so yaw and pitch each get some travel to check.
    Gesture(game, Vector2(500, 300), true, false);
    Gesture(game, Vector2(560, 360), true, false);
    Check(camera.Yaw > -0.65f && camera.Pitch > 0.8f, "Equipment orbit lost an axis");

    // A call with no button held ends the orbit, so the pan that follows starts from its own press
    // point.
    Gesture(game, Vector2(560, 360), false, false);
    Gesture(game, Vector2(560, 360), false, true);
    Gesture(game, Vector2(580, 370), false, true);
    Check(camera.Pan != Vector3::Zero, "Equipment cannot pan");

    // The wheel moves the zoom's target and the current value eases after it; the 15 further
    // frames give it a quarter of a second. The matrices are compared too, because a zoom that
    // changes only its number would not reach the picture.
    Gesture(game, Vector2(580, 370), false, false, 120.0f);
    for (int i = 0; i < 15; ++i) Gesture(game, Vector2(580, 370), false, false);
    const EquipmentView zoomed = Framing(game);
    Check(camera.Zoom.Current < 1.0f && (zoomed.View != before.View || zoomed.Projection != before.Projection),
          "Equipment zoom not used by the viewport");

    // The press and wheel at x 1050 fall on the piece list. The pointer then enters the viewport
    // with the button still held, and yaw must stay put, since a drag belongs to the place where
    // it was pressed.
    const float zoomTarget = camera.Zoom.Target;
    Gesture(game, Vector2(1050, 200), true, false, 120.0f);
    const float yaw = camera.Yaw;
    Gesture(game, Vector2(500, 300), true, false);
    Check(camera.Zoom.Target == zoomTarget && camera.Yaw == yaw, "Piece-list gesture leaked into viewport");

    // No pointer and no focus must drop the gesture. The pointer then comes back 20 pixels right
    // and 30 down with no button, and a pan still alive would take that as movement.
    Gesture(game, std::nullopt, false, false, 0.0f, false);
    const Vector3 pan = camera.Pan;
    Gesture(game, Vector2(600, 400), false, false);
    Check(camera.Pan == pan, "Focus loss kept camera gesture alive");

    // The equipment camera is separate from the studio's: yaw and pitch are compared with the
    // values stored in step 100, the calibration with the one stored in step 3.
    const StudioCamera& studio = game.Studio().camera;
    Check(studio.Yaw == s.smokeYaw && studio.Pitch == s.smokePitch &&
              game.Context().carModel->Document().Current() == *s.smokeInitial,
          "Equipment camera changed calibration or main camera");
}

// Step 110 for the nitro: a user zoom and pan, then every catalog nitro on the car.
void NitroCamera(CatalogEditorGame& game)
{
    EditorWorkspace& cars = *game.Context().carModel;
    // Wheel travel opposite to that of step 101, followed by 45 frames, or 0.75 s, of easing. The
    // reference framing is taken only after this zoom and the pan below, so the loop tests a view
    // set by the user, not the default one.
    Gesture(game, Vector2(500, 300), false, false, -120.0f);
    for (int i = 0; i < 45; ++i) Gesture(game, Vector2(500, 300), false, false);
    Gesture(game, Vector2(500, 300), false, true);
    Gesture(game, Vector2(518, 311), false, true);
    Gesture(game, Vector2(518, 311), false, false);
    const EquipmentView framed = Framing(game);
    const GarageCatalog& catalog = cars.Catalog();
    for (std::size_t i = 0; i < catalog.Count(Slot::Nitro); ++i) {
        const std::optional<std::string> id = catalog.Id(Slot::Nitro, i);
        if (!id) continue;
        // Each nitro is applied, rebuilt and compared, then undone and rebuilt, so every round
        // starts from the same car and the draft does not collect changes.
        cars.SetEquipment(Slot::Nitro, *id);
        game.RebuildModel();
        Check(Framing(game) == framed, "Nitro selection moved camera or zoom");
        cars.Undo();
        game.RebuildModel();
    }
    game.StepEquipmentPreview(0.05f, true);
}

// Step 110 for the engine: a new engine article replaces the running preview and its sound.
void EngineSwap(CatalogEditorGame& game)
{
    EditorWorkspace& cars = *game.Context().carModel;
    EquipmentState& e = game.Equipment();
    // Step 110 has just found the preview stopped, so it is started again here; the swap below
    // must have a running clip and a time above zero to replace.
    if (!Playing(e)) e.audition->Toggle();
    game.StepEquipmentPreview(0.05f, true);
    const float ran = e.audition->Time();

    // The new engine is written to the same local store the cars use. RefreshCatalog has to come
    // after Save and before SetEquipment, so that the new id is in the catalog when it is chosen.
    ArticleWorkspace articles(cars.LocalStore().DirectoryPath());
    articles.Create("engine");
    constexpr std::array<std::uint8_t, 4> White{255, 255, 255, 255};
    articles.Save(articles.Compile(true), ImageCodec::EncodePng(White.data(), 1, 1));
    cars.RefreshCatalog();
    cars.SetEquipment(Slot::Engine, *articles.Current()->Id);
    game.RebuildModel();
    // A clock lower than the time the old preview had reached shows that the audition was replaced
    // or restarted, not carried over. The pointer is tested first because a missing audition would
    // otherwise look like a stopped one.
    Check(e.audition && e.audition->Time() < ran && !e.audition->Playing() && SoundSilent(e),
          "Piece change kept stale preview/sound");

    // Starts the new engine's preview so that pausing has something to stop; a pause has to end
    // both the animation and the sound.
    e.audition->Toggle();
    game.StepEquipmentPreview(0.05f, true);
    game.PauseEquipmentPreview();
    Check(!Playing(e) && SoundSilent(e), "Focus loss left sound active");
    cars.Undo();
    game.RebuildModel();
}

// Steps 107 to 111: each slot's preview, then leaving the screen.
MenuInput PreviewLoop(CatalogEditorGame& game, ScriptedState& s, int step)
{
    EditorContext& c = game.Context();
    EquipmentState& e = game.Equipment();
    const int k = s.smokeKind;
    // Read before the switch and used for both button clicks: a piece without animation gets
    // neither the play click in 107 nor the stop click in 109.
    const bool animated = e.audition && e.audition->Animated();
    switch (step) {
    case 107:
        Check(game.Modes().equipmentOpen && e.slot == k && e.audition, "Wrong equipment preview row");
        // Nitro and explosion are expected to play by themselves. Other animated pieces are
        // started by the click returned below; clicking one that already plays would stop it.
        Check(e.audition->Playing() == (k == Slot::Nitro || k == Slot::Explosion), "Unexpected autoplay");
        ScriptedRun::Advance(s.smokeStep);
        return animated && !e.audition->Playing() ? ScriptedRun::Click(PlayButton) : MenuInput();
    case 108: {
        // 90 frames of 1/60 s run the preview for 1.5 s inside one step, so effects, sound and
        // wheels can be checked at once without waiting for real frames.
        for (int i = 0; i < 90; ++i) game.StepEquipmentPreview(Frame, true);
        const bool carShown = k == Slot::Wheel || k == Slot::Cannon || k == Slot::Nitro || k == Slot::Engine;
        Check(e.audition->ShowCar() == carShown, "Wrong visible subject");
        if (k == Slot::Projectile || k == Slot::Nitro)
            Check(e.audition->Effects().Count() > 0, "Effect missing in preview");
        // A piece without a sound key is not expected to make a sound, so the audio object is only
        // required when there is a key.
        if (e.audition->SoundKey())
            Check(e.equipmentAudio && e.equipmentAudio->Playing() && !e.equipmentAudio->Error(),
                  "Selected loadout sound did not start");
        if (k == Slot::Wheel || k == Slot::Nitro || k == Slot::Engine)
            Check(e.audition->WheelAngle() != 0.0f, "Wheels did not animate");
        // The toggle is pressed for the picture and pressed again in step 109, so the explosion's
        // view setting ends as it began.
        if (k == Slot::Explosion) game.VehicleEquipmentInput(ScriptedRun::Press(CarToggle));
        c.pendingCapture = "equipment-kind-" + std::to_string(k);
        return ScriptedRun::Advance(s.smokeStep);
    }
    case 109:
        if (k == Slot::Explosion) game.VehicleEquipmentInput(ScriptedRun::Press(CarToggle));
        ScriptedRun::Advance(s.smokeStep);
        return animated ? ScriptedRun::Click(PlayButton) : MenuInput();
    case 110:
        Check(!Playing(e) && SoundSilent(e), "Stop button left sound or animation active");
        if (k == Slot::Nitro) {
            NitroCamera(game);
            c.pendingCapture = "nitro-fixed-camera";
            Pass("NITRO_CAMERA_PASS: every catalog nitro preserves car framing and user pan/zoom.");
        }
        // Slots are walked in ascending order with Engine last. For slot 2, smokeKind becomes 3,
        // the step returns to 107, and the click on row 3 is what 107 then checks against e.slot.
        if (k < Slot::Engine) {
            s.smokeKind = k + 1;
            s.smokeStep = 107;
            return SlotClick(s.smokeKind);
        }
        // The swap needs the screen still open, so it runs before the cancel that closes it; step
        // 111 then checks that the audition and audio were released.
        EngineSwap(game);
        s.smokeStep = 111;
        return MenuInput::Cancelled();
    default:
        Check(!game.Modes().equipmentOpen && !e.audition && !e.equipmentAudio, "Leaving equipment leaked resources");
        Pass("EQUIPMENT_PREVIEW_GPU_PASS: seven rendered categories, selected clips, wheels/effects, stop, swap, "
             "focus loss and disposal.");
        // The equipment phase ends here and the calibrator phase, numbered from 4, begins.
        s.smokeStep = 4;
        return MenuInput();
    }
}

// Steps 100 to 105: the equipment screen's camera.
MenuInput EquipmentSteps(CatalogEditorGame& game, ScriptedState& s, int step)
{
    EditorContext& c = game.Context();
    StudioOrbitCamera& camera = game.EquipmentCamera();
    switch (step) {
    case 100:
        // Stored before the screen opens, for the comparisons in steps 101 and 105 that show the
        // studio camera was left alone.
        s.smokeYaw = game.Studio().camera.Yaw;
        s.smokePitch = game.Studio().camera.Pitch;
        ScriptedRun::Advance(s.smokeStep);
        return Click(game, Id::Equipment);
    case 101:
        EquipmentCamera(game, s);
        c.pendingCapture = "equipment-camera";
        return ScriptedRun::Advance(s.smokeStep);
    case 102: ScriptedRun::Advance(s.smokeStep); return ScriptedRun::Click(FrameButton);
    case 103:
        // Compared exactly and on the current zoom, not the target, so a reframe has to take
        // effect at once instead of easing back.
        Check(camera.Zoom.Current == 1.0f && camera.Pan == Vector3::Zero, "Equipment reframe failed");
        c.pendingCapture = "equipment-framed";
        return ScriptedRun::Advance(s.smokeStep);
    case 104: ScriptedRun::Advance(s.smokeStep); return MenuInput::Cancelled();
    case 105:
        Check(!game.Modes().equipmentOpen && game.Studio().camera.Yaw == s.smokeYaw &&
                  game.Studio().camera.Pitch == s.smokePitch,
              "Back changed calibrator camera");
        Pass("EQUIPMENT_CAMERA_PASS: 2-axis orbit, pan, smooth zoom wired to matrices, panel isolation, focus loss, "
             "reframe and unchanged calibration/main camera.");
        s.smokeStep = 106;
        return MenuInput();
    case 106:
        // Opens the screen a second time, now to go through the slots starting with Wheel.
        s.smokeKind = Slot::Wheel;
        ScriptedRun::Advance(s.smokeStep);
        return Click(game, Id::Equipment);
    default: return PreviewLoop(game, s, step);
    }
}

// Step 22: the inspector's scroll, clip and keyboard reveal, then a press on the opacity slider.
MenuInput InspectorScrolling(CatalogEditorGame& game, ScriptedState& s)
{
    InspectorLayout& layout = game.Inspector().layout;
    const float zoom = game.Studio().camera.Zoom.Current;
    const float scroll = layout.Scroll.Current;
    // The pointer at x 1100 is over the inspector, so the wheel must scroll the panel and leave
    // the studio zoom alone. The layout is stepped one frame because the scroll position eases,
    // and the offset must have room to shrink.
    game.ScrollInspector(120.0f, 1100.0f, 300.0f);
    layout.Step(Frame);
    Check(layout.Scroll.Current < scroll && game.Studio().camera.Zoom.Current == zoom,
          "Inspector scroll changed camera");

    // At the bottom of the scroll the first field lies outside the visible column, so a point
    // there must not hit it even though its rectangle still exists.
    layout.Set(layout.MaxScroll());
    Check(!InspectorLayout::Hit(Point(1000, 50), game.Bounds(Id::FirstField)), "Clipped field accepted input");

    // The field is still scrolled out of view here, so giving it the focus must bring its whole
    // rectangle inside the clip, not just part of it.
    game.Context().focusId = Id::FirstField;
    game.RevealFocus();
    const Rectangle field = game.Bounds(Id::FirstField);
    Check(InspectorLayout::ColumnClip.Contains(field), "Keyboard focus failed to reveal field");

    ScriptedRun::Advance(s.smokeStep);
    const Rectangle opacity = game.Bounds(Id::BodyOpacity);
    // The press lands 35 percent along the slider: for a width of 200 that is 70 pixels from its
    // left edge. Step 23 expects an opacity of 0.35 within 0.001.
    const float x = static_cast<float>(opacity.X) + 0.35f * static_cast<float>(opacity.Width);
    return MenuInput::PointedAt({x, ScriptedRun::Centre(opacity).Y}, true, true);
}

// Step 35: the test drive of the unsaved car, once its arena has run 1.7 s.
MenuInput DriveChecks(CatalogEditorGame& game, ScriptedState& s)
{
    const DriveState& d = game.Drive();
    const EditorWorkspace& cars = *game.Context().carModel;
    // 1.5 is the unsaved width typed in step 31 and brought back by the undo in step 33, so the
    // drive must use the draft, not the saved car.
    Check(game.Modes().driveActive && d.Data && d.Data->ColliderSize.X == 1.5f, "Drive lost draft");
    // Returns without advancing, so the step repeats on each poll until the arena has run long
    // enough for movement, nitro and shots to show.
    if (d.Arena.Elapsed < 1.7f) return MenuInput();
    Check(d.Arena.Player->Speed() > 1.0f, "Car did not move");
    Check(d.Effects->Boosts() > 0 && d.Effects->Count() > 0 && d.EffectsRenderer->DrawCalls() > 0,
          "Drive nitro missing from GPU");
    Check(!d.Arena.Shots.empty(), "Drive blocked projectiles");
    const VehicleCalibration& calibration = cars.Document().Current();
    Check(d.Data->CannonId == cars.Selection().At(Slot::Cannon) && calibration.Rig &&
              d.Data->WeaponPoint == calibration.Rig->Weapon,
          "Drive lost cannon or mount");
    game.Context().pendingCapture = "drive";
    // Jumps to 112 because 36 already belongs to the phase after the drive.
    s.smokeStep = 112;
    return MenuInput();
}

// Step 113: the elimination, the reset and the drive's jump and landing sounds.
void DriveRestart(CatalogEditorGame& game)
{
    DriveState& d = game.Drive();
    const EditorWorkspace& cars = *game.Context().carModel;
    Vehicle& car = *d.Arena.Player;
    // A knocked-out car of the drive is disabled until it respawns.
    Check(car.Disabled && d.Arena.Tombstones.size() == 1 && d.Effects->Eliminations() == 1 &&
              d.EffectsRenderer->DrawCalls() > 0,
          "Drive elimination effects missing");
    game.ResetDrive();
    // The reset must clear shots, tombstones and effects and bring the player back from the
    // disabled state the elimination left.
    Check(d.Arena.Shots.empty() && d.Arena.Tombstones.empty() && d.Effects->Count() == 0 &&
              !d.Arena.Player->Disabled,
          "Drive restart retained effects");
    Check(cars.CurrentDirty() && cars.Document().Current().Size.X == 1.5f, "Drive changed unsaved calibration");

    const GameAudio& audio = *game.Context().previewAudio;
    const std::int64_t played = audio.PlayedCount();
    // The player is fetched from the arena again after the reset instead of reusing the reference
    // taken before it.
    Vehicle& driven = *d.Arena.Player;
    // A fresh physics world and zero velocities take out the arena's influence, so the sounds
    // counted below come from the jump and the fall alone.
    driven.World = std::make_shared<PhysicsWorld>();
    driven.Velocity = Vector3::Zero;
    driven.AngularVelocity = Vector3::Zero;
    Controls jump;
    jump.Jump = true;
    game.StepDrive(jump, Frame, d.Arena.Elapsed);
    Check(audio.Enabled() && audio.PlayedCount() == played + 1, "Drive jump audio missing");

    // At 12 units per second the car falls 0.2 per frame, so a drop of 1 unit takes about five of
    // the 12 frames. The rest would expose a repeated sound: the count must be exactly two above
    // the start, one for the jump and one for the landing.
    driven.Position = Vector3(0.0f, 1.0f, 0.0f);
    driven.Velocity = Vector3(0.0f, -12.0f, 0.0f);
    for (int i = 0; i < 12; ++i) game.StepDrive(Controls(), Frame, d.Arena.Elapsed);
    Check(audio.PlayedCount() == played + 2, "Drive landing audio missing or repeated");
}

// Steps 4 to 35 and 112, 113: typed fields, views, sections, sliders, saving and the test drive.
MenuInput StudioSteps(SmokeAccess& a, int step)
{
    CatalogEditorGame& game = a.Game;
    ScriptedState& s = a.State;
    EditorContext& c = game.Context();
    EditorWorkspace& cars = *c.carModel;
    const EditorModes& m = game.Modes();
    // Returns a copy, so a value stored from it, as in step 29, does not follow later edits.
    const auto calibration = [&cars] { return cars.Document().Current(); };
    // Looks up the preview data at each call, so a check sees the data as composed after the
    // latest edit.
    const auto composed = [&c]() -> const CatalogData& { return *c.previewData; };
    const auto view = [&game] { return game.Studio().camera.ViewMode; };
    // The input is built before this runs, so clicks and typing act first and the step number
    // moves afterwards.
    const auto advance = [&s](MenuInput input) {
        ScriptedRun::Advance(s.smokeStep);
        return input;
    };
    switch (step) {
    case 4: return advance(Click(game, Id::FirstField));
    // The comma is typed as a decimal separator: step 6 expects 1.234, not 1234.
    case 5: Check(m.numberField == Id::FirstField, "Numeric edit not opened"); return advance(Enter(game, "1,234"));
    case 6:
        Check(calibration().Size.X == 1.234f && cars.CurrentDirty(), "Numeric edit failed");
        c.pendingCapture = "front";
        return advance(Click(game, Id::ViewFront));
    case 7:
        Check(view() == StudioView::Front, "Front view missing");
        c.pendingCapture = "side";
        return advance(Click(game, Id::ViewSide));
    case 8:
        Check(view() == StudioView::Side, "Side view missing");
        c.pendingCapture = "top";
        return advance(Click(game, Id::ViewTop));
    case 9: Check(view() == StudioView::Top, "Top view missing"); return advance(Click(game, Id::FrontAxleHeader));
    case 10:
        Check(!game.Inspector().layout.Expanded[1], "Accordion did not fold");
        return advance(Click(game, Id::FrontAxleHeader));
    case 11:
        Check(game.Inspector().layout.Expanded[1], "Accordion did not reopen");
        // Field numbers are offsets from FirstField. The front axle section must be open again by
        // now, because this field is clicked on screen.
        return advance(Click(game, Id::FirstField + 10));
    case 12: return advance(Enter(game, "0.175"));
    case 13:
        Check(composed().Front.Radius == 0.175f, "Front axle not applied");
        c.pendingCapture = "front-axle";
        return advance(Click(game, Id::ViewSide));
    case 14: return advance(Click(game, Id::FirstField + 16));
    case 15: return advance(Enter(game, "0.19"));
    case 16:
        Check(composed().Rear.Width == 0.19f, "Rear width not applied");
        c.pendingCapture = "rear-axle";
        return advance(MenuInput());
    case 17: return advance(Click(game, Id::FirstField + 18));
    case 18: return advance(Enter(game, "0.44"));
    case 19:
        Check(composed().WeaponPoint.Y == 0.44f, "Weapon mount not applied");
        return advance(Click(game, Id::FirstField + 22));
    case 20: return advance(Enter(game, "0.6"));
    case 21:
        Check(composed().NitroPoint.Z == 0.6f, "Nitro mount not applied");
        c.pendingCapture = "mounts";
        return advance(MenuInput());
    case 22: return InspectorScrolling(game, s);
    case 23:
        Check(game.OpacityDrag() && std::abs(game.Opacity() - 0.35f) <= 0.001f, "Opacity drag failed");
        // A scripted frame neither moves nor ends a drag by itself.
        a.OpacityDrag = false;
        c.pendingCapture = "translucent";
        return advance(MenuInput());
    case 24: return advance(Click(game, Id::ShowBody));
    case 25:
        Check(!game.Studio().showBody, "Hide body failed");
        c.pendingCapture = "guides";
        return advance(MenuInput());
    // A second click on the same toggle shows the body again, undoing step 24.
    case 26: return advance(Click(game, Id::ShowBody));
    case 27: {
        // Step 22 and the clicks since may have scrolled the panel, so the field is brought into
        // view before its slider position is read.
        game.Inspector().layout.RevealField(0);
        const Rectangle track = InspectorLayout::Slider(game.Inspector().layout.Field(0));
        return advance(MenuInput::PointedAt(
            {static_cast<float>(track.X + 20), static_cast<float>(track.Y + track.Height / 2)}, true, true));
    }
    case 28: {
        Check(m.sliderField == Id::FirstField, "Slider did not capture");
        const Rectangle track = InspectorLayout::Slider(game.Inspector().layout.Field(0));
        // Two moves and a release follow the press of step 27. One undo must then bring back
        // 1.234, which shows that the whole gesture is a single history entry.
        game.Slide(static_cast<float>(track.X + 30));
        game.Slide(static_cast<float>(track.X + 45));
        game.EndSlider();
        return advance(Click(game, Id::Undo));
    }
    case 29:
        Check(calibration().Size.X == 1.234f, "Slider undo did not restore whole gesture");
        // The value is kept just before saving; steps 30 and 33 compare the stored and the
        // reloaded calibration with it.
        s.smokeSaved = calibration();
        c.pendingCapture = "saved";
        return advance(Click(game, Id::SaveCar));
    case 30: {
        std::string status;
        const VehicleCalibration stored = cars.Calibrations().Load(*s.smokeInitial, status);
        Check(!cars.CurrentDirty() && stored == *s.smokeSaved, "Save/readback failed");
        return advance(Click(game, Id::FirstField));
    }
    case 31: return advance(Enter(game, "1.5"));
    // Discarding must return to the saved value, but it stays undoable: step 34 expects the undo
    // to bring back 1.5 and the dirty mark.
    case 32: return advance(Click(game, Id::DiscardChanges));
    case 33:
        Check(calibration() == *s.smokeSaved && !cars.CurrentDirty(), "Reload failed");
        return advance(Click(game, Id::Undo));
    case 34:
        Check(calibration().Size.X == 1.5f && cars.CurrentDirty(), "Undo reload failed");
        return advance(Click(game, Id::TestDrive));
    case 35: return DriveChecks(game, s);
    case 112: {
        Controls ko;
        // One frame with the knock-out control set; step 113 then looks for the disabled car, its
        // tombstone and the effects.
        ko.TestKo = true;
        game.StepDrive(ko, Frame, game.Drive().Arena.Elapsed);
        c.pendingCapture = "drive-explosion";
        return advance(MenuInput());
    }
    default:
        DriveRestart(game);
        Pass("DRIVE_AUDIO_PASS: native jump and landing playback, one sound each.");
        Pass("DRIVE_EQUIPMENT_PASS: composed cannon/mount, moving vehicle, live projectiles, GPU nitro/explosion, "
             "tombstone, reset and unchanged draft.");
        s.smokeStep = 36;
        return MenuInput();
    }
}

} // namespace

void SmokeRun::Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

MenuInput SmokeRun::Click(CatalogEditorGame& game, int id)
{
    // On the catalog page there is no inspector to scroll, so the control is clicked directly.
    if (game.Modes().catalogHomeOn) return ScriptedRun::Click(game, id);
    InspectorLayout& layout = game.Inspector().layout;
    // Ids from FirstField to FirstField + 22 are the number fields. The field is scrolled into
    // view first, and the click goes to its number box, not its slider; its rectangle must be read
    // after the scroll.
    if (id >= Id::FirstField && id <= Id::FirstField + 22) {
        const int field = id - Id::FirstField;
        layout.RevealField(field);
        return ScriptedRun::Click(InspectorLayout::Number(layout.Field(field)));
    }
    // Other panel controls may be scrolled out of sight too, and a click outside the visible
    // column would not register.
    if (EditorControls::PanelControl(id)) layout.Reveal(game.Bounds(id));
    return ScriptedRun::Click(game, id);
}

MenuInput CatalogEditorGame::SmokeMenu()
{
    if (Properties.ImportSmoke) return ImportSmokeMenu();
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ScriptedState& s = *scripted_;
    const int step = s.smokeStep;
    if (step > LastStep) return MenuInput();
    EditorContext& c = context_;
    SmokeAccess access{*this, s, graphics_, form_, opacity_, opacityDrag_,
                       c.carModel->LocalStore().DirectoryPath().parent_path()};
    // Tested apart from the 4 to 35 range because the drive's last two steps are numbered after
    // the equipment steps.
    if (step == 112 || step == 113) return StudioSteps(access, step);
    if (step >= 100 && step <= 111) return EquipmentSteps(*this, s, step);
    if ((step >= 36 && step <= 57) || step == 141) return SmokeRun::Return(access, step);
    if (step >= 4 && step <= 35) return StudioSteps(access, step);
    // The values between the scenario's phases have no step.
    if (step > 3) return MenuInput();
    switch (step) {
    case 0:
        // Stays on step 0 until the warm-up is over, so the first picture and click do not come
        // too early.
        if (ScriptedRun::WarmingUp(*this)) return MenuInput();
        s.smokeTarget = "super-muscle";
        c.pendingCapture = "catalog";
        ScriptedRun::Advance(s.smokeStep);
        return SmokeRun::Click(*this, Id::CatalogSearch);
    case 1:
        SmokeRun::Check(modes_.searchActive, "Search not opened");
        ScriptedRun::Advance(s.smokeStep);
        return Enter(*this, s.smokeTarget);
    case 2: {
        const std::vector<std::string> cars = Cars();
        // The search must narrow the list to exactly this car, because the next click simply takes
        // the first row.
        SmokeRun::Check(cars.size() == 1 && cars[0] == s.smokeTarget, "Search failed");
        ScriptedRun::Advance(s.smokeStep);
        return SmokeRun::Click(*this, Id::FirstRow);
    }
    default:
        SmokeRun::Check(!modes_.catalogHomeOn, "Catalog did not open calibrator");
        // Taken before any edit, as the baseline for step 101 and for loading the saved
        // calibration in step 30.
        s.smokeInitial = c.carModel->Document().Current();
        c.pendingCapture = "overview";
        s.smokeStep = 100;
        return MenuInput();
    }
}

} // namespace kitmoor
