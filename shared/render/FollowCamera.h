#pragma once

#include "framework/math/Vector3.h"

namespace kitmoor {

struct Controls;
class PhysicsWorld;
class Vehicle;

// The chase camera behind a driven car. Every motion eases as x += (target − x)(1 − e^(−rate·dt)),
// so it looks the same at any frame rate. It also gives the weapon's aim from the look controls.
class FollowCamera {
public:
    Vector3 Position;
    Vector3 Target;
    // Vertical, in degrees.
    float FieldOfView = 58.0f;
    float AimYaw = 0.0f;
    float AimPitch = 0.0f;

    FollowCamera() = default;

    // Seats the camera behind the car with everything at rest; the distance preset is kept.
    void Reset(const Vehicle& vehicle);
    // One frame after the arena stepped. dt must not be negative; time drives the boost shake.
    void Step(const Vehicle& vehicle, const Controls& controls, float dt, float time);

    // Pulls the eye in front of obstacles between it and the focus, keeps it off the arena walls and
    // lifts it when the walls pushed it. The world must be at least 1.16 wide and deep.
    static void ResolveObstruction(Vector3& eye, const PhysicsWorld& world, Vector3 focus);

    Vector3 Heading() const { return heading_; }
    float LookYaw() const { return lookYaw_; }
    float LookPitch() const { return lookPitch_; }
    float OrbitYaw() const { return orbitYaw_; }
    float Shake() const { return shake_; }
    int DistancePreset() const { return preset_; }

private:
    Vector3 heading_{0.0f, 0.0f, -1.0f};
    float lookYaw_ = 0.0f;
    float lookPitch_ = 0.0f;
    float orbitYaw_ = 0.0f;
    float lookAmountYaw_ = 0.0f;
    float lookAmountPitch_ = 0.0f;
    float shake_ = 0.0f;
    int preset_ = 0;
};

} // namespace kitmoor
