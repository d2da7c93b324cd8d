/*
 * Checks the value behaviour of the small input and arena records, then two maths helpers. One
 * tick of input is built positionally or by setting fields on a default object, and is then
 * compared, hashed and printed; the ramp and trampoline records get the same comparison and text
 * checks. Text checks run under a CultureScope, because the printed decimal separator follows the
 * current locale. The maths tests pin the wrapped range of an angle and what normalising does at
 * and near zero length.
 */
#include "core/Controls.h"
#include "core/PhysicsMath.h"
#include "core/Ramp.h"
#include "core/Trampoline.h"
#include "framework/math/MathHelper.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kitmoor {
namespace {

using testing::CultureScope;

// Flags that sit next to each other in the argument list alternate between true and false, and the
// floats all differ except Throttle and SpeedScale, so two swapped neighbours show up in the text
// test.
Controls AllSet()
{
    return Controls(0.5f, -0.25f, true, false, true, false, 0.75f, -1.0f, 2.0f, true, 3.0f, -4.0f, false, true,
                    false, true, false, true, 1.25f, 0.5f);
}

TEST(Controls, NeutralTickHasUnitScalesAndNothingElse)
{
    const Controls c;
    EXPECT_EQ(c.AccelerationScale, 1.0f);
    EXPECT_EQ(c.SpeedScale, 1.0f);
    EXPECT_EQ(c, Controls(0, 0, false, false, false, false, 0, 0, 0, false, 0, 0, false, false, false, false, false,
                          false, 1, 1));
}

TEST(Controls, PositionalConstructorKeepsEveryFieldUnclamped)
{
    // Throttle 7 and Steer -9 lie far outside the unit range, and SpeedScale 0 differs from its
    // default of 1, so clamping or default substitution in the constructor would fail here.
    const Controls c(7.0f, -9.0f, true, true, true, true, 5.0f, 6.0f, 8.0f, true, 1.0f, 2.0f, true, true, true, true,
                     true, true, 3.0f, 0.0f);
    EXPECT_EQ(c.Throttle, 7.0f);
    EXPECT_EQ(c.Steer, -9.0f);
    EXPECT_EQ(c.AirPitch, 5.0f);
    EXPECT_EQ(c.AirYaw, 6.0f);
    EXPECT_EQ(c.AirRoll, 8.0f);
    EXPECT_EQ(c.LookX, 1.0f);
    EXPECT_EQ(c.LookY, 2.0f);
    EXPECT_EQ(c.AccelerationScale, 3.0f);
    EXPECT_EQ(c.SpeedScale, 0.0f);
    EXPECT_TRUE(c.Boost && c.Brake && c.Jump && c.Fire && c.Stabilize && c.CameraReverse && c.CameraDistance &&
                c.Powerup && c.TestKo && c.Gamepad && c.NitroDisabled);
}

TEST(Controls, EqualTicksHashAlikeAndAnyFieldMakesADifferentTick)
{
    const Controls a = AllSet();
    const Controls b = AllSet();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Controls>{}(a), std::hash<Controls>{}(b));

    // Each copy differs from the original in one field: a flag, a float (LookX 3 becomes 4) and a
    // scale (0.5 becomes 1). A field left out of equality or the hash would make its copy look
    // equal.
    Controls gamepad = a;
    gamepad.Gamepad = !gamepad.Gamepad;
    Controls look = a;
    look.LookX += 1.0f;
    Controls scale = a;
    scale.SpeedScale = 1.0f;
    for (const Controls& other : {gamepad, look, scale}) {
        EXPECT_NE(a, other);
        EXPECT_NE(std::hash<Controls>{}(a), std::hash<Controls>{}(other));
    }
}

TEST(Controls, FloatsCompareLikeValueEquality)
{
    // Plain float comparison says NaN differs from itself, so this passes only if equality treats
    // two NaNs as the same value.
    Controls nan;
    nan.Throttle = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(nan, nan);
    // Negative and positive zero compare equal but have different bits, so a hash over raw bits
    // would break the rule that equal objects hash alike.
    Controls negativeZero;
    negativeZero.Steer = -0.0f;
    EXPECT_EQ(negativeZero, Controls());
    EXPECT_EQ(std::hash<Controls>{}(negativeZero), std::hash<Controls>{}(Controls()));
}

