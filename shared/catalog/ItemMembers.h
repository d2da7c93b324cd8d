#pragma once

#include "support/JsonNode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// Member readers and writers shared by the car and article documents: JSON null counts as missing,
// and a value of another JSON kind is the JSON layer's InvalidOperationError.
struct ItemMembers {
    static constexpr std::array<std::string_view, 4> Rarities = {"comun", "raro", "epico", "legendario"};
    static constexpr std::array<std::string_view, 2> Statuses = {"draft", "ready"};

    template <std::size_t N>
    static bool OneOf(const std::array<std::string_view, N>& values, std::string_view value)
    {
        return std::find(values.begin(), values.end(), value) != values.end();
    }

    static std::optional<std::string> OptionalString(const JsonNode& root, std::string_view name);
    // A number that is not a 32-bit integer is an InvalidDataError with the document's refusal; a
    // whole number written with a zero fraction ("3.00") is one.
    static std::optional<std::int32_t> OptionalInt32(const JsonNode& root, std::string_view name,
                                                     std::string_view refusal);
    static std::vector<std::string> Strings(const JsonNode& array);

    static JsonPtr OptionalText(const std::optional<std::string>& value);
    static JsonPtr StringArray(const std::vector<std::string>& values);
};

} // namespace kitmoor
