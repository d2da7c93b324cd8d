/*
 * Reads game pads and drives their motors through SDL. Both public calls first turn a player index
 * into an open controller with Controller, and stop with a default state or false when there is
 * none or it is no longer attached. A state read then copies the digital buttons, flips the sticks
 * so that up is positive and sends them through ApplyDeadZone. No controller is stored here: SDL's
 * own list of open controllers is the shared state, so the pad a player gets follows SDL's current
 * device order.
 */
#include "framework/input/GamePad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// In the same 0..1 units that Axis returns: 7849 / 32767 is about 0.24, and the right stick's zone
// is a little wider at about 0.27.
constexpr float LeftDeadZone = 7849.0f / 32767.0f;
constexpr float RightDeadZone = 8689.0f / 32767.0f;

float Axis(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    // SDL axes run from −32768 to 32767, so the lowest reading divides to slightly below −1; the
    // clamp brings it back into range.
    return std::clamp(SDL_GameControllerGetAxis(controller, axis) / 32767.0f, -1.0f, 1.0f);
}

ButtonState Button(SDL_GameController* controller, SDL_GameControllerButton button)
{
    return SDL_GameControllerGetButton(controller, button) != 0 ? ButtonState::Pressed : ButtonState::Released;
}

Vector2 ApplyDeadZone(Vector2 stick, float deadZone, GamePadDeadZone mode)
{
    // Stretches what lies beyond the dead zone so that output starts at 0 on its edge and still
    // reaches 1, with no jump. With a zone of 0.2, an input of 0.6 gives (0.6 − 0.2) / 0.8 = 0.5,
    // and copysign makes −0.6 give −0.5.
    const auto rescale = [deadZone](float value) {
        const float magnitude = std::fabs(value);
        if (magnitude <= deadZone) return 0.0f;
        return std::copysign((magnitude - deadZone) / (1.0f - deadZone), value);
    };
    switch (mode) {
    case GamePadDeadZone::None: return stick;
    case GamePadDeadZone::IndependentAxes: return {rescale(stick.X), rescale(stick.Y)};
    case GamePadDeadZone::Circular: {
        const float length = stick.Length();
        if (length <= deadZone) return {};
        // Changes the length and keeps the direction. The min caps the length at 1, because a
        // stick pushed into a corner can exceed it: (1, 1) comes out as about (0.71, 0.71).
        const float scale = std::min(1.0f, (length - deadZone) / (1.0f - deadZone)) / length;
        return {stick.X * scale, stick.Y * scale};
    }
    }
    return stick;
}

// The controller of the n-th attached game pad, opened on first use.
SDL_GameController* Controller(int index)
{
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return nullptr;
    int seen = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Counts game controllers rather than joysticks, so other devices take no player slot:
        // with a joystick followed by two pads, index 1 is device 2.
        if (seen++ != index) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        SDL_GameController* open = SDL_GameControllerFromInstanceID(id);
        // SDL counts opens, so reopening on every read would add a reference each time; an already
        // open controller is reused instead. Opening can fail and give null, which both callers
        // check.
        return open != nullptr ? open : SDL_GameControllerOpen(i);
    }
    return nullptr;
}

} // namespace

GamePadState GamePad::GetState(PlayerIndex index, GamePadDeadZone deadZone)
{
    SDL_GameController* controller = Controller(static_cast<int>(index));
    if (controller == nullptr || !SDL_GameControllerGetAttached(controller)) return {};
    GamePadState state;
    state.IsConnected = true;
    state.Buttons.A = Button(controller, SDL_CONTROLLER_BUTTON_A);
    state.Buttons.B = Button(controller, SDL_CONTROLLER_BUTTON_B);
    state.Buttons.X = Button(controller, SDL_CONTROLLER_BUTTON_X);
    state.Buttons.Y = Button(controller, SDL_CONTROLLER_BUTTON_Y);
    state.Buttons.Back = Button(controller, SDL_CONTROLLER_BUTTON_BACK);
    state.Buttons.Start = Button(controller, SDL_CONTROLLER_BUTTON_START);
    state.Buttons.BigButton = Button(controller, SDL_CONTROLLER_BUTTON_GUIDE);
    state.Buttons.LeftShoulder = Button(controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    state.Buttons.RightShoulder = Button(controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    state.Buttons.LeftStick = Button(controller, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    state.Buttons.RightStick = Button(controller, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    state.DPad.Up = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
    state.DPad.Down = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    state.DPad.Left = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    state.DPad.Right = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // SDL's stick Y grows downward; the framework's grows upward.
    const Vector2 left{Axis(controller, SDL_CONTROLLER_AXIS_LEFTX), -Axis(controller, SDL_CONTROLLER_AXIS_LEFTY)};
    const Vector2 right{Axis(controller, SDL_CONTROLLER_AXIS_RIGHTX), -Axis(controller, SDL_CONTROLLER_AXIS_RIGHTY)};
    state.ThumbSticks.Left = ApplyDeadZone(left, LeftDeadZone, deadZone);
    state.ThumbSticks.Right = ApplyDeadZone(right, RightDeadZone, deadZone);
    // Triggers get no dead zone; the max just keeps a negative reading out of the 0..1 range.
    state.Triggers.Left = std::max(0.0f, Axis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.Triggers.Right = std::max(0.0f, Axis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    return state;
}

bool GamePad::SetVibration(PlayerIndex index, float leftMotor, float rightMotor, float leftTrigger, float rightTrigger)
{
    SDL_GameController* controller = Controller(static_cast<int>(index));
    if (controller == nullptr || !SDL_GameControllerGetAttached(controller)) return false;
    // Maps 0..1 onto SDL's 16-bit motor range: 0.5 gives 32767.5, which rounds to 32768, and 1 or
    // more gives 65535.
    const auto strength = [](float value) {
        // NaN reads as off.
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<Uint16>(std::lround(clamped * 65535.0f));
    };
    // Held until the next call: SDL stops a rumble after its duration, so ask for a long one.
    constexpr Uint32 Duration = 0xFFFFFFFFu;
    // The main motors alone decide the result; a failure of the trigger motors below is not
    // reported.
    if (SDL_GameControllerRumble(controller, strength(leftMotor), strength(rightMotor), Duration) != 0) return false;
    if (SDL_GameControllerHasRumbleTriggers(controller))
        SDL_GameControllerRumbleTriggers(controller, strength(leftTrigger), strength(rightTrigger), Duration);
    return true;
}

} // namespace kitmoor
