/*
 * Covers the vector types from named directions through arithmetic to transforms by matrix and
 * quaternion. Inputs are mostly small whole numbers, so results can be compared exactly; Near
 * steps in where roots, reciprocals or trigonometry round. Along the way it settles edge behaviour
 * that callers depend on: normalising zero gives NaN, Lerp does not clamp its amount, and the
 * implied fourth component decides whether translation applies.
 */
#include "framework/math/MathHelper.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"
#include "tests/framework_math/MathAssertions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor {
namespace {

using testing::Near;

TEST(Vector3Test, NamedDirectionsAreRightHanded)
{
    EXPECT_EQ(Vector3::Forward, Vector3(0, 0, -1));
    EXPECT_EQ(Vector3::Backward, Vector3(0, 0, 1));
    EXPECT_EQ(Vector3::Up, Vector3::UnitY);
    EXPECT_EQ(Vector3::Down, -Vector3::UnitY);
    EXPECT_EQ(Vector3::Right, Vector3::UnitX);
    EXPECT_EQ(Vector3::Left, -Vector3::UnitX);
    // Right cross up pointing backward, towards the viewer, is what makes the axes right-handed.
    EXPECT_EQ(Vector3::Cross(Vector3::Right, Vector3::Up), Vector3::Backward);
    EXPECT_EQ(Vector3::Cross(Vector3::UnitY, Vector3::UnitZ), Vector3::UnitX);
    // A single argument fills all components.
    EXPECT_EQ(Vector3::One, Vector3(1));
    EXPECT_EQ(Vector3::Zero, Vector3());
}

TEST(Vector3Test, Arithmetic)
{
    const Vector3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, Vector3(5, -3, 9));
    EXPECT_EQ(a - b, Vector3(-3, 7, -3));
    EXPECT_EQ(a * b, Vector3(4, -10, 18));
    EXPECT_EQ(a * 2.0f, Vector3(2, 4, 6));
    EXPECT_EQ(2.0f * a, Vector3(2, 4, 6));
    EXPECT_EQ(b / a, Vector3(4, -2.5f, 2));
    EXPECT_EQ(-a, Vector3(-1, -2, -3));
    // Scalar division is a multiply by the reciprocal.
    const Vector3 v(0.1f, 7.0f, 1e-3f);
    const float d = 3.3f;
    const float f = 1.0f / d;
    // The reciprocal is rounded before the multiply, so the last bit can differ from a true
    // division; the expected value takes the same two steps.
    EXPECT_EQ(v / d, Vector3(v.X * f, v.Y * f, v.Z * f));
    Vector3 c = a;
    c += b;
    c -= b;
    c *= 3.0f;
    c /= 3.0f;
    // 1 / 3 is not exact in float, so going there and back may miss a by a rounding step.
    EXPECT_TRUE(Near(c, a));
    EXPECT_EQ(Vector3::Dot(a, b), 4 - 10 + 18.0f);
}

TEST(Vector3Test, LengthDistanceAndNormalize)
{
    const Vector3 v(3, 4, 12);
    // 9 + 16 + 144 = 169, whose root is the whole number 13.
    EXPECT_EQ(v.Length(), 13.0f);
    EXPECT_EQ(v.LengthSquared(), 169.0f);
    EXPECT_EQ(Vector3::Distance(v, Vector3::Zero), 13.0f);
    EXPECT_EQ(Vector3::DistanceSquared({1, 1, 1}, {2, 3, 4}), 14.0f);
    EXPECT_TRUE(Near(Vector3::Normalize(v), {3.0f / 13, 4.0f / 13, 12.0f / 13}));
    Vector3 w = v;
    w.Normalize();
    EXPECT_EQ(w, Vector3::Normalize(v));

    const Vector3 zero = Vector3::Normalize(Vector3::Zero);
    // Normalize does not guard against zero length: each component becomes NaN instead of staying
    // 0, so callers must test the length first.
    EXPECT_TRUE(std::isnan(zero.X) && std::isnan(zero.Y) && std::isnan(zero.Z));
    // NaN is unequal even to itself, so such a vector cannot be found by comparing it.
    EXPECT_FALSE(zero == zero);
}

