#pragma once

#include "support/JsonNode.h"

#include <string>

namespace kitmoor {

// JSON text of a tree. Both forms share one escaping rule: the quotation mark, & ' + < > `, DEL,
// control characters and everything outside ASCII become \u escapes with upper-case hex digits.
struct JsonWriter {
    // No white space at all: the form that is hashed.
    static std::string Compact(const JsonNode* node);
    // Two spaces a level, ": " after member names, no final line feed: the form the stores write.
    static std::string Indented(const JsonNode* node);
};

} // namespace kitmoor
