#pragma once

#include <string_view>

namespace kitmoor {

// The match modes that online play supports.
struct OnlineModes {
    // "ffa", "battle", "chase" or "rupture"; the offline "practice" is not one of them.
    static bool Supported(std::string_view mode);
};

} // namespace kitmoor
