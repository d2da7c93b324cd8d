/*
 * Checks the layout and pointer rules of EditorControls against fixed values. CatalogHome and
 * CarEditor build a ControlList, and FocusOrder, BoundsOf and Hit answer from that list; the tests
 * compare the answers with tables of ids and rectangles. The other cases cover functions that take
 * plain values, such as scene pointer routing, opacity, the scroll thumb and sliders. No window or
 * game is opened.
 */
#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorControls.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor::testing {
namespace {

using Id = ControlId;

// The 20 ids that come before the rows on every home page. They are in focus order, not in numeric
// order. The clear control is inserted by position after them, so a change in their number also
// changes that position.
std::vector<int> HomeHead()
{
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(500 + i);
    for (int id : {510, 511, 512, 513, 35, 33, 12, 31, 36, 44}) ids.push_back(id);
    return ids;
}

// Page counts from zero and a page holds six rows. With 13 items, pages 0 and 1 show six rows and
// page 2 shows one. Rows, Previous and Next are the expected results, not inputs.
struct PageCase {
    std::size_t Items;
    int Page;
    int Rows;
    bool Previous;
    bool Next;
};

class CatalogHomeFocus : public ::testing::TestWithParam<PageCase> {};

TEST_P(CatalogHomeFocus, ListsTheRowsThatExistWithTheirActionsAndOnlyThePagesThatExist)
{
    const PageCase& c = GetParam();
    std::vector<int> expected = HomeHead();
    // Each row is followed directly by its own action, so two rows give 100, 110, 101, 111.
    for (int i = 0; i < c.Rows; ++i) {
        expected.push_back(100 + i);
        expected.push_back(110 + i);
    }
    if (c.Previous) expected.push_back(106);
    if (c.Next) expected.push_back(107);
    EXPECT_EQ(EditorControls::FocusOrder(EditorControls::CatalogHome(c.Items, c.Page, true, 0)), expected);

    // A query or a filter adds the clear control right after the sort order.
    std::vector<int> withClear = expected;
    // Position 20 is just after the last head id, 44, and before the first row. With no items the
    // list has exactly 20 entries, so this is its end, which is still a valid place to insert.
    withClear.insert(withClear.begin() + 20, 32);
    // The third argument is false when there is a query, and the fourth counts filters. Either one
    // alone brings in the clear control.
    EXPECT_EQ(EditorControls::FocusOrder(EditorControls::CatalogHome(c.Items, c.Page, false, 0)), withClear);
    EXPECT_EQ(EditorControls::FocusOrder(EditorControls::CatalogHome(c.Items, c.Page, true, 2)), withClear);
}

// The counts sit on the page limits: 6 items fill one page, 7 start a second, and 13 give a middle
// page with both page controls.
INSTANTIATE_TEST_SUITE_P(EveryPage, CatalogHomeFocus,
                         ::testing::Values(PageCase{0, 0, 0, false, false}, PageCase{6, 0, 6, false, false},
                                           PageCase{7, 0, 6, false, true}, PageCase{7, 1, 1, true, false},
                                           PageCase{13, 0, 6, false, true}, PageCase{13, 1, 6, true, true},
                                           PageCase{13, 2, 1, true, false}),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores, so the item count and page are joined, as in
                             // "13ItemsPage2".
                             return std::to_string(info.param.Items) + "Items" + "Page" +
                                    std::to_string(info.param.Page);
                         });

using Table = std::vector<std::pair<int, Rectangle>>;

