#pragma once

#include <string_view>

namespace kitmoor {

// The Spanish ("es") culture's order of display names, through ICU's collation: ñ after n,
// accents then case (lower first) breaking ties.
struct SpanishText {
    // Negative, zero or positive, as a < b, a = b or a > b.
    static int Compare(std::string_view a, std::string_view b);
    static bool Less(std::string_view a, std::string_view b) { return Compare(a, b) < 0; }
};

} // namespace kitmoor
