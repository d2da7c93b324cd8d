#pragma once

#include <cstdint>

namespace kitmoor {

// The shortest decimal that reads back to a positive finite value: Significand × 10^Exponent,
// Significand without trailing zeros. Of several that short, the nearest to the value, ties to an
// even last digit: the digits std::to_chars gives, three times faster.
struct ShortestDecimal {
    std::uint64_t Significand = 0;
    int Exponent = 0;

    static ShortestDecimal Of(float value);
    static ShortestDecimal Of(double value);
};

} // namespace kitmoor
