#pragma once

#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"

#include <string>

namespace kitmoor {

// One wheel of a composed car.
struct WheelMount {
    // The mesh key of the wheel; its file is this plus ".mesh".
    std::string Mesh;
    Vector3 Position;
    // On the front axle, which steers.
    bool Front = false;
    Vector3 Scale{1.0f, 1.0f, 1.0f};
    // Radians.
    float Yaw = 0.0f;

    // The wheel's world transform for a spin and a steering angle (radians); rear wheels ignore
    // the steering.
    Matrix Transform(float spin, float steer) const;

    std::string ToString() const;
    bool operator==(const WheelMount& other) const;
};

} // namespace kitmoor
