#pragma once

#include "support/JsonNode.h"

#include <string_view>

namespace kitmoor {

// Strict JSON text to a tree: no comments, trailing commas, NaN or infinities; a leading
// byte-order mark is dropped; member names must be unique. Numbers keep their text.
struct JsonReader {
    static constexpr int MaxDepth = 64;

    // The tree, or null for the text "null". Every refusal is an InvalidDataError.
    static JsonPtr Parse(std::string_view text);
};

} // namespace kitmoor
