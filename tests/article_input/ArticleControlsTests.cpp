/*
 * Pins the input side of the article form without opening a window: where controls lie, which part
 * of a row a point hits, and how typed, stepped and slid values become numbers within a field's
 * range. Typed text grows through Type one character at a time, Parse checks a text against the
 * range, and Number turns a value into a JSON number. The last test covers the time step of the
 * thumbnail's burst.
 */
#include "editor/article/ArticleControls.h"
#include "support/Culture.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

const ArticleField Ratio{"ratio", "RATIO", 0.0f, 2.0f, 1.0f, 0.01f};
const ArticleField Whole{"count", "CANTIDAD", 0.0f, 10.0f, 1.0f, 1.0f};
const ArticleField Unit{"opacity", "OPACIDAD", 0.0f, 1.0f, 1.0f, 0.01f};

TEST(ArticleControlsTest, ToolsTakeTheirPositionAndLeftOutToolsAndUnknownNamesAreEmpty)
{
    const std::vector<std::string> tools{"sound", "duplicate", "new"};
    EXPECT_EQ(ArticleControls::Control("sound", tools), Rectangle(18, 96, 167, 36));
    // Tools stand in a row by their position in the list, 177 apart, a width of 167 and a gap of
    // 10: index 2 gives 18 + 2 * 177 = 372.
    EXPECT_EQ(ArticleControls::Control("new", tools), Rectangle(372, 96, 167, 36));
    EXPECT_EQ(ArticleControls::Control("model", tools), Rectangle::Empty);
    EXPECT_EQ(ArticleControls::Control("template", tools), Rectangle::Empty);
    EXPECT_EQ(ArticleControls::Control("nothing", tools), Rectangle::Empty);
    EXPECT_EQ(ArticleControls::Control("save", tools), Rectangle(934, 25, 310, 44));
    EXPECT_EQ(ArticleControls::Control("archive", tools), Rectangle(1170, 699, 74, 31));
    EXPECT_EQ(ArticleControls::Control("loop", tools), ArticleControls::Control("advanced", tools));
}

TEST(ArticleControlsTest, ARowPressIsAStepButtonASliderOrTheTypedValue)
{
    struct Case {
        float x, y;
        ArticleRowPart part;
    };
    const int top = 300;
    // A part owns its left edge but not its right one, so 1216 is already Plus. The buttons cover
    // the first 18 units below top; the slider starts 28 below it and ends before x = 1123. The
    // other points open the typed entry.
    for (const Case c : {Case{1190, 300, ArticleRowPart::Minus}, Case{1215.9f, 317.9f, ArticleRowPart::Minus},
                         Case{1216, 300, ArticleRowPart::Plus}, Case{1240, 310, ArticleRowPart::Plus},
                         Case{1190, 318, ArticleRowPart::Entry}, Case{1000, 328, ArticleRowPart::Slider},
                         Case{1122.9f, 350, ArticleRowPart::Slider}, Case{1123, 350, ArticleRowPart::Entry},
                         Case{1000, 327.9f, ArticleRowPart::Entry}}) {
        EXPECT_EQ(ArticleValues::RowPart(c.x, c.y, top), c.part) << c.x << ", " << c.y;
    }
}

TEST(ArticleValuesTest, TypedValuesTakeEitherSeparatorAndMustLieInTheRange)
{
    struct Case {
        const char* text;
        const ArticleField* field;
        std::optional<float> value;
    };
    // The range is inclusive, so 0 and 2 pass while 2,0001 fails. A thousands separator is
    // refused, and 2.6 passes for a whole field because Parse does not round; Number does.
    for (const Case c : {Case{"1,5", &Ratio, 1.5f}, Case{" 1.5 ", &Ratio, 1.5f}, Case{"2", &Ratio, 2.0f},
                         Case{"0", &Ratio, 0.0f}, Case{"2,0001", &Ratio, std::nullopt},
                         Case{"-0,1", &Ratio, std::nullopt}, Case{"1e0", &Ratio, 1.0f},
                         Case{"NaN", &Ratio, std::nullopt}, Case{"Infinity", &Ratio, std::nullopt},
                         Case{"1.000,5", &Ratio, std::nullopt}, Case{"", &Ratio, std::nullopt},
                         Case{"abc", &Ratio, std::nullopt}, Case{"2.6", &Whole, 2.6f}}) {
        EXPECT_EQ(ArticleValues::Parse(c.text, *c.field), c.value) << c.text;
    }
}

TEST(ArticleValuesTest, TheRangeMessageShowsTheBoundsInTheCulture)
{
    EXPECT_EQ(ArticleValues::RangeMessage(Ratio, Culture::Invariant()), "Valor entre 0 y 2");
    const ArticleField small{"size", "TAMAÑO", 0.005f, 2.5f, 1.0f, 0.01f};
    EXPECT_EQ(ArticleValues::RangeMessage(small, Culture::EsAr()), "Valor entre 0,005 y 2,5");
    EXPECT_EQ(ArticleValues::RangeMessage(small, Culture::Invariant()), "Valor entre 0.005 y 2.5");
}

TEST(ArticleValuesTest, WholeFieldsAreWrittenAsIntegersRoundedHalfToEven)
{
    EXPECT_EQ(ArticleValues::Number(2.6f, Whole)->TryGetInt32(), 3);
    EXPECT_EQ(ArticleValues::Number(2.5f, Whole)->TryGetInt32(), 2);
    EXPECT_EQ(ArticleValues::Number(3.5f, Whole)->TryGetInt32(), 4);
    EXPECT_EQ(ArticleValues::Number(2.5f, Whole)->NumberText(), "2");
    EXPECT_FLOAT_EQ(static_cast<float>(ArticleValues::Number(1.5f, Ratio)->GetDouble()), 1.5f);
}

