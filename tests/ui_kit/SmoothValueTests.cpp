/*
 * Checks a value that eases toward a goal: Add and Scale move Target, Step brings Current closer
 * to it, and Clamp bounds both. Each test puts the two fields in a known state through one helper,
 * makes its calls and compares the fields afterwards. No clock is involved, since Step is handed
 * its elapsed time.
 */
#include "shared/ui/SmoothValue.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor {
namespace {

SmoothValue Value(float current, float target)
{
    SmoothValue value;
    value.Current = current;
    value.Target = target;
    return value;
}

TEST(SmoothValueTest, AddAgainstPendingMotionStartsFromCurrent)
{
    // The pending motion is upward, so -1 counts from Current and gives 0 - 1 = -1, not 9. A delta
    // in the same direction stacks on Target: 10 + 1 = 11.
    SmoothValue value = Value(0.0f, 10.0f);
    value.Add(-1.0f, -100.0f, 100.0f);
    EXPECT_EQ(value.Target, -1.0f);
    value = Value(0.0f, 10.0f);
    value.Add(1.0f, -100.0f, 100.0f);
    EXPECT_EQ(value.Target, 11.0f);
    value.Add(500.0f, -100.0f, 100.0f);
    EXPECT_EQ(value.Target, 100.0f);
}

TEST(SmoothValueTest, UnusableDeltasAreIgnored)
{
    for (float delta : {0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
        SmoothValue value = Value(1.0f, 5.0f);
        value.Add(delta, -100.0f, 100.0f);
        value.Scale(delta, -100.0f, 100.0f);
        EXPECT_EQ(value.Target, 5.0f) << delta;
        EXPECT_EQ(value.Current, 1.0f) << delta;
    }
}

TEST(SmoothValueTest, ScaleLimitsTheExponentThenClamps)
{
    SmoothValue value = Value(1.0f, 1.0f);
    // exp(50) is about 5e21, still below the 1e30 maximum, so only the limit on the exponent can
    // yield exp(20).
    value.Scale(50.0f, 0.0f, 1e30f);
    EXPECT_FLOAT_EQ(value.Target, std::exp(20.0f));
    value = Value(1.0f, 1.0f);
    value.Scale(50.0f, 0.0f, 4.0f);
    EXPECT_EQ(value.Target, 4.0f);
    // Zooming out while a zoom in is pending starts from where the value is.
    value = Value(2.0f, 8.0f);
    value.Scale(-std::log(2.0f), 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(value.Target, 1.0f);
}

TEST(SmoothValueTest, StepEasesWithAFixedTimeConstant)
{
    SmoothValue value = Value(0.0f, 10.0f);
    // 10 * (1 - 1/e) = 6.3212, so 0.055 is one time constant.
    value.Step(0.055f);
    EXPECT_NEAR(value.Current, 6.3212f, 1e-3f);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (float elapsed : {0.0f, -1.0f, nan, std::numeric_limits<float>::infinity()}) {
        const float before = value.Current;
        value.Step(elapsed);
        EXPECT_EQ(value.Current, before) << elapsed;
    }
    // One such step eases over less than 2% of the remaining gap, so landing exactly on 10 takes a
    // snap to Target.
    value = Value(9.999995f, 10.0f);
    value.Step(0.001f);
    EXPECT_EQ(value.Current, 10.0f);
}

TEST(SmoothValueTest, ClampAndReversedRanges)
{
    SmoothValue value = Value(-5.0f, 50.0f);
    value.Clamp(0.0f, 10.0f);
    EXPECT_EQ(value.Current, 0.0f);
    EXPECT_EQ(value.Target, 10.0f);
    EXPECT_THROW(value.Clamp(1.0f, 0.0f), InvalidArgumentError);
    EXPECT_THROW(value.Add(1.0f, 1.0f, 0.0f), InvalidArgumentError);
    EXPECT_THROW(value.Scale(1.0f, 1.0f, 0.0f), InvalidArgumentError);
}

} // namespace
} // namespace kitmoor
