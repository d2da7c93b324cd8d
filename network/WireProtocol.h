#pragma once

#include "support/JsonNode.h"

#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// Lenient readers of one member of a JSON object, for the game runtime's documents and the match
// protocol. A node that is not an object is an InvalidOperationError in all of them.
struct WireProtocol {
    // The string member; a missing member or JSON null gives the default. Never converts: any
    // other kind is an InvalidOperationError.
    static std::string S(const JsonNode* node, std::string_view name, std::string_view defaultValue);
    // With no default: nullopt when the member is missing or null.
    static std::optional<std::string> S(const JsonNode* node, std::string_view name, std::nullopt_t);

    // The number member widened to double. Missing, null, objects, arrays and non-finite values
    // give the default; a string or boolean is an InvalidDataError "Expected numeric <name>".
    static double N(const JsonNode* node, std::string_view name, double defaultValue);

    // The boolean member; missing or null reads false; any other kind is an InvalidOperationError.
    static bool B(const JsonNode* node, std::string_view name);
};

} // namespace kitmoor
