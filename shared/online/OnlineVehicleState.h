#pragma once

#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <string_view>

namespace kitmoor {

struct OnlineVehicleState {
    // Three number members as a vector, each read leniently with 0 as the default and narrowed
    // to float; a missing object gives the zero vector.
    static Vector3 Vector(const JsonNode* node, std::string_view x, std::string_view y, std::string_view z);
};

} // namespace kitmoor
