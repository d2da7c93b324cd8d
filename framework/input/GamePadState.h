/*
 * Value types for one reading of a game pad, together with the flags that name its buttons.
 * Buttons appear in two forms, as ButtonState fields grouped by part and as bits in a mask: the
 * constructors spread a mask over the fields, and IsButtonDown leads from one flag back to its
 * field. A new button therefore needs a flag, a field, an assignment where the mask is split and a
 * case in IsButtonDown.
 */
#pragma once

#include "framework/input/ButtonState.h"
#include "framework/math/Vector2.h"

#include <initializer_list>

namespace kitmoor {

// The values 0 to 3 matter: GamePad casts them to a zero-based position among the attached pads.
enum class PlayerIndex { One, Two, Three, Four };

// IndependentAxes judges X and Y apart, while Circular judges the stick's length. With a zone of
// 0.24, a stick at (0.2, 0.2) is zeroed by the first but passes the second, its length being about
// 0.28.
enum class GamePadDeadZone { None, IndependentAxes, Circular };

// Button flags with the framework's values.
enum class Buttons : unsigned {
    // Each button is a single bit, so flags can be combined and tested apart. The bits are not
    // contiguous: 1024 has no enumerator.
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

// A scoped enum has no built-in |, hence the trip through unsigned. A result such as A | DPadUp,
// 4097, has no enumerator of its own but is still a valid value of the type.
constexpr Buttons operator|(Buttons a, Buttons b)
{
    return static_cast<Buttons>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// True when at least one bit is shared, so passing a combination asks for any of its buttons, not
// for all of them. None gives false.
constexpr bool HasButton(Buttons set, Buttons button)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(button)) != 0;
}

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

    GamePadButtons() = default;
    // The face, shoulder, stick and system buttons among the flags; d-pad flags belong to GamePadDPad.
    explicit GamePadButtons(kitmoor::Buttons buttons);

    bool operator==(const GamePadButtons&) const = default;
};

struct GamePadDPad {
    ButtonState Up = ButtonState::Released;
    ButtonState Down = ButtonState::Released;
    ButtonState Left = ButtonState::Released;
    ButtonState Right = ButtonState::Released;

    GamePadDPad() = default;
    GamePadDPad(ButtonState up, ButtonState down, ButtonState left, ButtonState right)
        : Up(up), Down(down), Left(left), Right(right)
    {
    }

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
    // This member hides the enum of the same name inside the struct, which is why the flags are
    // written kitmoor::Buttons here.
    GamePadButtons Buttons;
    GamePadDPad DPad;
    GamePadThumbSticks ThumbSticks;
    GamePadTriggers Triggers;

    // A disconnected, neutral pad.
    GamePadState() = default;
    // A connected pad in the given state, as scripted runs and tests build them.
    GamePadState(GamePadThumbSticks thumbSticks, GamePadTriggers triggers, GamePadButtons buttons, GamePadDPad dPad)
        : IsConnected(true), Buttons(buttons), DPad(dPad), ThumbSticks(thumbSticks), Triggers(triggers)
    {
    }
    // A connected pad with the listed buttons (d-pad flags included) held.
    GamePadState(Vector2 leftThumbStick, Vector2 rightThumbStick, float leftTrigger, float rightTrigger,
                 std::initializer_list<kitmoor::Buttons> buttons = {});

    bool IsButtonDown(kitmoor::Buttons button) const;
    bool IsButtonUp(kitmoor::Buttons button) const { return !IsButtonDown(button); }
    // Any digital button or direction of the pad is down.
    bool AnyButtonDown() const;

    // The connection counts too: a connected pad at rest differs from a default state.
    bool operator==(const GamePadState&) const = default;
};

// Expects a single flag. A combination such as A | B matches no case and returns false, unlike
// HasButton, which would accept either bit.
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

// Each field is assigned from the mask, so a field added to the struct but not here would stay
// Released whatever the mask says.
inline GamePadButtons::GamePadButtons(kitmoor::Buttons buttons)
{
    const auto state = [buttons](kitmoor::Buttons button) {
        return HasButton(buttons, button) ? ButtonState::Pressed : ButtonState::Released;
    };
    A = state(kitmoor::Buttons::A);
    B = state(kitmoor::Buttons::B);
    X = state(kitmoor::Buttons::X);
    Y = state(kitmoor::Buttons::Y);
    Back = state(kitmoor::Buttons::Back);
    Start = state(kitmoor::Buttons::Start);
    LeftShoulder = state(kitmoor::Buttons::LeftShoulder);
    RightShoulder = state(kitmoor::Buttons::RightShoulder);
    LeftStick = state(kitmoor::Buttons::LeftStick);
    RightStick = state(kitmoor::Buttons::RightStick);
    BigButton = state(kitmoor::Buttons::BigButton);
}

// Sticks and triggers are stored as given, without clamping or a dead zone, so the caller keeps
// them within their ranges.
inline GamePadState::GamePadState(Vector2 leftThumbStick, Vector2 rightThumbStick, float leftTrigger,
                                  float rightTrigger, std::initializer_list<kitmoor::Buttons> buttons)
    : IsConnected(true), ThumbSticks{leftThumbStick, rightThumbStick}, Triggers{leftTrigger, rightTrigger}
{
    // Folding the list into one mask makes order and repeats irrelevant: {A, DPadUp, A} becomes
    // 4097, from which GamePadButtons takes A and the d-pad lines below take Up.
    kitmoor::Buttons all = kitmoor::Buttons::None;
    for (kitmoor::Buttons button : buttons) all = all | button;
    Buttons = GamePadButtons(all);
    const auto state = [all](kitmoor::Buttons button) {
        return HasButton(all, button) ? ButtonState::Pressed : ButtonState::Released;
    };
    DPad = GamePadDPad(state(kitmoor::Buttons::DPadUp), state(kitmoor::Buttons::DPadDown),
                       state(kitmoor::Buttons::DPadLeft), state(kitmoor::Buttons::DPadRight));
}

// Compares with all-released defaults instead of testing the buttons one by one, so a new field
// that defaults to Released is covered without a change here. Sticks and triggers do not count,
// however far they are pushed.
inline bool GamePadState::AnyButtonDown() const
{
    return !(Buttons == GamePadButtons{}) || !(DPad == GamePadDPad{});
}

} // namespace kitmoor
