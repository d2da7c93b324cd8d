/*
 * Readers that test for a null node first and return their fallback, then look the member up
 * through one helper that rejects non-objects, and last apply their own rule to its kind.
 */
#include "network/WireProtocol.h"

#include "support/Errors.h"

#include <cmath>

namespace kitmoor {

namespace {

// The member's node, or null when the object has no such member or it holds a JSON null.
const JsonNode* Member(const JsonNode* node, std::string_view name)
{
    node->RequireKind(JsonKind::Object);
    return node->Get(name);
}

} // namespace

std::string WireProtocol::S(const JsonNode* node, std::string_view name, std::string_view defaultValue)
{
    // The default replaces only an absent value: a member holding "" comes back as "".
    auto value = S(node, name, std::nullopt);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::optional<std::string> WireProtocol::S(const JsonNode* node, std::string_view name, std::nullopt_t)
{
    if (!node) return std::nullopt;
    const JsonNode* value = Member(node, name);
    if (!value) return std::nullopt;
    return value->GetString();
}

double WireProtocol::N(const JsonNode* node, std::string_view name, double defaultValue)
{
    if (!node) return defaultValue;
    const JsonNode* value = Member(node, name);
    // Containers must be let through before the number test, which would otherwise throw for them:
    // {} gives the default, "5" throws.
    if (!value || value->IsObject() || value->IsArray()) return defaultValue;
    if (!value->IsNumber()) throw InvalidDataError("Expected numeric " + std::string(name));
    const double number = value->GetDouble();
    // Keeps NaN and infinity out of the callers' arithmetic.
    return std::isfinite(number) ? number : defaultValue;
}

bool WireProtocol::B(const JsonNode* node, std::string_view name)
{
    if (!node) return false;
    const JsonNode* value = Member(node, name);
    return value && value->GetBoolean();
}

} // namespace kitmoor
