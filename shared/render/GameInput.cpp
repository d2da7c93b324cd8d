/*
 * Each frame's device snapshots become one Controls value here. Read decides whether the pad or
 * the keyboard and mouse is in charge, then passes the work to PadControls or KeyboardControls.
 * Both find fresh presses by comparing with the snapshots of the previous call, so Read has to run
 * every frame, disabled ones included, and may store the new snapshots only after they have been
 * compared.
 */
#include "shared/render/GameInput.h"

#include "framework/input/Mouse.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// The threshold lies above the 0.16 and 0.18 dead zones, so a light stick push steers once pad
// mode is on but does not switch to it.
constexpr float ActivityThreshold = 0.28f;
constexpr float LookScale = 0.001537f;

bool Down(ButtonState state) { return state == ButtonState::Pressed; }

float Held(bool down) { return down ? 1.0f : 0.0f; }

bool PadActive(const GamePadState& pad)
{
    if (pad.ThumbSticks.Left.Length() > ActivityThreshold || pad.ThumbSticks.Right.Length() > ActivityThreshold)
        return true;
    if (pad.Triggers.Left > ActivityThreshold || pad.Triggers.Right > ActivityThreshold) return true;
    for (Buttons button : {Buttons::A, Buttons::B, Buttons::X, Buttons::Y, Buttons::LeftShoulder,
                           Buttons::RightShoulder, Buttons::LeftStick, Buttons::RightStick, Buttons::DPadUp,
                           Buttons::DPadDown, Buttons::DPadLeft, Buttons::DPadRight, Buttons::Start, Buttons::Back})
        if (pad.IsButtonDown(button)) return true;
    return false;
}

} // namespace

// Rescales what lies beyond the dead zone, so the output grows from 0 at its edge to 1 at full
// deflection instead of jumping. With a dead zone of 0.16, -0.58 gives -(0.58 - 0.16) / 0.84 =
// -0.5. deadZone must stay below 1, or the divisor reaches zero.
float GameInput::Deadzone(float value, float deadZone)
{
    const float magnitude = std::fabs(value);
    if (magnitude <= deadZone) return 0.0f;
    return std::copysign(1.0f, value) * (magnitude - deadZone) / (1.0f - deadZone);
}

Controls GameInput::Read(const KeyboardState& keyboard, const GamePadState& pad, const MouseState& mouse,
                         bool enabled, bool cameraKey, int windowWidth, int windowHeight, bool recentreMouse)
{
    bool keyPressed = false;
    // Only a key that was up last time counts, so one held since before cannot take control back
    // from the pad.
    for (Keys key : keyboard.GetPressedKeys())
        if (previousKeyboard_.IsKeyUp(key)) keyPressed = true;
    const bool anyButton = Down(mouse.LeftButton) || Down(mouse.MiddleButton) || Down(mouse.RightButton) ||
                           Down(mouse.XButton1) || Down(mouse.XButton2);
    const bool moved = mouse.X != previousMouse_.X || mouse.Y != previousMouse_.Y;
    const bool buttonChanged =
        mouse.LeftButton != previousMouse_.LeftButton || mouse.RightButton != previousMouse_.RightButton;
    // Bare pointer movement is not enough to leave pad mode; a mouse button must be down or have
    // changed. The pad is tested afterwards, so it wins when both are used in one frame, and an
    // unplugged pad always hands back to the keyboard.
    if (keyPressed || (moved && anyButton) || buttonChanged) padMode_ = false;
    if (pad.IsConnected && PadActive(pad)) padMode_ = true;
    if (!pad.IsConnected) padMode_ = false;

    Controls controls;
    // Disabled input returns default controls but still stores the snapshots, so keys held
    // meanwhile are not fresh presses afterwards and the mouse makes no leap.
    if (!enabled) {
        look_ = Vector2();
        previousMouse_ = mouse;
    } else if (padMode_) {
        look_ = Vector2();
        controls = PadControls(pad);
        previousMouse_ = mouse;
    } else {
        controls = KeyboardControls(keyboard, mouse, cameraKey, windowWidth, windowHeight, recentreMouse);
    }
    previousKeyboard_ = keyboard;
    previousPad_ = pad;
    return controls;
}

