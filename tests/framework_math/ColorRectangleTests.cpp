/*
 * Fixes the integer rules of colours and rectangles with tables of inputs and exact results.
 * Colour channels are cut off towards zero and held to 0 to 255, whether they come from scaling,
 * floats or interpolation. Rectangles include their left and top edges and exclude their right and
 * bottom ones, and the centre, containment and overlap tests all depend on exact edge values.
 */
#include "framework/math/Color.h"
#include "framework/math/Point.h"
#include "framework/math/Rectangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor {
namespace {

TEST(ColorTest, ScalingTruncatesEveryChannelAndClamps)
{
    struct Case {
        Color color;
        float scale;
        Color expected;
    };
    // 255 * 0.5 = 127.5 becomes 127, not 128, and 30 * 0.99 = 29.7 becomes 29. Alpha is scaled
    // like the other channels. NaN must give 0 and infinity 255, since converting either straight
    // to an integer is undefined in C++.
    const Case cases[] = {
        {{255, 128, 1, 255}, 0.5f, {127, 64, 0, 127}},
        {{200, 100, 50, 255}, 1.5f, {255, 150, 75, 255}},
        {{10, 20, 30, 40}, 0.99f, {9, 19, 29, 39}},
        {{10, 20, 30, 40}, -1.0f, {0, 0, 0, 0}},
        {Color::White, 0.0f, Color::Transparent},
        {Color::White, std::numeric_limits<float>::quiet_NaN(), Color::Transparent},
        {Color::White, std::numeric_limits<float>::infinity(), Color::White},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color * c.scale, c.expected) << c.color.ToString() << " x " << c.scale;
        EXPECT_EQ(c.scale * c.color, c.expected);
    }
}

