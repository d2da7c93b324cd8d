/*
 * Exercises the comparison picker as plain state and geometry, without opening a window. Items
 * filters and sorts the ids, and the resulting list is then handed to Open, Move and TurnPage,
 * which keep three values in step: the selected index, its page and the marked id. Callers pass
 * the list each time, so the index makes sense only against the list it was set with. The zone
 * decides what an arrow does, and the static functions give card rectangles and the placing of two
 * cars side by side.
 */
#include "editor/vehicle/ComparisonPicker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Picker = ComparisonPicker;

std::vector<std::string> Cars(int count)
{
    std::vector<std::string> ids;
    // Numbering starts at 10, so index i is car-(10 + i): index 9 is car-19.
    for (int i = 0; i < count; ++i) ids.push_back("car-" + std::to_string(10 + i));
    return ids;
}

TEST(ComparisonPickerTest, CandidatesLeaveOutTheSelectedCarAndSortByNameThenId)
{
    // "alce" and "Alce" are equal once case is ignored, so their ids decide and b comes before c.
    // The lookup throws for an id that is not in the map.
    const std::map<std::string, std::string> names{
        {"a", "Zorro"}, {"b", "alce"}, {"c", "Alce"}, {"d", "Búho"}, {"e", "Mula"}};
    const auto name = [&](const std::string& id) { return names.at(id); };
    const std::vector<std::string> vehicles{"a", "b", "c", "d", "e"};
    EXPECT_EQ(Picker::Items(vehicles, "e", "", name), (std::vector<std::string>{"b", "c", "d", "a"}));
    // The search finds names and ids, ignoring case.
    EXPECT_EQ(Picker::Items(vehicles, "e", "ALC", name), (std::vector<std::string>{"b", "c"}));
    // The name of b also contains a c, but b is the selected car and stays out even when it
    // matches.
    EXPECT_EQ(Picker::Items(vehicles, "b", "c", name), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Picker::Items(vehicles, "a", "zorro", name), (std::vector<std::string>{}));
    EXPECT_EQ(Picker::Items(std::vector<std::string>{"a"}, "a", "", name), (std::vector<std::string>{}));
}

TEST(ComparisonPickerTest, OpeningMarksTheCurrentReferenceOnItsPage)
{
    const std::vector<std::string> items = Cars(12);
    Picker picker;
    // A leftover search, which opening has to clear.
    picker.comparisonSearch = "old";
    picker.Open(items, "car-19", false);
    EXPECT_EQ(picker.comparisonSelection, 9);
    // Pages hold 8 cards, so index 9 falls on page 9 / 8 = 1.
    EXPECT_EQ(picker.comparisonPage, 1);
    EXPECT_EQ(picker.comparisonMarked, "car-19");
    EXPECT_FALSE(picker.comparisonPickerMode);
    EXPECT_EQ(picker.comparisonSearch, "");

    // Without a reference the first card is marked; with an empty list nothing is, even when a
    // reference is given.
    picker.Open(items, std::nullopt, true);
    EXPECT_EQ(picker.comparisonMarked, "car-10");
    picker.Open({}, "car-19", true);
    EXPECT_EQ(picker.comparisonMarked, std::nullopt);
}

