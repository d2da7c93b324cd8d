/*
 * Paints the panel on a UiCanvas at fixed coordinates, in layers where later calls cover earlier
 * ones. Draw chooses between the clean preview's buttons alone and the full screen, with any open
 * modal painted on top. The buttons come from PreviewControls, MainControls and ModalControls,
 * asked for again at each draw, so labels, focus and enabled states follow the panel's present
 * state. The timeline turns seconds into pixels by the project's duration.
 */
#include "editor/film/CinemaPanel.h"

#include "shared/ui/NativeUi.h"
#include "shared/ui/UiCanvas.h"
#include "support/Culture.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

constexpr Color Ink = NativeUi::Ink;
constexpr Color Yellow = NativeUi::PrimaryYellow;
constexpr Color Cyan = NativeUi::AccentCyan;
constexpr Color Cream = NativeUi::Cream;
constexpr Color Grey = NativeUi::LavenderGrey;
constexpr Color Track = NativeUi::ButtonFill;
constexpr Color MarkerRed{255, 100, 134};

// A mode outside the four tested here, stopped or unknown, reads as REVISIÓN.
std::string ModeWord(std::string_view mode)
{
    if (mode == CinemaModes::Recording) return "GRABANDO";
    if (mode == CinemaModes::Rehearse) return "ENSAYO LIBRE";
    if (mode == CinemaModes::Playing) return "REPRODUCIENDO";
    if (mode == CinemaModes::Countdown) return "PREPARATE";
    return "REVISIÓN";
}

} // namespace

void CinemaPanel::Draw(UiCanvas& ui)
{
    // An exception in any layer ends this frame and goes to Fail instead of leaving Draw; what was
    // painted before it stays on the canvas.
    try {
        if (CleanPreview) {
            for (const Control& control : PreviewControls())
                ui.Button(control.Bounds, control.Label, control.Id == Focus, false, control.Enabled);
            return;
        }
        DrawMain(ui);
        // The modal must come last: its 1280 by 800 panel goes over the main screen drawn just
        // before.
        if (!Modal.empty()) DrawModal(ui);
    } catch (const std::exception& error) {
        Fail(error);
    }
}

void CinemaPanel::DrawMain(UiCanvas& ui)
{
    ui.Panel({0, 0, 328, 800}, Ink, 0);
    ui.Panel({0, 0, 1280, 90}, Ink, 0);
    ui.Panel({328, 610, 952, 190}, Ink, 0);
    ui.Text("THE VOKRA SPYRE", 20, 25, 11, Yellow);
    ui.Text(Session.Project.Name.value_or("") + " · " + (Session.Dirty ? "CAMBIOS SIN GUARDAR" : "SIN CAMBIOS NUEVOS"),
            340, 74, 11, Cyan, false, 910);
    for (const Control& control : MainControls()) {
        if (control.Id == TitleId) ui.SelectField(control.Bounds, control.Label, control.Id == Focus);
        else ui.Button(control.Bounds, control.Label, control.Id == Focus, control.Id == RecordId, control.Enabled);
    }
    const Culture& culture = Culture::Current();
    const double duration = Session.Project.Duration();
    // The cast drops the fraction, so a speed of 0.255 is shown as 25%.
    const int percent = static_cast<int>(Session.Project.Speed(Session.Time) * 100.0f);
    ui.Text(Numbers::Format(Session.Time, "0.00", culture) + " / " + Numbers::Format(duration, "0.00", culture) +
                " s · " + ModeWord(Session.Mode) + " · " + std::to_string(percent) + "%",
            340, 618, 13, Cyan, false, 916);
    DrawTimeline(ui);
    // A notice takes the place of the control hints for as long as it is not empty.
    std::string hint = Notice;
    if (hint.empty()) {
        if (SceneFocus && Session.FreeCamera)
            hint = "Vista libre: arrastrar / rueda · WASD + QE: mover · mando: sticks · Esc: panel";
        else if (SceneFocus)
            hint = "WASD / mando: conducir · Espacio: salto · Shift: nitro · F: disparar · Esc: pausar";
        else
            hint = "Clic en escena para controlar · Tab / flechas / mando: navegar · Enter / A: elegir";
    }
    ui.Text(hint, 18, 780, 11, Grey, false, 1238);
    // Rounding up shows 3 at 2.1 seconds left and keeps 1 on screen until the count reaches zero.
    if (Session.Mode == CinemaModes::Countdown)
        ui.Center(std::to_string(static_cast<int>(std::ceil(Session.Countdown))), Stage, 96, Yellow, true);
}

void CinemaPanel::DrawTimeline(UiCanvas& ui)
{
    const CinemaProject& project = Session.Project;
    // The floor keeps the divisions below defined when the project has no duration.
    const double d = std::max(project.Duration(), 0.01);
    const int width = Timeline.Width;
    // Maps seconds to a pixel column: 5 s of a 10 s project falls half the width along. Times past
    // the duration are not clamped.
    const auto x = [&](double t) { return Timeline.X + static_cast<int>(width * t / d); };
    ui.Panel(Timeline, Track, 5);
    // At least 2 pixels wide, so a very short stretch still shows.
    for (const CinemaTime& time : project.Times)
        ui.Panel({x(time.Start), 642, std::max(static_cast<int>(width * (time.End - time.Start) / d), 2), 24},
                 Cyan * 0.3f, 2);
    for (const CinemaCamera& camera : project.Cameras) ui.Panel({x(camera.At), 642, 3, 24}, Yellow, 0);
    for (const CinemaCamera& camera : project.Cameras)
        for (const CinemaKey& key : camera.Keys) ui.Panel({x(key.At), 646, 2, 16}, Cream, 0);
    // Markers gives frame numbers at 60 per second: frame 90 sits at 1.5 s.
    for (const CinemaActor& actor : project.Actors)
        for (std::int32_t i : Markers(actor))
            ui.Panel({Timeline.X + static_cast<int>(width * static_cast<double>(i) / 60.0 / d), 662, 2, 4}, MarkerRed, 0);
    // Drawn after the other marks so that the cursor is not hidden by them.
    ui.Panel({x(Session.Time), 640, 4, 28}, Cream, 0);
}

void CinemaPanel::DrawModal(UiCanvas& ui)
{
    ui.Panel({0, 0, 1280, 800}, Ink, 0);
    ui.Text(Title, 264, 80, 30, Cream, true, 750);
    if (Modal == "text") ui.Text(kitmoor::Text::ToUtf8(Entry) + "|", 280, 320, 22, Cream, false, 720);
    if (Modal == "confirm")
        ui.Text("Esta acción solo afecta el proyecto cinematográfico local.", 280, 340, 17, Grey, false, 720);
    for (const Control& control : ModalControls())
        ui.Button(control.Bounds, control.Label, control.Id == Focus, control.Id == ApplyId, control.Enabled);
    ui.Text(Notice.Text(), 264, 755, 12, Yellow, false, 750);
}

} // namespace kitmoor