TEST(Vector3Test, MinMaxClampLerp)
{
    const Vector3 a(1, 5, -2), b(3, -1, -2);
    EXPECT_EQ(Vector3::Min(a, b), Vector3(1, -1, -2));
    EXPECT_EQ(Vector3::Max(a, b), Vector3(3, 5, -2));
    EXPECT_EQ(Vector3::Clamp({-5, 0.5f, 9}, Vector3::Zero, Vector3::One), Vector3(0, 0.5f, 1));
    EXPECT_EQ(Vector3::Lerp(a, b, 0.0f), a);
    EXPECT_EQ(Vector3::Lerp(a, b, 0.5f), Vector3(2, 2, -2));
    // The amount is not clamped: X is 1 + 2 * 2 = 5 and Y is 5 - 6 * 2 = -7.
    EXPECT_EQ(Vector3::Lerp(a, b, 2.0f), Vector3(5, -7, -2));
}

TEST(Vector3Test, TransformByMatrix)
{
    const Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // A point counts as having W = 1 and so adds the fourth row; TransformNormal leaves that row
    // out. The result is not divided by W, which would be 40 here.
    EXPECT_EQ(Vector3::Transform({1, 1, 1}, m), Vector3(1 + 5 + 9 + 13, 2 + 6 + 10 + 14, 3 + 7 + 11 + 15));
    EXPECT_EQ(Vector3::TransformNormal({1, 1, 1}, m), Vector3(1 + 5 + 9, 2 + 6 + 10, 3 + 7 + 11));
    EXPECT_EQ(Vector4::Transform(Vector3(1, 1, 1), m), Vector4(28, 32, 36, 40));
    EXPECT_EQ(Vector4::Transform(Vector4(1, 0, 0, 0), m), Vector4(1, 2, 3, 4));
    // A Vector2 is taken as (X, Y, 0, 1), so the third row is skipped: 1 + 5 + 13 = 19.
    EXPECT_EQ(Vector4::Transform(Vector2(1, 1), m), Vector4(19, 22, 25, 28));
    EXPECT_EQ(Vector2::Transform({1, 1}, m), Vector2(19, 22));
    EXPECT_EQ(Vector2::TransformNormal({1, 1}, m), Vector2(6, 8));
}

TEST(Vector2Test, BasicsAndRotation)
{
    const Vector2 a(3, 4);
    EXPECT_EQ(a.Length(), 5.0f);
    EXPECT_EQ(Vector2::Distance(a, Vector2::Zero), 5.0f);
    EXPECT_EQ(Vector2::Dot(a, Vector2::UnitX), 3.0f);
    EXPECT_EQ(a + Vector2::One, Vector2(4, 5));
    EXPECT_EQ(a / 2.0f, Vector2(1.5f, 2));
    EXPECT_EQ(Vector2::Clamp({5, -5}, Vector2::Zero, Vector2::One), Vector2(1, 0));
    EXPECT_EQ(Vector2::Lerp(Vector2::Zero, a, 0.5f), Vector2(1.5f, 2));
    const Quaternion quarter = Quaternion::CreateFromAxisAngle(Vector3::UnitZ, MathHelper::PiOver2);
    const Vector2 turned = Vector2::Transform(Vector2::UnitX, quarter);
    // The cosine of the float quarter turn is tiny but not zero, so both components need a
    // tolerance.
    EXPECT_NEAR(turned.X, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.Y, 1.0f, 1e-6f);
    EXPECT_TRUE(std::isnan(Vector2::Normalize(Vector2::Zero).X));
}

TEST(Vector4Test, BasicsAndRotation)
{
    const Vector4 a(1, 2, 2, 4);
    EXPECT_EQ(a.Length(), 5.0f);
    EXPECT_EQ(Vector4::Dot(a, Vector4::UnitW), 4.0f);
    EXPECT_EQ(Vector4(Vector3(1, 2, 3), 4), Vector4(1, 2, 3, 4));
    EXPECT_EQ(Vector4::Max(a, Vector4(2)), Vector4(2, 2, 2, 4));
    const Vector4 turned =
        Vector4::Transform(Vector4(1, 0, 0, 7), Quaternion::CreateFromAxisAngle(Vector3::UnitY, MathHelper::PiOver2));
    EXPECT_TRUE(Near(Vector3(turned.X, turned.Y, turned.Z), -Vector3::UnitZ));
    // A quaternion turns X, Y and Z only and passes W through unchanged.
    EXPECT_EQ(turned.W, 7.0f);
}

} // namespace
} // namespace kitmoor
