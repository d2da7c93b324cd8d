/*
 * Moves a collected kind from Pending to Held once Delay has run down to zero.
 */
#include "shared/match/PowerupSlot.h"

#include <algorithm>

namespace kitmoor {

void PowerupSlot::Clear()
{
    Held = 0;
    Pending = 0;
    Delay = 0.0f;
}

void PowerupSlot::Tick(float dt)
{
    Delay = std::max(0.0f, Delay - dt);
    if (Delay <= 0.0f && Pending != 0) {
        Held = Pending;
        Pending = 0;
    }
}

} // namespace kitmoor