TEST(ColorTest, FloatChannelsAreTruncatedThenClamped)
{
    struct Case {
        Color actual;
        Color expected;
    };
    // The argument type chooses the scale: 0.5f is a fraction of 255 and gives 127, while the
    // integer 300 is already a channel value and is clamped to 255. An alpha that is not given
    // becomes 255.
    const Case cases[] = {
        {Color(1.0f, 0.5f, -0.2f), {255, 127, 0, 255}},
        {Color(2.0f, 0.999f, 0.004f, 0.5f), {255, 254, 1, 127}},
        {Color(Vector3(0.2f, 0.4f, 0.6f)), {51, 102, 153, 255}},
        {Color(Vector4(0, 0, 0, 0.25f)), {0, 0, 0, 63}},
        {Color(NAN, 0.0f, 1.0f), {0, 0, 255, 255}},
        {Color(Color::Red, 0.5f), {255, 0, 0, 127}},
        {Color(Color::Red, 300), {255, 0, 0, 255}},
        {Color(300, -4, 17), {255, 0, 17, 255}},
        {Color(1, 2, 3, -1), {1, 2, 3, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.actual.ToString();
}

TEST(ColorTest, NamedColorsVectorsLerpAndText)
{
    EXPECT_EQ(Color::White, Color(255, 255, 255, 255));
    EXPECT_EQ(Color::Black, Color(0, 0, 0, 255));
    EXPECT_EQ(Color::Transparent, Color(0, 0, 0, 0));
    EXPECT_EQ(Color::CornflowerBlue, Color(100, 149, 237));
    EXPECT_EQ(Color::Gold, Color(255, 215, 0));
    // Green has 128 in its channel, not the full 255.
    EXPECT_EQ(Color::Green, Color(0, 128, 0));
    EXPECT_EQ(Color(), Color::Transparent);

    EXPECT_EQ(Color(255, 51, 0, 102).ToVector4(), Vector4(1, 0.2f, 0, 0.4f));
    EXPECT_EQ(Color(255, 51, 0).ToVector3(), Vector3(1, 0.2f, 0));
    // Red and alpha take the lowest and highest bytes, with green and blue between them.
    EXPECT_EQ(Color(255, 0, 0, 255).PackedValue(), 0xFF0000FFu);

    EXPECT_EQ(Color::Lerp(Color::Black, Color::White, 0.5f), Color(127, 127, 127, 255));
    // Truncated per channel: 3.3, 6.6, 9.9 and 13.2 become 3, 6, 9 and 13.
    EXPECT_EQ(Color::Lerp(Color(0, 0, 0, 0), Color(10, 20, 30, 40), 0.33f), Color(3, 6, 9, 13));
    // Amounts outside 0 to 1 are clamped, so the result does not run past either end.
    EXPECT_EQ(Color::Lerp(Color::Black, Color::White, 2.0f), Color::White);
    EXPECT_EQ(Color::Lerp(Color::Black, Color::White, -1.0f), Color::Black);

    EXPECT_EQ(Color::Red.ToString(), "{R:255 G:0 B:0 A:255}");
    EXPECT_EQ(Color(1, 22, 133, 0).ToString(), "{R:1 G:22 B:133 A:0}");
}

TEST(RectangleTest, CenterUsesIntegerHalves)
{
    struct Case {
        Rectangle rectangle;
        Point center;
    };
    // The size is halved, then added to the position: -3 + 5 / 2 = -1, whereas halving the sum of
    // the edges, (-3 + 2) / 2, would give 0. Division truncates towards zero, so a width of -5
    // gives -2, not -3.
    const Case cases[] = {
        {{0, 0, 5, 7}, {2, 3}},
        {{1, 1, 3, 3}, {2, 2}},
        {{10, 20, 4, 6}, {12, 23}},
        {{-3, -3, 5, 5}, {-1, -1}},
        {{0, 0, 1, 1}, {0, 0}},
        {{0, 0, -5, -3}, {-2, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rectangle.Center(), c.center) << c.rectangle.ToString();
}

TEST(RectangleTest, EdgesAndContainment)
{
    const Rectangle r(344, 104, 912, 552);
    EXPECT_EQ(r.Left(), 344);
    EXPECT_EQ(r.Right(), 1256);
    EXPECT_EQ(r.Top(), 104);
    EXPECT_EQ(r.Bottom(), 656);
    EXPECT_EQ(r.Location(), Point(344, 104));
    EXPECT_EQ(r.Size(), Point(912, 552));

    struct Case {
        float x, y;
        bool inside;
    };
    // Right is 344 + 912 = 1256 and is itself outside, yet 1255.5 is still inside.
    const Case cases[] = {
        {344, 104, true}, {1255, 655, true}, {1256, 300, false}, {500, 656, false},
        {343, 300, false}, {1255.5f, 655.9f, true}, {343.9f, 300, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.Contains(Vector2(c.x, c.y)), c.inside) << c.x << "," << c.y;
        // Just whole coordinates are repeated as a Point; a cast would turn 343.9 into 343 and
        // test a different place.
        if (c.x == std::floor(c.x) && c.y == std::floor(c.y)) {
            EXPECT_EQ(r.Contains(Point(static_cast<int>(c.x), static_cast<int>(c.y))), c.inside) << c.x << "," << c.y;
        }
    }
    // A rectangle contains itself even though its right and bottom edges are outside for points.
    // The last one fails because 1250 + 10 passes 1256.
    EXPECT_TRUE(r.Contains(r));
    EXPECT_TRUE(r.Contains(Rectangle(400, 200, 10, 10)));
    EXPECT_FALSE(r.Contains(Rectangle(1250, 200, 10, 10)));
}

TEST(RectangleTest, IntersectionUnionInflateOffset)
{
    const Rectangle a(0, 0, 10, 10);
    EXPECT_TRUE(a.Intersects({5, 5, 10, 10}));
    EXPECT_FALSE(a.Intersects({10, 0, 5, 5}));  // touching edges only
    EXPECT_FALSE(a.Intersects({0, -5, 5, 5}));
    EXPECT_EQ(Rectangle::Intersect(a, {5, 5, 10, 10}), Rectangle(5, 5, 5, 5));
    EXPECT_EQ(Rectangle::Intersect(a, {20, 20, 1, 1}), Rectangle::Empty);
    // The union runs from (0, -5) to (21, 10), hence 21 by 15.
    EXPECT_EQ(Rectangle::Union(a, {20, -5, 1, 1}), Rectangle(0, -5, 21, 15));

    Rectangle b = a;
    b.Inflate(2, 3);
    // Inflate moves both sides of an axis, so the width grows by 2 * 2 and the height by 2 * 3.
    // The offsets that follow build on this result.
    EXPECT_EQ(b, Rectangle(-2, -3, 14, 16));
    b.Offset(2, 3);
    EXPECT_EQ(b, Rectangle(0, 0, 14, 16));
    b.Offset(Point(-1, 1));
    EXPECT_EQ(b, Rectangle(-1, 1, 14, 16));

    EXPECT_TRUE(Rectangle::Empty.IsEmpty());
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_EQ(a.ToString(), "{X:0 Y:0 Width:10 Height:10}");
    EXPECT_EQ(Point(-3, 4).ToString(), "{X:-3 Y:4}");
    EXPECT_EQ(Point(1, 2) + Point(3, 4), Point(4, 6));
    EXPECT_EQ(Point(3, 4).ToVector2(), Vector2(3, 4));
}

} // namespace
} // namespace kitmoor
