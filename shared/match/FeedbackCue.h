#pragma once

#include "framework/math/Vector3.h"
#include "shared/match/FeedbackKind.h"

#include <optional>
#include <string>

namespace kitmoor {

class Vehicle;

// One thing the simulation wants heard or felt.
struct FeedbackCue {
    FeedbackKind Kind = FeedbackKind::Fire;
    Vector3 Position;
    // The cue belongs to this player's car: full volume, may rumble.
    bool Local = false;
    // Compared by identity; never owned.
    const Vehicle* Source = nullptr;
    std::optional<std::string> SourceId;
    float Gain = 1.0f;

    // A NaN gain equals a NaN gain.
    bool operator==(const FeedbackCue& other) const;
    // "FeedbackCue { Kind = Fire, Position = {X:0 Y:0 Z:0}, Local = False, Source = Vehicle, SourceId = , Gain = 1 }".
    std::string ToString() const;
};

} // namespace kitmoor
