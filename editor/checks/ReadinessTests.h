#pragma once

#include "support/JsonNode.h"

namespace kitmoor {

// The headless check of the publication-readiness rules and of the readiness panel's texts; its
// ServerJson is shared with other suites.
struct ReadinessTests {
    // Returns 0 after the pass line; any failure propagates to the program's entry.
    static int Run();

    // The node as the server's database gives it back: members in reverse order, whole numbers of
    // the 32-bit range written with two decimals (3 becomes 3.00), everything else as it was.
    static JsonPtr ServerJson(const JsonNode* node);
};

} // namespace kitmoor
