/*
 * Runs one frame of the film studio: UpdateCinema turns the devices into panel input, driving
 * controls or free camera motion, and DrawCinema paints the stage, the panel and the export
 * overlay. In an update a running export comes first, then an open choice dialog, then the panel
 * and the session. The host keeps the last frame's devices, from which new key presses and mouse
 * movement are measured. An export needs both halves, as Draw renders it and Update notices its
 * end.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/film/CinemaHostState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "shared/render/MapArtRenderer.h"
#include "shared/render/MenuInputReader.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace kitmoor {

namespace {

// 1280 by 720 is 16:9, the aspect DrawCinema gives the stage.
constexpr Rectangle PreviewArea{0, 40, 1280, 720};
constexpr std::string_view DrawAction = "MOSTRAR EL ESTUDIO";
constexpr float DragFactor = 0.006f;
constexpr float StickTurn = 1.6f;
constexpr float StickDeadZone = 0.16f;
// Just under a quarter turn (about 1.571), so the camera never passes over the top and its yaw can
// still be read back from the offset.
constexpr float PitchLimit = 1.5f;
constexpr float WheelZoom = 0.001f;
constexpr float NearestDistance = 0.15f;
constexpr float FarthestDistance = 120.0f;
constexpr float PanFactor = 0.0015f;
constexpr float SlowSpeed = 3.0f;
constexpr float FastSpeed = 12.0f;

constexpr Rectangle OverlayPanel{200, 280, 880, 210};
constexpr Color OverlayColor{21, 17, 38};
constexpr Color OverlayTitle{255, 216, 61};
constexpr Color OverlayHint{188, 179, 207};

bool Down(ButtonState state) { return state == ButtonState::Pressed; }

float Key(const KeyboardState& keyboard, Keys key) { return keyboard.IsKeyDown(key) ? 1.0f : 0.0f; }

bool Pressed(const KeyboardState& now, const KeyboardState& before, Keys key)
{
    // True only in the frame where the key goes down; a held key does not repeat.
    return now.IsKeyDown(key) && !before.IsKeyDown(key);
}

} // namespace

// ---- Update ---------------------------------------------------------------------------------------

void CatalogEditorGame::UpdateCinema(const GameTime& gameTime)
{
    EditorContext& c = context_;
    CinemaHostState& host = *cinema_;
    const KeyboardState& keyboard = c.keyboard;
    const MouseState& mouse = c.mouse;
    const GamePadState& pad = c.surface->WindowInput().Pad();
    const Point window = c.surface->WindowSize();
    CinemaPanel* panel = host.panel.get();
    CinemaSession* stage = host.Cinema.get();
    const bool textMode = panel != nullptr && (panel->Typing() || panel->SceneFocus);
    MenuInput input = c.menuReader.Read(keyboard, pad, mouse, window.X, window.Y, textMode);
    // Whatever the frame did, its devices are the next frame's previous ones.
    struct AtEnd {
        CinemaHostState& host;
        const KeyboardState& keyboard;
        const MouseState& mouse;
        const GamePadState& pad;
        // A destructor also runs when the handler below throws again. Done any earlier, this would
        // compare the devices with themselves, and no press or movement would be seen.
        ~AtEnd()
        {
            host.previousKeyboard = keyboard;
            host.previousMouse = mouse;
            host.previousPad = pad;
            ++host.frames;
        }
    } atEnd{host, keyboard, mouse, pad};

    try {
        if (host.CinemaExport) {
            CinemaVideo& video = *host.CinemaExport;
            if (input.CancelPressed) {
                host.ForgetExport();
                if (panel) panel->Notice = std::string(CinemaHostState::ExportCancelled);
            } else if (video.Complete()) {
                // Only a file moved onto the output is a saved video; any other end says why.
                const std::string notice = video.Succeeded() ? "Video guardado: " + host.exportPath.string()
                                                             : "No se pudo exportar: " + video.Error();
                // The notice is built first, because video refers to the export that the host
                // gives up here.
                host.ForgetExport();
                if (panel) panel->Notice = notice;
                // An export that ended by itself, saved or not, puts the film back at time 0; a
                // cancel skips this.
                if (stage) stage->Seek(0.0, false, gameTime.TotalGameTime.TotalSeconds());
            }
        } else if (c.choiceDialog.IsOpen()) {
            c.choiceDialog.Update(input, c.wheelDelta);
        } else if (panel != nullptr && stage != nullptr) {
            if (host.DroppedFile) {
                // Emptied before the load, so a file that fails is tried once and not again every
                // frame.
                const std::string path = *std::exchange(host.DroppedFile, std::nullopt);
                try {
                    LoadCinema(path);
                } catch (const KitmoorError& error) {
                    // Caught here, a bad dropped file only leaves a notice, even in a scripted
                    // run, and the rest of the frame goes on.
                    host.panel->Notice = error.what();
                }
            }
            // The panel may have been replaced by the load.
            panel = host.panel.get();
            // With the scene focused, only a new press of Escape or Start counts as cancel;
            // whatever else the menu reader took for one is dropped.
            if (panel->SceneFocus && panel->Modal.empty()) {
                const bool start = pad.IsButtonDown(Buttons::Start) && !host.previousPad.IsButtonDown(Buttons::Start);
                input.CancelPressed = Pressed(keyboard, host.previousKeyboard, Keys::Escape) || start;
            }
            host.panel->Update(input);
            // A command such as "new" or "open" puts another panel in the host, so the pointer is
            // fetched again after Update.
            panel = host.panel.get();
            // Worked out after the panel's update, which may have moved the focus, opened a modal
            // or brought up the studio selector.
            const bool driving = c.surface->WindowInput().Accepting() && panel->SceneFocus && panel->Modal.empty() &&
                                 !c.choiceDialog.IsOpen();
            kitmoor::Controls controls =
                host.driveInput.Read(keyboard, pad, mouse, driving, stage->Arena.Player->Grounded, window.X, window.Y,
                                     false);
            // The mouse buttons stay the panel's: fire is F, or the pad's own.
            controls.Fire = driving && (Pressed(keyboard, host.previousKeyboard, Keys::F) ||
                                        (host.driveInput.PadMode() && controls.Fire));
            const float elapsed = static_cast<float>(gameTime.ElapsedGameTime.TotalSeconds());
            const double now = gameTime.TotalGameTime.TotalSeconds();
            // Moved before Step, so the session steps with this frame's camera; while it is live
            // the camera stays put.
            if (driving && stage->FreeCamera && !stage->Live()) MoveCinemaCamera(elapsed, keyboard, mouse, pad);
            stage->Step(controls, elapsed, now, true);
            if (stage->Dirty && now - host.LastRecovery >= CinemaHostState::RecoveryPeriod) {
                RecoverCinema();
                // Advances even when the write was refused, so a failing disk is tried once per
                // period and not every frame.
                host.LastRecovery = now;
            }
        }
    } catch (const KitmoorError& error) {
        // A scripted run ends on it; an author reads it on the panel and goes on.
        if (ScriptedOrPreview() || !host.panel) throw;
        host.panel->Notice = error.what();
    }
}

// ---- Free camera ----------------------------------------------------------------------------------

void CatalogEditorGame::MoveCinemaCamera(float elapsed, const KeyboardState& keyboard, const MouseState& mouse,
                                         const GamePadState& pad)
{
    CinemaHostState& host = *cinema_;
    if (!host.Cinema) return;
    CinemaSession& stage = *host.Cinema;
    const MouseState& before = host.previousMouse;
    const CinemaPose pose = stage.FreePose;
    const Vector3 d = pose.Position - pose.Target;
    // The offset from target to camera becomes distance, yaw and pitch, and is rebuilt at the end.
    // An offset of (0, 3, 4) gives 5, 0 and asin(0.6), about 0.64. The floor of 0.1 avoids
    // dividing by zero when both points coincide.
    float distance = std::max(d.Length(), 0.1f);
    float yaw = std::atan2(d.X, d.Z);
    // Rounding can push the ratio slightly past 1, where asin gives NaN.
    float pitch = std::asin(std::clamp(d.Y / distance, -1.0f, 1.0f));

    const Point window = context_.surface->WindowSize();
    const std::optional<Vector2> pointer = MenuInputReader::Pointer(mouse.X, mouse.Y, window.X, window.Y);
    const bool over = pointer && CinemaPanel::Stage.Contains(*pointer);
    const auto dx = static_cast<float>(mouse.X - before.X);
    const auto dy = static_cast<float>(mouse.Y - before.Y);
    // The button must be down in both frames, so the movement before the press does not turn the
    // camera. A drag of 50 pixels turns it 0.3 radians.
    if (over && Down(mouse.LeftButton) && Down(before.LeftButton)) {
        yaw += dx * DragFactor;
        pitch += dy * DragFactor;
    }
    const Vector2 right = {GameInput::Deadzone(pad.ThumbSticks.Right.X, StickDeadZone),
                           GameInput::Deadzone(pad.ThumbSticks.Right.Y, StickDeadZone)};
    // The stick is a rate and is scaled by the frame time, 1.6 radians a second at full tilt; the
    // mouse difference is already a distance.
    yaw += right.X * elapsed * StickTurn;
    pitch -= right.Y * elapsed * StickTurn;
    pitch = std::clamp(pitch, -PitchLimit, PitchLimit);
    if (over) {
        const auto wheel = static_cast<float>(mouse.ScrollWheelValue - before.ScrollWheelValue);
        // The exponent makes equal steps cancel: a wheel change of 120 takes 10 to about 8.87, and
        // -120 brings it back to 10.
        distance = std::clamp(distance * std::exp(-WheelZoom * wheel), NearestDistance, FarthestDistance);
    }

    // Flattened to the ground, so W keeps its height whatever the pitch. At yaw 0 forward is (0,
    // 0, -1) and side is (1, 0, 0).
    const Vector3 forward = Vector3::Normalize(Vector3(-std::sin(yaw), 0.0f, -std::cos(yaw)));
    const Vector3 side = Vector3::Cross(forward, Vector3::Up);
    const Vector2 left = {GameInput::Deadzone(pad.ThumbSticks.Left.X, StickDeadZone),
                          GameInput::Deadzone(pad.ThumbSticks.Left.Y, StickDeadZone)};
    // Keys and pad add up on each axis, and opposite keys cancel.
    const Vector3 move = forward * (Key(keyboard, Keys::W) - Key(keyboard, Keys::S) + left.Y) +
                         side * (Key(keyboard, Keys::D) - Key(keyboard, Keys::A) + left.X) +
                         Vector3::Up * (Key(keyboard, Keys::E) - Key(keyboard, Keys::Q) + pad.Triggers.Right -
                                        pad.Triggers.Left);
    const float speed = keyboard.IsKeyDown(Keys::LeftShift) ? FastSpeed : SlowSpeed;
    // Moves the target, and the camera follows because its position is rebuilt from it. A frame of
    // 0.02 s covers 0.06 units, or 0.24 with Shift.
    Vector3 target = pose.Target + move * (elapsed * speed);
    // Scaled by distance, so a drag shifts the picture about equally near and far: 100 pixels at
    // distance 10 move the target 1.5 units against the drag.
    if (over && Down(mouse.RightButton) && Down(before.RightButton))
        target += side * (-dx * distance * PanFactor) + Vector3::Up * (dy * distance * PanFactor);

    const Vector3 offset(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    stage.FreePose = {target + offset * distance, target, pose.Fov};
}

// ---- Draw -----------------------------------------------------------------------------------------

void CatalogEditorGame::DrawCinema()
{
    EditorContext& c = context_;
    CinemaHostState& host = *cinema_;
    // The export draws its own frame before Begin starts the window's.
    if (host.CinemaExport) host.CinemaExport->Render(*c.primitives);
    c.surface->Begin(EditorContext::RenderQuality, EditorContext::Multisamples);
    CinemaSession* stage = host.Cinema.get();
    GraphicsDevice().Clear(MapArtRenderer::Background(stage ? stage->Project.Map.value_or("") : std::string()));
    CinemaPanel* panel = host.panel.get();
    if (stage != nullptr && panel != nullptr)
        DrawScenePass(panel->CleanPreview ? PreviewArea : CinemaPanel::Stage,
                      [&] { stage->Draw(*c.primitives, 16.0f / 9.0f); });
    BeginUi();
    Guarded(DrawAction, [&] {
        if (panel != nullptr) panel->Draw(*c.ui);
        // Later calls paint over earlier ones: the dialog covers the panel, and the export overlay
        // covers both.
        c.choiceDialog.Draw(*c.ui);
        // Leaves only this lambda; the batch is still ended and the frame presented.
        if (!host.CinemaExport) return;
        c.ui->Panel(OverlayPanel, OverlayColor, 18);
        c.ui->Text("EXPORTANDO VIDEO · " + host.CinemaExport->Progress(), 235, 320, 28, OverlayTitle, true, 810);
        c.ui->Text("Esc: cancelar · Podés dejar esta ventana en segundo plano.", 235, 400, 17, OverlayHint, false, 810);
    });
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    CaptureSmoke();
}

} // namespace kitmoor
