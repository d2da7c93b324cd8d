/*
 * Checks the exact text the JSON writer gives for nodes built in code or read by the parser, in
 * compact and indented form. Two tables drive parameterized tests, one for string escapes and one
 * for number formats, and each row pairs an input with its expected text. The plain tests cover
 * member names, white space, layout and the refusal of numbers JSON cannot express.
 */
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kitmoor {
namespace {

struct Escape {
    std::string Text;
    const char* Written;
};

// Text is read as UTF-8 and written as UTF-16 escapes: the bytes F0 9F 98 80 are U+1F600, which
// becomes the pair D83D DE00. A stray FF byte or a cut-off sequence gives one FFFD, not an error.
// The control row needs its explicit length of 4, or its leading zero byte would end the string.
const Escape Escapes[] = {
    {"plain ASCII {}[]:,-_=?!@#$%^*()~|;/", "\"plain ASCII {}[]:,-_=?!@#$%^*()~|;/\""},
    {"\"", R"("\u0022")"},
    {"\\", R"("\\")"},
    {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
    {"&'+<>`", R"("\u0026\u0027\u002B\u003C\u003E\u0060")"},
    {std::string("\0\x01\x1F\x7F", 4), R"("\u0000\u0001\u001F\u007F")"},
    {"\xC2\x80\xC3\xA9\xEF\xBF\xBF", R"("\u0080\u00E9\uFFFF")"},
    {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
    {"a\xFF" "b", R"("a\uFFFDb")"},
    {"\xE2\x82", R"("\uFFFD")"},
};

class JsonEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonEscape, FollowsTheOneRule)
{
    const JsonPtr node = JsonNode::String(GetParam().Text);
    EXPECT_EQ(JsonWriter::Compact(node.get()), GetParam().Written);
    EXPECT_EQ(JsonWriter::Indented(node.get()), GetParam().Written);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonEscape, ::testing::ValuesIn(Escapes));

TEST(JsonWriter, EscapesMemberNamesToo)
{
    JsonPtr object = JsonNode::Object();
    object->Set("<é>", 1);
    EXPECT_EQ(JsonWriter::Compact(object.get()), R"({"\u003C\u00E9\u003E":1})");
}

TEST(JsonWriter, CompactHasNoWhiteSpace)
{
    const JsonPtr node = JsonReader::Parse(R"( { "a" : [ 1 , 2.50 , { } , [ ] , null , true ] , "b" : "x y" } )");
    // The parsed 2.50 keeps its trailing zero, so numbers that were read go out with their source
    // digits.
    EXPECT_EQ(JsonWriter::Compact(node.get()), R"({"a":[1,2.50,{},[],null,true],"b":"x y"})");
    EXPECT_EQ(JsonWriter::Compact(nullptr), "null");
}

TEST(JsonWriter, IndentedUsesTwoSpacesAndNoFinalLineFeed)
{
    const JsonPtr node = JsonReader::Parse(R"({"a":[1,{"b":null}],"e":{},"f":[]})");
    EXPECT_EQ(JsonWriter::Indented(node.get()), "{\n"
                                                "  \"a\": [\n"
                                                "    1,\n"
                                                "    {\n"
                                                "      \"b\": null\n"
                                                "    }\n"
                                                "  ],\n"
                                                "  \"e\": {},\n"
                                                "  \"f\": []\n"
                                                "}");
}

// Make is a function so that each row picks its own Number overload, and with it the width that
// decides the shortest digits.
struct ProgramNumber {
    JsonPtr (*Make)();
    const char* Written;
};

// 0.1f is short as a float, but once widened to double it needs 17 digits to be told from its
// neighbours.
const ProgramNumber Numbers[] = {
    {[] { return JsonNode::Number(0.1); }, "0.1"},
    {[] { return JsonNode::Number(0.1f); }, "0.1"},
    {[] { return JsonNode::Number(static_cast<double>(0.1f)); }, "0.10000000149011612"},
    {[] { return JsonNode::Number(1e21); }, "1E+21"},
    {[] { return JsonNode::Number(1e-5); }, "1E-05"},
    {[] { return JsonNode::Number(-0.0); }, "-0"},
    {[] { return JsonNode::Number(std::numeric_limits<float>::max()); }, "3.4028235E+38"},
    {[] { return JsonNode::Number(std::int32_t{-2147483647 - 1}); }, "-2147483648"},
    {[] { return JsonNode::Number(std::uint32_t{4294967295u}); }, "4294967295"},
    {[] { return JsonNode::Number(std::int64_t{9223372036854775807}); }, "9223372036854775807"},
};

class JsonProgramNumber : public ::testing::TestWithParam<ProgramNumber> {};

TEST_P(JsonProgramNumber, IsWrittenShortestForItsWidth)
{
    const JsonPtr node = GetParam().Make();
    EXPECT_EQ(JsonWriter::Compact(node.get()), GetParam().Written);
    EXPECT_NO_THROW(JsonReader::Parse(JsonWriter::Compact(node.get())));
}

INSTANTIATE_TEST_SUITE_P(Table, JsonProgramNumber, ::testing::ValuesIn(Numbers));

TEST(JsonWriter, RefusesNonFiniteNumbers)
{
    for (const double value : {NAN, INFINITY, -INFINITY}) {
        JsonPtr array = JsonNode::Array();
        array->Push(value);
        EXPECT_THROW(JsonWriter::Compact(array.get()), InvalidOperationError);
        EXPECT_THROW(JsonWriter::Indented(array.get()), InvalidOperationError);
    }
    // The loop above passes doubles; this value enters as a float and must be refused as well.
    EXPECT_THROW(JsonWriter::Compact(JsonNode::Number(std::numeric_limits<float>::infinity()).get()), InvalidOperationError);
}

} // namespace
} // namespace kitmoor