TEST(Controls, TextListsEveryFieldInOrder)
{
    const CultureScope culture("C");
    EXPECT_EQ(AllSet().ToString(),
              "Controls { Throttle = 0.5, Steer = -0.25, Boost = True, Brake = False, Jump = True, Fire = False, "
              "AirPitch = 0.75, AirYaw = -1, AirRoll = 2, Stabilize = True, LookX = 3, LookY = -4, "
              "CameraReverse = False, CameraDistance = True, Powerup = False, TestKo = True, Gamepad = False, "
              "NitroDisabled = True, AccelerationScale = 1.25, SpeedScale = 0.5 }");
}

TEST(Records, RampAndTrampolineCompareByValueAndPrintTheirFields)
{
    const CultureScope culture("C");
    const Ramp ramp{-18.0f, 12.0f, 4.0f, 6.0f, 1.8f, 0.0f};
    EXPECT_EQ(ramp, (Ramp{-18.0f, 12.0f, 4.0f, 6.0f, 1.8f, 0.0f}));
    EXPECT_NE(ramp, (Ramp{-18.0f, 12.0f, 4.0f, 6.0f, 1.8f, 0.5f}));
    EXPECT_EQ(ramp.ToString(), "Ramp { X = -18, Z = 12, Width = 4, Depth = 6, Height = 1.8, RotationY = 0 }");

    const Trampoline pad{17.0f, 4.0f, 1.8f, 0.0f, 11.0f};
    EXPECT_EQ(pad, (Trampoline{17.0f, 4.0f, 1.8f, 0.0f, 11.0f}));
    EXPECT_NE(pad, (Trampoline{17.0f, 4.0f, 1.8f, 0.0f, 12.0f}));
    EXPECT_EQ(pad.ToString(), "Trampoline { X = 17, Z = 4, Radius = 1.8, Height = 0, BounceVelocity = 11 }");

    // Only the decimal separator changes to a comma; the ", " between fields stays as it is.
    const CultureScope spanish("es_AR.UTF-8");
    EXPECT_EQ(pad.ToString(), "Trampoline { X = 17, Z = 4, Radius = 1,8, Height = 0, BounceVelocity = 11 }");
}

TEST(PhysicsMath, AngleWrapsIntoTheHalfTurnRange)
{
    EXPECT_NEAR(PhysicsMath::Angle(3.0f * std::numbers::pi_v<float> / 2.0f), -std::numbers::pi_v<float> / 2.0f, 1e-6f);
    EXPECT_NEAR(PhysicsMath::Angle(0.5f), 0.5f, 1e-7f);
    // 0.5 + 4π is about 13.07, two full turns too many. Floats of that size are spaced about 1e-6
    // apart, hence the looser tolerance.
    EXPECT_NEAR(PhysicsMath::Angle(0.5f + 4.0f * std::numbers::pi_v<float>), 0.5f, 1e-5f);
    // Rounding may put -π at either end of the range, so only the bounds are checked.
    const float wrapped = PhysicsMath::Angle(-std::numbers::pi_v<float>);
    EXPECT_GE(wrapped, -MathHelper::Pi);
    EXPECT_LE(wrapped, MathHelper::Pi);
}

TEST(PhysicsMath, UnitNormalisesAndLeavesTheZeroVectorAlone)
{
    EXPECT_EQ(PhysicsMath::Unit(Vector3::Zero), Vector3::Zero);
    const Vector3 u = PhysicsMath::Unit(Vector3(0.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(u.X, 0.0f);
    EXPECT_FLOAT_EQ(u.Y, 0.6f);
    EXPECT_FLOAT_EQ(u.Z, 0.8f);
    // The square of 1e-20 is 1e-40, below float's normal range, so a length computed that way has
    // little precision left. The test asks only for a result that is not NaN.
    const Vector3 tiny = PhysicsMath::Unit(Vector3(1e-20f, 0.0f, 0.0f));
    EXPECT_FALSE(std::isnan(tiny.X));
}

} // namespace
} // namespace kitmoor
