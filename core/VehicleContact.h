#pragma once

#include "framework/math/Vector3.h"

#include <string>

namespace kitmoor {

class Vehicle;

// One car-to-car contact; the cars are compared by identity.
struct VehicleContact {
    Vehicle* A = nullptr;
    Vehicle* B = nullptr;
    float ClosingSpeed = 0.0f;
    Vector3 Position;

    bool operator==(const VehicleContact& other) const;
    // "VehicleContact { A = Vehicle, B = Vehicle, ClosingSpeed = 1, Position = {X:0 Y:0 Z:0} }".
    std::string ToString() const;
};

} // namespace kitmoor
