/*
 * Holds MathHelper to exact float results where rounding matters. Constants and angle conversions
 * are compared with values worked out in double and narrowed once, so float arithmetic along the
 * way could show up as a last-bit mismatch. WrapAngle runs through a table with a tolerance, while
 * its range is checked with hard bounds.
 */
#include "framework/math/MathHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kitmoor {
namespace {

TEST(MathHelperTest, ConstantsAreTheDoublesNarrowed)
{
    EXPECT_EQ(MathHelper::Pi, static_cast<float>(std::numbers::pi));
    EXPECT_EQ(MathHelper::TwoPi, static_cast<float>(std::numbers::pi * 2));
    EXPECT_EQ(MathHelper::PiOver2, static_cast<float>(std::numbers::pi / 2));
    EXPECT_EQ(MathHelper::PiOver4, static_cast<float>(std::numbers::pi / 4));
    EXPECT_EQ(MathHelper::E, static_cast<float>(std::numbers::e));
}

TEST(MathHelperTest, AngleConversionMultipliesInDouble)
{
    EXPECT_EQ(MathHelper::ToRadians(180), MathHelper::Pi);
    EXPECT_EQ(MathHelper::ToRadians(38), static_cast<float>(38.0 * std::numbers::pi / 180.0));
    // Pins the narrowed result as a literal too: 38 * pi / 180 = 0.66322511...
    EXPECT_EQ(MathHelper::ToRadians(38), 0.6632251f);
    EXPECT_EQ(MathHelper::ToDegrees(MathHelper::PiOver2), 90.0f);
    const float degrees = 33.3f;
    // The float is widened before the multiply, and the factor pi / 180 stays in double.
    EXPECT_EQ(MathHelper::ToRadians(degrees), static_cast<float>(static_cast<double>(degrees) * (std::numbers::pi / 180)));
}

TEST(MathHelperTest, WrapAngleLandsInHalfOpenRange)
{
    struct Case {
        float angle;
        float expected;
    };
    // The range leaves out -Pi, so -Pi comes back as Pi. For 10, fmod gives about 3.717, which is
    // above Pi, so one turn is taken off: about -2.566.
    const Case cases[] = {
        {0.0f, 0.0f},
        {MathHelper::Pi, MathHelper::Pi},
        {-MathHelper::Pi, MathHelper::Pi},
        {MathHelper::TwoPi, 0.0f},
        {MathHelper::Pi + 1.0f, MathHelper::Pi + 1.0f - MathHelper::TwoPi},
        {-MathHelper::Pi - 1.0f, -MathHelper::Pi - 1.0f + MathHelper::TwoPi},
        {10.0f, std::fmod(10.0f, MathHelper::TwoPi) - MathHelper::TwoPi},
        {-10.0f, std::fmod(-10.0f, MathHelper::TwoPi) + MathHelper::TwoPi},
    };
    for (const Case& c : cases) {
        const float wrapped = MathHelper::WrapAngle(c.angle);
        EXPECT_FLOAT_EQ(wrapped, c.expected) << c.angle;
        EXPECT_GT(wrapped, -MathHelper::Pi) << c.angle;
        EXPECT_LE(wrapped, MathHelper::Pi) << c.angle;
    }
}

TEST(MathHelperTest, ClampLerpDistance)
{
    EXPECT_EQ(MathHelper::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(MathHelper::Clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(MathHelper::Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(MathHelper::Clamp(7, 0, 3), 3);
    EXPECT_EQ(MathHelper::Clamp(-7, 0, 3), 0);
    EXPECT_EQ(MathHelper::Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    // An amount above 1 extrapolates: 2 + (4 - 2) * 1.5 = 5.
    EXPECT_EQ(MathHelper::Lerp(2.0f, 4.0f, 1.5f), 5.0f);
    // At amount 1 the end value must come back exactly, with no rounding left from a difference.
    EXPECT_EQ(MathHelper::LerpPrecise(0.1f, 0.7f, 1.0f), 0.7f);
    EXPECT_EQ(MathHelper::Distance(-2.0f, 3.0f), 5.0f);
    EXPECT_EQ(MathHelper::Max(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(MathHelper::Min(1, 2), 1);
    EXPECT_TRUE(MathHelper::IsPowerOfTwo(64));
    // Zero needs its own check, as the usual test value & (value - 1) gives 0 for it too.
    EXPECT_FALSE(MathHelper::IsPowerOfTwo(0));
    EXPECT_FALSE(MathHelper::IsPowerOfTwo(12));
}

} // namespace
} // namespace kitmoor
