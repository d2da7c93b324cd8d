#pragma once

#include "support/JsonNode.h"

namespace kitmoor {

struct NativeDraftSync {
    // Content that means the same thing gets one and the same tree: members sorted ordinally by
    // their UTF-16 code units, numbers rewritten through a 96-bit decimal in its general form
    // (1.50 → 1.5, 1e2 → 100, 0.00001 → 1E-05), numbers beyond the decimal left as they are.
    // The result shares nothing with the argument; null gives null. Never fails.
    static JsonPtr Canonical(const JsonNode* node);
};

} // namespace kitmoor
