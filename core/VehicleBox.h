#pragma once

#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"

namespace kitmoor {

// A car's collision shape: its rotated box projected to an upright footprint rectangle on the ground
// plane (axes in x and z) with a vertical extent.
struct VehicleBox {
    Vector3 Center;
    float Bottom = 0.0f;
    float Top = 0.0f;
    float HalfWidth = 0.04f;
    float HalfLength = 0.04f;
    Vector2 Right{1.0f, 0.0f};
    Vector2 Rear{0.0f, 1.0f};
};

} // namespace kitmoor
