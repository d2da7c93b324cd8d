#pragma once

#include "shared/catalog/GarageSelection.h"
#include "support/JsonNode.h"

namespace kitmoor {

class GaragePreferences {
public:
    // The selection object: "vehicle", "wheel", "cannon", "tombstone", "projectile", "nitro",
    // "explosion", "engine", in that order.
    static JsonPtr Json(const GarageSelection& selection);
    // A missing member or JSON null gives an empty id; a member that is not a string, or a node
    // that is not an object, is an InvalidOperationError.
    static GarageSelection Parse(const JsonNode* node);
};

} // namespace kitmoor
