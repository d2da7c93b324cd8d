#pragma once

#include <string>

namespace kitmoor {

// A round bounce pad.
struct Trampoline {
    float X = 0.0f;
    float Z = 0.0f;
    float Radius = 0.0f;
    float Height = 0.0f;
    float BounceVelocity = 0.0f;

    bool operator==(const Trampoline& other) const;
    // "Trampoline { X = 1, Z = 2, … }".
    std::string ToString() const;
};

} // namespace kitmoor
