#pragma once

#include "framework/input/GamePadState.h"

namespace kitmoor {

struct GamePad {
    // The pad of the given player through SDL's game-controller layer; a disconnected state when there
    // is none. IndependentAxes (the default) and Circular apply the usual stick dead zones.
    static GamePadState GetState(PlayerIndex index, GamePadDeadZone deadZone = GamePadDeadZone::IndependentAxes);
    // Motor strengths in 0..1 (values outside are clamped); false when there is no such pad or it
    // cannot rumble. The trigger motors are used only by pads that have them.
    static bool SetVibration(PlayerIndex index, float leftMotor, float rightMotor, float leftTrigger = 0.0f,
                             float rightTrigger = 0.0f);
};

} // namespace kitmoor
