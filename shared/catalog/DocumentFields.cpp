#include "shared/catalog/DocumentFields.h"

#include "support/Errors.h"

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
    const std::optional<std::int32_t> number = value->TryGetInt32();
    if (!number) Refuse(name);
    return *number;
}

const std::string& DocumentFields::RequiredString(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (!value || !value->IsString()) Refuse(name);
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
    return value;
}

} // namespace kitmoor
