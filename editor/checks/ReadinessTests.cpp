#include "editor/checks/ReadinessTests.h"

#include "support/Text.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace kitmoor {

namespace {

// A whole number of the 32-bit signed range, blanks around it and a sign allowed.
std::optional<std::int32_t> WholeNumber(const std::string& text)
{
    const std::string trimmed = Text::Trim(text);
    std::string_view digits = trimmed;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

} // namespace

JsonPtr ReadinessTests::ServerJson(const JsonNode* node)
{
    if (!node) return nullptr;
    if (node->IsObject()) {
        JsonPtr object = JsonNode::Object();
        const std::vector<JsonMember>& members = node->Members();
        for (auto member = members.rbegin(); member != members.rend(); ++member)
            object->Set(member->Name, ServerJson(member->Value.get()));
        return object;
    }
    if (node->IsArray()) {
        JsonPtr array = JsonNode::Array();
        for (const JsonPtr& element : node->Items()) array->Push(ServerJson(element.get()));
        return array;
    }
    if (node->IsNumber()) {
        if (const std::optional<std::int32_t> whole = WholeNumber(node->NumberText()))
            return JsonNode::NumberFromText(std::to_string(*whole) + ".00");
    }
    return node->Clone();
}

} // namespace kitmoor
