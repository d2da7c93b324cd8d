/*
 * Writes numbers as compact JSON, reads them back and compares bit patterns, since == would take
 * -0.0 and 0.0 for equal. Two tests draw random bits from seeded engines, and a third covers
 * limits that random bits seldom hit.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace kitmoor {
namespace {

// Any finite value written and read back must have the same bits, subnormals and -0 included.
TEST(JsonRoundTrip, DoublesKeepTheirBits)
{
    std::mt19937_64 random(20240611);
    int checked = 0;
    while (checked < 20000) {
        // Random bits reach all exponents about equally, unlike a uniform range of values.
        const double value = std::bit_cast<double>(random());
        // NaN and infinities have no JSON form. They are skipped uncounted, so 20000 finite values
        // are still checked.
        if (!std::isfinite(value)) continue;
        ++checked;
        const std::string text = JsonWriter::Compact(JsonNode::Number(value).get());
        const double back = JsonReader::Parse(text)->GetDouble();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

TEST(JsonRoundTrip, FloatsKeepTheirBits)
{
    std::mt19937 random(20240612);
    int checked = 0;
    while (checked < 20000) {
        // The engine's result type may be wider than 32 bits, and bit_cast needs equal sizes.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        ++checked;
        const std::string text = JsonWriter::Compact(JsonNode::Number(value).get());
        const float back = JsonReader::Parse(text)->GetFloat();
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
    }
}

TEST(JsonRoundTrip, ExtremesKeepTheirBits)
{
    // Includes the smallest subnormal, the smallest normal and the largest finite double.
    for (const double value : {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308}) {
        const std::string text = JsonWriter::Compact(JsonNode::Number(value).get());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(JsonReader::Parse(text)->GetDouble()), std::bit_cast<std::uint64_t>(value)) << text;
    }
    for (const float value : {1e-45f, -1e-45f, 1.17549435e-38f, 3.40282347e38f, -0.0f}) {
        const std::string text = JsonWriter::Compact(JsonNode::Number(value).get());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(JsonReader::Parse(text)->GetFloat()), std::bit_cast<std::uint32_t>(value)) << text;
    }
}

} // namespace
} // namespace kitmoor
