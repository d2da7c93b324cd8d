/*
 * Feeds VehicleMotion a car whose state is set by hand, and checks the landings, dust and body
 * sway that it derives. No physics runs: a test writes speed, wheel contact or position into car_,
 * and Step hands the car to motion_, which adds particles to effects_. Results are read from the
 * fields of motion_ and from the pool. The order of steps matters, because a landing or a teleport
 * is recognised from what earlier frames showed.
 */
#include "shared/render/VehicleMotion.h"

#include "core/Vehicle.h"
#include "shared/render/CatalogEffects.h"
#include "tests/effects/EffectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor::testing {
namespace {

class VehicleMotionTest : public ::testing::Test {
protected:
    // effects_ is made from catalog_, so catalog_ must stay declared before it.
    VehicleMotionTest() : effects_(catalog_.Effects()) {}

    void Step(float dt, std::string_view map = "garden") { motion_.Step(dt, car_, effects_, map); }

    // On the ground, then `airFrames` frames of 0.05 s falling at `fall`, then down on the wheels.
    void Jump(int airFrames, float fall)
    {
        Step(0.05f);
        car_.OnWheels = false;
        car_.Velocity.Y = fall;
        for (int i = 0; i < airFrames; ++i) Step(0.05f);
        car_.OnWheels = true;
        // The fall speed is already gone in the landing frame, so the motion has to remember it
        // from the frames in the air.
        car_.Velocity.Y = 0.0f;
        Step(0.05f);
    }

    // Driving forward at 10 m/s with the throttle down.
    void Drive(float forward)
    {
        car_.ForwardSpeed = forward;
        car_.ThrottleState = 1.0f;
        // Forward is -Z, so the sign is turned; a negative `forward` drives in reverse.
        car_.Velocity = {0.0f, 0.0f, -forward};
    }

