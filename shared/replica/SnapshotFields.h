#pragma once

#include "support/JsonNode.h"

#include <string_view>

namespace kitmoor::replica {

// The array member, or null when it is missing or of another kind.
const JsonNode* ArrayMember(const JsonNode* node, std::string_view name);
// The first object of a snapshot's players array whose "id" is the given one, or null.
const JsonNode* PlayerById(const JsonNode* players, std::string_view id);

} // namespace kitmoor::replica
