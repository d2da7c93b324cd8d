#pragma once

#include "framework/input/MouseState.h"

namespace kitmoor {

struct Mouse {
    // Position relative to the window that has the pointer, SDL's buttons, and the wheel counters the
    // game's event loop sums.
    static MouseState GetState();
    // Moves the pointer within the window that has the mouse (else the keyboard); nothing without one.
    static void SetPosition(int x, int y);

    // Event-loop side: one wheel event in notches.
    static void OnWheel(int vertical, int horizontal);
    static void Reset();
};

} // namespace kitmoor