TEST(ComparisonPickerTest, ArrowsMoveByACardOrARowAndStopAtTheEnds)
{
    const std::vector<std::string> items = Cars(10);
    Picker picker;
    picker.Open(items, std::nullopt, true);
    struct Step {
        int moveY;
        int moveX;
        int expected;
    };
    // Each step starts where the one before ended. Rows hold four cards: down from 1 gives 5, and
    // {1, 1} gives 9 and not 6, as the vertical part wins. Past either end the index is clamped:
    // down from 9 stays at 9, and up from 1 gives 0.
    const std::vector<Step> steps{{0, 1, 1}, {1, 0, 5}, {1, 1, 9}, {1, 0, 9}, {0, 1, 9},
                                  {-1, 0, 5}, {-1, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    for (const Step& step : steps) {
        picker.Move(step.moveY, step.moveX, items);
        EXPECT_EQ(picker.comparisonSelection, step.expected) << step.moveY << "," << step.moveX;
        EXPECT_EQ(picker.comparisonPage, step.expected / Picker::PageSize);
        EXPECT_EQ(picker.comparisonMarked, items[static_cast<std::size_t>(step.expected)]);
    }
}

TEST(ComparisonPickerTest, TabVisitsAllNineZonesAndButtonsCycleWithTheArrows)
{
    Picker picker;
    std::vector<int> visited;
    for (int i = 0; i < Picker::ZoneCount; ++i) {
        picker.Tab();
        visited.push_back(picker.comparisonZone);
    }
    // Starts in zone 0, so the ninth press wraps from 8 back to it.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 0}));

    const std::vector<std::string> items = Cars(3);
    picker.comparisonZone = Picker::Compare;
    picker.Move(0, 1, items);
    EXPECT_EQ(picker.comparisonZone, Picker::Cards);
    picker.comparisonZone = Picker::Beside;
    // Up counts as one zone back and right as one forward; with both given, the step back to the
    // search is taken.
    picker.Move(-1, 1, items);
    EXPECT_EQ(picker.comparisonZone, Picker::Search) << "a vertical step wins";
    picker.Move(1, 0, items);
    EXPECT_EQ(picker.comparisonZone, Picker::Search) << "moves do nothing in the search";
}

TEST(ComparisonPickerTest, PagesTurnWithinTheListAndMarkTheirFirstCard)
{
    const std::vector<std::string> items = Cars(17);
    Picker picker;
    picker.Open(items, std::nullopt, true);
    // 17 cars fill pages of 8, 8 and 1, which start at indices 0, 8 and 16.
    picker.TurnPage(1, items);
    EXPECT_EQ(picker.comparisonMarked, "car-18");
    // Turning too far stops at the last page, and -9 stops at the first.
    picker.TurnPage(5, items);
    EXPECT_EQ(picker.comparisonPage, 2);
    EXPECT_EQ(picker.comparisonMarked, "car-26");
    picker.TurnPage(-9, items);
    EXPECT_EQ(picker.comparisonPage, 0);
    EXPECT_EQ(Picker::PageCount(17), 3);
    // An empty list still counts as one page, so a page number has a valid range.
    EXPECT_EQ(Picker::PageCount(0), 1);
}

TEST(ComparisonPickerTest, OnlyCardsHoldingAnItemAreHit)
{
    Picker picker;
    picker.comparisonPage = 1;
    const Rectangle second = Picker::Card(1);
    const Vector2 onSecond{static_cast<float>(second.X + 5), static_cast<float>(second.Y + 5)};
    ASSERT_TRUE(picker.HitTest(onSecond, 10).has_value());
    // Card 1 of page 1 is item 1 * 8 + 1 = 9. It exists in a list of 10, but in a list of 9 the
    // last index is 8 and the card is empty.
    EXPECT_EQ(picker.HitTest(onSecond, 10)->Item, 9);
    EXPECT_FALSE(picker.HitTest(onSecond, 9).has_value());
    // Buttons are hit whatever the number of items, here with none.
    EXPECT_EQ(picker.HitTest({900.0f, 700.0f}, 0)->Zone, Picker::Compare);
    EXPECT_EQ(Picker::Card(7), Rectangle(870, 408, 218, 174));
}

TEST(ComparisonPickerTest, BesideTheGapIsEighteenPercentOfTheWiderCarAndAtLeastAFoot)
{
    const BoundingBox edited({-1.0f, 0.0f, -2.0f}, {1.0f, 1.0f, 2.0f});
    // Wider reference: 0.18 × 3.
    const BoundingBox wide({-1.5f, 0.0f, -2.0f}, {1.5f, 1.0f, 2.0f});
    // The offset is both half widths plus the gap, so the boxes do not touch: 1 + 1.5 + 0.54 =
    // 3.04.
    EXPECT_NEAR(Picker::BesideOffset(edited, wide).X, 1.0f + 1.5f + 0.54f, 1e-5f);
    // Narrow cars keep the smallest gap.
    const BoundingBox narrow({-0.5f, 0.0f, -1.0f}, {0.5f, 1.0f, 1.0f});
    // 18% of a width of 1 is 0.18, below the minimum of 0.3, so the offset is 1.3.
    EXPECT_NEAR(Picker::BesideOffset(narrow, narrow).X, 0.5f + 0.5f + 0.3f, 1e-5f);
    EXPECT_EQ(Picker::BesideOffset(narrow, narrow).Y, 0.0f);
    EXPECT_EQ(Picker::Moved(narrow, {1.0f, 0.0f, 0.0f}).Min, Vector3(0.5f, 0.0f, -1.0f));
}

} // namespace
} // namespace kitmoor::testing
