/*
 * Produces the filtered keyboard, pad and mouse states of a frame. Watch records presses as SDL
 * events arrive, and Poll merges them with the current device states, so a tap shorter than a
 * frame is not lost. Input passes only while the window is active and focused, and after an
 * interruption only once the controls have been idle. The lock guards what Watch and the other
 * methods share: the pending and forgotten controls and the accepting flag.
 */
#include "shared/render/NativeWindowInput.h"

#include "framework/game/GameWindow.h"
#include "framework/input/GamePad.h"
#include "framework/input/Keyboard.h"
#include "framework/input/Mouse.h"

#include <SDL.h>

#include <utility>

namespace kitmoor {

namespace {

// Bits count from 0 while SDL numbers buttons from 1, so button 3 is bit 2.
ButtonState Pressed(std::uint32_t mask, int bit)
{
    return (mask & (1u << bit)) != 0 ? ButtonState::Pressed : ButtonState::Released;
}

} // namespace

NativeWindowInput::NativeWindowInput(GameWindow* window)
{
    if (window == nullptr || window->Handle() == nullptr) return;
    windowId_ = SDL_GetWindowID(window->Handle());
    if (windowId_ == 0) return;
    // The window id must be set before this call, since Watch compares events with it and may run
    // at once.
    SDL_AddEventWatch(&NativeWindowInput::Watch, this);
    installed_ = true;
}

NativeWindowInput::~NativeWindowInput() { Dispose(); }

void NativeWindowInput::Dispose()
{
    if (!installed_) return;
    SDL_DelEventWatch(&NativeWindowInput::Watch, this);
    installed_ = false;
}

int NativeWindowInput::Watch(void* userData, SDL_Event* event)
{
    // SDL may call this on whichever thread pumps or pushes the event.
    auto* self = static_cast<NativeWindowInput*>(userData);
    // A key or button seen going down or up counts again, whichever window the event names.
    if ((event->type == SDL_KEYDOWN && event->key.repeat == 0) || event->type == SDL_KEYUP) {
        const Keys key = kitmoor::Keyboard::FromSdlKeycode(event->key.keysym.sym);
        std::lock_guard<std::mutex> guard(self->lock_);
        // Auto-repeat events are kept out by the condition above; otherwise a key that is still
        // held would soon cancel its own forgetting.
        self->forgottenKeys_.Set(key, false);
        if (event->type == SDL_KEYDOWN && event->key.windowID == self->windowId_ && self->accepting_)
            self->pendingKeys_.Set(key, true);
        return 0;
    }
    if (event->type != SDL_MOUSEBUTTONDOWN && event->type != SDL_MOUSEBUTTONUP) return 0;
    const int button = event->button.button;
    // Keeps the shifts below within the five buttons that Poll reports.
    if (button < 1 || button > 5) return 0;
    std::lock_guard<std::mutex> guard(self->lock_);
    self->forgottenButtons_ &= ~(1u << (button - 1));
    if (event->type == SDL_MOUSEBUTTONDOWN && event->button.windowID == self->windowId_ && self->accepting_) {
        self->pendingButtons_ |= 1u << (button - 1);
        // The place of the press is kept, so a quick click lands where it was made even if the
        // pointer has moved on by the next poll.
        self->pendingX_ = event->button.x;
        self->pendingY_ = event->button.y;
    }
    return 0;
}

bool NativeWindowInput::Accepting() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return accepting_;
}

// Clearing accepting_ stops Watch from collecting at once, and blocked_ keeps later polls silent
// until they find the controls idle. Presses already waiting are dropped.
void NativeWindowInput::Suspend()
{
    std::lock_guard<std::mutex> guard(lock_);
    accepting_ = false;
    blocked_ = true;
    pendingButtons_ = 0;
    pendingKeys_ = KeyboardState();
}

// Hides the controls held right now until they are released or pressed afresh, while the others
// keep working. Marks from earlier calls stay, as new ones are only added.
void NativeWindowInput::ForgetHeld()
{
    int x = 0;
    int y = 0;
    const std::uint32_t buttons = MouseButtons(x, y);
    std::lock_guard<std::mutex> guard(lock_);
    for (const Keys key : kitmoor::Keyboard::GetState().GetPressedKeys()) forgottenKeys_.Set(key, true);
    forgottenButtons_ |= buttons;
}

SDL_Window* NativeWindowInput::KeyboardFocus() const { return SDL_GetKeyboardFocus(); }

