#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kitmoor {

// One tick of driver input for one car. Scales of 1 are the neutral tick; the vehicle step clamps them.
struct Controls {
    float Throttle = 0.0f;
    float Steer = 0.0f;
    bool Boost = false;
    bool Brake = false;
    bool Jump = false;
    bool Fire = false;
    float AirPitch = 0.0f;
    float AirYaw = 0.0f;
    float AirRoll = 0.0f;
    bool Stabilize = false;
    float LookX = 0.0f;
    float LookY = 0.0f;
    bool CameraReverse = false;
    bool CameraDistance = false;
    bool Powerup = false;
    bool TestKo = false;
    bool Gamepad = false;
    bool NitroDisabled = false;
    float AccelerationScale = 1.0f;
    float SpeedScale = 1.0f;

    Controls() = default;
    Controls(float throttle, float steer, bool boost, bool brake, bool jump, bool fire, float airPitch, float airYaw,
             float airRoll, bool stabilize, float lookX, float lookY, bool cameraReverse, bool cameraDistance,
             bool powerup, bool testKo, bool gamepad, bool nitroDisabled, float accelerationScale, float speedScale);

    // Floats compare as the runtime's value equality does: NaN equals NaN, 0 equals −0.
    bool operator==(const Controls& other) const;

    std::size_t Hash() const;

    // "Controls { Throttle = 0, Steer = 0, … }".
    std::string ToString() const;
};

} // namespace kitmoor

template <>
struct std::hash<kitmoor::Controls> {
    std::size_t operator()(const kitmoor::Controls& controls) const noexcept { return controls.Hash(); }
};
