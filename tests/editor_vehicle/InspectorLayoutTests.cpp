/*
 * Checks the geometry of a scrolling column of foldable sections, in screen pixels. A layout holds
 * a scroll value and one open flag per section; tops, headers and field rectangles follow from
 * these and from fixed tables, so the tests change one and read the geometry back. Fields are
 * numbered by section from 0 to 33, but the sections are drawn in another order, starting with 4,
 * 5 and 1. The last test covers the text that compares body and collider heights.
 */
#include "editor/vehicle/InspectorLayout.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

// Edges count as inside, so a header whose top is exactly 190 passes.
bool InsideClip(const Rectangle& r)
{
    return r.Left() >= 927 && r.Right() <= 1246 && r.Top() >= 190 && r.Bottom() <= 676;
}

TEST(InspectorLayout, EveryRevealedFieldLiesInsideTheClipAndOnlyThereTakesThePointer)
{
    InspectorLayout layout;
    for (int field = 0; field < InspectorLayout::FieldTotal; ++field) {
        layout.RevealField(field);
        const Rectangle r = layout.Field(field);
        EXPECT_TRUE(InsideClip(r)) << field;
        const Point centre{r.X + r.Width / 2, r.Y + r.Height / 2};
        EXPECT_TRUE(InspectorLayout::Hit(centre, r)) << field;
        EXPECT_FALSE(InspectorLayout::Hit({centre.X, 677}, r)) << field;
    }
}

TEST(InspectorLayout, ARowBelowTheClipCannotBeHitThoughItsRectangleHoldsThePoint)
{
    InspectorLayout layout;
    const Rectangle last = layout.Field(6);
    // Without this precondition the next checks would prove nothing, since a point in a row on
    // screen is a proper hit.
    ASSERT_GT(last.Y, 676);
    EXPECT_FALSE(InspectorLayout::Visible(last));
    EXPECT_FALSE(InspectorLayout::Hit({last.X + 5, last.Y + 5}, last));
}

TEST(InspectorLayout, HeightsTopsAndRectanglesFollowTheTables)
{
    InspectorLayout layout;
    // Section 0 has seven rows of 68 and a strip of 64 for its button, 598 in all; section 3 has
    // six rows and no strip, 466.
    EXPECT_EQ(layout.SectionHeight(0), 52 + 6 + 68 * 7 + 64);
    EXPECT_EQ(layout.SectionHeight(3), 52 + 6 + 68 * 6);
    EXPECT_EQ(layout.Top(4), 238);
    EXPECT_EQ(layout.Top(5), 238 + layout.SectionHeight(4));
    EXPECT_EQ(layout.Field(23), Rectangle(939, 238 + 48, 295, 62));
    EXPECT_EQ(layout.Field(7).Y, layout.Top(1) + 48 + 64);
    EXPECT_EQ(layout.GroundAxle(true), Rectangle(939, layout.Top(1) + 48, 295, 30));
    EXPECT_EQ(layout.GroundAxle(false).Y, layout.Top(2) + 48);
    EXPECT_EQ(layout.RecalculateCollider().Y, layout.Top(0) + 48);
    EXPECT_EQ(InspectorLayout::Slider({939, 300, 295, 62}), Rectangle(943, 328, 182, 26));
    EXPECT_EQ(InspectorLayout::Number({939, 300, 295, 62}), Rectangle(1140, 325, 92, 34));
    EXPECT_FLOAT_EQ(layout.MaxScroll(), static_cast<float>(layout.ContentHeight() - 486));
    // The scroll is cut to whole pixels before it is subtracted: 10.9 counts as 10, and 238 - 10 =
    // 228.
    layout.Set(10.9f);
    EXPECT_EQ(layout.Top(4), 228);
    EXPECT_EQ(layout.Header(4), Rectangle(927, 228, 319, 42));
}

TEST(InspectorLayout, ScrollBoundsAndFolding)
{
    InspectorLayout layout;
    layout.Set(99999.0f);
    EXPECT_EQ(layout.Scroll.Current, layout.MaxScroll());
    EXPECT_EQ(layout.Scroll.Target, layout.MaxScroll());
    layout.Set(layout.Scroll.Current - 99999.0f);
    EXPECT_EQ(layout.Scroll.Current, 0.0f);

    layout.Set(99999.0f);
    // Once the sections are folded the content fits the clip, so the maximum drops to 0 and Toggle
    // must pull the old scroll back with it.
    for (int s = 0; s < InspectorLayout::SectionTotal; ++s) layout.Toggle(s);
    EXPECT_EQ(layout.Scroll.Current, 0.0f);
    EXPECT_EQ(layout.MaxScroll(), 0.0f);

    layout.RevealField(22);
    EXPECT_TRUE(layout.Expanded[3]);
    EXPECT_TRUE(InsideClip(layout.Field(22)));
}

