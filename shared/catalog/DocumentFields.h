#pragma once

#include "support/JsonNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// Strict member readers of the calibration documents. A member that is required but missing, or
// present with the wrong JSON type, is an InvalidDataError "Campo invalido: <name>", so a reader
// fails with one kind of error whatever is wrong. `object` must be a JSON object.
struct DocumentFields {
    [[noreturn]] static void Refuse(std::string_view name);

    static float RequiredNumber(const JsonNode& object, std::string_view name);
    // A whole number, also when written with a zero fraction ("3.00"), as a database that keeps the
    // scale of stored numbers gives integers back.
    static std::int32_t RequiredInt32(const JsonNode& object, std::string_view name);
    static std::optional<std::int32_t> ZeroFraction(const std::string& text);
    static const std::string& RequiredString(const JsonNode& object, std::string_view name);
    // The node itself when it is an object; otherwise refused under `name`.
    static const JsonNode& RequireObject(const JsonNode* node, std::string_view name);

    // Missing or JSON null give the fallback (or nothing); another JSON type is refused.
    static std::optional<std::string> OptionalString(const JsonNode& object, std::string_view name);
    static bool OptionalBoolean(const JsonNode& object, std::string_view name, bool fallback);
    static const JsonNode* OptionalObject(const JsonNode& object, std::string_view name);
};

} // namespace kitmoor
