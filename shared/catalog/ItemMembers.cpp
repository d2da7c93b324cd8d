/*
 * Reads optional and list members out of JSON objects and writes them back. Absence travels as an
 * empty optional on the way in and as a null node on the way out.
 */
#include "shared/catalog/ItemMembers.h"

#include "shared/catalog/DocumentFields.h"
#include "support/Errors.h"

namespace kitmoor {

std::optional<std::string> ItemMembers::OptionalString(const JsonNode& root, std::string_view name)
{
    const JsonNode* value = root.Get(name);
    if (!value) return std::nullopt;
    return value->GetString();
}

std::optional<std::int32_t> ItemMembers::OptionalInt32(const JsonNode& root, std::string_view name,
                                                       std::string_view refusal)
{
    const JsonNode* value = root.Get(name);
    if (!value) return std::nullopt;
    // The kind is checked first, so a string here fails as a wrong kind and not with the
    // document's refusal.
    value->RequireKind(JsonKind::Number);
    std::optional<std::int32_t> number = value->TryGetInt32();
    // The second attempt works on the number's source text: "3.00" can still become 3, while "3.5"
    // ends in the refusal.
    if (!number) number = DocumentFields::ZeroFraction(value->NumberText());
    if (!number) throw InvalidDataError(std::string(refusal));
    return number;
}

std::vector<std::string> ItemMembers::Strings(const JsonNode& array)
{
    array.RequireKind(JsonKind::Array);
    std::vector<std::string> strings;
    strings.reserve(array.Count());
    for (const JsonPtr& item : array.Items()) {
        // A null item is a null pointer and must be caught before the call below.
        if (!item) throw InvalidOperationError("The JSON node is a null, not a string.");
        strings.push_back(item->GetString());
    }
    return strings;
}

JsonPtr ItemMembers::OptionalText(const std::optional<std::string>& value)
{
    return value ? JsonNode::String(*value) : JsonPtr();
}

JsonPtr ItemMembers::StringArray(const std::vector<std::string>& values)
{
    JsonPtr array = JsonNode::Array();
    for (const std::string& value : values) array->Push(value);
    return array;
}

} // namespace kitmoor