TEST(InspectorLayout, EveryJumpShowsItsHeaderAtTheTop)
{
    InspectorLayout layout;
    for (int s : InspectorLayout::SectionOrder) layout.Toggle(s);
    for (int s : InspectorLayout::SectionOrder) {
        layout.Jump(s);
        EXPECT_TRUE(layout.Expanded[s]) << s;
        EXPECT_TRUE(InsideClip(layout.Header(s))) << s;
    }
    layout.Set(0.0f);
    layout.Jump(2);
    EXPECT_EQ(layout.Header(2).Y, 190);
}

TEST(InspectorLayout, StepReclampsAndEasesAndRevealStopsTheEasing)
{
    InspectorLayout layout;
    layout.Scroll.Add(54.0f, 0.0f, layout.MaxScroll());
    EXPECT_EQ(layout.Scroll.Current, 0.0f);
    layout.Step(1.0f / 60.0f);
    EXPECT_GT(layout.Scroll.Current, 0.0f);
    EXPECT_LT(layout.Scroll.Current, 54.0f);

    layout.Scroll.Target = 1e6f;
    layout.Scroll.Current = 1e6f;
    layout.Step(0.0f);
    EXPECT_EQ(layout.Scroll.Current, layout.MaxScroll());

    layout.Set(0.0f);
    layout.Scroll.Add(100.0f, 0.0f, layout.MaxScroll());
    // The reveal has to drop the pending 100, or the next Step would ease away from the position
    // just chosen.
    layout.RevealField(0);
    EXPECT_EQ(layout.Scroll.Target, layout.Scroll.Current);
    layout.Step(1.0f);
    EXPECT_TRUE(InsideClip(layout.Field(0)));
}

TEST(InspectorLayout, GroupsAndBadIndices)
{
    const int firsts[] = {0, 7, 12, 17, 23, 28};
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(InspectorLayout::Group(firsts[s]), s);
        EXPECT_EQ(InspectorLayout::Group(firsts[s] + InspectorLayout::SectionCount[s] - 1), s);
    }
    InspectorLayout layout;
    EXPECT_ANY_THROW(InspectorLayout::Group(34));
    EXPECT_ANY_THROW(InspectorLayout::Group(-1));
    EXPECT_ANY_THROW(layout.Toggle(6));
}

TEST(InspectorLayout, SectionAtTopFollowsTheScroll)
{
    InspectorLayout layout;
    EXPECT_EQ(layout.SectionAtTop(), 4);
    layout.Jump(1);
    EXPECT_EQ(layout.SectionAtTop(), 1);
    // The jump left header 1 at 190, so 49 back puts it at 239. A header counts as being at the
    // top down to 238, where the first one stands at scroll 0, so section 5 takes over again.
    layout.Set(layout.Scroll.Current - 49.0f);
    EXPECT_EQ(layout.SectionAtTop(), 5);
}

TEST(HeightCardText, VerdictByDifference)
{
    struct Case {
        float ColliderTop;
        const char* Verdict;
    };
    // A difference of 0.0005 still counts as aligned. Beyond the tolerance the higher top picks
    // the sentence: 1.2 - 1.0 gives 0.200 for the body, 1.5 - 1.2 gives 0.300 for the collider.
    const Case cases[] = {{1.2f, "Carrocería y collider alineados."},
                          {1.2005f, "Carrocería y collider alineados."},
                          {1.0f, "La carrocería sobresale 0.200 u."},
                          {1.5f, "El collider sobresale 0.300 u."}};
    for (const Case& c : cases) EXPECT_EQ(HeightCardText::Of(0.2f, 1.2f, c.ColliderTop).Verdict, c.Verdict);
    const HeightCardText text = HeightCardText::Of(0.25f, 1.25f, 1.0f);
    EXPECT_EQ(text.BodyTop, "1.250");
    EXPECT_EQ(text.Mesh, "Malla  1.000");
    EXPECT_EQ(text.Collider, "Collider  1.000");
}

} // namespace
} // namespace kitmoor
