#pragma once

#include "core/Controls.h"
#include "core/Vehicle.h"
#include "framework/math/Vector3.h"

#include <cstdint>
#include <map>
#include <string>

namespace kitmoor {

// One shot as the host draws it this frame.
struct RenderShot {
    Vector3 Position;
    Vector3 Velocity;
    bool Guided = false;
    std::string OwnerId;

    bool operator==(const RenderShot&) const = default;
};

// One applied snapshot kept for drawing the other players a little in the past.
struct RemoteFrame {
    // The snapshot's server time, milliseconds.
    double Time = 0.0;
    std::map<std::string, Vehicle> Players;
    std::map<std::string, RenderShot> Projectiles;
};

// One input tick sent to the server and not yet acknowledged.
struct InputFrame {
    std::uint32_t Seq = 0;
    kitmoor::Controls Controls;
    Vector3 Aim;

    bool operator==(const InputFrame&) const = default;
};

} // namespace kitmoor
