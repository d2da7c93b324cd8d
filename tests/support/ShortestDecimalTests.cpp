/*
 * Checks ShortestDecimal::Of against the standard library: a float or double is formatted by
 * std::to_chars, the text is parsed back into an integer significand and a power of ten, and both
 * parts must match. One test walks chosen edge values and powers of two, the other random bit
 * patterns from a fixed seed. The values compared are finite and positive, because the parser has
 * no branch for a sign, an infinity or a NaN.
 */
#include "support/ShortestDecimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace kitmoor {
namespace {

// The digits and exponent of std::to_chars' shortest scientific text, trailing zeros dropped.
template <typename Float>
ShortestDecimal Reference(Float value)
{
    char text[64];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    std::string digits;
    const char* at = text;
    for (; *at != 'e'; ++at)
        if (*at != '.') digits += *at;
    int exponent = 0;
    // from_chars reads a minus sign but rejects a plus, so a '+' is stepped over together with the
    // 'e'.
    std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Scientific text has one digit before the point, so reading all n digits as an integer lowers
    // the exponent by n - 1: 1500 prints as 1.5e+03, which gives 15 and 3 - 2 + 1 = 2.
    return {std::stoull(digits), exponent - static_cast<int>(digits.size()) + 1};
}

template <typename Float>
void ExpectSame(Float value)
{
    const ShortestDecimal expected = Reference(value);
    const ShortestDecimal actual = ShortestDecimal::Of(value);
    EXPECT_EQ(actual.Significand, expected.Significand) << value;
    EXPECT_EQ(actual.Exponent, expected.Exponent) << value;
}

TEST(ShortestDecimalTest, EdgesOfBothWidthsGiveToCharsDigits)
{
    for (float value : {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::max(), 1.0f, 0.1f, 1e-3f, 1e10f, 16777217.0f, 3.4028234e38f,
                        1.17549421e-38f, 7.038531e-26f, 9.999999e-5f, 123456.7f, 0.3f, 2.5e-45f})
        ExpectSame(value);
    for (double value : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::max(), 1.0, 0.1, 0.3, 1e23, 5e-324, 9007199254740993.0,
                         2.2250738585072011e-308, 1.7976931348623157e308, 123456.789, 4.35, 1e-7})
        ExpectSame(value);
    // Ties between two equally short candidates and powers of two, where the interval is lopsided.
    for (int power = -149; power <= 127; ++power) ExpectSame(std::ldexp(1.0f, power));
    for (int power = -1074; power <= 1023; power += 7) ExpectSame(std::ldexp(1.0, power));
    EXPECT_EQ(ShortestDecimal::Of(1500.0f).Significand, 15u) << "no trailing zeros";
    EXPECT_EQ(ShortestDecimal::Of(1500.0f).Exponent, 2);
}

TEST(ShortestDecimalTest, RandomBitPatternsGiveToCharsDigits)
{
    std::mt19937_64 random(81);
    for (int i = 0; i < 200'000; ++i) {
        // Clearing the top bit drops the sign; zero, infinities and NaNs are skipped below.
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7FFFFFFFu);
        if (std::isfinite(single) && single > 0.0f) ExpectSame(single);
        const double wide = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
        if (std::isfinite(wide) && wide > 0.0) ExpectSame(wide);
        // Stops at the first mismatch rather than printing messages for up to 200,000 rounds.
        if (HasFailure()) return;
    }
}

} // namespace
} // namespace kitmoor
