#pragma once

#include "support/JsonNode.h"

#include <string>
#include <string_view>

namespace kitmoor {

// The reply readers of the online services: a member of the wrong kind reads as missing.
inline const std::string* StringMember(const JsonNode& node, std::string_view name)
{
    const JsonNode* member = node.Get(name);
    return member && member->IsString() ? &member->GetString() : nullptr;
}

inline std::string StringOrEmpty(const JsonNode& node, std::string_view name)
{
    const std::string* value = StringMember(node, name);
    return value ? *value : std::string();
}

inline const JsonNode* ObjectMember(const JsonNode* node, std::string_view name)
{
    const JsonNode* member = node ? node->Get(name) : nullptr;
    return member && member->IsObject() ? member : nullptr;
}

} // namespace kitmoor
