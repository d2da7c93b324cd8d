#pragma once

#include "framework/math/Color.h"

namespace kitmoor {

class OnlinePowerups {
public:
    // The opaque colour of a powerup kind (1 overcharge, 2 bubble, 3 wave, 4 homing); any other
    // number gets the colour of "none".
    static kitmoor::Color Color(int kind);
};

} // namespace kitmoor
