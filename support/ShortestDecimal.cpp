#include "support/ShortestDecimal.h"

#include <fmt/format.h>

namespace kitmoor {

namespace {

// fmt's Dragonbox, the shortest-digits search behind its own float formatting; Debian's libfmt
// exports it.
template <typename Float>
ShortestDecimal Shortest(Float value)
{
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    ShortestDecimal result{decimal.significand, decimal.exponent};
    while (result.Significand % 10 == 0) {
        result.Significand /= 10;
        ++result.Exponent;
    }
    return result;
}

} // namespace

ShortestDecimal ShortestDecimal::Of(float value) { return Shortest(value); }

ShortestDecimal ShortestDecimal::Of(double value) { return Shortest(value); }

} // namespace kitmoor
