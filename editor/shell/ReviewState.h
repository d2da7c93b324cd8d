#pragma once

#include "shared/catalog/CatalogReadiness.h"
#include "support/JsonNode.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// One item of the capture run's work list.
struct CaptureItem {
    std::string Id;
    std::string Name;
    // "vehicle" for a car, else the article kind.
    std::string Kind;
};

// The catalog review screen and the capture and acceptance runs.
struct ReviewState {
    // The local review of the items marked ready.
    std::vector<CatalogReadiness::Issue> reviewIssues;
    std::vector<std::string> reviewLines;
    // Pages of ten rows.
    int reviewPage = 0;

    // The capture run: every local car, then every local article, in store order.
    std::vector<CaptureItem> captureList;
    bool captureListBuilt = false;
    int captureIndex = 0;
    // Frames spent on the current item.
    int captureStep = 0;
    std::string captureHash;
    // The review file being built, one object per captured item.
    std::vector<JsonPtr> captureEntries;
    // The acceptance run's approved hashes by id.
    std::optional<std::map<std::string, std::string, std::less<>>> acceptedHashes;
    int approvedCount = 0;
};

} // namespace kitmoor
