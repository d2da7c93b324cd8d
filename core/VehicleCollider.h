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
    // What the box takes from the orientation and the car's dimensions alone; the position only moves it.
    struct Shape {
        Vector3 Offset;
        float Extent = 0.0f;
        float HalfWidth = 0.04f;
        float HalfLength = 0.04f;
        Vector2 Right{1.0f, 0.0f};
        Vector2 Rear{0.0f, 1.0f};
        // Only a car pointing straight up or down reads its yaw.
        bool UsesYaw = false;
    };

    static VehicleBox Create(const Vehicle& car, Vector3 position, Quaternion orientation);
    static Shape Orient(const Vehicle& car, Quaternion orientation);
    static VehicleBox Place(const Shape& shape, Vector3 position)
    {
        VehicleBox box;
        box.Center = position + shape.Offset;
        box.Bottom = box.Center.Y - shape.Extent;
        box.Top = box.Center.Y + shape.Extent;
        box.HalfWidth = shape.HalfWidth;
        box.HalfLength = shape.HalfLength;
        box.Right = shape.Right;
        box.Rear = shape.Rear;
        return box;
    }
    // Half extent of the footprint along a unit axis of the ground plane.
    static float Project(const VehicleBox& box, Vector2 axis);
    // Footprint overlap only; heights are the callers' business. The scale shrinks the footprint.
    static bool Overlaps(const VehicleBox& box, const PhysicsObstacle& obstacle, float margin, float scale);
    // Separates two overlapping cars and exchanges an impulse.
    static std::optional<VehicleContact> ResolveVehicles(Vehicle& a, Vehicle& b);
};

} // namespace kitmoor
