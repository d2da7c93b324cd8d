/*
 * Checks the parts of a Vehicle that hold or change its state outside normal driving: starting
 * values, team checks, damage and respawn, fire charges, reset, and the angles derived from the
 * orientation. Most tests write public fields directly, call one method and read the fields back,
 * so they depend on exact starting values. The respawn test is the one that runs the car through
 * Step, because the countdown to respawn advances there. Where a test writes Orientation itself,
 * it calls SyncOrientation before reading Yaw, Pitch, Roll or Uprightness.
 */
#include "core/Vehicle.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kitmoor {
namespace {

using testing::CarAt;
using testing::Drive;
using testing::FlatWorld;
using testing::StepFor;

constexpr float Pi = std::numbers::pi_v<float>;

TEST(VehicleState, ANewCarIsWholeAndResting)
{
    const Vehicle car;
    EXPECT_EQ(car.Health, 100);
    EXPECT_EQ(car.Nitro, 100.0f);
    EXPECT_EQ(car.FireCharges, 2);
    EXPECT_EQ(car.TopSpeedMultiplier, 1.16f);
    EXPECT_TRUE(car.Grounded);
    EXPECT_TRUE(car.OnWheels);
    EXPECT_EQ(car.AimDirection, Vector3(0, 0, -1));
    EXPECT_EQ(car.Orientation, Quaternion::Identity);
    ASSERT_TRUE(car.World);
    EXPECT_EQ(car.World->Width, 1000.0f);
    EXPECT_TRUE(car.Team.empty());
    EXPECT_EQ(car.BodyForward(), Vector3(0, 0, -1));
    // The signed zero does not matter here, since -0.0f and 0.0f compare equal.
    EXPECT_EQ(car.Forward(), Vector3(-0.0f, 0.0f, -1.0f));
}

TEST(VehicleState, AlliedNeedsTheSameNonEmptyTeam)
{
    Vehicle red;
    red.Team = "red";
    Vehicle alsoRed;
    alsoRed.Team = "red";
    Vehicle blue;
    blue.Team = "blue";
    Vehicle none;
    Vehicle alsoNone;
    EXPECT_TRUE(red.Allied(&alsoRed));
    EXPECT_FALSE(red.Allied(&blue));
    EXPECT_FALSE(red.Allied(&none));
    EXPECT_FALSE(none.Allied(&red));
    // Two cars without a team have equal, empty names, so comparing the strings alone would
    // wrongly make them allies.
    EXPECT_FALSE(none.Allied(&alsoNone));
    EXPECT_FALSE(red.Allied(nullptr));
}

TEST(VehicleState, DamageDisablesAtZeroAndIsIgnoredWhileImmuneOrDisabled)
{
    Vehicle car;
    car.Damage(20, Vector3(1, 0, 0));
    EXPECT_EQ(car.Health, 80);
    // The hit also pushes the car along the given direction: 20 * 0.07 / 1.1 is about 1.27 on x.
    EXPECT_NEAR(car.Velocity.X, 20 * 0.07f / 1.1f, 1e-6f);

    car.DamageImmunityTime = 0.5f;
    car.Damage(50);
    EXPECT_EQ(car.Health, 80);
    car.DamageImmunityTime = 0.0f;

    // Far more damage than the 80 health left stops at 0 instead of going negative, and the push
    // from a hit does not survive: the velocity is zeroed.
    car.Damage(999);
    EXPECT_EQ(car.Health, 0);
    EXPECT_TRUE(car.Disabled);
    EXPECT_EQ(car.RespawnTime, 3.0f);
    EXPECT_EQ(car.Velocity, Vector3::Zero);
    EXPECT_FALSE(car.Boosting);

    car.Health = 50;  // a disabled car ignores damage whatever its health
    car.Damage(10);
    EXPECT_EQ(car.Health, 50);
}

TEST(VehicleState, ADisabledCarRespawnsAfterThreeSeconds)
{
    auto world = FlatWorld();
    Vehicle car = CarAt(world, {3, 0, 4}, 1.0f);
    // Drives away from the spawn first, so that the position and yaw checks below prove a return.
    StepFor(car, Drive(1.0f), 60);
    car.Damage(999);
    int steps = 0;
    while (car.Disabled && steps < 400) {
        car.Step(Drive(1.0f), testing::Tick);
        ++steps;
    }
    // Three seconds at 60 steps a second is 180 steps; the tolerance of one allows for rounding in
    // the countdown. The limit of 400 ends the loop if the car never respawns.
    EXPECT_NEAR(steps, 180, 1);
    EXPECT_FALSE(car.Disabled);
    EXPECT_EQ(car.Health, 100);
    EXPECT_EQ(car.Position, Vector3(3, 0, 4));
    EXPECT_EQ(car.Yaw, 1.0f);
}

TEST(VehicleState, FireChargesReturnOneEveryFifthOfASecond)
{
    Vehicle car;
    car.FireCharges = 0;
    car.TickFire(0.1f);
    EXPECT_EQ(car.FireCharges, 0);
    EXPECT_FLOAT_EQ(car.FireReload, 0.1f);
    car.TickFire(0.1f);
    EXPECT_EQ(car.FireCharges, 1);
    EXPECT_NEAR(car.FireReload, 0.0f, 1e-6f);
    // Half a second is worth two and a half charges, but the count stops at 2 and the leftover
    // time is dropped, so a full car starts its next reload from zero.
    car.TickFire(0.5f);
    EXPECT_EQ(car.FireCharges, 2);
    EXPECT_EQ(car.FireReload, 0.0f);

    // A count above the limit is brought down to 2, and the partial reload is cleared with it.
    car.FireCharges = 7;
    car.FireReload = 0.15f;
    car.TickFire(0.1f);
    EXPECT_EQ(car.FireCharges, 2);
    EXPECT_EQ(car.FireReload, 0.0f);
}

TEST(VehicleState, ResetReturnsToTheSpawnAndKeepsTheCarsSetup)
{
    auto world = FlatWorld();
    Vehicle car = CarAt(world, {1, 2, 3}, 0.5f);
    car.Team = "red";
    car.RuptureMode = true;
    car.ColliderWidth = 0.9f;
    car.WheelSpin = 4.0f;
    car.Distance = 12.0f;
    car.LandedAirTime = 0.7f;
    car.Position = Vector3(9, 9, 9);
    car.Velocity = Vector3(1, 1, 1);
    car.ImpactSpin = Vector3(1, 1, 1);
    car.Health = 5;
    car.Nitro = 1.0f;
    car.JumpBuffer = 0.1;
    car.ChaseHeat = 3.0;
    car.Lives = 2;
    car.ShieldTime = 1.0f;
    // Position to ShieldTime are expected to go back, while the team, rupture mode, collider
    // width, wheel spin, distance and landed air time must survive. Every value was set to
    // something else than its default so that either outcome shows.
    car.Reset();
    EXPECT_EQ(car.Position, Vector3(1, 2, 3));
    EXPECT_EQ(car.Yaw, 0.5f);
    EXPECT_EQ(car.Orientation, Quaternion::CreateFromAxisAngle(Vector3::Up, 0.5f));
    EXPECT_EQ(car.Velocity, Vector3::Zero);
    EXPECT_EQ(car.ImpactSpin, Vector3::Zero);
    // Unlike a new car, a reset one starts ungrounded and off its wheels until a step finds the
    // ground.
    EXPECT_FALSE(car.Grounded);
    EXPECT_FALSE(car.OnWheels);
    EXPECT_EQ(car.Health, 100);
    EXPECT_EQ(car.Nitro, 100.0f);
    EXPECT_EQ(car.JumpBuffer, 0.0);
    EXPECT_EQ(car.ChaseHeat, 0.0);
    EXPECT_EQ(car.Lives, 0);
    EXPECT_EQ(car.ShieldTime, 0.0f);
    EXPECT_EQ(car.Team, "red");
    EXPECT_TRUE(car.RuptureMode);
    EXPECT_EQ(car.ColliderWidth, 0.9f);
    EXPECT_EQ(car.WheelSpin, 4.0f);
    EXPECT_EQ(car.Distance, 12.0f);
    EXPECT_EQ(car.LandedAirTime, 0.7f);
    EXPECT_EQ(car.World, world);
}

TEST(VehicleState, OrientationSyncDerivesTheAngles)
{
    Vehicle car;
    // Yaw on the left and pitch on the right means the pitch is about the car's own x axis after
    // the turn.
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, 1.2f) *
                      Quaternion::CreateFromAxisAngle(Vector3::UnitX, 0.3f);
    car.SyncOrientation();
    EXPECT_NEAR(car.Yaw, 1.2f, 1e-5f);
    EXPECT_NEAR(car.Pitch, 0.3f, 1e-5f);
    EXPECT_NEAR(car.Roll, 0.0f, 1e-5f);
    EXPECT_NEAR(car.Uprightness, std::cos(0.3f), 1e-5f);

