#pragma once

#include "framework/game/TimeSpan.h"

namespace kitmoor {

// The game clock as one update or draw sees it.
struct GameTime {
    TimeSpan TotalGameTime;
    TimeSpan ElapsedGameTime;
    // More than one update ran in the last tick to catch up.
    bool IsRunningSlowly = false;

    constexpr GameTime() = default;
    constexpr GameTime(TimeSpan total, TimeSpan elapsed, bool runningSlowly = false)
        : TotalGameTime(total), ElapsedGameTime(elapsed), IsRunningSlowly(runningSlowly)
    {
    }
};

} // namespace kitmoor
