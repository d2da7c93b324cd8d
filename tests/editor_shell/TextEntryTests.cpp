/*
 * Types characters one at a time into a search text and a number field and checks what each of
 * them lets in. Both hold UTF-8, take Backspace through the same call as other characters and have
 * a length limit, which the search counts in UTF-16 units. The number field also carries a flag
 * that makes the first accepted key replace the shown value.
 */
#include "editor/shell/TextEntry.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {
namespace {

// U+1F600: two UTF-16 units, four UTF-8 bytes.
const std::string Grin = "\xF0\x9F\x98\x80";

TEST(SearchTyping, AFullSearchDropsTheCharacter)
{
    std::string query(59, 'a');
    TextEntry::TypeSearch(query, U'ñ');
    // The text is full at 60 units although it takes 61 bytes, since ñ is one unit but two bytes.
    EXPECT_EQ(query, std::string(59, 'a') + "ñ");
    TextEntry::TypeSearch(query, U'b');
    EXPECT_EQ(query, std::string(59, 'a') + "ñ");
    EXPECT_EQ(Text::Length(query), 60u);
}

TEST(SearchTyping, ControlCharactersAreIgnoredAndOthersAppended)
{
    std::string query = "x";
    // Samples from both control ranges, 0 to 31 and 127 to 159. The next value, 160, is a no-break
    // space and is accepted below.
    for (char32_t c : {U'\0', U'\t', U'\r', char32_t(27), char32_t(31), char32_t(127), char32_t(0x85), char32_t(159)})
        TextEntry::TypeSearch(query, c);
    EXPECT_EQ(query, "x");
    for (char32_t c : {U' ', U'é', char32_t(160), U'~'}) TextEntry::TypeSearch(query, c);
    EXPECT_EQ(query, "x é\xC2\xA0~");
}

TEST(SearchTyping, BackspaceRemovesTheLastCharacterAndNothingOnAnEmptySearch)
{
    std::string query = "añ";
    TextEntry::TypeSearch(query, TextEntry::Backspace);
    EXPECT_EQ(query, "a");
    TextEntry::TypeSearch(query, TextEntry::Backspace);
    TextEntry::TypeSearch(query, TextEntry::Backspace);
    EXPECT_EQ(query, "");
}

// With 59 units in place the character would make 61, so it is dropped whole. With 58 it makes
// exactly 60. Backspace then takes all four bytes at once.
TEST(SearchTyping, ACharacterOfTwoUnitsGoesInWholeOrNotAtAll)
{
    std::string query(59, 'a');
    TextEntry::TypeSearch(query, U'\U0001F600');
    EXPECT_EQ(query, std::string(59, 'a'));

    query.pop_back();
    TextEntry::TypeSearch(query, U'\U0001F600');
    EXPECT_EQ(query, std::string(58, 'a') + Grin);
    EXPECT_EQ(Text::Length(query), 60u);
    EXPECT_TRUE(Text::IsValidUtf8(query));

    TextEntry::TypeSearch(query, TextEntry::Backspace);
    EXPECT_EQ(query, std::string(58, 'a'));
}

TEST(SearchTyping, ValuesThatAreNoCharacterAreIgnored)
{
    std::string query;
    // Both ends of the surrogate range, and the first value past the last Unicode code point.
    for (char32_t c : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) TextEntry::TypeSearch(query, c);
    EXPECT_EQ(query, "");
}

TEST(NumberTyping, TheFirstCharacterReplacesTheShownValueAndBackspaceEmptiesIt)
{
    std::string text = "1.250";
    bool replace = true;
    TextEntry::TypeNumber(text, replace, U'3');
    EXPECT_EQ(text, "3");
    EXPECT_FALSE(replace);
    // Only single characters are checked, not the number as a whole, so a minus in the middle goes
    // in.
    for (char32_t c : {U',', U'5', U'-', U'.'}) TextEntry::TypeNumber(text, replace, c);
    EXPECT_EQ(text, "3,5-.");
    TextEntry::TypeNumber(text, replace, TextEntry::Backspace);
    EXPECT_EQ(text, "3,5-");

    text = "1.250";
    replace = true;
    TextEntry::TypeNumber(text, replace, TextEntry::Backspace);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(replace);
}

// An ignored key must leave the flag set, or the next digit would be added to the old value
// instead of replacing it.
TEST(NumberTyping, LettersAndOtherCharactersAreIgnoredWithoutClearingTheReplaceFlag)
{
    std::string text = "0.500";
    bool replace = true;
    for (char32_t c : {U'a', U'E', U' ', U'+', U'٣', U'\U0001F600'}) TextEntry::TypeNumber(text, replace, c);
    EXPECT_EQ(text, "0.500");
    EXPECT_TRUE(replace);
}

// The limit comes before the flag: a full text refuses the key even when that key would have
// replaced it all.
TEST(NumberTyping, NothingEntersAtSixteenCharactersWithOrWithoutTheReplaceFlag)
{
    for (bool flag : {false, true}) {
        std::string text(16, '9');
        bool replace = flag;
        TextEntry::TypeNumber(text, replace, U'1');
        EXPECT_EQ(text, std::string(16, '9')) << flag;
        EXPECT_EQ(replace, flag);
    }
    std::string text(15, '9');
    bool replace = false;
    TextEntry::TypeNumber(text, replace, U'1');
    EXPECT_EQ(text, std::string(15, '9') + "1");
}

} // namespace
} // namespace kitmoor::testing
