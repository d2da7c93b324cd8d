#pragma once

#include <string_view>

namespace kitmoor {

// The text of a JSON number: its grammar and its nearest binary values.
struct JsonNumberText {
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    static bool IsValid(std::string_view text);
    // Nearest value, ties to even; beyond the range an infinity of the text's sign, below it a
    // zero of that sign. The text must be valid.
    static double ToDouble(std::string_view text);
    static float ToFloat(std::string_view text);
};

} // namespace kitmoor