// The expected rectangles, as x, y, width and height, for all home controls, including those that
// a given page leaves out of the focus order.
Table CatalogTable()
{
    Table table{{12, {1116, 27, 138, 40}},  {31, {288, 103, 506, 46}},  {32, {1100, 153, 154, 27}},
                {33, {1025, 103, 229, 46}}, {35, {18, 112, 228, 42}},   {36, {799, 103, 216, 46}},
                {44, {911, 153, 176, 27}},  {106, {288, 691, 130, 40}}, {107, {1124, 691, 130, 40}},
                {510, {18, 635, 228, 40}},  {511, {18, 687, 228, 44}},  {512, {555, 27, 280, 40}},
                {513, {18, 44, 228, 44}}};
    // Rows 100 to 105 are 83 apart and 76 high, which leaves a gap of 7. They end at x 1194 and
    // their actions start at 1200, so the two never overlap. The ids from 500 are 37 apart.
    const Table rows{{100, {288, 186, 906, 76}}, {101, {288, 269, 906, 76}}, {102, {288, 352, 906, 76}},
                     {103, {288, 435, 906, 76}}, {104, {288, 518, 906, 76}}, {105, {288, 601, 906, 76}},
                     {110, {1200, 209, 43, 33}}, {111, {1200, 292, 43, 33}}, {112, {1200, 375, 43, 33}},
                     {113, {1200, 458, 43, 33}}, {114, {1200, 541, 43, 33}}, {115, {1200, 624, 43, 33}},
                     {500, {18, 188, 228, 33}},  {501, {18, 225, 228, 33}},  {502, {18, 262, 228, 33}},
                     {503, {18, 299, 228, 33}},  {504, {18, 336, 228, 33}},  {505, {18, 373, 228, 33}},
                     {506, {18, 410, 228, 33}},  {507, {18, 447, 228, 33}},  {508, {18, 484, 228, 33}},
                     {509, {18, 521, 228, 33}}};
    table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

// The form control 34 and the comparison controls 46 to 48 are listed here too: they keep their
// rectangles even when the focus order omits them.
Table CarEditorTable()
{
    return {{7, {934, 25, 310, 44}},   {8, {751, 25, 145, 44}},   {9, {928, 695, 73, 31}},
            {10, {1090, 695, 73, 31}}, {11, {1171, 695, 73, 31}}, {13, {482, 731, 88, 36}},
            {14, {795, 96, 101, 36}},  {15, {575, 731, 73, 36}},  {16, {746, 731, 73, 36}},
            {17, {238, 733, 75, 34}},  {19, {824, 731, 72, 36}},  {24, {28, 733, 74, 34}},
            {25, {106, 733, 62, 34}},  {26, {172, 733, 62, 34}},  {27, {328, 729, 123, 40}},
            {29, {653, 731, 88, 36}},  {30, {18, 32, 151, 34}},   {34, {18, 96, 162, 36}},
            {40, {190, 96, 162, 36}},  {41, {684, 96, 101, 36}},  {42, {362, 96, 152, 36}},
            {43, {524, 96, 150, 36}},  {45, {934, 144, 304, 36}}, {46, {292, 179, 182, 27}},
            {47, {485, 179, 205, 27}}, {48, {703, 179, 181, 27}}, {49, {18, 291, 239, 38}},
            {50, {1009, 695, 73, 31}}};
}

// Comparing the sizes first catches a control that the table does not know; the loop then checks
// each known one. For id 9, at x 928 and 73 wide, 928 and 1000.5 are hits while 927.5 and 1001 are
// not.
void ExpectTable(const ControlList& controls, const Table& table, const std::vector<int>& absent)
{
    EXPECT_EQ(controls.size(), table.size());
    for (const auto& [id, rectangle] : table) {
        EXPECT_EQ(EditorControls::BoundsOf(controls, id), rectangle) << id;
        const float left = static_cast<float>(rectangle.X);
        const float top = static_cast<float>(rectangle.Y);
        const float right = static_cast<float>(rectangle.X + rectangle.Width);
        const float bottom = static_cast<float>(rectangle.Y + rectangle.Height);
        // Left and top edges are inside, right and bottom just outside.
        EXPECT_TRUE(EditorControls::Hit(controls, id, {left, top})) << id;
        EXPECT_TRUE(EditorControls::Hit(controls, id, {right - 0.5f, bottom - 0.5f})) << id;
        EXPECT_FALSE(EditorControls::Hit(controls, id, {left - 0.5f, top})) << id;
        EXPECT_FALSE(EditorControls::Hit(controls, id, {left, top - 0.5f})) << id;
        EXPECT_FALSE(EditorControls::Hit(controls, id, {right, top})) << id;
        EXPECT_FALSE(EditorControls::Hit(controls, id, {left, bottom})) << id;
    }
    for (int id : absent) {
        // An id without a control gives an empty rectangle instead of an error, and an empty
        // rectangle must not be hit even at the origin.
        EXPECT_TRUE(EditorControls::BoundsOf(controls, id).IsEmpty()) << id;
        EXPECT_FALSE(EditorControls::Hit(controls, id, {0.0f, 0.0f})) << id;
    }
}

TEST(EditorControlTables, TheCatalogHomeRectanglesAreFixedWhateverTheState)
{
    // With no items the six rows are still in the list with their rectangles. Only the focus order
    // depends on the item count, the page and the filters.
    ExpectTable(EditorControls::CatalogHome(0, 0, true, 0), CatalogTable(), {7, 27, 34, 116, 200, 400, 514});
    ExpectTable(EditorControls::CatalogHome(40, 3, false, 1), CatalogTable(), {7, 27, 34, 116, 200, 400, 514});
    for (const auto& [id, rectangle] : CatalogTable()) EXPECT_EQ(EditorControls::CatalogBounds(id), rectangle) << id;
    EXPECT_TRUE(EditorControls::CatalogBounds(Id::SaveCar).IsEmpty());
}

TEST(EditorControlTables, TheCarEditorRectanglesAreFixedAndTheHomeOnlyIdsHaveNone)
{
    const std::vector<int> none{12, 28, 31, 32, 33, 35, 36, 44, 100, 500};
    ExpectTable(EditorControls::CarEditor(false, false), CarEditorTable(), none);
    // The two flags, for a local car and for a reference, change the focus order but not the
    // rectangles, so both calls use the same table.
    ExpectTable(EditorControls::CarEditor(true, true), CarEditorTable(), none);
    for (const auto& [id, rectangle] : CarEditorTable())
        EXPECT_EQ(EditorControls::CarEditorBounds(id), rectangle) << id;
}

TEST(EditorControlTables, TheCarEditorDataFormIsFirstOnlyOnALocalCarAndTheComparisonOnlyWithAReference)
{
    // These ids follow in the same order in all three cases, so the lists below differ only at the
    // front.
    const std::vector<int> tail{9, 50, 10, 11, 7, 8, 24, 25, 26, 17, 27, 13, 14, 15, 29, 16, 19};
    std::vector<int> shipped{45, 40, 41, 42, 43, 49, 30};
    shipped.insert(shipped.end(), tail.begin(), tail.end());
    EXPECT_EQ(EditorControls::FocusOrder(EditorControls::CarEditor(false, false)), shipped);

    std::vector<int> local = shipped;
    local.insert(local.begin(), 34);
    EXPECT_EQ(EditorControls::FocusOrder(EditorControls::CarEditor(true, false)), local);

    std::vector<int> compared = local;
    // The comparison controls go after the form control 34, hence the offset of one.
    compared.insert(compared.begin() + 1, {46, 47, 48});
    EXPECT_EQ(EditorControls::FocusOrder(EditorControls::CarEditor(true, true)), compared);
}

TEST(EditorControlTables, TheInspectorEntriesGoBetweenTheToolbarAndTheHistoryAndAreHitOnlyInsideTheirClip)
{
    // The clip covers y from 190 up to 676. The first two entries start above it at 180, and the
    // last one would end below it at 700.
    const Rectangle clip{914, 190, 350, 486};
    const ControlList inspector{{Id::GuidesThrough, {940, 180, 139, 27}, true, clip},
                                {Id::ShowCannon, {1090, 180, 139, 27}, true, clip},
                                {Id::FirstField, {927, 660, 319, 40}, false, clip}};
    const ControlList controls = EditorControls::CarEditor(false, false, inspector);
    const std::vector<int> order = EditorControls::FocusOrder(controls);
    const auto back = std::find(order.begin(), order.end(), Id::BackToCatalog);
    // The checks below read past this position, so a missing control has to stop the test here.
    ASSERT_NE(back, order.end());
    EXPECT_EQ(*(back + 1), Id::GuidesThrough);
    EXPECT_EQ(*(back + 2), Id::ShowCannon);
    // The next id is Undo, not FirstField: an entry whose third value is false stays out of the
    // focus order, though it can still be hit.
    EXPECT_EQ(*(back + 3), Id::Undo);

    // The rectangle reaches above the clip; that part is not hit.
    EXPECT_FALSE(EditorControls::Hit(controls, Id::GuidesThrough, {950.0f, 185.0f}));
    EXPECT_TRUE(EditorControls::Hit(controls, Id::GuidesThrough, {950.0f, 195.0f}));
    EXPECT_TRUE(EditorControls::Hit(controls, Id::FirstField, {930.0f, 670.0f}));
    // The rectangle reaches down to 700, but the clip ends at 676, so 670 is a hit and 680 is not.
    EXPECT_FALSE(EditorControls::Hit(controls, Id::FirstField, {930.0f, 680.0f}));
    // BoundsOf gives the whole rectangle without cutting it to the clip; only Hit applies the
    // clip.
    EXPECT_EQ(EditorControls::BoundsOf(controls, Id::FirstField), Rectangle(927, 660, 319, 40));
}

TEST(EditorControlTables, TheCategoriesAreTheCarsThenTheNineArticleKinds)
{
    std::vector<std::string_view> names;
    for (int i = 0; i < Id::CategoryCount; ++i) names.push_back(EditorControls::CategoryName(i));
    EXPECT_EQ(names, (std::vector<std::string_view>{"AUTOS", "RUEDAS", "CAÑONES", "PROYECTILES", "LÁPIDAS", "NITROS",
                                                    "EXPLOSIONES", "MOTORES", "SONIDOS", "PACKS"}));
    // The valid range is 0 to 9, so the first index on either side of it throws.
    EXPECT_THROW(EditorControls::CategoryName(10), InvalidArgumentError);
    EXPECT_THROW(EditorControls::CategoryName(-1), InvalidArgumentError);
}

TEST(EditorControlTables, PanelControlsAreTheInspectorsIds)
{
    std::vector<int> panel;
    // Scans all ids below 600, so an id accepted by mistake fails the test as well as a missing
    // one. The expected list has to be in rising order to match the scan.
    for (int id = 0; id < 600; ++id)
        if (EditorControls::PanelControl(id)) panel.push_back(id);
    std::vector<int> expected{18, 20, 21, 22, 23, 37, 38, 39, 51, 52, 53};
    for (int id = 400; id <= 433; ++id) expected.push_back(id);
    EXPECT_EQ(panel, expected);
}

// Scene says whether the 3D view gets the pointer at this point. Name becomes the test's name, so
// it must be unique and contain no spaces.
struct PointerCase {
    const char* Name;
    ScenePointerFlags Flags;
    Vector2 Point;
    bool Scene;
};

class ScenePointerRules : public ::testing::TestWithParam<PointerCase> {};

TEST_P(ScenePointerRules, TheFirstRuleThatAppliesDecides)
{
    EXPECT_EQ(EditorControls::ScenePointer(GetParam().Point, GetParam().Flags), GetParam().Scene);
}

// The five flags are all of type bool, so the compiler does not notice a swapped pair; the order
// is lighting, interior, picker, reference, collider.
ScenePointerFlags Flags(bool lighting, bool interior, bool picker, bool reference, bool collider)
{
    ScenePointerFlags flags;
    flags.OverLighting = lighting;
    flags.InteriorEditorOpen = interior;
    flags.ComparisonPickerOpen = picker;
    flags.ReferenceShown = reference;
    flags.ShowCollider = collider;
    return flags;
}

// Many cases come in pairs, on both sides of an edge or with one flag changed. With the interior
// editor open the scene starts at y 213, otherwise at 141. At (100, 300) the scene gets the
// pointer only while that editor is open. The case with both lighting and interior set uses a
// point inside the editor's band, which shows that lighting is decided first.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScenePointerRules,
    ::testing::Values(
        PointerCase{"OverTheLightingSelector", Flags(true, false, false, false, false), {400, 400}, false},
        PointerCase{"LightingBeforeTheInteriorEditor", Flags(true, true, false, false, false), {400, 400}, false},
        PointerCase{"InteriorEditorBand", Flags(false, true, false, false, false), {400, 213}, true},
        PointerCase{"InteriorEditorAboveTheBand", Flags(false, true, false, false, false), {400, 212}, false},
        PointerCase{"InteriorEditorBelowTheBand", Flags(false, true, false, false, false), {400, 690}, false},
        PointerCase{"InteriorEditorOnTheInteriorButton", Flags(false, true, false, false, false), {100, 300}, true},
        PointerCase{"InteriorEditorOverTheInspector", Flags(false, true, false, false, false), {914, 400}, false},
        PointerCase{"ComparisonPicker", Flags(false, false, true, false, false), {400, 400}, false},
        PointerCase{"OnTheInteriorButton", Flags(false, false, false, false, false), {100, 300}, false},
        PointerCase{"ComparisonBarWithAReference", Flags(false, false, false, true, false), {300, 150}, false},
        PointerCase{"ComparisonBarWithoutAReference", Flags(false, false, false, false, false), {300, 150}, true},
        PointerCase{"ViewTop", Flags(false, false, false, false, false), {400, 140}, false},
        PointerCase{"ViewJustBelowTheTop", Flags(false, false, false, false, false), {400, 141}, true},
        PointerCase{"ViewBottom", Flags(false, false, false, false, false), {400, 713}, false},
        PointerCase{"ViewRightEdge", Flags(false, false, false, false, false), {913.5f, 400}, true},
        PointerCase{"Inspector", Flags(false, false, false, false, false), {914, 400}, false},
        PointerCase{"HeightCardWithTheCollider", Flags(false, false, false, false, true), {100, 200}, false},
        PointerCase{"HeightCardWithoutTheCollider", Flags(false, false, false, false, false), {100, 200}, true},
        PointerCase{"BesideTheHeightCard", Flags(false, false, false, false, true), {257, 200}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// The track is control 27, from x 328 with a width of 123. At 389.5 the result is 61.5 / 123 =
// 0.5; at 340 it would be about 0.1, so the floor of 0.15 applies.
TEST(EditorControlTables, TheOpacityStaysBetweenItsFloorAndOne)
{
    for (const auto& [x, opacity] : std::vector<std::pair<float, float>>{
             {-5000.0f, 0.15f}, {328.0f, 0.15f}, {340.0f, 0.15f}, {389.5f, 0.5f}, {451.0f, 1.0f}, {9000.0f, 1.0f}})
        EXPECT_FLOAT_EQ(EditorControls::Opacity(x), opacity) << x;
}

// The thumb's height is 486 * 486 / content: 972 gives 243, and 1000 gives 236.2, cut to 236. For
// 100000 it would be about 2, so 38 is used, and the thumb then travels 486 - 38 = 448, ending at
// 638. Halfway through 972 the top is 190 + 121.5, cut to 311. Content of zero must not lead to a
// division by zero.
TEST(EditorControlTables, TheScrollThumbIsNeverShorterThan38AndFillsTheTrackForShortContent)
{
    struct ThumbCase {
        float Content, Scroll, Max;
        Rectangle Thumb;
    };
    for (const ThumbCase& c : std::vector<ThumbCase>{
             {486, 0, 0, {1252, 190, 7, 486}},
             {300, 0, 0, {1252, 190, 7, 486}},
             {0, 0, 0, {1252, 190, 7, 486}},
             {972, 0, 486, {1252, 190, 7, 243}},
             {972, 486, 486, {1252, 433, 7, 243}},
             {972, 243, 486, {1252, 311, 7, 243}},
             {1000, 0, 514, {1252, 190, 7, 236}},
             {100000, 0, 99514, {1252, 190, 7, 38}},
             {100000, 99514, 99514, {1252, 638, 7, 38}},
         })
        EXPECT_EQ(EditorControls::ScrollThumb(c.Content, c.Scroll, c.Max), c.Thumb) << c.Content << " " << c.Scroll;
}

TEST(EditorControlTables, ASliderMapsItsTrackOntoTheRangeAndPinsBothEnds)
{
    const Rectangle track{1000, 0, 200, 8};
    EXPECT_FLOAT_EQ(*EditorControls::SliderValue(1000.0f, track, -4.0f, 4.0f), -4.0f);
    EXPECT_FLOAT_EQ(*EditorControls::SliderValue(1100.0f, track, -4.0f, 4.0f), 0.0f);
    // Three quarters along the track: 0.75 * 8 - 4 = 2.
    EXPECT_FLOAT_EQ(*EditorControls::SliderValue(1150.0f, track, -4.0f, 4.0f), 2.0f);
    EXPECT_FLOAT_EQ(*EditorControls::SliderValue(-1e6f, track, -4.0f, 4.0f), -4.0f);
    EXPECT_FLOAT_EQ(*EditorControls::SliderValue(1e6f, track, -4.0f, 4.0f), 4.0f);
    // An empty track has no width to divide by, so the result is no value instead of a number.
    EXPECT_FALSE(EditorControls::SliderValue(1100.0f, Rectangle(), -4.0f, 4.0f).has_value());
}

} // namespace
} // namespace kitmoor::testing
