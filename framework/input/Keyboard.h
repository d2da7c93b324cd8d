#pragma once

#include "framework/input/KeyboardState.h"

namespace kitmoor {

// The keyboard as the game's window sees it, kept up to date by the game's event loop.
struct Keyboard {
    static KeyboardState GetState();

    // Event-loop side: SDL key codes (SDL_Keycode values).
    static Keys FromSdlKeycode(int keycode);
    static void OnKeyDown(Keys key);
    static void OnKeyUp(Keys key);
    static void Reset();
};

} // namespace kitmoor
