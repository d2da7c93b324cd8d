#pragma once

#include <string>

namespace kitmoor {

// An inclined surface rising from 0 at its local +z edge to Height at its local −z edge.
struct Ramp {
    float X = 0.0f;
    float Z = 0.0f;
    float Width = 0.0f;
    float Depth = 0.0f;
    float Height = 0.0f;
    float RotationY = 0.0f;

    bool operator==(const Ramp& other) const;
    // "Ramp { X = 1, Z = 2, … }".
    std::string ToString() const;
};

} // namespace kitmoor
