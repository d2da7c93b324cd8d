/*
 * Fixes the normal form that NativeDraftSync::Canonical gives to JSON: how numbers are written,
 * how names are ordered and that the result is an independent copy. Most number cases run from
 * text to text through a table, while numbers set by program code are checked node by node.
 * Numbers that fit a decimal with a 96-bit coefficient are rewritten, and larger ones keep their
 * form.
 */
#include "shared/cloud/NativeDraftSync.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kitmoor {
namespace {

std::string CanonicalNumber(const std::string& text)
{
    return JsonWriter::Compact(NativeDraftSync::Canonical(JsonReader::Parse(text).get()).get());
}

struct Decimal {
    const char* Text;
    const char* Canonical;
};

// 1E21 fits the decimal and is written out, while 1e30 exceeds it and stays as typed. Small values
// turn to exponents between 0.0001 and 0.00001. For 7922816251426433759354395033.55, one decimal
// place would need the coefficient 79228162514264337593543950336, which is 2^96 and one too many,
// so it rounds to a whole number ending in 034.
const Decimal Decimals[] = {
    {"1.50", "1.5"},
    {"1e2", "100"},
    {"-0.0", "0"},
    {"-0", "0"},
    {"2.000", "2"},
    {"1e30", "1e30"},
    {"-1e30", "-1e30"},
    {"1E21", "1000000000000000000000"},
    {"0.0001", "0.0001"},
    {"0.00001", "1E-05"},
    {"0.0000015", "1.5E-06"},
    {"-0.000123", "-0.000123"},
    {"-0.0000123", "-1.23E-05"},
    {"1e-28", "1E-28"},
    {"1.5e-10", "1.5E-10"},
    {"123.456e1", "1234.56"},
    {"0.1e-3", "0.0001"},
    // 2^96 - 1 is the largest coefficient; one more is beyond the decimal.
    {"79228162514264337593543950335", "79228162514264337593543950335"},
    {"79228162514264337593543950336", "79228162514264337593543950336"},
    {"79228162514264337593543950335.5", "79228162514264337593543950335.5"},
    {"7922816251426433759354395033.55", "7922816251426433759354395034"},
    // More digits than fit: nearest value, ties to even.
    {"0.00000000000000000000000000005", "0"},
    {"0.000000000000000000000000000051", "1E-28"},
    {"0.00000000000000000000000000015", "2E-28"},
    {"0.00000000000000000000000000025", "2E-28"},
    {"0.00000000000000000000000000004", "0"},
    {"1e-400", "0"},
    {"1e400", "1e400"},
    {"1.2345678901234567890123456789", "1.2345678901234567890123456789"},
    {"1.23456789012345678901234567891", "1.2345678901234567890123456789"},
    {"9.99999999999999999999999999995", "10"},
    {"3.14159265358979323846264338327950288", "3.1415926535897932384626433833"},
    {"12345678901234567890.123456789012345", "12345678901234567890.123456789"},
};

class CanonicalDecimal : public ::testing::TestWithParam<Decimal> {};

TEST_P(CanonicalDecimal, IsTheGeneralFormOfTheNearestDecimal)
{
    EXPECT_EQ(CanonicalNumber(GetParam().Text), GetParam().Canonical);
}

INSTANTIATE_TEST_SUITE_P(Table, CanonicalDecimal, ::testing::ValuesIn(Decimals));

TEST(Canonical, ProgramNumbersGoThroughTheirWrittenText)
{
    JsonPtr list = JsonNode::Array();
    // The float 0.1f must become 0.1; widened to double first, it would show extra digits. The
    // float maximum is about 3.4e38, past the decimal's range, and NAN has no decimal at all.
    list->Push(0.1f).Push(1e21).Push(1e-7).Push(std::numeric_limits<float>::max()).Push(std::int64_t{-12}).Push(NAN);
    const JsonPtr canonical = NativeDraftSync::Canonical(list.get());
    EXPECT_EQ(canonical->At(0)->NumberText(), "0.1");
    EXPECT_EQ(canonical->At(1)->NumberText(), "1000000000000000000000");
    EXPECT_EQ(canonical->At(2)->NumberText(), "1E-07");
    // Beyond the decimal: left as it was, width included.
    EXPECT_EQ(canonical->At(3)->NumberWidth(), JsonNumberWidth::Float32);
    EXPECT_EQ(canonical->At(3)->NumberText(), "3.4028235E+38");
    EXPECT_EQ(canonical->At(4)->NumberText(), "-12");
    EXPECT_TRUE(canonical->At(5)->IsNonFiniteNumber());
}

// Names sort by UTF-16 code units, which is not UTF-8 byte order above U+FFFF.
TEST(Canonical, SortsNamesByUtf16CodeUnits)
{
    // The emoji starts with the unit D83D, below FF61, so it sorts first. In UTF-8 it starts with
    // F0, above EF, and would sort last.
    const JsonPtr node = JsonReader::Parse(R"({"\uFF61":1,"\uD83D\uDE00":2,"b":3,"B":4,"ab":5,"a":6,"é":7})");
    EXPECT_EQ(JsonWriter::Compact(NativeDraftSync::Canonical(node.get()).get()),
              R"({"B":4,"a":6,"ab":5,"b":3,"\u00E9":7,"\uD83D\uDE00":2,"\uFF61":1})");
}

TEST(Canonical, SharesNothingAndKeepsNulls)
{
    const JsonPtr original = JsonReader::Parse(R"({"z":{"y":[null,"s",false]},"n":null})");
    JsonPtr canonical = NativeDraftSync::Canonical(original.get());
    EXPECT_EQ(JsonWriter::Compact(canonical.get()), R"({"n":null,"z":{"y":[null,"s",false]}})");
    // Changes the copy at two depths, so a subtree still shared with the original would show up in
    // its text below.
    canonical->Get("z")->Get("y")->Push(1);
    canonical->Set("n", 2);
    EXPECT_EQ(JsonWriter::Compact(original.get()), R"({"z":{"y":[null,"s",false]},"n":null})");
    EXPECT_EQ(NativeDraftSync::Canonical(nullptr), nullptr);
}

} // namespace
} // namespace kitmoor
