#pragma once

#include "framework/input/GamePadState.h"

namespace kitmoor {

struct GamePad {
    // The pad of the given player through SDL's game-controller layer; a disconnected state when there
    // is none. IndependentAxes (the default) and Circular apply the usual stick dead zones.
    static GamePadState GetState(PlayerIndex index, GamePadDeadZone deadZone = GamePadDeadZone::IndependentAxes);
};

} // namespace kitmoor
