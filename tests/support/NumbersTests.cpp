/*
 * Pins the exact results of turning numbers into text, rounding them, reading them back and
 * clamping them to integers. Most tests walk a table of cases, and the formatting rows pick a
 * culture through a pointer to shared objects set up at the top. The rounding rule differs by
 * path: custom formats send ties away from zero, while the N format and Round send them to even.
 * Floats have their own tables because their results depend on single precision. Parsing reports
 * bad text as an empty optional, whereas unsupported formats and digit counts throw. One
 * randomized test joins the two directions by parsing what RoundTrip wrote.
 */
#include "support/Numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "support/Errors.h"

namespace kitmoor {
namespace {

const Culture& Inv = Culture::Invariant();
const Culture& EsAr = Culture::EsAr();
const Culture& EnUs = Culture::EnUs();

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The value type is a parameter so that a float row reaches Format as a float. Widening it to
// double changes the text: with nine optional decimals 1.1f gives 1.1, but double(1.1f) gives
// 1.100000024.
template <typename Value>
struct FormatCase {
    Value value;
    const char* format;
    // Points at a shared culture and owns nothing; the loops dereference it unchecked, so a row
    // must never leave it null.
    const Culture* culture;
    const char* expected;
};

// The rows fit two roundings in a row: first to 15 significant digits, then to the decimals the
// format asks for, with ties away from zero. 1.005 is stored slightly below its written value, but
// 15 digits restore 1.00500000000000, so two decimals give 1.01. 123456789012345678.0 shows the
// first step alone: digits past the fifteenth come out as zeros.
TEST(NumbersFormat, DoubleCustomFormats)
{
    // The rows with 100000000000000.5 and 100000000000001.5 are ties in the 15-digit step itself,
    // and that step goes to even, unlike the later one. A trailing comma in the format divides by
    // 1000, so 1234567 becomes 1234.567 and prints as 1235. A negative value that rounds to zero
    // keeps its sign as long as a digit is printed, but "#" turns zero into an empty string with
    // no sign.
    const FormatCase<double> cases[] = {
        {1.0005, "0.###", &Inv, "1.001"},
        {1.005, "0.00", &Inv, "1.01"},
        {0.125, "0.00", &Inv, "0.13"},
        {0.5, "0", &Inv, "1"},
        {1.5, "0", &Inv, "2"},
        {2.5, "0", &Inv, "3"},
        {-2.5, "0", &Inv, "-3"},
        {0.4, "0", &Inv, "0"},
        {0.05, "0.0", &Inv, "0.1"},
        {0.1 + 0.2, "0.#####", &Inv, "0.3"},
        {123.456, "0.0", &Inv, "123.5"},
        {99.96, "0.0", &Inv, "100.0"},
        {9.9999, "0.###", &Inv, "10"},
        {5.0, "0.##", &Inv, "5"},
        {1.5, "0.##", &Inv, "1.5"},
        {12.3456, "00.00", &Inv, "12.35"},
        {1.2, "000", &Inv, "001"},
        {0.5, ".##", &Inv, ".5"},
        {1234567.891, "0.00", &Inv, "1234567.89"},
        {1234.5, "0.00", &EsAr, "1234,50"},
        {1234.5, "0.00", &EnUs, "1234.50"},
        {1.25, "0.000", &Inv, "1.250"},
        {0.000123456, "0.#####", &Inv, "0.00012"},
        {1e20, "0", &Inv, "100000000000000000000"},
        {123456789012345678.0, "0", &Inv, "123456789012346000"},
        {100000000000000.5, "0", &Inv, "100000000000000"},
        {100000000000001.5, "0", &Inv, "100000000000002"},
        {double(1.1f), "0.#########", &Inv, "1.100000024"},
        {1234567.0, "#,##0", &Inv, "1,234,567"},
        {1234567.5, "#,##0.00", &EsAr, "1.234.567,50"},
        {-1234.5, "#,##0.0", &Inv, "-1,234.5"},
        {12.0, "#,##0", &Inv, "12"},
        {1234567.0, "0,", &Inv, "1235"},
        {5.0, "0 'kg'", &Inv, "5 kg"},
        {5.0, "\\#0", &Inv, "#5"},
        {-5.0, "0 u", &Inv, "-5 u"},
        {0.0, "#", &Inv, ""},
        {0.0, "0.00", &Inv, "0.00"},
        {-0.0, "0.00", &Inv, "-0.00"},
        {-0.001, "0.00", &Inv, "-0.00"},
        {-0.4, "0", &Inv, "-0"},
        {-0.00001, "0.###", &Inv, "-0"},
        {-0.0, "#", &Inv, ""},
        {-0.25, "0.0", &EsAr, "-0,3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::Format(c.value, c.format, *c.culture), c.expected) << c.value << " as " << c.format;
    }
}

// A float is first cut to seven significant digits instead of 15. 1.0005f becomes 1.000500, whose
// tie then goes up to 1.001, and 1234567.8f becomes 1234568 before the decimal is added, hence
// 1234568.0.
TEST(NumbersFormat, FloatCustomFormatsUseSevenDigits)
{
    const FormatCase<float> cases[] = {
        {1.1f, "0.#########", &Inv, "1.1"},
        {1.0005f, "0.###", &Inv, "1.001"},
        {2.5f, "0", &Inv, "3"},
        {0.1f, "0.00", &Inv, "0.10"},
        {0.3f, "0.#####", &Inv, "0.3"},
        {1234567.8f, "0.0", &Inv, "1234568.0"},
        {-0.0f, "0.0", &Inv, "-0.0"},
        {-1.5f, "0.00", &EsAr, "-1,50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::Format(c.value, c.format, *c.culture), c.expected) << c.value << " as " << c.format;
    }
}

// N formats skip the cut to 15 digits and work from the exact binary value, so they disagree with
// custom formats on the same input. 1.005 lies just below the tie and gives 1.00, 0.125 is a true
// tie and goes to the even 0.12, and 1e23 prints all the digits of the double nearest to it.
TEST(NumbersFormat, StandardNumberFormatRoundsExactValueHalfToEven)
{
    // Grouping has to follow rounding: 999.5 rounds to 1000 and only then needs a separator. N
    // without a digit count means two decimals, as the last row shows.
    const FormatCase<double> cases[] = {
        {1234567.0, "N0", &Inv, "1,234,567"},
        {1234567.0, "N0", &EsAr, "1.234.567"},
        {1234567.0, "N0", &EnUs, "1,234,567"},
        {0.5, "N0", &Inv, "0"},
        {1.5, "N0", &Inv, "2"},
        {2.5, "N0", &Inv, "2"},
        {3.5, "N0", &Inv, "4"},
        {-2.5, "N0", &Inv, "-2"},
        {999.5, "N0", &Inv, "1,000"},
        {0.0, "N0", &Inv, "0"},
        {-0.0, "N0", &Inv, "-0"},
        {-0.4, "N0", &Inv, "-0"},
        {1e21, "N0", &Inv, "1,000,000,000,000,000,000,000"},
        {1e23, "N0", &Inv, "99,999,999,999,999,991,611,392"},
        {1.005, "N2", &Inv, "1.00"},
        {0.125, "N2", &Inv, "0.12"},
        {0.0046, "N2", &Inv, "0.00"},
        {1234.5, "N2", &EsAr, "1.234,50"},
        {-1234.567, "N1", &Inv, "-1,234.6"},
        {1234.5, "N", &Inv, "1,234.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::Format(c.value, c.format, *c.culture), c.expected) << c.value << " as " << c.format;
    }
    EXPECT_EQ(Numbers::Format(2.5f, "N0"), "2");
    EXPECT_EQ(Numbers::Format(16777216.0f, "N0", EsAr), "16.777.216");
}

// Integers keep all their digits, up to both ends of the 64-bit range. The minimum is the delicate
// one, since its magnitude does not fit in a signed 64-bit integer and plain negation would
// overflow. Unlike a double, an integer scaled down to zero loses its sign: -400 with "0," gives
// 0, not -0. An empty format prints plain digits without grouping.
TEST(NumbersFormat, Integers)
{
    const FormatCase<std::int64_t> cases[] = {
        {1234567, "N0", &EsAr, "1.234.567"},
        {-1234567, "N0", &Inv, "-1,234,567"},
        {0, "N0", &Inv, "0"},
        {999, "N0", &Inv, "999"},
        {1000, "N0", &Inv, "1,000"},
        {std::numeric_limits<std::int64_t>::min(), "N0", &Inv, "-9,223,372,036,854,775,808"},
        {std::numeric_limits<std::int64_t>::max(), "N0", &EsAr, "9.223.372.036.854.775.807"},
        {42, "N2", &EsAr, "42,00"},
        {5, "0.00", &Inv, "5.00"},
        {-5, "0.##", &Inv, "-5"},
        {0, "0.00", &Inv, "0.00"},
        {1500, "0,", &Inv, "2"},
        {-400, "0,", &Inv, "0"},
        {1234567, "#,##0", &Inv, "1,234,567"},
        {-7, "", &Inv, "-7"},
        {1000, "", &Inv, "1000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::Format(c.value, c.format, *c.culture), c.expected) << c.value << " as " << c.format;
    }
}

// For infinities and NaN the format has no influence on the text; only the culture does. Leaving
// the culture out gives the same words as the invariant one.
TEST(NumbersFormat, NonFiniteValuesGiveTheCultureSymbols)
{
    EXPECT_EQ(Numbers::Format(NaN, "0.00"), "NaN");
    EXPECT_EQ(Numbers::Format(Inf, "N0"), "Infinity");
    EXPECT_EQ(Numbers::Format(-Inf, "0.###"), "-Infinity");
    EXPECT_EQ(Numbers::Format(Inf, "N0", EsAr), "∞");
    EXPECT_EQ(Numbers::Format(-std::numeric_limits<float>::infinity(), "0", EnUs), "-∞");
}

TEST(NumbersFormat, UnsupportedFormatsThrow)
{
    // Section separators, percent and exponents are rejected instead of being copied as literal
    // text. Of the formats led by a letter, N is accepted elsewhere in these tests, while X, F2, G
    // and C2 throw even for an integer.
    for (const char* format : {"0;0", "0%", "0.0E+0", "0.00e0", "0\xE2\x80\xB0", "X", "F2", "G", "C2"}) {
        EXPECT_THROW(Numbers::Format(1.5, format), InvalidArgumentError) << format;
        EXPECT_THROW(Numbers::Format(std::int64_t{15}, format), InvalidArgumentError) << format;
    }
}

// The text holds the fewest digits that still identify the double, so 0.1 + 0.2 needs 17 of them
// while 1e23 needs one. Layout depends on magnitude: 1e16 is written out and 1e17 switches to an
// exponent, and at the small end 0.0001 is written out and 0.00001 becomes 1E-05. The exponent
// carries a sign and at least two digits.
TEST(NumbersRoundTrip, DoubleLayout)
{
    const FormatCase<double> cases[] = {
        {0.0, "", &Inv, "0"},
        {-0.0, "", &Inv, "-0"},
        {1.0, "", &Inv, "1"},
        {-60.0, "", &Inv, "-60"},
        {100.0, "", &Inv, "100"},
        {12345.678, "", &Inv, "12345.678"},
        {0.1, "", &Inv, "0.1"},
        {0.1 + 0.2, "", &Inv, "0.30000000000000004"},
        {1e15, "", &Inv, "1000000000000000"},
        {1e16, "", &Inv, "10000000000000000"},
        {1e17, "", &Inv, "1E+17"},
        {1.5e17, "", &Inv, "1.5E+17"},
        {123456789012345680.0, "", &Inv, "1.2345678901234568E+17"},
        {1234567890123456.8, "", &Inv, "1234567890123456.8"},
        {9007199254740992.0, "", &Inv, "9007199254740992"},
        {1e23, "", &Inv, "1E+23"},
        {1e100, "", &Inv, "1E+100"},
        {0.0001, "", &Inv, "0.0001"},
        {0.00001, "", &Inv, "1E-05"},
        {-0.00001, "", &Inv, "-1E-05"},
        {0.000012345, "", &Inv, "1.2345E-05"},
        {std::numeric_limits<double>::max(), "", &Inv, "1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "", &Inv, "5E-324"},
        {NaN, "", &Inv, "NaN"},
        {Inf, "", &Inv, "Infinity"},
        {-Inf, "", &Inv, "-Infinity"},
        {1.5, "", &EsAr, "1,5"},
        {1.5e-5, "", &EsAr, "1,5E-05"},
        {-0.25, "", &EsAr, "-0,25"},
        {1e17, "", &EsAr, "1E+17"},
        {Inf, "", &EsAr, "∞"},
        {-Inf, "", &EnUs, "-∞"},
        {NaN, "", &EsAr, "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::RoundTrip(c.value, *c.culture), c.expected) << c.expected;
        // An empty format must match RoundTrip in each row, which is why the format field of this
        // table stays empty.
        EXPECT_EQ(Numbers::Format(c.value, "", *c.culture), c.expected) << c.expected;
    }
}

// Floats switch to an exponent earlier than doubles, between 1e8 and 1e9. 123456789.0f is stored
// as 123456792, but the eight digits 12345679 already identify it, so a zero fills the last place
// and the text reads 123456790.
TEST(NumbersRoundTrip, FloatLayout)
{
    const FormatCase<float> cases[] = {
        {0.1f, "", &Inv, "0.1"},
        {0.3f, "", &Inv, "0.3"},
        {1.0f / 3.0f, "", &Inv, "0.33333334"},
        {16777216.0f, "", &Inv, "16777216"},
        {1e8f, "", &Inv, "100000000"},
        {123456789.0f, "", &Inv, "123456790"},
        {1e9f, "", &Inv, "1E+09"},
        {0.0001f, "", &Inv, "0.0001"},
        {1e-5f, "", &Inv, "1E-05"},
        {std::numeric_limits<float>::max(), "", &Inv, "3.4028235E+38"},
        {std::numeric_limits<float>::denorm_min(), "", &Inv, "1E-45"},
        {-0.0f, "", &Inv, "-0"},
        {-2.5f, "", &EsAr, "-2,5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::RoundTrip(c.value, *c.culture), c.expected) << c.expected;
    }
}

// The value is multiplied by a power of ten, rounded half to even, then divided back, so an error
// in the product can decide the result. 2.345 × 100 comes out just above 234.5 and gives 2.35,
// while 1.005 × 100 comes out just below 100.5 and gives 1.0. Values too large to have a fraction
// come back unchanged.
TEST(NumbersRound, DoubleScalesThenRoundsHalfToEven)
{
    struct Case {
        double value;
        int digits;
        double expected;
    };
    const Case cases[] = {
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {-2.5, 0, -2.0},
        {0.5, 0, 0.0},
        {1.5, 0, 2.0},
        {-1.5, 0, -2.0},
        {2.4999999999999996, 0, 2.0},
        {1000000000000000.5, 0, 1000000000000000.0},
        {2.345, 2, 2.35},
        {2.675, 2, 2.68},
        {1.005, 2, 1.0},
        {0.285, 2, 0.28},
        {0.125, 2, 0.12},
        {0.135, 2, 0.14},
        {1.23456, 3, 1.235},
        {12345678901234567.0, 2, 12345678901234567.0},
        {Inf, 3, Inf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::Round(c.value, c.digits), c.expected) << c.value << " to " << c.digits;
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so keeping the sign needs its own check. NaN equals
    // nothing, itself included, so it cannot sit in the table either.
    EXPECT_TRUE(std::signbit(Numbers::Round(-0.4)));
    EXPECT_TRUE(std::isnan(Numbers::Round(NaN, 2)));
    EXPECT_THROW(Numbers::Round(1.0, 16), InvalidArgumentError);
    EXPECT_THROW(Numbers::Round(1.0, -1), InvalidArgumentError);
}

// The scaling must stay in float. Done in double, 0.0005f × 1000 would land slightly above 0.5 and
// round up to 0.001. The digit limit is tighter too: 7 already throws here.
TEST(NumbersRound, FloatRoundsInSinglePrecision)
{
    struct Case {
        float value;
        int digits;
        float expected;
    };
    const Case cases[] = {
        {2.5f, 0, 2.0f},
        {3.5f, 0, 4.0f},
        // 0.0005f × 1000 is exactly 0.5 in single precision, a tie that goes to 0.
        {0.0005f, 3, 0.0f},
        {1.2345f, 2, 1.23f},
        {3.14159f, 4, 3.1416f},
        {123456789.0f, 2, 123456789.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::Round(c.value, c.digits), c.expected) << c.value << " to " << c.digits;
    }
    EXPECT_THROW(Numbers::Round(1.0f, 7), InvalidArgumentError);
}

struct ParseCase {
    std::string_view text;
    double expected;
};

// Comparing bit patterns tells -0.0 from 0.0, which == does not.
std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

TEST(NumbersParse, DoubleAcceptsFloatStyle)
{
    using namespace std::string_view_literals;
    // The two rows near 2.47e-324 sit on either side of half the smallest subnormal: one rounds up
    // to it, the other down to zero. Values out of range are not errors; they become infinity or a
    // zero that keeps the sign. The row with an embedded NUL needs the sv suffix, because a view
    // built from a plain literal would end before the NUL and test nothing.
    const ParseCase cases[] = {
        {"1.5", 1.5},
        {" 1.5 ", 1.5},
        {"\t-2e3\n", -2000.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1E+2", 100.0},
        {"1e-2", 0.01},
        {"00012", 12.0},
        {"0.000", 0.0},
        {"-0", -0.0},
        {"0e999999999", 0.0},
        {"1e0000000000000000000001", 10.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1.7976931348623157E+308", std::numeric_limits<double>::max()},
        {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062327e-324", 0.0},
        {"1e400", Inf},
        {"-1e400", -Inf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"5\0"sv, 5.0},
        {"Infinity", Inf},
        {"  -Infinity ", -Inf},
        {"+INFINITY", Inf},
    };
    for (const auto& c : cases) {
        const std::optional<double> parsed = Numbers::TryParseDouble(c.text);
        // ASSERT leaves the test here, since dereferencing an empty optional below would be
        // undefined behaviour.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(Bits(*parsed), Bits(c.expected)) << c.text;
    }
    for (std::string_view text : {"NaN", "nan", " -NaN ", "+NaN"}) {
        const std::optional<double> parsed = Numbers::TryParseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        // Any NaN will do, as its sign and payload are not part of the contract tested here.
        EXPECT_TRUE(std::isnan(*parsed)) << text;
    }
}

TEST(NumbersParse, DoubleRejectsOtherText)
{
    // Infinity must be spelled out, so "inf" fails although "Infinity" parses. A sign must come
    // first and touch the number, an exponent needs digits, and group separators, hex and type
    // suffixes are refused.
    for (std::string_view text : {"1,5", "0x10", "inf", "-inf", "", " ", "1e", "1e+", "--1", "- 1", "+-1", "1-", ".", "+", "-", "e5",
                                  "1 2", "1.2.3", "\xE2\x88\x9E", "Infinityx", "NaN1", "1_000", "(1)", "$1", "1f", "1d", "\xD9\xA1"}) {
        EXPECT_FALSE(Numbers::TryParseDouble(text).has_value()) << text;
        EXPECT_FALSE(Numbers::TryParseFloat(text).has_value()) << text;
    }
}

TEST(NumbersParse, FloatRoundsOnceFromTheText)
{
    struct Case {
        std::string_view text;
        float expected;
    };
    // The last row is exactly 1 + 2^-24, the midpoint itself, and ties to the even 1.0; the longer
    // text above it must not lose its final digits. 1e-46 is less than half the smallest subnormal
    // float and so becomes zero.
    const Case cases[] = {
        {"0.1", 0.1f},
        {"3.4028235E+38", std::numeric_limits<float>::max()},
        {"3.5e38", std::numeric_limits<float>::infinity()},
        {"-3.5e38", -std::numeric_limits<float>::infinity()},
        {"1e-46", 0.0f},
        {"-0", -0.0f},
        // Just above the midpoint between 1 and the next float; through a double it would tie to 1.
        {"1.00000005960464477539062500001", std::nextafter(1.0f, 2.0f)},
        {"1.000000059604644775390625", 1.0f},
    };
    for (const auto& c : cases) {
        const std::optional<float> parsed = Numbers::TryParseFloat(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*parsed), std::bit_cast<std::uint32_t>(c.expected)) << c.text;
    }
}

TEST(NumbersParse, Int32)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> expected;
    };
    // Text out of range yields no value instead of a clamped one. The minimum must parse although
    // its magnitude is one more than the maximum, so the sign has to be considered before the
    // overflow check rejects it. Outer whitespace, leading zeros and a trailing NUL are accepted;
    // a decimal point or exponent is not, even in "1.0".
    const Case cases[] = {
        {"123", 123},
        {" -45 ", -45},
        {"+7", 7},
        {"007", 7},
        {"-0", 0},
        {"5\0"sv, 5},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"0x1", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"+", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"\xD9\xA1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::TryParseInt32(c.text), c.expected) << c.text;
    }
}

TEST(NumbersParse, Int64)
{
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> expected;
    };
    // Overflow must be judged by value and not by length: the row of zeros ending in 1 has more
    // characters than the 19-digit maximum but still parses as 1.
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"00000000000000000000001", 1},
        {" 2147483648 ", 2147483648LL},
        {"12a", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::TryParseInt64(c.text), c.expected) << c.text;
    }
}

TEST(NumbersParse, IntegersTakeTheCulturesSigns)
{
    // Uses U+2212 as its negative sign, which makes the ASCII hyphen an unknown character: "-5"
    // fails under this culture.
    const Culture minus{"xx", ",", ".", "\u2212", "+", "NaN", "\u221E", "-\u221E"};
    struct Case {
        const Culture* culture;
        std::string_view text;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {&Culture::EsAr(), " -5 ", -5},
        {&Culture::EsAr(), "+7", 7},
        {&Culture::EsAr(), "1.000", std::nullopt},
        {&minus, "\u22125", -5},
        {&minus, " \u2212" "2147483648", std::numeric_limits<std::int32_t>::min()},
        {&minus, "-5", std::nullopt},
        {&minus, "\u2212", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::TryParseInt32(c.text, *c.culture), c.expected) << c.text;
    }
}

TEST(NumbersRoundTrip, ReadsBackToTheSameBits)
{
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 200000; ++i) {
        // Drawing raw bits spreads the values over all exponents, subnormals included, where a
        // uniform range would hardly reach the small ones.
        const std::uint64_t bits = random();
        const double value = std::bit_cast<double>(bits);
        // Infinities and NaN are skipped because the text for NaN cannot carry its payload bits
        // back. About one double in 2048 is dropped this way, and about one float in 256.
        if (!std::isfinite(value)) continue;
        const std::string text = Numbers::RoundTrip(value);
        const std::optional<double> parsed = Numbers::TryParseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        ASSERT_EQ(Bits(*parsed), bits) << text;
    }
    for (int i = 0; i < 200000; ++i) {
        // Keeps the low 32 bits of each 64-bit draw, continuing the sequence of the first loop.
        const auto bits = static_cast<std::uint32_t>(random());
        const float value = std::bit_cast<float>(bits);
        if (!std::isfinite(value)) continue;
        const std::string text = Numbers::RoundTrip(value);
        const std::optional<float> parsed = Numbers::TryParseFloat(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*parsed), bits) << text;
    }
}

// Fractions are dropped toward zero, NaN becomes 0, and values beyond the range stop at its ends.
// A plain cast would be undefined behaviour for NaN and for values out of range.
TEST(NumbersSaturate, ClampsToTheIntegerRange)
{
    struct Case {
        double value;
        std::int32_t to32;
        std::int64_t to64;
    };
    constexpr auto Max32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto Min32 = std::numeric_limits<std::int32_t>::min();
    constexpr auto Max64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto Min64 = std::numeric_limits<std::int64_t>::min();
    // Max64 has no exact double. 9223372036854775808.0 is 2^63, one more than Max64, so it must
    // already clamp, while -2^63 is exactly Min64. 2147483648.0 separates the two widths: it
    // clamps to Max32 but passes unchanged through the 64-bit version.
    const Case cases[] = {
        {NaN, 0, 0},
        {Inf, Max32, Max64},
        {-Inf, Min32, Min64},
        {0.0, 0, 0},
        {1.9, 1, 1},
        {-1.9, -1, -1},
        {2147483647.0, Max32, 2147483647LL},
        {2147483648.0, Max32, 2147483648LL},
        {-2147483648.0, Min32, -2147483648LL},
        {-2147483649.0, Min32, -2147483649LL},
        {1e18, Max32, 1000000000000000000LL},
        {9223372036854775808.0, Max32, Max64},
        {-9223372036854775808.0, Min32, Min64},
        {-1e19, Min32, Min64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numbers::SaturateToInt32(c.value), c.to32) << c.value;
        EXPECT_EQ(Numbers::SaturateToInt64(c.value), c.to64) << c.value;
    }
}

} // namespace
} // namespace kitmoor
