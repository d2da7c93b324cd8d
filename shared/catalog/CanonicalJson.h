#pragma once

#include "support/JsonNode.h"

#include <string>

namespace kitmoor {

// The canonical form of a JSON tree, so content that means the same thing hashes the same. The
// catalog's review stamps and the shared drafts' content hashes both stand on it.
struct CanonicalJson {
    // Members sorted ordinally by their UTF-16 code units, numbers rewritten through a 96-bit
    // decimal in its general form (1.50 → 1.5, 1e2 → 100, 0.00001 → 1E-05), numbers beyond the
    // decimal left as they are. The result shares nothing with the argument; null gives null.
    // Never fails.
    static JsonPtr Form(const JsonNode* node);
    // The compact text of Form: what is hashed.
    static std::string Text(const JsonNode* node);
};

} // namespace kitmoor
