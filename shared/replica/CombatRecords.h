#pragma once

#include "framework/math/Color.h"
#include "framework/math/Vector3.h"

#include <string>

namespace kitmoor {

// A short flash the match screen draws where something happened.
struct CombatBurst {
    Vector3 Position;
    kitmoor::Color Color;
    // Match milliseconds.
    double At = 0.0;
    // Seconds.
    float Duration = 0.0f;
    float Size = 0.0f;
    // Drawn as an expanding ring.
    bool Shockwave = false;
    // The catalog's explosion effect plays too.
    bool CatalogEffect = false;

    bool operator==(const CombatBurst&) const = default;
};

// One line of the match's event feed.
struct CombatNotice {
    std::string Text;
    // Match milliseconds.
    double At = 0.0;

    bool operator==(const CombatNotice&) const = default;
};

} // namespace kitmoor
