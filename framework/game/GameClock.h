#pragma once

#include "framework/game/TimeSpan.h"

#include <memory>

namespace kitmoor {

// The time source of the game loop; tests hand the game a clock they advance themselves.
class GameClock {
public:
    virtual ~GameClock() = default;

    // Time since the clock was made.
    virtual TimeSpan Elapsed() = 0;
    // Called while the loop waits for the next step; remaining is the time still to wait. The real
    // clock sleeps briefly or yields, so the loop re-reads the time soon.
    virtual void Wait(TimeSpan remaining) = 0;
    // A full pause, as the loop takes while the window is inactive.
    virtual void Sleep(TimeSpan duration) = 0;

    // The steady wall clock.
    static std::shared_ptr<GameClock> System();
};

} // namespace kitmoor
