#pragma once

#include "shared/catalog/CatalogReadiness.h"

#include <string>
#include <vector>

namespace kitmoor {

// The catalog review screen's state: the local review of the items marked ready.
struct ReviewState {
    std::vector<CatalogReadiness::Issue> reviewIssues;
    std::vector<std::string> reviewLines;
    // Pages of ten rows.
    int reviewPage = 0;
};

} // namespace kitmoor
