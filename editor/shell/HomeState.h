#pragma once

#include <string>
#include <vector>

namespace kitmoor {

// The catalog home's own state.
struct HomeState {
    // The catalog search text, at most 60 UTF-16 code units.
    std::string searchQuery;
    // The shown page of six rows.
    int browserPage = 0;
    // The status filter; 0 shows every status.
    int browserFilter = 0;
    // 0 cars, 1 to 9 the article kinds in their order.
    int browserCategory = 0;
    int browserSort = 0;

    // The category picker's highlighted tile.
    int categoryHighlight = 0;
    // The row actions dialog: 0 actions, 1 data view, 2 archive confirmation, 3 archived.
    int actionState = 0;
    int actionSelection = 0;
    int actionDataPage = 0;
    std::vector<std::string> actionDataLines;
};

} // namespace kitmoor
