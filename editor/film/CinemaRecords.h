#pragma once

#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/match/FeedbackKind.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kitmoor {

class Vehicle;

// One camera placement.
struct CinemaPose {
    Vector3 Position{0.0f, 3.0f, 6.0f};
    Vector3 Target{0.0f, 0.4f, 0.0f};
    float Fov = 58.0f;

    // Right-handed look-at from Position; a target on the eye looks down −Z instead, and a view
    // straight up or down takes Z as its up vector.
    Matrix View() const;

    // Each member a + (b − a) × factor, unclamped.
    static CinemaPose Mix(const CinemaPose& a, const CinemaPose& b, float factor);

    // "CinemaPose { Position = …, Target = …, Fov = …, View = … }"
    std::string ToString() const;

    bool operator==(const CinemaPose& other) const;
};

// One projectile in flight at a recorded tick; Id is stable over its flight.
struct CinemaProjectile {
    std::int32_t Id = 0;
    Vector3 Position;
    Vector3 Velocity;

    std::string ToString() const;

    bool operator==(const CinemaProjectile&) const = default;
};

// One sound or effect event of a recorded tick.
struct CinemaCue {
    FeedbackKind Kind = FeedbackKind::Fire;
    Vector3 Position;
    float Gain = 0.0f;

    std::string ToString() const;

    bool operator==(const CinemaCue& other) const;
};

// The layout of a recorded car state.
struct CinemaState {
    enum : int {
        PositionX = 0,
        OrientationX = 3,
        OrientationW = 6,
        VelocityX = 7,
        VelocityY = 8,
        VelocityZ = 9,
        Nitro = 10,
        Steer = 11,
        Throttle = 12,
        WheelSpin = 13,
        Distance = 14,
        ForwardSpeed = 15,
        Skid = 16,
        GroundHeight = 17,
        Grounded = 18,
        WheelsGrounded = 19,
        Boosting = 20,
        Braking = 21,
        Disabled = 22,
        AimYaw = 23,
        AimPitch = 24,
        Length = 25,
    };
};

// One recorded tick (1/60 s) of one actor. The arrays are shared once built and never changed, so
// copying a frame is cheap and two frames are equal only when they share all three arrays.
struct CinemaFrame {
    std::shared_ptr<const std::vector<float>> State;
    std::shared_ptr<const std::vector<CinemaProjectile>> Shots;
    std::shared_ptr<const std::vector<CinemaCue>> Cues;

    CinemaFrame(std::vector<float> state, std::vector<CinemaProjectile> shots, std::vector<CinemaCue> cues);

    // The car's state with the cannon aim at indices 23 and 24; the sequences are copied.
    static CinemaFrame Capture(const Vehicle& car, std::span<const CinemaProjectile> shots,
                               std::span<const CinemaCue> cues, float aimYaw, float aimPitch);
    // Indices 0 to 22 onto the car, the flags as "value > 0"; nothing else of the car changes.
    void Apply(Vehicle& car) const;
    // Apply without the angles the orientation gives (pitch, roll, yaw, uprightness), for ticks that
    // nothing reads them on.
    void Place(Vehicle& car) const;

    // Between ticks a and b: values blended, flags of a, orientation by slerp, a's shots matched in
    // b by id, no cues.
    static CinemaFrame Mix(const CinemaFrame& a, const CinemaFrame& b, float factor);

    // The arrays print as their type names.
    std::string ToString() const;

    bool operator==(const CinemaFrame& other) const
    {
        return State == other.State && Shots == other.Shots && Cues == other.Cues;
    }
};

} // namespace kitmoor
