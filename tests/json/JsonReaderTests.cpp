/*
 * Pins down which texts the JSON reader takes and what it makes of them. A table lists texts it
 * must refuse, each with a fragment of the expected message, and one parameterized test runs them.
 * The remaining tests look mainly at the accepting side: nesting depth, a leading byte-order mark,
 * kept number text, magnitudes beyond a double and rounding to float. Some of them mirror a table
 * row, such as 64 levels accepted against 65 refused.
 */
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kitmoor {
namespace {

struct Refusal {
    const char* Name;
    // A std::string and not a pointer, because some rows contain a NUL and need their explicit
    // length.
    std::string Text;
    const char* MessagePart;
};

// Nested(3) gives "[[[]]]": the depth counts the arrays, and the innermost is empty.
std::string Nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

const Refusal Refusals[] = {
    {"Empty", "", "empty"},
    {"OnlySpace", "  \n ", "empty"},
    {"LineComment", "{\"a\":1 // note\n}", "Invalid JSON"},
    {"BlockComment", "/* c */ {}", "Invalid JSON"},
    {"TrailingCommaInObject", R"({"a":1,})", "Invalid JSON"},
    {"TrailingCommaInArray", "[1,]", "Invalid JSON"},
    {"NaN", "[NaN]", "Invalid JSON"},
    {"Infinity", "[Infinity]", "Invalid JSON"},
    {"SingleQuotes", "['a']", "Invalid JSON"},
    {"BareName", "{a:1}", "Invalid JSON"},
    {"LeadingZero", "[01]", "Invalid JSON"},
    {"LeadingPlus", "[+1]", "Invalid JSON"},
    {"BarePoint", "[.5]", "Invalid JSON"},
    {"NoFraction", "[1.]", "Invalid JSON"},
    {"NoExponent", "[1e]", "Invalid JSON"},
    {"TwoRoots", "{} {}", "Invalid JSON"},
    {"NulAfterRoot", std::string("{}\0{}", 5), "after the document"},
    {"NulInsideString", std::string("[\"a\0b\"]", 7), "Invalid JSON"},
    {"RawControlInString", "[\"a\tb\"]", "Invalid JSON"},
    {"Unterminated", R"({"a":)", "Invalid JSON"},
    {"DuplicateName", R"({"a":1,"b":2,"a":3})", "\"a\" appears twice"},
    {"DuplicateNameByEscape", R"({"a":1,"\u0061":2})", "\"a\" appears twice"},
    {"TooDeep", Nested(65), "deeper than 64"},
    {"BadUtf8", "[\"\xC3\x28\"]", "Invalid JSON"},
    {"LoneHighSurrogate", R"(["\uD800x"])", "Invalid JSON"},
    {"LoneLowSurrogate", R"(["\uDC00"])", "surrogate"},
    {"HugeNumberThenJunk", "[1e400x]", "Invalid JSON"},
    {"HugeBadNumber", "[1e400-5]", "Invalid JSON"},
    {"BomInMiddle", " \xEF\xBB\xBF{}", "Invalid JSON"},
};

class JsonRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(JsonRefusal, IsAnInvalidDataError)
{
    try {
        JsonReader::Parse(GetParam().Text);
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        // Only a fragment is matched, as the full message can also carry details such as the byte
        // position.
        EXPECT_NE(std::string(error.what()).find(GetParam().MessagePart), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JsonRefusal, ::testing::ValuesIn(Refusals), [](const auto& info) { return std::string(info.param.Name); });

TEST(JsonReader, RefusalNamesTheByte)
{
    try {
        JsonReader::Parse("[1,]");
        FAIL();
    } catch (const InvalidDataError& error) {
        // Positions count from zero: in "[1,]" the closing bracket that should have been a value
        // is byte 3.
        EXPECT_NE(std::string(error.what()).find("at byte 3"), std::string::npos) << error.what();
    }
}

TEST(JsonReader, AcceptsSixtyFourLevels)
{
    EXPECT_NO_THROW(JsonReader::Parse(Nested(64)));
}

TEST(JsonReader, DropsALeadingByteOrderMark)
{
    const JsonPtr node = JsonReader::Parse("\xEF\xBB\xBF{\"a\":true}");
    EXPECT_TRUE(node->Get("a")->GetBoolean());
}

TEST(JsonReader, KeepsNumberText)
{
    const JsonPtr node = JsonReader::Parse(R"([1.50, -0, 1E+2, 12345678901234567890123])");
    EXPECT_EQ(node->At(0)->NumberText(), "1.50");
    EXPECT_EQ(node->At(1)->NumberText(), "-0");
    EXPECT_EQ(node->At(2)->NumberText(), "1E+2");
    // At 23 digits this exceeds any 64-bit integer and the precision of a double, so only the kept
    // text has it exactly.
    EXPECT_EQ(node->At(3)->NumberText(), "12345678901234567890123");
    EXPECT_EQ(node->At(0)->NumberWidth(), JsonNumberWidth::Text);
    EXPECT_EQ(node->At(2)->GetDouble(), 100.0);
}

// Numbers beyond the double range are valid JSON: they keep their text and read as infinities.
TEST(JsonReader, AcceptsNumbersBeyondTheDoubleRange)
{
    // Too large through its 400 digits alone, with no exponent to reveal it.
    const std::string longInteger = "-" + std::string(400, '9');
    // Also covers leading zeros in an exponent, where 0000000000999 still means 999, and a string
    // that looks like a huge number but must stay a string. The final 3 shows that reading goes on
    // normally after the extremes.
    const JsonPtr node = JsonReader::Parse("{\"a\":1e400, \"s\":\"1e400\", \"b\":[" + longInteger + ", 2E+0000000000999, 1e-400, 3]}");
    EXPECT_EQ(node->Get("a")->NumberText(), "1e400");
    EXPECT_EQ(node->Get("a")->GetDouble(), INFINITY);
    EXPECT_EQ(node->Get("s")->GetString(), "1e400");
    EXPECT_EQ(node->Get("b")->At(0)->NumberText(), longInteger);
    EXPECT_EQ(node->Get("b")->At(0)->GetDouble(), -INFINITY);
    EXPECT_EQ(node->Get("b")->At(1)->GetFloat(), INFINITY);
    EXPECT_EQ(node->Get("b")->At(2)->GetDouble(), 0.0);
    EXPECT_EQ(node->Get("b")->At(3)->TryGetInt32(), 3);
}

TEST(JsonReader, ReadsEveryKind)
{
    const JsonPtr node = JsonReader::Parse(R"( {"o":{},"a":[],"s":"\u00e9\ud83d\ude00\n","t":true,"f":false,"n":null} )");
    EXPECT_TRUE(node->Get("o")->IsObject());
    EXPECT_TRUE(node->Get("a")->IsArray());
    EXPECT_EQ(node->Get("s")->GetString(), "\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_TRUE(node->Get("t")->GetBoolean());
    EXPECT_FALSE(node->Get("f")->GetBoolean());
    EXPECT_TRUE(node->Contains("n"));
    // A null member has no node, so Get alone cannot tell it from a missing one; Contains can.
    EXPECT_EQ(node->Get("n"), nullptr);
    EXPECT_EQ(JsonReader::Parse("null"), nullptr);
    // An escaped NUL is allowed where a raw one is refused. The expected string needs its length
    // of 3 to keep the "b".
    EXPECT_EQ(JsonReader::Parse(std::string("[\"a\\u0000b\"]"))->At(0)->GetString(), std::string("a\0b", 3));
}

TEST(JsonReader, FloatsRoundOnceFromText)
{
    // Halfway between two floats once read as a double; read straight as a float it rounds up.
    const JsonPtr node = JsonReader::Parse("[1.00000005960464477550, 3.4028235677973366e38, 1e39]");
    // The text lies just above the midpoint between 1 and the next float. Rounded to a double
    // first, it would land on the midpoint and then fall to 1.
    EXPECT_EQ(node->At(0)->GetFloat(), 1.00000011920928955078125f);
    // Here the text lies just below the point where floats overflow, so it gives the largest
    // finite float; going through a double would give infinity.
    EXPECT_EQ(node->At(1)->GetFloat(), 3.4028234663852886e38f);
    EXPECT_EQ(node->At(2)->GetFloat(), INFINITY);
}

} // namespace
} // namespace kitmoor
