/*
 * Reads typed members from a JSON object and sends every missing required member or wrong type to
 * Refuse. Since Refuse throws and never returns, the code after each check can use the value
 * without testing it again.
 */
#include "shared/catalog/DocumentFields.h"

#include "support/Errors.h"

#include <charconv>

namespace kitmoor {

void DocumentFields::Refuse(std::string_view name) { throw InvalidDataError("Campo invalido: " + std::string(name)); }

float DocumentFields::RequiredNumber(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (!value || !value->IsNumber()) Refuse(name);
    return value->GetFloat();
}

std::int32_t DocumentFields::RequiredInt32(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (!value || !value->IsNumber()) Refuse(name);
    std::optional<std::int32_t> number = value->TryGetInt32();
    // Second chance for a number the integer reader rejects, such as "3.00". Real fractions and
    // values outside 32 bits fail here too and are refused.
    if (!number) number = ZeroFraction(value->NumberText());
    if (!number) Refuse(name);
    return *number;
}

std::optional<std::int32_t> DocumentFields::ZeroFraction(const std::string& text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point + 1 == text.size()) return std::nullopt;
    // Only zeros may follow the point: "3.00" passes, while "3.50" and "3.0e2" do not.
    if (text.find_first_not_of('0', point + 1) != std::string::npos) return std::nullopt;
    std::int32_t value = 0;
    const char* last = text.data() + point;
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // Parsing stops at the point, so "3.00" reads just "3". An overflow sets the error, and
    // leftover characters leave end short of last.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

const std::string& DocumentFields::RequiredString(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (!value || !value->IsString()) Refuse(name);
    // The reference points into the node, so the document must outlive its use.
    return value->GetString();
}

const JsonNode& DocumentFields::RequireObject(const JsonNode* node, std::string_view name)
{
    if (!node || !node->IsObject()) Refuse(name);
    return *node;
}

std::optional<std::string> DocumentFields::OptionalString(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (!value) return std::nullopt;
    if (!value->IsString()) Refuse(name);
    return value->GetString();
}

bool DocumentFields::OptionalBoolean(const JsonNode& object, std::string_view name, bool fallback)
{
    const JsonNode* value = object.Get(name);
    if (!value) return fallback;
    if (!value->IsBoolean()) Refuse(name);
    return value->GetBoolean();
}

const JsonNode* DocumentFields::OptionalObject(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (value && !value->IsObject()) Refuse(name);
    // Null here means the member is absent; a wrong type has already thrown.
    return value;
}

} // namespace kitmoor
