/*
 * Wraps angles through sine and cosine, and normalises vectors without dividing by zero.
 */
#include "core/PhysicsMath.h"

#include <cmath>

namespace kitmoor {

// Whole turns drop out: 3π/2 has sine −1 and cosine 0, which gives −π/2.
float PhysicsMath::Angle(float a) { return std::atan2(std::sin(a), std::cos(a)); }

Vector3 PhysicsMath::Unit(Vector3 v) { return v.LengthSquared() > 0.0f ? Vector3::Normalize(v) : Vector3::Zero; }

} // namespace kitmoor
