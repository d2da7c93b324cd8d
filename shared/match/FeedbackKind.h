#pragma once

#include <string>

namespace kitmoor {

// What happened, for the sounds and rumble the game audio plays once a frame.
enum class FeedbackKind {
    Fire = 0,
    Impact = 1,
    Shield = 2,
    Explosion = 3,
    Tombstone = 4,
    Pickup = 5,
    Activate = 6,
    Shockwave = 7,
    Jump = 8,
    BodyImpact = 9,
};

// The enumerator's name; a value outside the enumeration is written as its number.
std::string ToString(FeedbackKind kind);

} // namespace kitmoor
