#pragma once

#include "framework/input/ButtonState.h"
#include "framework/math/Vector2.h"

namespace kitmoor {

enum class PlayerIndex { One, Two, Three, Four };

enum class GamePadDeadZone { None, IndependentAxes, Circular };

// Button flags with the framework's values.
enum class Buttons : unsigned {
    None = 0,
    DPadUp = 1,
    DPadDown = 2,
    DPadLeft = 4,
    DPadRight = 8,
    Start = 16,
    Back = 32,
    LeftStick = 64,
    RightStick = 128,
    LeftShoulder = 256,
    RightShoulder = 512,
    BigButton = 2048,
    A = 4096,
    B = 8192,
    X = 16384,
    Y = 32768,
};

struct GamePadButtons {
    ButtonState A = ButtonState::Released;
    ButtonState B = ButtonState::Released;
    ButtonState X = ButtonState::Released;
    ButtonState Y = ButtonState::Released;
    ButtonState Back = ButtonState::Released;
    ButtonState Start = ButtonState::Released;
    ButtonState LeftShoulder = ButtonState::Released;
    ButtonState RightShoulder = ButtonState::Released;
    ButtonState LeftStick = ButtonState::Released;
    ButtonState RightStick = ButtonState::Released;
    ButtonState BigButton = ButtonState::Released;

    bool operator==(const GamePadButtons&) const = default;
};

struct GamePadDPad {
    ButtonState Up = ButtonState::Released;
    ButtonState Down = ButtonState::Released;
    ButtonState Left = ButtonState::Released;
    ButtonState Right = ButtonState::Released;

    bool operator==(const GamePadDPad&) const = default;
};

// Sticks in −1..1 with +Y up.
struct GamePadThumbSticks {
    Vector2 Left;
    Vector2 Right;

    bool operator==(const GamePadThumbSticks&) const = default;
};

// Triggers in 0..1.
struct GamePadTriggers {
    float Left = 0.0f;
    float Right = 0.0f;

    bool operator==(const GamePadTriggers&) const = default;
};

// One pad at one moment; the default value is a neutral, disconnected pad.
struct GamePadState {
    bool IsConnected = false;
    GamePadButtons Buttons;
    GamePadDPad DPad;
    GamePadThumbSticks ThumbSticks;
    GamePadTriggers Triggers;

    bool IsButtonDown(kitmoor::Buttons button) const;
    bool IsButtonUp(kitmoor::Buttons button) const { return !IsButtonDown(button); }
    // Any digital button or direction of the pad is down.
    bool AnyButtonDown() const;

    bool operator==(const GamePadState&) const = default;
};

inline bool GamePadState::IsButtonDown(kitmoor::Buttons button) const
{
    const auto down = [](ButtonState state) { return state == ButtonState::Pressed; };
    switch (button) {
    case kitmoor::Buttons::DPadUp: return down(DPad.Up);
    case kitmoor::Buttons::DPadDown: return down(DPad.Down);
    case kitmoor::Buttons::DPadLeft: return down(DPad.Left);
    case kitmoor::Buttons::DPadRight: return down(DPad.Right);
    case kitmoor::Buttons::Start: return down(Buttons.Start);
    case kitmoor::Buttons::Back: return down(Buttons.Back);
    case kitmoor::Buttons::LeftStick: return down(Buttons.LeftStick);
    case kitmoor::Buttons::RightStick: return down(Buttons.RightStick);
    case kitmoor::Buttons::LeftShoulder: return down(Buttons.LeftShoulder);
    case kitmoor::Buttons::RightShoulder: return down(Buttons.RightShoulder);
    case kitmoor::Buttons::BigButton: return down(Buttons.BigButton);
    case kitmoor::Buttons::A: return down(Buttons.A);
    case kitmoor::Buttons::B: return down(Buttons.B);
    case kitmoor::Buttons::X: return down(Buttons.X);
    case kitmoor::Buttons::Y: return down(Buttons.Y);
    case kitmoor::Buttons::None: return false;
    }
    return false;
}

inline bool GamePadState::AnyButtonDown() const
{
    return !(Buttons == GamePadButtons{}) || !(DPad == GamePadDPad{});
}

} // namespace kitmoor
