#pragma once

#include "core/Vehicle.h"
#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <string_view>

namespace kitmoor {

// The server owns every car of an online match: these write its snapshots onto the client's
// vehicles and blend two such states for drawing.
struct OnlineVehicleState {
    // A number member read leniently with the default and narrowed to float; a finite number
    // beyond float range is refused like a member of the wrong kind ("Expected numeric <name>").
    static float Float(const JsonNode* node, std::string_view name, double defaultValue);

    // Three number members as a vector, each read leniently with 0 as the default and narrowed
    // to float; a missing object gives the zero vector.
    static Vector3 Vector(const JsonNode* node, std::string_view x, std::string_view y, std::string_view z);

    // Team, collider and spawn from a player entry of the match description, then a reset to the
    // spawn with the turret aimed along the body. Collider members missing keep the car's values.
    static void Configure(Vehicle& vehicle, const JsonNode* player);

    // One snapshot player object onto the vehicle. Integer members truncate toward zero and
    // saturate at the int range, so no server number can be an undefined conversion.
    static void Apply(Vehicle& vehicle, const JsonNode* player);

    // A new state between two, 0 <= t <= 1; neither input changes. Cars that teleported (more than
    // 6 apart) or changed disabled are not blended: the nearer end is copied as it is.
    static Vehicle Interpolate(const Vehicle& earlier, const Vehicle& later, float t);
};

} // namespace kitmoor
