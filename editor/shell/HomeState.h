#pragma once

#include <string>

namespace kitmoor {

// The catalog home's own state.
struct HomeState {
    // The catalog search text, at most 60 UTF-16 code units.
    std::string searchQuery;
    // The shown page of six rows.
    int browserPage = 0;
    // The status filter; 0 shows every status.
    int browserFilter = 0;
};

} // namespace kitmoor
