#pragma once

#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalVehicle.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// The readiness panel's state: the last computation over the open copy and the panel's page.
struct ReadinessState {
    int readinessPage = 0;
    std::optional<std::string> readinessKey;
    // Milliseconds of the clock below when the last computation started.
    std::int64_t readinessRefreshed = 0;
    // None for a shipped car without local data.
    JsonPtr readinessDocument;
    std::string readinessName;
    std::string readinessStatus;
    std::vector<CatalogReadiness::Issue> readinessIssues;
    // Loaded once for the computations, dropped when the catalog home refreshes its lists.
    std::optional<std::vector<LocalVehicle>> readinessCars;
    // A monotonic clock in milliseconds; the steady clock unless a test hands its own.
    std::function<std::int64_t()> clock;
    // Computations started, so tests can see the time limit at work.
    int computations = 0;
};

} // namespace kitmoor
