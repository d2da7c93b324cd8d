#pragma once

#include "core/PhysicsObstacle.h"
#include "core/VehicleBox.h"
#include "core/VehicleContact.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"

#include <optional>

namespace kitmoor {

class Vehicle;

// The one collision shape of every car test, its obstacle overlap and car-to-car resolution.
struct VehicleCollider {
    static VehicleBox Create(const Vehicle& car, Vector3 position, Quaternion orientation);
    // Half extent of the footprint along a unit axis of the ground plane.
    static float Project(const VehicleBox& box, Vector2 axis);
    // Footprint overlap only; heights are the callers' business. The scale shrinks the footprint.
    static bool Overlaps(const VehicleBox& box, const PhysicsObstacle& obstacle, float margin, float scale);
    // Separates two overlapping cars and exchanges an impulse.
    static std::optional<VehicleContact> ResolveVehicles(Vehicle& a, Vehicle& b);
};

} // namespace kitmoor
