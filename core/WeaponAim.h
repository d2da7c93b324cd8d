#pragma once

#include "framework/math/Vector3.h"

namespace kitmoor {

class Vehicle;

// Turret angles relative to the car body: yaw about the body up axis, pitch above its horizontal plane.
struct AimAngles {
    float Yaw = 0.0f;
    float Pitch = 0.0f;
};

// Converts between a world aim direction and the turret's limited yaw and pitch on a car.
struct WeaponAim {
    static constexpr float YawLimit = 1.3613569f;
    static constexpr float PitchDown = -0.62831855f;
    static constexpr float PitchUp = 0.90757126f;
    static constexpr float SlewRate = 4.712389f;

    // Unit world direction of the turret at these angles (clamped to the limits).
    static Vector3 Direction(const Vehicle& car, float yaw, float pitch);
    // The clamped angles that point closest to a world direction; (0, 0) for a zero direction.
    static AimAngles Angles(const Vehicle& car, Vector3 direction);
    // Turns from `current` toward `target` at the slew rate for dt, both taken on the car's current pose.
    static Vector3 Slew(const Vehicle& car, Vector3 current, Vector3 target, float dt);
};

} // namespace kitmoor
