/*
 * Stateless rules for a test drive's input, effect timing and listener direction; each result
 * depends only on the arguments.
 */
#include "editor/vehicle/DriveRules.h"

#include "network/WireProtocol.h"

#include <algorithm>

namespace kitmoor {

// Only aiming, firing and the camera controls are cleared; throttle, jump and the rest pass
// through even when not engaged.
Controls DriveRules::Scene(Controls controls, std::optional<Vector2> pointer, bool engaged)
{
    if (engaged && (controls.Gamepad || (pointer && Viewport.Contains(*pointer)))) return controls;
    controls.Fire = false;
    controls.LookX = 0.0f;
    controls.LookY = 0.0f;
    controls.CameraReverse = false;
    controls.CameraDistance = false;
    return controls;
}

Controls DriveRules::Scripted(float arenaClock, bool neutral)
{
    Controls controls;
    if (neutral) return controls;
    controls.Throttle = 0.65f;
    controls.Boost = true;
    controls.Jump = arenaClock > 0.5f && arenaClock < 0.53f;
    controls.Fire = arenaClock > 1.65f;
    return controls;
}

float DriveRules::NitroInterval(const JsonNode* nitro)
{
    const double length = WireProtocol::N(nitro, "trailLength", 1.55);
    const double speed = WireProtocol::N(nitro, "speed", 3.0);
    // No particle count paces one emission per trail.
    const double count = WireProtocol::N(nitro, "particleCount", 1.0);
    // The lower bounds keep both divisors above zero. The defaults give 1.55 / 3 / 1, about 0.52,
    // which the clamp cuts to 0.08.
    const auto interval = static_cast<float>(length / std::max(speed, 0.1) / std::max(count, 1.0));
    return std::clamp(interval, 0.008f, 0.08f);
}

Vector3 DriveRules::ListenerRight(Vector3 eye, Vector3 target)
{
    Vector3 direction = target - eye;
    direction.Y = 0.0f;
    // A nearly vertical view leaves almost no horizontal direction to normalize. Otherwise,
    // looking along -Z gives +X.
    if (direction.LengthSquared() <= 0.001f) return Vector3::UnitX;
    return Vector3::Normalize(Vector3::Cross(direction, Vector3::Up));
}

} // namespace kitmoor