    EffectCatalog catalog_;
    CatalogEffects effects_;
    Vehicle car_;
    VehicleMotion motion_;
};

struct LandingCase {
    const char* Name;
    int AirFrames;
    float Fall;
    int Landings;
};

class LandingTest : public VehicleMotionTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(LandingTest, OnlyARealFallLands)
{
    Jump(GetParam().AirFrames, GetParam().Fall);
    EXPECT_EQ(motion_.Landings, GetParam().Landings);
    // Also covers the cases without a landing, where the pool must stay empty.
    EXPECT_EQ(effects_.Count(), 11 * GetParam().Landings) << "7 sparks and 4 puffs";
    EXPECT_EQ(motion_.FallTime, 0.0f);
    if (GetParam().Landings == 0) return;
    EXPECT_EQ(effects_.Particles()[0].CurrentColor, Color(229, 199, 152));
    // The sparks fill places 0 to 6, so the puffs are 7 to 10.
    for (int i = 7; i < 11; ++i) {
        const EffectParticle& puff = effects_.Particles()[static_cast<std::size_t>(i)];
        EXPECT_EQ(puff.CurrentColor, Color(177, 141, 89));
        EXPECT_FLOAT_EQ(puff.Position.Y, 0.16f) << "at the ground under a wheel";
    }
}

// Three frames at -6 land. One frame fewer or a speed of -4 does not, so both a minimum time in
// the air and a minimum fall speed are needed.
INSTANTIATE_TEST_SUITE_P(Falls, LandingTest,
                         ::testing::Values(LandingCase{"RealFall", 3, -6.0f, 1}, LandingCase{"SlowFall", 3, -4.0f, 0},
                                           LandingCase{"ShortHop", 2, -6.0f, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(VehicleMotionTest, ALongFrameCatchesUpWithDustPairs)
{
    Drive(10.0f);
    Step(0.1f);
    EXPECT_EQ(motion_.DustPuffs, 4) << "0.1 s counts as 0.05 s: the timer goes -0.05, -0.005, 0.04";
    EXPECT_NEAR(motion_.DustTimer, 0.04f, 1e-6f);
    // The timer goes from 0.04 to 0.024, still above zero, so no pair is due.
    Step(0.016f);
    EXPECT_EQ(motion_.DustPuffs, 4);
    ASSERT_EQ(effects_.Count(), 4);
    // Behind the rear wheels, left then right.
    EXPECT_NEAR(effects_.Particles()[0].Position.Z, car_.ColliderLength * 0.5f, 1e-6f);
    EXPECT_LT(effects_.Particles()[0].Position.X, 0.0f);
    EXPECT_GT(effects_.Particles()[1].Position.X, 0.0f);
    // Not sliding: puffs at three quarters of the size.
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(effects_.Particles()[static_cast<std::size_t>(i)].Size, 0.1f * 0.75f);
        EXPECT_LE(effects_.Particles()[static_cast<std::size_t>(i)].Size, 0.26f * 0.75f);
    }
}

TEST_F(VehicleMotionTest, ReversingRaisesDustAtTheFront)
{
    Drive(-10.0f);
    Step(0.016f);
    // A single pair: one interval of 0.045 lifts the timer from -0.016 back above zero.
    ASSERT_EQ(effects_.Count(), 2);
    EXPECT_NEAR(effects_.Particles()[0].Position.Z, -car_.ColliderLength * 0.5f, 1e-6f);
}

TEST_F(VehicleMotionTest, NoDustWithoutThrottleOrSlide)
{
    car_.ForwardSpeed = 10.0f;
    car_.Velocity = {0.0f, 0.0f, -10.0f};
    Step(0.05f);
    EXPECT_EQ(effects_.Count(), 0);
    car_.Skid = 0.5f;
    Step(0.016f);
    // Only one pair appears, so the 0.05 s spent without dust is not made up for afterwards.
    EXPECT_EQ(motion_.DustPuffs, 2) << "a slide raises dust without the throttle";
}

TEST_F(VehicleMotionTest, ATeleportResetsInsteadOfLanding)
{
    Step(0.05f);
    car_.OnWheels = false;
    car_.Velocity.Y = -6.0f;
    for (int i = 0; i < 3; ++i) Step(0.05f);
    car_.OnWheels = true;
    car_.Velocity = {5.0f, 0.0f, 0.0f};
    // The fall is the one that lands in RealFall, but the car also moves 20 units in 0.016 s,
    // where its speed of 5 explains only 0.08.
    car_.Position = {20.0f, 0.0f, 0.0f};
    Step(0.016f);
    EXPECT_EQ(motion_.Landings, 0);
    EXPECT_EQ(effects_.Count(), 0);
}

TEST_F(VehicleMotionTest, AFullishPoolRefusesThePuffs)
{
    // With 176 particles already in the pool the puffs are turned away, and DustPuffs does not
    // count them. Otherwise this step would raise four.
    effects_.Burst(Vector3::Zero, Color::White, 176, 1.0f);
    Drive(10.0f);
    Step(0.05f);
    EXPECT_EQ(motion_.DustPuffs, 0);
    EXPECT_EQ(effects_.Count(), 176);
}

TEST_F(VehicleMotionTest, SwaysTheBodyAboutTheColliderCentre)
{
    EXPECT_EQ(motion_.BodyTransform, Matrix()) << "zero before the first step";
    motion_.Reset();
    EXPECT_EQ(motion_.BodyTransform, Matrix::Identity);
    Drive(20.0f);
    car_.SteerState = 1.0f;
    car_.Distance = 0.2f;
    // Five seconds in all, long enough for the lean to settle within 0.0001 of its final value.
    for (int i = 0; i < 100; ++i) Step(0.05f);
    EXPECT_NEAR(motion_.Lean, -0.07f, 1e-4f);
    EXPECT_NEAR(motion_.Bob, std::sin(0.2f * 9.0f) * 0.018f, 1e-5f);
    // The collider centre is the pivot of the sway, so leaning leaves it in place and only the bob
    // lifts it.
    const Vector3 centre = Vector3::Transform(car_.ColliderOffset, motion_.BodyTransform);
    EXPECT_NEAR(centre.X, car_.ColliderOffset.X, 1e-5f);
    EXPECT_NEAR(centre.Y, car_.ColliderOffset.Y + motion_.Bob, 1e-5f);

    car_.Disabled = true;
    Step(0.05f);
    EXPECT_EQ(motion_.Lean, 0.0f);
    EXPECT_EQ(motion_.BodyTransform, Matrix::Identity);
    const int puffs = motion_.DustPuffs;
    car_.Disabled = false;
    // The car still has throttle and steering set, so a step that was carried out would change the
    // puffs or the lean. NaN is tried because it fails every comparison and would slip past a
    // plain dt <= 0 check.
    for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) Step(dt);
    EXPECT_EQ(motion_.DustPuffs, puffs);
    EXPECT_EQ(motion_.Lean, 0.0f);
}

TEST(VehicleMotionDustTest, TheMapPicksTheDustColour)
{
    EXPECT_EQ(VehicleMotion::DustColor("garden"), Color(177, 141, 89));
    // A longer name containing "garden" gets the garden colour, but "Garden" below falls back to
    // the default, so case matters.
    EXPECT_EQ(VehicleMotion::DustColor("garden-night"), Color(177, 141, 89));
    EXPECT_EQ(VehicleMotion::DustColor("bedroom"), Color(217, 178, 103));
    EXPECT_EQ(VehicleMotion::DustColor("rupture-void"), Color(201, 153, 109));
    EXPECT_EQ(VehicleMotion::DustColor("Garden"), Color(201, 153, 109));
}

} // namespace
} // namespace kitmoor::testing