TEST(ArticleValuesTest, StepButtonsRoundToFourDecimalsAndStayInTheRange)
{
    EXPECT_EQ(ArticleValues::Stepped(0.99f, Unit, true), 1.0f);
    EXPECT_EQ(ArticleValues::Stepped(1.0f, Unit, true), 1.0f);
    EXPECT_EQ(ArticleValues::Stepped(0.0f, Unit, false), 0.0f);
    EXPECT_EQ(ArticleValues::Stepped(0.5f, Unit, false), 0.49f);
    // Rounding after the step hides the float error of the addition, so 0.3 + 0.01 equals the
    // literal 0.31f exactly.
    EXPECT_EQ(ArticleValues::Stepped(0.3f, Unit, true), 0.31f);
    EXPECT_EQ(ArticleValues::Stepped(9.0f, Whole, true), 10.0f);
    EXPECT_EQ(ArticleValues::Stepped(10.0f, Whole, true), 10.0f);
}

TEST(ArticleValuesTest, TheSliderMapsItsTrackOntoTheRange)
{
    EXPECT_EQ(ArticleValues::Slid(900.0f, Ratio), 0.0f);
    EXPECT_EQ(ArticleValues::Slid(938.0f, Ratio), 0.0f);
    EXPECT_EQ(ArticleValues::Slid(1107.0f, Ratio), 2.0f);
    EXPECT_EQ(ArticleValues::Slid(1200.0f, Ratio), 2.0f);
    // The track is 169 wide, from 938 to 1107. A third of it gives 2 / 3, kept to three decimals
    // as 0.667. A whole field rounds to an integer: a quarter of 10 is 2.5 and gives 2, while 2.6
    // gives 3.
    EXPECT_EQ(ArticleValues::Slid(938.0f + 169.0f / 3.0f, Ratio), 0.667f);
    EXPECT_EQ(ArticleValues::Slid(938.0f + 169.0f * 0.25f, Whole), 2.0f);
    EXPECT_EQ(ArticleValues::Slid(938.0f + 169.0f * 0.26f, Whole), 3.0f);
}

TEST(ArticleValuesTest, TypingReplacesOnceIgnoresControlsAndStopsAtTheLimit)
{
    std::string text = "0.5";
    bool replace = true;
    // The flag is passed by reference: the first character replaces the old value and clears the
    // flag, so the following ones are appended.
    ArticleValues::Type(text, replace, U'1');
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(replace);
    for (const char32_t c : {U'\t', U'\r', char32_t{27}, char32_t{127}, char32_t{0x85}, char32_t{159}}) {
        ArticleValues::Type(text, replace, c);
    }
    EXPECT_EQ(text, "1");
    ArticleValues::Type(text, replace, U'ñ');
    EXPECT_EQ(text, "1ñ");
    ArticleValues::Type(text, replace, ArticleValues::Backspace);
    EXPECT_EQ(text, "1");

    text = "0.5";
    // With a replacement pending, Backspace empties the whole text instead of taking one
    // character; on an empty text it does nothing.
    replace = true;
    ArticleValues::Type(text, replace, ArticleValues::Backspace);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(replace);
    ArticleValues::Type(text, replace, ArticleValues::Backspace);
    EXPECT_EQ(text, "");
}

TEST(ArticleValuesTest, AFullTextIgnoresTypingEvenWithAPendingReplacement)
{
    std::string text(399, 'a');
    bool replace = false;
    ArticleValues::Type(text, replace, U'b');
    ArticleValues::Type(text, replace, U'c');
    EXPECT_EQ(Text::Length(text), 400u);
    EXPECT_EQ(text.back(), 'b');

    // The limit of 400 is checked before the replacement, so the x is dropped and the flag stays
    // set. Backspace still works at the limit and makes room again.
    replace = true;
    ArticleValues::Type(text, replace, U'x');
    EXPECT_EQ(Text::Length(text), 400u);
    EXPECT_TRUE(replace);
    ArticleValues::Type(text, replace, ArticleValues::Backspace);
    EXPECT_EQ(text, "");
    ArticleValues::Type(text, replace, U'x');
    EXPECT_EQ(text, "x");

    // A character of two units that would pass the limit stays out whole.
    text = std::string(399, 'a');
    // The length counts UTF-16 units, of which this character takes two: 399 + 2 = 401 exceeds
    // 400.
    ArticleValues::Type(text, replace, U'\U0001F600');
    EXPECT_EQ(Text::Length(text), 399u);
}

TEST(ArticleValuesTest, TheThumbnailBurstRunsAFifthOfTheShortestLife)
{
    JsonPtr emitters = JsonNode::Array();
    // Without layers the default life of 0.55 counts: 0.55 / 5 = 0.11. With layers the shortest
    // life decides, 1.2 giving 0.24 and 0.3 giving 0.06.
    EXPECT_FLOAT_EQ(ArticleValues::ThumbnailBurstStep(emitters.get()), 0.11f);
    JsonPtr longer = JsonNode::Object();
    longer->Set("life", 1.2f);
    emitters->Push(std::move(longer));
    EXPECT_FLOAT_EQ(ArticleValues::ThumbnailBurstStep(emitters.get()), 0.24f);
    // A layer without its own life counts with the default.
    emitters->Push(JsonNode::Object());
    EXPECT_FLOAT_EQ(ArticleValues::ThumbnailBurstStep(emitters.get()), 0.11f);
    JsonPtr shorter = JsonNode::Object();
    shorter->Set("life", 0.3f);
    emitters->Push(std::move(shorter));
    EXPECT_FLOAT_EQ(ArticleValues::ThumbnailBurstStep(emitters.get()), 0.06f);
}

} // namespace
} // namespace kitmoor::testing
