#pragma once

#include "framework/math/Vector3.h"

namespace kitmoor {

// The two small operations the whole physics core shares.
struct PhysicsMath {
    // Wraps into [−π, π] in single precision.
    static float Angle(float a);
    // Normalised, or the zero vector for a zero vector (never NaN).
    static Vector3 Unit(Vector3 v);
};

} // namespace kitmoor