SDL_Window* NativeWindowInput::MouseFocus() const { return SDL_GetMouseFocus(); }

std::uint32_t NativeWindowInput::MouseButtons(int& x, int& y) const { return SDL_GetMouseState(&x, &y); }

// The pad is read without a dead zone, so small drift has to be tolerated here. The stick limit is
// a squared length, 0.2 × 0.2: a stick at (0.1, 0.1) gives 0.02 and is idle, one at (0.2, 0.1)
// gives 0.05 and is not.
bool NativeWindowInput::ControlsIdle(const KeyboardState& keyboard, const GamePadState& pad, const MouseState& mouse)
{
    const auto released = [](ButtonState state) { return state == ButtonState::Released; };
    return keyboard.GetPressedKeyCount() == 0 && !pad.AnyButtonDown() && pad.Triggers.Left < 0.1f &&
           pad.Triggers.Right < 0.1f && pad.ThumbSticks.Left.LengthSquared() < 0.04f &&
           pad.ThumbSticks.Right.LengthSquared() < 0.04f && released(mouse.LeftButton) &&
           released(mouse.MiddleButton) && released(mouse.RightButton) && released(mouse.XButton1) &&
           released(mouse.XButton2);
}

void NativeWindowInput::Poll(GameWindow&, bool windowActive)
{
    const int wheel = kitmoor::Mouse::GetState().ScrollWheelValue;
    SDL_Window* window = windowId_ != 0 ? SDL_GetWindowFromID(windowId_) : nullptr;
    // Both the caller's flag and SDL's keyboard focus must agree before input counts.
    const bool active = windowActive && window != nullptr && KeyboardFocus() == window;

    int x = 0;
    int y = 0;
    std::uint32_t buttons = MouseButtons(x, y);
    KeyboardState keyboard = kitmoor::Keyboard::GetState();
    KeyboardState tapped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A forgotten control that is up by now needs no more forgetting.
        forgottenButtons_ &= buttons;
        // With buttons 1 and 2 forgotten and 2 and 3 held, the line above keeps only 2 as
        // forgotten and this one leaves only 3 visible.
        buttons &= ~forgottenButtons_;
        for (const Keys key : forgottenKeys_.GetPressedKeys()) {
            if (!keyboard.IsKeyDown(key)) forgottenKeys_.Set(key, false);
            keyboard.Set(key, false);
        }
        // Merged after the forgotten buttons are masked out, so a fresh press is not hidden with
        // them.
        if (pendingButtons_ != 0) {
            buttons |= pendingButtons_;
            x = pendingX_;
            y = pendingY_;
        }
        pendingButtons_ = 0;
        // Emptying the set while the lock is held delivers each tap to one poll only, without
        // losing a press that arrives in between.
        tapped = std::exchange(pendingKeys_, KeyboardState());
    }
    // Without mouse focus the pointer sits at (-1, -1) with its buttons up, but the wheel counter
    // is passed on so that a reader comparing two frames sees no jump.
    const MouseState raw = window != nullptr && MouseFocus() == window
                               ? MouseState(x, y, wheel, Pressed(buttons, 0), Pressed(buttons, 1), Pressed(buttons, 2),
                                            Pressed(buttons, 3), Pressed(buttons, 4))
                               : MouseState(-1, -1, wheel, ButtonState::Released, ButtonState::Released,
                                            ButtonState::Released, ButtonState::Released, ButtonState::Released);
    const GamePadState pad = GamePad::GetState(PlayerIndex::One, GamePadDeadZone::None);

    if (!active) blocked_ = true;
    // Regaining focus is not enough: if Enter is still held, the block stays, and the first poll
    // that finds it released lifts the block and accepts input at once. Tapped keys are not part
    // of this test.
    if (active && ControlsIdle(keyboard, pad, raw)) blocked_ = false;
    const bool accepting = active && !blocked_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        accepting_ = accepting;
    }
    // A key let go before this poll still counts as down once.
    KeyboardState seen = keyboard;
    for (const Keys key : tapped.GetPressedKeys()) seen.Set(key, true);
    // A refused frame gets empty states, so held controls look released, and the tapped keys taken
    // above are discarded.
    keyboard_ = accepting ? seen : KeyboardState();
    pad_ = accepting ? pad : GamePadState();
    mouse_ = accepting ? raw
                       : MouseState(-1, -1, wheel, ButtonState::Released, ButtonState::Released, ButtonState::Released,
                                    ButtonState::Released, ButtonState::Released);
}

} // namespace kitmoor
