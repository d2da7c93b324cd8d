/*
 * Checks the text helpers that take UTF-8 strings but follow UTF-16 rules. Two parameterised
 * suites run conversion tables, one for each direction; the other tests loop over local tables or
 * over the 65536 code units. Ordering, case mapping, trimming and truncation are judged in code
 * units, although their inputs and results are written as UTF-8 bytes, so a row often differs from
 * what a byte-wise helper would give. Malformed bytes are expected to turn into U+FFFD, not to
 * raise an error. The tests share no state and can run in any order.
 */
#include "support/Text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <ostream>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// One row of the UTF-8 to UTF-16 table. The name also becomes the GoogleTest case name, so it must
// be unique in the table and hold only ASCII letters, digits or underscores.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    // Also decides whether the row is converted back: once a byte has become U+FFFD, the original
    // bytes cannot be recovered.
    bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing row is shown as a dump of raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

// A broken sequence gives one U+FFFD for the longest prefix that could still have begun a
// character. E2 82 is such a prefix, so it gives one; in ED A0 80 the A0 may not follow ED, so the
// three bytes give three.
TEST_P(Utf8ToUtf16, ConvertsWithMaximalSubpartReplacement)
{
    const Utf8Case& c = GetParam();
    EXPECT_EQ(Text::ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Text::IsValidUtf8(c.utf8), c.valid);
    // Length counts code units after replacement, not bytes: F0 9F 98 80 is four bytes but has
    // length 2, and the truncated E2 82 has length 1.
    EXPECT_EQ(Text::Length(c.utf8), c.utf16.size());
    if (c.valid) {
        EXPECT_EQ(Text::ToUtf8(c.utf16), c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16,
    ::testing::Values(
        Utf8Case{"Empty", "", u"", true},
        Utf8Case{"Ascii", "abc", u"abc", true},
        Utf8Case{"TwoBytes", "\xC3\xA1", u"\u00E1", true},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC", true},
        Utf8Case{"LastBmp", "\xEF\xBF\xBF", u"\uFFFF", true},
        Utf8Case{"SurrogatePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
        Utf8Case{"LastScalar", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
        Utf8Case{"Mixed", "a\xF0\x9F\x98\x80" "b", u"a\xD83D\xDE00" "b", true},
        Utf8Case{"LoneContinuation", "\x80", u"\uFFFD", false},
        Utf8Case{"BadByteBetween", "a\xFF" "b", u"a\uFFFD" "b", false},
        Utf8Case{"OverlongTwoBytes", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"BeyondF4", "\xF5\x80", u"\uFFFD\uFFFD", false},
        Utf8Case{"TruncatedAtEnd", "\xE2\x82", u"\uFFFD", false},
        Utf8Case{"TruncatedBeforeAscii", "\xE2\x82" "a", u"\uFFFD" "a", false},
        Utf8Case{"TruncatedFourBytes", "\xF0\x9F\x98", u"\uFFFD", false},
        Utf8Case{"TruncatedBeforeValid", "\xF0\x9F\xE2\x82\xAC", u"\uFFFD\u20AC", false},
        Utf8Case{"ExtraContinuation", "\xF0\x9F\x98\x80\x80", u"\xD83D\xDE00\uFFFD", false},
        Utf8Case{"LeadAtEnd", "x\xC2", u"x\uFFFD", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Utf16Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

void PrintTo(const Utf16Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf16ToUtf8 : public ::testing::TestWithParam<Utf16Case> {};

// A surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8, and the unit after
// it is still read on its own. That is why HighThenLetter keeps its A and ReversedPair gives two
// replacements, six bytes.
TEST_P(Utf16ToUtf8, ReplacesLoneSurrogates)
{
    EXPECT_EQ(Text::ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16ToUtf8,
    ::testing::Values(
        Utf16Case{"Pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        Utf16Case{"LoneHigh", u"\xD800", "\xEF\xBF\xBD"},
        Utf16Case{"LoneLow", u"a\xDC00" "b", "a\xEF\xBF\xBD" "b"},
        Utf16Case{"HighThenLetter", u"\xD800" "A", "\xEF\xBF\xBD" "A"},
        Utf16Case{"ReversedPair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf16Case{"Bmp", u"\u00D1\u20AC\uFFFF", "\xC3\x91\xE2\x82\xAC\xEF\xBF\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign is that of a compared with b; the test derives the swapped comparison from it, so a
// pair needs listing once.
struct OrderCase {
    std::string a;
    std::string b;
    int sign;
};

// UTF-16 order differs from byte order when a character from U+E000 to U+FFFF meets one above
// U+FFFF. By bytes EF BF BF comes before F0 9F 98 80, yet the expected sign is 1, so a plain
// comparison of the UTF-8 strings would fail here.
TEST(TextOrdinal, ComparesByUtf16CodeUnits)
{
    const std::vector<OrderCase> cases = {
        {"", "", 0},
        {"", "a", -1},
        {"a", "aa", -1},
        {"B", "a", -1},
        {"abc", "abc", 0},
        {"z", "\xC3\xA1", -1},                    // á sorts after every ASCII letter
        {"\xEF\xBF\xBF", "\xF0\x9F\x98\x80", 1},  // U+FFFF after U+1F600: its surrogates start at D83D
        {"\xEE\x80\x80", "\xF0\x90\x80\x80", 1},  // U+E000 after U+10000
        {"\xED\x9F\xBF", "\xF0\x90\x80\x80", -1}, // U+D7FF before any surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},
        {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80" "b", -1},
    };
    for (const OrderCase& c : cases) {
        const int result = Text::CompareOrdinal(c.a, c.b);
        const int reverse = Text::CompareOrdinal(c.b, c.a);
        // Reduces the result to -1, 0 or 1, because just its sign is part of the contract.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
        // LessOrdinal has to agree with the comparison and be false for equal strings, as a strict
        // ordering for sorting requires.
        EXPECT_EQ(Text::LessOrdinal(c.a, c.b), c.sign < 0);
    }
}

struct CaseMapping {
    char16_t c;
    char16_t upper;
    char16_t lower;
};

// One unit goes in and one comes out, so a character whose capital needs two letters keeps its
// form. The two directions are not inverses: U+1E9E lowers to U+00DF, but U+00DF does not rise to
// U+1E9E.
TEST(TextCase, MapsSingleCodeUnitsAsTheInvariantCulture)
{
    const std::vector<CaseMapping> cases = {
        {u'a', u'A', u'a'},       {u'Z', u'Z', u'z'},       {u'1', u'1', u'1'},
        {u'\u00C1', u'\u00C1', u'\u00E1'}, // Á
        {u'\u00E1', u'\u00C1', u'\u00E1'}, // á
        {u'\u00D1', u'\u00D1', u'\u00F1'}, // Ñ
        {u'\u00F1', u'\u00D1', u'\u00F1'}, // ñ
        {u'\u00DF', u'\u00DF', u'\u00DF'}, // ß has no single-letter capital
        {u'\u1E9E', u'\u1E9E', u'\u00DF'}, // ẞ
        {u'\u00FF', u'\u0178', u'\u00FF'}, // ÿ
        {u'\u00B5', u'\u039C', u'\u00B5'}, // micro sign
        {u'\u01C5', u'\u01C4', u'\u01C6'}, // ǅ title case
        {u'\u01C4', u'\u01C4', u'\u01C6'}, // Ǆ
        {u'\u01C6', u'\u01C4', u'\u01C6'}, // ǆ
        {u'\u0149', u'\u0149', u'\u0149'}, // ŉ: only a two-letter full mapping
        {u'\u03C3', u'\u03A3', u'\u03C3'}, // σ
        {u'\u03C2', u'\u03A3', u'\u03C2'}, // final ς
        {u'\u03A3', u'\u03A3', u'\u03C3'}, // Σ
        {u'\u03AC', u'\u0386', u'\u03AC'}, // ά
        {u'\u0390', u'\u0390', u'\u0390'}, // ΐ
        {u'\u0436', u'\u0416', u'\u0436'}, // ж
        {u'\u0416', u'\u0416', u'\u0436'}, // Ж
        {u'\u0451', u'\u0401', u'\u0451'}, // ё
        {u'\u0131', u'\u0131', u'\u0131'}, // dotless ı stays
        {u'\u0130', u'\u0130', u'\u0130'}, // dotted İ stays
        {u'i', u'I', u'i'},       {u'I', u'I', u'i'},
        {u'\u017F', u'S', u'\u017F'},      // long s
        {u'\u212A', u'\u212A', u'k'},      // Kelvin sign
        {u'\u2126', u'\u2126', u'\u03C9'}, // Ohm sign
        {u'\u24B6', u'\u24B6', u'\u24D0'}, // circled A
        {u'\uFF21', u'\uFF21', u'\uFF41'}, // full-width A
        {u'\uFB00', u'\uFB00', u'\uFB00'}, // ﬀ ligature
        {u'\xD801', u'\xD801', u'\xD801'}, // surrogates stay
        {u'\xDC28', u'\xDC28', u'\xDC28'},
    };
    for (const CaseMapping& c : cases) {
        // The cast makes the message show the unit as a hexadecimal number instead of relying on a
        // stream operator for char16_t.
        EXPECT_EQ(Text::ToUpper(c.c), c.upper) << std::hex << static_cast<int>(c.c);
        EXPECT_EQ(Text::ToLower(c.c), c.lower) << std::hex << static_cast<int>(c.c);
    }
}

// Goes through the whole 16-bit range. Strings are mapped unit by unit, so a letter that became a
// surrogate, or a surrogate that changed, would break the pairing of the text around it.
TEST(TextCase, NeverTurnsACodeUnitIntoASurrogate)
{
    // The counter is 32 bits wide because a char16_t wraps from FFFF to 0 and the loop would never
    // end.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = static_cast<char16_t>(c);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        const char16_t upper = Text::ToUpper(unit);
        const char16_t lower = Text::ToLower(unit);
        if (surrogate) {
            ASSERT_EQ(upper, unit);
            ASSERT_EQ(lower, unit);
        } else {
            ASSERT_FALSE(upper >= 0xD800 && upper <= 0xDFFF) << std::hex << static_cast<int>(c);
            ASSERT_FALSE(lower >= 0xD800 && lower <= 0xDFFF) << std::hex << static_cast<int>(c);
        }
    }
}

// Malformed bytes are replaced on the way through, so "a\xFF" comes back as a valid string holding
// U+FFFD, not with its byte untouched.
TEST(TextCase, MapsWholeStrings)
{
    struct Case {
        std::string text;
        std::string upper;
        std::string lower;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"Ñandú straße ǅ", "ÑANDÚ STRAßE Ǆ", "ñandú straße ǆ"},
        {"ΣΟΦΊΑ жук", "ΣΟΦΊΑ ЖУК", "σοφία жук"},
        // Characters above U+FFFF keep their case: mapping goes code unit by code unit.
        {"\xF0\x9F\x98\x80 \xF0\x90\x90\xA8 \xF0\x90\x90\x80", "\xF0\x9F\x98\x80 \xF0\x90\x90\xA8 \xF0\x90\x90\x80",
         "\xF0\x9F\x98\x80 \xF0\x90\x90\xA8 \xF0\x90\x90\x80"},
        {"a\xFF", "A\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::ToUpperInvariant(c.text), c.upper);
        EXPECT_EQ(Text::ToLowerInvariant(c.text), c.lower);
    }
}

// The rows fit a comparison of uppercase forms, not lowercase ones. U+00DF and U+1E9E share the
// lowercase U+00DF but have different capitals, and the expected answer is unequal; the three
// forms of U+01C4 meet in one capital and are equal.
TEST(TextCase, ComparesIgnoringCase)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"ÁRBOL", "árbol", true},
        {"Ǆ", "ǅ", true},
        {"ǆ", "ǅ", true},
        {"straße", "STRASSE", false},
        {"ß", "ẞ", false},
        {"ı", "I", false},
        {"abc", "abcd", false},
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::EqualsOrdinalIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(Text::EqualsOrdinalIgnoreCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// Compares every code unit with the category that ICU reports. Tab, line feed and U+0085 are
// controls by category, not separators, so the expectation adds them by number.
TEST(TextWhiteSpace, MatchesSeparatorsAndTheFixedControls)
{
    // Zs, Zl and Zp plus U+0009-000D, U+0085 (and U+00A0, which is Zs).
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto type = u_charType(static_cast<UChar32>(c));
        const bool expected = type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
                              type == U_PARAGRAPH_SEPARATOR || (c >= 0x09 && c <= 0x0D) || c == 0x85;
        ASSERT_EQ(Text::IsWhiteSpace(static_cast<char16_t>(c)), expected) << std::hex << static_cast<int>(c);
    }
    // These fixed lists hold even if the ICU tables change. U+180E, for instance, was a space
    // separator in older Unicode data and must count as no white space here.
    for (const char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u0085', u'\u00A0', u'\u1680', u'\u2000',
                             u'\u200A', u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000'}) {
        EXPECT_TRUE(Text::IsWhiteSpace(c)) << std::hex << static_cast<int>(c);
    }
    for (const char16_t c : {u'\x08', u'\x0E', u'\x1C', u'\x1F', u'a', u'\u180E', u'\u200B', u'\u2060', u'\uFEFF'}) {
        EXPECT_FALSE(Text::IsWhiteSpace(c)) << std::hex << static_cast<int>(c);
    }
}

// White space is removed by character, not by byte: U+3000 takes three bytes and U+00A0 two.
// U+001F and U+200B look blank but are not white space, so they stay and also stop the trimming.
TEST(TextWhiteSpace, TrimsAndDetectsBlankText)
{
    struct Case {
        std::string text;
        std::string trim;
        std::string start;
        std::string end;
    };
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\t\r\nx\x1F", "x\x1F", "x\x1F", "\t\r\nx\x1F"},
        {"\xE3\x80\x80x\xC2\xA0", "x", "x\xC2\xA0", "\xE3\x80\x80x"},   // U+3000, U+00A0
        {"\xE2\x80\x8Bx\xE2\x80\xA8", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx\xE2\x80\xA8", "\xE2\x80\x8Bx"}, // U+200B stays
        {"\xC2\x85\xF0\x9F\x98\x80\xC2\x85", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xC2\x85", "\xC2\x85\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::Trim(c.text), c.trim);
        EXPECT_EQ(Text::TrimStart(c.text), c.start);
        EXPECT_EQ(Text::TrimEnd(c.text), c.end);
        // Ties the two helpers together: a text is blank exactly when trimming leaves nothing,
        // which includes the empty string.
        EXPECT_EQ(Text::IsNullOrWhiteSpace(c.text), c.trim.empty());
    }
    EXPECT_TRUE(Text::IsNullOrWhiteSpace("\xE2\x80\xA8\xE2\x80\xA9 \t"));
    EXPECT_FALSE(Text::IsNullOrWhiteSpace("\xE2\x80\x8B"));
    EXPECT_FALSE(Text::IsNullOrWhiteSpace("\xF0\x9F\x98\x80"));
}

TEST(TextControl, CoversC0DeleteAndC1)
{
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const bool expected = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
        ASSERT_EQ(Text::IsControl(static_cast<char16_t>(c)), expected) << std::hex << static_cast<int>(c);
    }
    struct Case {
        std::string text;
        bool contains;
    };
    // The bytes of a character must not be taken for controls: F0 9F 98 80 holds 9F, 98 and 80,
    // all in the C1 range, yet that row expects false. The row with a zero byte passes its length,
    // since a string built from the bare literal would end at the zero.
    const std::vector<Case> cases = {
        {"", false},
        {"plain é \xF0\x9F\x98\x80", false},
        {"a\tb", true},
        {std::string("a\0b", 3), true},
        {"\x7F", true},
        {"x\xC2\x85", true},  // U+0085
        {"x\xC2\x9F", true},  // U+009F
        {"x\xC2\xA0", false}, // U+00A0
    };
    for (const Case& c : cases) EXPECT_EQ(Text::ContainsControl(c.text), c.contains) << c.text;
}

TEST(TextTruncate, CutsAtTheLastWholeCodePointWithinTheUnits)
{
    struct Case {
        std::string text;
        std::size_t units;
        std::string expected;
    };
    const std::string car = "\xF0\x9F\x9A\x97"; // outside the basic plane: two UTF-16 units
    // With the car as units three and four, a limit of 3 would split its pair, so the cut falls
    // back to "ab"; a limit of 4 keeps it whole. In the last row the bad byte becomes U+FFFD first
    // and then counts as one unit, so the result has more bytes than the units asked for.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"ñandú", 4, "ñand"},
        {"ab" + car, 3, "ab"},
        {"ab" + car, 4, "ab" + car},
        {"", 3, ""},
        {std::string("a\xFF") + "b", 2, "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text::Truncate(c.text, c.units), c.expected) << c.text << " " << c.units;
}

} // namespace
} // namespace kitmoor
