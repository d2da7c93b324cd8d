/*
 * Pins how the member readers of WireProtocol treat a JSON node: S for strings, N for numbers and
 * B for booleans. An absent node or member gives the default, while a value of the wrong kind
 * throws instead of being converted. The error type depends on the reader, and callers that report
 * failures rely on that difference.
 */
#include "network/WireProtocol.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor {
namespace {

TEST(WireProtocol, AbsentNodeGivesDefaults)
{
    EXPECT_EQ(WireProtocol::S(nullptr, "x", "d"), "d");
    EXPECT_EQ(WireProtocol::S(nullptr, "x", std::nullopt), std::nullopt);
    EXPECT_EQ(WireProtocol::N(nullptr, "x", 2.5), 2.5);
    EXPECT_FALSE(WireProtocol::B(nullptr, "x"));
}

TEST(WireProtocol, NodeThatIsNotAnObjectIsAnInvalidOperation)
{
    // Covers an array and the scalar kinds, since a node that exists but has no members must not
    // pass for an absent one.
    for (const char* text : {"[1]", "\"x\"", "3", "true"}) {
        const JsonPtr node = JsonReader::Parse(text);
        EXPECT_THROW(WireProtocol::S(node.get(), "x", "d"), InvalidOperationError) << text;
        EXPECT_THROW(WireProtocol::N(node.get(), "x", 0), InvalidOperationError) << text;
        EXPECT_THROW(WireProtocol::B(node.get(), "x"), InvalidOperationError) << text;
    }
}

TEST(WireProtocol, StringWithoutDefaultTellsMissingFromEmpty)
{
    const JsonPtr node = JsonReader::Parse(R"({"e":"","n":null})");
    // The result is an optional that holds an empty string, which differs from nullopt. An
    // explicit null reads the same as a missing member.
    EXPECT_EQ(WireProtocol::S(node.get(), "e", std::nullopt), std::string());
    EXPECT_EQ(WireProtocol::S(node.get(), "n", std::nullopt), std::nullopt);
    EXPECT_EQ(WireProtocol::S(node.get(), "missing", std::nullopt), std::nullopt);
}

TEST(WireProtocol, StringAndBooleanNeverConvert)
{
    const JsonPtr node = JsonReader::Parse(R"({"t":true,"o":{},"a":[],"s":"x","z":0})");
    EXPECT_THROW(WireProtocol::S(node.get(), "t", ""), InvalidOperationError);
    EXPECT_THROW(WireProtocol::S(node.get(), "o", ""), InvalidOperationError);
    EXPECT_THROW(WireProtocol::S(node.get(), "a", ""), InvalidOperationError);
    EXPECT_THROW(WireProtocol::B(node.get(), "s"), InvalidOperationError);
    // Zero does not count as false.
    EXPECT_THROW(WireProtocol::B(node.get(), "z"), InvalidOperationError);
    EXPECT_THROW(WireProtocol::B(node.get(), "o"), InvalidOperationError);
    EXPECT_TRUE(WireProtocol::B(node.get(), "t"));
}

TEST(WireProtocol, NumberFailsForBooleansWithTheMemberName)
{
    const JsonPtr node = JsonReader::Parse(R"({"flag":false})");
    // Catches the error by hand because the text matters too: it must name the member. FAIL is
    // reached if nothing was thrown.
    try {
        WireProtocol::N(node.get(), "flag", 0);
        FAIL();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Expected numeric flag");
    }
}

TEST(WireProtocol, NumberWidensProgramNumbersAndDropsNonFiniteOnes)
{
    JsonPtr node = JsonNode::Object();
    // The unsigned value lies above the signed 32-bit range and the last one needs 41 bits, so a
    // reader that narrowed either would change it. Both are exact as doubles.
    node->Set("f", 0.1f).Set("i", std::int32_t{-3}).Set("u", std::uint32_t{4000000000u}).Set("l", std::int64_t{1} << 40);
    node->Set("nan", std::numeric_limits<double>::quiet_NaN()).Set("inf", std::numeric_limits<float>::infinity());
    // The float is widened as it stands, so the result is the double nearest to nothing but 0.1f
    // itself, not the double 0.1.
    EXPECT_EQ(WireProtocol::N(node.get(), "f", 0), static_cast<double>(0.1f));
    EXPECT_EQ(WireProtocol::N(node.get(), "i", 0), -3.0);
    EXPECT_EQ(WireProtocol::N(node.get(), "u", 0), 4000000000.0);
    EXPECT_EQ(WireProtocol::N(node.get(), "l", 0), 1099511627776.0);
    EXPECT_EQ(WireProtocol::N(node.get(), "nan", 9), 9.0);
    EXPECT_EQ(WireProtocol::N(node.get(), "inf", 9), 9.0);
    // Number text too large for a double also gives the default, like a stored infinity.
    EXPECT_EQ(WireProtocol::N(JsonReader::Parse(R"({"x":-1e400})").get(), "x", 9), 9.0);
}

} // namespace
} // namespace kitmoor
