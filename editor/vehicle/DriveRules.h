#pragma once

#include "core/Controls.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <optional>

namespace kitmoor {

// The test drive's rules that need no window: what the mouse may do where, the fixed script of
// the scripted runs and the pace of the effects.
struct DriveRules {
    // The 3D view of the arena; a click in it takes the wheel.
    static constexpr Rectangle Viewport{344, 104, 912, 552};
    static constexpr float SmokeInterval = 0.05f;

    // Outside the view, or while not engaged, the mouse never aims, fires or turns the camera;
    // an engaged game pad keeps everything.
    static Controls Scene(Controls controls, std::optional<Vector2> pointer, bool engaged);
    // The scripted run's input at that arena clock: half throttle with nitro, one jump, then fire;
    // neutral input leaves the car standing.
    static Controls Scripted(float arenaClock, bool neutral);
    // Seconds between classic nitro emissions of a design.
    static float NitroInterval(const JsonNode* nitro);
    // The listener's right for the camera's horizontal direction; +x when it looks straight down.
    static Vector3 ListenerRight(Vector3 eye, Vector3 target);
};

} // namespace kitmoor
