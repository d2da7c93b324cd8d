/*
 * Fixes the text form of the vector, quaternion and matrix types: named fields in braces, with
 * numbers as short as possible. Each test opens a CultureScope before formatting, because the
 * decimal separator follows the current culture.
 */
#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

using testing::CultureScope;

TEST(MathTextTest, FieldsInBracesWithShortestNumbers)
{
    const CultureScope invariant("C");
    EXPECT_EQ(Vector2(1, -0.5f).ToString(), "{X:1 Y:-0.5}");
    // 0.35f has no exact binary form, yet it must print as 0.35 and not with its full digits.
    EXPECT_EQ(Vector3(0, 0.35f, 0).ToString(), "{X:0 Y:0.35 Z:0}");
    EXPECT_EQ(Vector4(1, 2, 3, 0.1f).ToString(), "{X:1 Y:2 Z:3 W:0.1}");
    EXPECT_EQ(Quaternion::Identity.ToString(), "{X:0 Y:0 Z:0 W:1}");
    EXPECT_EQ(Matrix::CreateTranslation(1.5f, 2, 3).ToString(),
              "{M11:1 M12:0 M13:0 M14:0} {M21:0 M22:1 M23:0 M24:0} {M31:0 M32:0 M33:1 M34:0} "
              "{M41:1.5 M42:2 M43:3 M44:1}");
}

TEST(MathTextTest, NumbersFollowTheCurrentCulture)
{
    const CultureScope spanish("es_AR.UTF-8");
    // Only the decimal separator changes; -2 has no fraction and prints as before.
    EXPECT_EQ(Vector3(1.25f, -2, 0.5f).ToString(), "{X:1,25 Y:-2 Z:0,5}");
}

} // namespace
} // namespace kitmoor
