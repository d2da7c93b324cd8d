#include "shared/online/OnlineVehicleState.h"

#include "network/WireProtocol.h"

namespace kitmoor {

Vector3 OnlineVehicleState::Vector(const JsonNode* node, std::string_view x, std::string_view y, std::string_view z)
{
    return {static_cast<float>(WireProtocol::N(node, x, 0.0)), static_cast<float>(WireProtocol::N(node, y, 0.0)),
            static_cast<float>(WireProtocol::N(node, z, 0.0))};
}

} // namespace kitmoor
