/*
 * Turns fractional seconds or milliseconds into whole ticks with llround, which takes halves away
 * from zero: 1.5 ms gives 15,000.
 */
#include "framework/game/TimeSpan.h"

#include <cmath>

namespace kitmoor {

TimeSpan TimeSpan::FromSeconds(double seconds)
{
    return TimeSpan(static_cast<std::int64_t>(std::llround(seconds * TicksPerSecond)));
}

TimeSpan TimeSpan::FromMilliseconds(double milliseconds)
{
    return TimeSpan(static_cast<std::int64_t>(std::llround(milliseconds * TicksPerMillisecond)));
}

} // namespace kitmoor