Controls GameInput::KeyboardControls(const KeyboardState& keyboard, const MouseState& mouse, bool cameraKey,
                                     int windowWidth, int windowHeight, bool recentreMouse)
{
    const auto held = [&](Keys key) { return keyboard.IsKeyDown(key); };
    const auto pressed = [&](Keys key) { return keyboard.IsKeyDown(key) && previousKeyboard_.IsKeyUp(key); };

    const bool rightHeld = Down(mouse.RightButton);
    MouseState current = mouse;
    // The look offset builds up only from the second frame of holding the button, when there is a
    // previous position to measure from. At sensitivity 1, moving 100 pixels adds 0.1537; letting
    // go resets it to zero.
    if (rightHeld && Down(previousMouse_.RightButton)) {
        float dx = static_cast<float>(mouse.X - previousMouse_.X);
        float dy = static_cast<float>(mouse.Y - previousMouse_.Y);
        if (InvertMouseY) dy = -dy;
        look_.X = std::clamp(look_.X + dx * MouseSensitivity * LookScale, -1.0f, 1.0f);
        look_.Y = std::clamp(look_.Y + dy * MouseSensitivity * LookScale, -1.0f, 1.0f);
    } else {
        look_ = Vector2();
    }
    // The centre is also stored as the previous position below, otherwise the jump back would read
    // as movement in the next frame.
    if (rightHeld && recentreMouse) {
        current.X = windowWidth / 2;
        current.Y = windowHeight / 2;
        Mouse::SetPosition(current.X, current.Y);
    }

    Controls controls;
    // Opposite keys cancel out, so the result is -1, 0 or 1.
    controls.Throttle = Held(held(Keys::W) || held(Keys::Up)) - Held(held(Keys::S) || held(Keys::Down));
    controls.Steer = Held(held(Keys::D) || held(Keys::Right)) - Held(held(Keys::A) || held(Keys::Left));
    controls.Boost = held(Keys::LeftShift) || held(Keys::RightShift);
    controls.Brake = held(Keys::X);
    controls.Jump = pressed(Keys::Space);
    controls.Fire = Down(mouse.LeftButton) && !Down(previousMouse_.LeftButton);
    controls.AirPitch = -controls.Throttle;
    // Holding C moves steering from yaw to roll; when cameraKey is set, pressing it also triggers
    // CameraDistance below.
    const bool roll = held(Keys::C);
    controls.AirYaw = roll ? 0.0f : controls.Steer;
    controls.AirRoll = roll ? controls.Steer : 0.0f;
    controls.Stabilize = held(Keys::Q);
    controls.LookX = look_.X;
    controls.LookY = look_.Y;
    controls.CameraReverse = Down(mouse.MiddleButton);
    controls.CameraDistance = (cameraKey && pressed(Keys::C)) || mouse.ScrollWheelValue != previousMouse_.ScrollWheelValue;
    controls.Powerup = pressed(Keys::E);
    controls.TestKo = pressed(Keys::K);
    previousMouse_ = current;
    return controls;
}

Controls GameInput::PadControls(const GamePadState& pad) const
{
    const auto pressed = [&](Buttons button) { return pad.IsButtonDown(button) && previousPad_.IsButtonUp(button); };
    Controls controls;
    controls.Throttle = pad.Triggers.Right - pad.Triggers.Left;
    controls.Steer = Deadzone(pad.ThumbSticks.Left.X, 0.16f);
    controls.Boost = pad.IsButtonDown(Buttons::B);
    controls.Brake = pad.IsButtonDown(Buttons::X);
    controls.Jump = pressed(Buttons::A);
    controls.Fire = pressed(Buttons::LeftShoulder) || pressed(Buttons::RightShoulder);
    controls.AirPitch = Deadzone(-pad.ThumbSticks.Left.Y, 0.16f);
    // The left trigger also lowers Throttle, so past 0.35 it does both: it reverses and turns
    // steering into roll.
    const bool roll = pad.Triggers.Left > 0.35f;
    controls.AirYaw = roll ? 0.0f : controls.Steer;
    controls.AirRoll = roll ? controls.Steer : 0.0f;
    controls.Stabilize = pad.IsButtonDown(Buttons::LeftStick);
    controls.LookX = Deadzone(pad.ThumbSticks.Right.X, 0.18f);
    controls.LookY = Deadzone(-pad.ThumbSticks.Right.Y, 0.18f);
    controls.CameraReverse = pad.IsButtonDown(Buttons::RightStick);
    controls.CameraDistance = pressed(Buttons::Y);
    controls.Powerup = pressed(Buttons::DPadUp);
    controls.Gamepad = true;
    return controls;
}

} // namespace kitmoor
