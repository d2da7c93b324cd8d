#pragma once

#include "support/JsonNode.h"

namespace kitmoor {

// The readiness checks' helpers that other suites share.
struct ReadinessTests {
    // The node as the server's database gives it back: members in reverse order, whole numbers of
    // the 32-bit range written with two decimals (3 becomes 3.00), everything else as it was.
    static JsonPtr ServerJson(const JsonNode* node);
};

} // namespace kitmoor