    // Nose straight up: the heading is kept.
    car.Yaw = -2.0f;
    // With the nose vertical, the forward direction has no horizontal part to take a heading from,
    // so the -2 written above must come through unchanged.
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitX, Pi / 2.0f);
    car.SyncOrientation();
    EXPECT_EQ(car.Yaw, -2.0f);
    EXPECT_NEAR(car.Pitch, Pi / 2.0f, 1e-3f);
    EXPECT_EQ(car.Roll, 0.0f);
}

TEST(VehicleState, RecoveryErrorOfAnUpsideDownCarIsAHalfTurnBothWays)
{
    Vehicle car;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitZ, Pi);
    const RecoveryAngles error = car.RecoveryError();
    // A half turn can be reported as plus or minus Pi, so just the size is compared.
    EXPECT_NEAR(std::fabs(error.Pitch), Pi, 1e-5f);
    EXPECT_NEAR(std::fabs(error.Roll), Pi, 1e-5f);

    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitZ, 0.4f);
    const RecoveryAngles rolled = car.RecoveryError();
    EXPECT_NEAR(rolled.Pitch, 0.0f, 1e-6f);
    EXPECT_NEAR(rolled.Roll, 0.4f, 1e-5f);
}

TEST(VehicleState, IntegrateRotationTurnsInTheBodyFrame)
{
    Vehicle car;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, Pi / 2.0f);
    // At a yaw of Pi / 2 the car faces along world -x, so turning about the world's x axis would
    // show up as roll. Pitch reaching 1.0 * 0.5 = 0.5 proves the body frame is used.
    car.IntegrateRotation(Vector3(1.0f, 0.0f, 0.0f), 0.5f);  // body pitch, about the car's own x
    car.SyncOrientation();
    EXPECT_NEAR(car.Pitch, 0.5f, 1e-5f);
    EXPECT_NEAR(car.Yaw, Pi / 2.0f, 1e-5f);

    const Quaternion before = car.Orientation;
    // The angle is 1e-5 * 0.05 = 5e-7 radians; the orientation must stay exactly the same, not
    // just close.
    car.IntegrateRotation(Vector3(1e-5f, 0.0f, 0.0f), 0.05f);  // below the smallest angle
    EXPECT_EQ(car.Orientation, before);
}

} // namespace
} // namespace kitmoor
