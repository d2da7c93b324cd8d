#pragma once

#include "framework/input/MouseState.h"

namespace kitmoor {

struct Mouse {
    // Position relative to the window that has the pointer, SDL's buttons, and the wheel counters the
    // game's event loop sums.
    static MouseState GetState();

    // Event-loop side: one wheel event in notches.
    static void OnWheel(int vertical, int horizontal);
    static void Reset();
};

} // namespace kitmoor
