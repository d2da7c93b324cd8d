/*
 * Runs whole cars through Step in small worlds and checks the motion that results: driving, jumps,
 * air actions, nitro, righting, and contact with walls, pads, ramps, ceilings and other cars. A
 * typical test places a car with CarAt, lets it settle for a few steps, applies controls and then
 * reads its fields. Many copy a car in mid-run, so that two futures can be compared from one
 * identical state. Vehicle contacts are not part of Step: after both cars have moved, the test
 * calls VehicleCollider::ResolveVehicles itself. Expected numbers are tied to the tuning
 * constants, so changing those means changing the tests too.
 */
#include "core/Vehicle.h"
#include "core/VehicleCollider.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace kitmoor {
namespace {

using testing::BoxObstacle;
using testing::CarAt;
using testing::Drive;
using testing::FlatWorld;
using testing::JumpPress;
using testing::StepFor;
using testing::Tick;

constexpr float Pi = std::numbers::pi_v<float>;

// Measures the horizontal part of v along axis; Y is left out so that gravity and jump speed do
// not affect the result. The axis must have unit length for the result to be a speed.
float Along(Vector3 v, Vector3 axis) { return v.X * axis.X + v.Z * axis.Z; }

// ---- driving ----

struct TopSpeedCase {
    const char* name;
    Controls controls;
    // Expected limit with all scales already applied.
    float top;
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const TopSpeedCase& c, std::ostream* os) { *os << c.name; }

class TopSpeed : public ::testing::TestWithParam<TopSpeedCase> {};

TEST_P(TopSpeed, IsReachedAndNeverExceeded)
{
    const TopSpeedCase& c = GetParam();
    // The world must be wide enough for the whole run: the fastest case covers at most about 29.8
    // * 15 = 446 m in 900 steps, and the edge is 500 m from the centre.
    Vehicle car = CarAt(FlatWorld(1000.0f), {0, 0, 0});
    float highest = 0.0f;
    for (int i = 0; i < 900; ++i) {
        car.Step(c.controls, Tick);
        highest = std::max(highest, car.Speed());
    }
    // The highest speed of the run is checked, so a brief overshoot fails even if the car settles
    // later. The small factor allows for float rounding.
    EXPECT_LE(highest, c.top * 1.000001f);
    EXPECT_GE(car.Speed(), c.top * 0.9999f);
    EXPECT_TRUE(car.OnWheels);
    EXPECT_EQ(car.Position.Y, 0.0f);
}

Controls Scaled(float throttle, float accelerationScale, float speedScale)
{
    Controls c = Drive(throttle);
    c.AccelerationScale = accelerationScale;
    c.SpeedScale = speedScale;
    return c;
}

// Scales outside the accepted range act as its ends: a speed scale of 2 counts as 1.35 and a scale
// of 0 as 0.75, giving 19 * 1.35 * 1.16 = 29.75 and 19 * 0.75 * 1.16 = 16.53. Zeroed controls
// therefore still let the car drive.
INSTANTIATE_TEST_SUITE_P(
    Vehicle, TopSpeed,
    ::testing::Values(TopSpeedCase{"forward", Drive(1.0f), 19.0f * 1.16f},
                      TopSpeedCase{"reverse", Drive(-1.0f), 8.2f * 1.16f},
                      TopSpeedCase{"fastest scale", Scaled(1.0f, 1.0f, 2.0f), 19.0f * 1.35f * 1.16f},
                      TopSpeedCase{"zeroed scales", Scaled(1.0f, 0.0f, 0.0f), 19.0f * 0.75f * 1.16f}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // spaces are replaced.
        for (char& ch : name) if (ch == ' ') ch = '_';
        return name;
    });

TEST(VehicleStep, AZeroedTickAcceleratesMoreWeaklyThanTheNeutralOne)
{
    Vehicle neutral = CarAt(FlatWorld(), {0, 0, 0});
    Vehicle zeroed = neutral;
    StepFor(neutral, Drive(1.0f), 30);
    StepFor(zeroed, Scaled(1.0f, 0.0f, 0.0f), 30);
    // Half a second from rest both cars are still gaining speed, so the ratio of speeds stands for
    // the ratio of accelerations.
    EXPECT_NEAR(zeroed.Speed() / neutral.Speed(), 0.7f, 0.02f);
}

TEST(VehicleStep, ALongFrameIsOneCappedStep)
{
    Vehicle a = CarAt(FlatWorld(), {0, 0, 0});
    StepFor(a, Drive(1.0f, 0.4f), 20);
    Vehicle b = a;
    // Step cuts a frame of 0.1 s down to 0.033 s, so both calls must do the same arithmetic. The
    // bytes are compared because the results have to be identical, not merely close.
    a.Step(Drive(1.0f, 0.4f), 0.1);
    b.Step(Drive(1.0f, 0.4f), 0.033);
    EXPECT_EQ(std::memcmp(&a.Position, &b.Position, sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(&a.Velocity, &b.Velocity, sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(&a.Orientation, &b.Orientation, sizeof(Quaternion)), 0);
}

TEST(VehicleStep, SteeringRightDecreasesYawAndTheHandbrakeDrifts)
{
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0});
    StepFor(car, Drive(1.0f), 60);
    // The copy is taken at full run, before any steering, so the handbrake is the sole difference
    // between the two turns.
    Vehicle drifting = car;
    StepFor(car, Drive(1.0f, 1.0f), 20);
    EXPECT_LT(car.Yaw, -0.3f);
    EXPECT_FALSE(car.Drifting);

    Controls brake = Drive(1.0f, 1.0f);
    brake.Brake = true;
    StepFor(drifting, brake, 20);
    EXPECT_TRUE(drifting.Drifting);
    EXPECT_LT(drifting.Yaw, car.Yaw);  // turns harder
    EXPECT_GT(drifting.Skid, 0.3f);
}

// ---- jumps ----

TEST(VehicleStep, AJumpLeavesTheGroundAtJumpSpeed)
{
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0});
    // A few idle steps let the car settle on the ground before the jump is pressed.
    StepFor(car, Controls(), 5);
    car.Step(JumpPress(), Tick);
    EXPECT_TRUE(car.Jumped);
    EXPECT_FALSE(car.Grounded);
    EXPECT_EQ(car.Velocity.Y, 8.212802f);
    EXPECT_TRUE(car.AirActionReady);
    EXPECT_EQ(car.AirActionTime, 0.8);
    car.Step(Controls(), Tick);
    // Jumped is a signal for a single step; code that reacts to it has to read it after each Step.
    EXPECT_FALSE(car.Jumped);
    EXPECT_LT(car.Velocity.Y, 8.212802f);
}

// Steps of a fall from 1 m until the car is grounded again.
int StepsToLand(Vehicle car)
{
    // The car was passed by value, so the caller's one stays in the air and can be reused. The
    // result counts from 1, and -1 means it did not land within 199 steps.
    for (int i = 1; i < 200; ++i) {
        car.Step(Controls(), Tick);
        if (car.Grounded) return i;
    }
    return -1;
}

TEST(VehicleStep, AJumpPressedJustBeforeLandingFiresOnLanding)
{
    const Vehicle falling = CarAt(FlatWorld(), {0, 1.0f, 0});
    const int landing = StepsToLand(falling);
    // Guarantees that even the earliest press, 12 steps before landing, comes while the car is
    // falling.
    ASSERT_GT(landing, 20);
    struct Case {
        int early;  // steps before landing
        bool fires;
    };
    // The presses come 0.1, 0.15 and 0.2 s before landing, so the test places the end of the jump
    // buffer between the last two.
    for (const Case c : {Case{6, true}, Case{9, true}, Case{12, false}}) {
        Vehicle car = falling;
        int jumpedAt = -1;
        for (int i = 1; i < landing + 30; ++i) {
            // Jump is held for one step only, so a jump on landing can come from nothing but the
            // remembered press.
            car.Step(i == landing - c.early ? JumpPress() : Controls(), Tick);
            if (car.Jumped && jumpedAt < 0) jumpedAt = i;
        }
        if (c.fires) {
            EXPECT_GE(jumpedAt, landing) << c.early;
            EXPECT_LE(jumpedAt, landing + 1) << c.early;
        } else {
            EXPECT_EQ(jumpedAt, -1) << c.early;
        }
    }
}

TEST(VehicleStep, CoyoteTimeAllowsALateJumpOffALedge)
{
    // A step of a hundredth of a second makes the step counts below read directly as time off the
    // ledge.
    constexpr double dt = 0.01;
    auto world = FlatWorld();
    world->Obstacles.push_back(BoxObstacle({-5, 0, -5}, {5, 1, 5}));
    const Vehicle start = CarAt(world, {0, 1, 0});

    // Where the car leaves the platform for good.
    std::vector<bool> grounded;
    Vehicle probe = start;
    // The first run just records where the ground is lost; falling below half the platform's
    // height ends it, and the size limit stops a car that never gets there.
    while (probe.Position.Y > 0.5f && grounded.size() < 2000) {
        probe.Step(Drive(1.0f), dt);
        grounded.push_back(probe.Grounded);
    }
    ASSERT_LT(grounded.size(), 2000u);
    // Takes the last grounded step rather than the first airborne one, because the car may lose
    // contact briefly while still on the platform. The result is the number of steps up to and
    // including that last contact.
    int left = 0;
    for (int i = 0; i < static_cast<int>(grounded.size()); ++i) {
        if (grounded[i]) left = i + 1;
    }
    ASSERT_GT(left, 50);

    struct Case {
        int after;  // steps after the first airborne one: 0.09 s and 0.11 s off the ledge
        bool fires;
    };
    for (const Case c : {Case{8, true}, Case{10, false}}) {
        Vehicle car = start;
        // Replays the same inputs from the same start, so the car leaves the ledge at the step
        // found by the probe. With 8 extra steps the press falls in the ninth airborne step, 0.09
        // s after contact.
        for (int i = 0; i < left + c.after; ++i) car.Step(Drive(1.0f), dt);
        ASSERT_FALSE(car.Grounded);
        Controls press = Drive(1.0f);
        press.Jump = true;
        car.Step(press, dt);
        EXPECT_EQ(car.Jumped, c.fires) << c.after;
        if (c.fires) {
            EXPECT_GT(car.Velocity.Y, 7.5f);
        } else {
            EXPECT_LT(car.Velocity.Y, 0.0f);
        }
        // Without a jump first there is no second air action: a late press only stays armed.
        EXPECT_EQ(car.JumpBuffer > 0.0, !c.fires) << c.after;
    }
}

// ---- air actions ----

struct AirActionCase {
    const char* name;
    float steer, airPitch;
    int delay;  // steps after the jump
    bool doubleJump, dodge;
    float horizontal;  // expected horizontal speed gained
};

void PrintTo(const AirActionCase& c, std::ostream* os) { *os << c.name; }

class AirAction : public ::testing::TestWithParam<AirActionCase> {};

TEST_P(AirAction, SecondPressDodgesOrJumpsAgainOnce)
{
    const AirActionCase& c = GetParam();
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0});
    StepFor(car, Controls(), 5);
    car.Step(JumpPress(), Tick);
    StepFor(car, Controls(), c.delay);
    // This copy takes the same step without the press. Subtracting its velocity removes gravity
    // and damping, leaving what the air action itself added.
    Vehicle without = car;
    without.Step(Controls(), Tick);

    car.Step(JumpPress(c.steer, c.airPitch), Tick);
    EXPECT_EQ(car.Jumped, c.doubleJump || c.dodge);
    const Vector3 gained = car.Velocity - without.Velocity;
    EXPECT_NEAR(std::sqrt(gained.X * gained.X + gained.Z * gained.Z), c.horizontal, 0.01f);
    if (c.doubleJump) {
        EXPECT_NEAR(gained.Y, 3.6181362f, 0.01f);
    }
    if (c.dodge) {
        EXPECT_EQ(car.DodgeTime, 0.42);
        EXPECT_EQ(car.DodgeSpinTime, 0.62);
        EXPECT_GT(car.Velocity.Y, 2.0f);
        // Stick input longer than 1 is scaled back to length 1. For the diagonal case the sideways
        // part is 1 / 1.414 = 0.707, so the expected roll rate is about -8.13 instead of -11.5.
        const float sideways = c.steer / std::max(1.0f, std::hypot(c.steer, c.airPitch));
        EXPECT_NEAR(car.AngularVelocity.Z, -11.5f * sideways, 0.1f);
    }
    if (c.doubleJump || c.dodge) {
        EXPECT_FALSE(car.AirActionReady);
        // The first action uses up the right to another one, so pressing again in the very next
        // step must do nothing.
        Vehicle again = car;
        again.Step(JumpPress(c.steer, c.airPitch), Tick);
        EXPECT_FALSE(again.Jumped);
    }
}

// A stick of (0.1, 0.1) is too small to choose a direction and gives a double jump. The diagonal
// dodge gains the same 6.23 as a straight one, not 8.81. A delay of 50 steps is 0.83 s, just past
// the 0.8 s window that a jump opens.
INSTANTIATE_TEST_SUITE_P(
    Vehicle, AirAction,
    ::testing::Values(AirActionCase{"double_jump", 0.0f, 0.0f, 20, true, false, 0.0f},
                      AirActionCase{"small_stick_is_a_double_jump", 0.1f, 0.1f, 20, true, false, 0.0f},
                      AirActionCase{"dodge_right", 1.0f, 0.0f, 10, false, true, 6.231234f},
                      AirActionCase{"dodge_forward", 0.0f, -1.0f, 10, false, true, 6.231234f},
                      AirActionCase{"diagonal_is_normalised", 1.0f, 1.0f, 10, false, true, 6.231234f},
                      AirActionCase{"too_late", 1.0f, 0.0f, 50, false, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VehicleStep, ADodgeRightPushesAlongTheHeadingsRight)
{
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0}, 0.8f);
    StepFor(car, Controls(), 5);
    car.Step(JumpPress(), Tick);
    StepFor(car, Controls(), 10);
    const Vector3 before = car.Velocity;
    car.Step(JumpPress(1.0f, 0.0f), Tick);
    // The heading's right on the ground plane: (1, 0, 0) at yaw 0, turning with the car. A yaw
    // other than zero is used so that a push along the world's x axis would fail.
    const Vector3 right(std::cos(car.Yaw), 0.0f, -std::sin(car.Yaw));
    EXPECT_NEAR(Along(car.Velocity - before, right), 6.231234f, 0.05f);
    EXPECT_NEAR(Along(car.Velocity - before, car.Forward()), 0.0f, 0.05f);
}

// ---- nitro ----

TEST(VehicleStep, BoostBurnsNitroAndOutrunsTheCruiseTopSpeed)
{
    Vehicle boosted = CarAt(FlatWorld(1000.0f), {0, 0, 0});
    Vehicle plain = boosted;
    Controls boost = Drive(1.0f);
    boost.Boost = true;
    StepFor(boosted, boost, 30);
    StepFor(plain, Drive(1.0f), 30);
    EXPECT_TRUE(boosted.Boosting);
    // Thirty steps burn 30 * 22.76 / 60 = 11.38, leaving 88.62.
    EXPECT_NEAR(boosted.Nitro, 100.0f - 30 * 22.76f / 60.0f, 0.01f);
    EXPECT_GT(boosted.Speed(), plain.Speed() + 5.0f);
    StepFor(boosted, boost, 120);
    EXPECT_GT(boosted.TopSpeedMultiplier, 1.35f);
    EXPECT_GT(boosted.Speed(), 19.0f * 1.16f + 1.0f);

    // Letting go eases the multiplier back and refills the tank on wheels.
    const float nitro = boosted.Nitro;
    StepFor(boosted, Drive(1.0f), 120);
    EXPECT_LT(boosted.TopSpeedMultiplier, 1.18f);
    // The refill is 120 * 10.5 / 60 = 21. The tank was down to about 43, so the limit of 100 does
    // not hide the rate.
    EXPECT_NEAR(boosted.Nitro, nitro + 120 * 10.5f / 60.0f, 0.01f);
}

TEST(VehicleStep, NitroLimits)
{
    struct Case {
        const char* name;
        float nitro;
        float overcharge;
        bool disabled;
        bool boosts;
        float after;
    };
    // A tank of exactly 0.15 is not enough to boost and refills instead. Overcharge boosts and
    // leaves the tank full whatever it held, while a chase lock stops the boost but not the
    // refill. From 99.99 the refill of 0.175 would pass 100 and is cut off there.
    const Case cases[] = {
        {"at the threshold", 0.15f, 0.0f, false, false, 0.15f + 10.5f / 60.0f},
        {"overcharged", 40.0f, 2.0f, false, true, 100.0f},
        {"locked by the chase", 50.0f, 0.0f, true, false, 50.0f + 10.5f / 60.0f},
        {"nearly full", 99.99f, 0.0f, false, false, 100.0f},
        {"burning", 50.0f, 0.0f, false, true, 50.0f - 22.76f / 60.0f},
    };
    for (const Case& c : cases) {
        Vehicle car = CarAt(FlatWorld(), {0, 0, 0});
        StepFor(car, Controls(), 3);
        car.Nitro = c.nitro;
        car.OverchargeTime = c.overcharge;
        Controls boost = Drive(1.0f);
        // The nearly full case must not press boost, or it would burn instead of refilling.
        boost.Boost = c.nitro < 99.0f;
        boost.NitroDisabled = c.disabled;
        car.Step(boost, Tick);
        EXPECT_EQ(car.Boosting, c.boosts) << c.name;
        EXPECT_NEAR(car.Nitro, c.after, 1e-4f) << c.name;
        EXPECT_LE(car.Nitro, 100.0f) << c.name;
    }
}

// ---- orientation ----

TEST(VehicleStep, ATiltedCarOnItsWheelsRightsItself)
{
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0}, 0.4f);
    car.Orientation =
        Quaternion::CreateFromAxisAngle(Vector3::Up, 0.4f) * Quaternion::CreateFromAxisAngle(Vector3::UnitZ, 0.6f);
    // Yaw, Pitch, Roll and Uprightness are derived values, so they have to be brought up to date
    // after Orientation is written by hand.
    car.SyncOrientation();
    StepFor(car, Controls(), 60);
    EXPECT_TRUE(car.OnWheels);
    EXPECT_GT(car.Uprightness, 0.999f);
    EXPECT_NEAR(car.Yaw, 0.4f, 1e-3f);
}

TEST(VehicleStep, StabilizeLevelsTheCarInTheAir)
{
    // One second of falling covers about 7 m, so from 30 m the car stays airborne and the ground
    // cannot help to level it.
    Vehicle car = CarAt(FlatWorld(), {0, 30, 0}, -1.0f);
    car.Orientation =
        Quaternion::CreateFromAxisAngle(Vector3::Up, -1.0f) * Quaternion::CreateFromAxisAngle(Vector3::UnitX, 1.1f);
    car.AngularVelocity = Vector3(2.0f, 0.0f, 1.0f);
    Controls stabilize;
    stabilize.Stabilize = true;
    StepFor(car, stabilize, 60);
    EXPECT_FALSE(car.Grounded);
    EXPECT_GT(car.Uprightness, 0.99f);
    EXPECT_LT(car.AngularVelocity.Length(), 0.01f);
}

TEST(VehicleStep, AnUpsideDownCarHopsAndKicksTowardUpright)
{
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0});
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitZ, Pi);
    // The car's origin lies at ground level when it stands on its wheels, so an overturned body
    // hangs below it and has to be raised.
    car.Position.Y = 0.82f;
    car.SyncOrientation();
    StepFor(car, Controls(), 10);
    ASSERT_TRUE(car.Grounded);
    // Grounded but not on its wheels is the state in which a jump press becomes a recovery hop, so
    // the test stops here if it was not reached.
    ASSERT_FALSE(car.OnWheels);

    car.Step(JumpPress(), Tick);
    EXPECT_TRUE(car.Jumped);
    // 5.3463545 and two kicks at their limit of 3.4, then one step of gravity and air damping.
    EXPECT_NEAR(car.Velocity.Y, (5.3463545f - 13.8f / 60.0f) * (1.0f - 0.045f / 60.0f), 1e-4f);
    // Spin decays exponentially: one step keeps exp(-3.15 / 60) = 0.949 of it, so a kick of 3.4
    // reads as about 3.23. Signs are ignored because half a turn can be undone either way.
    const float damping = std::exp(-3.15f / 60.0f);
    EXPECT_NEAR(std::fabs(car.AngularVelocity.X), 3.4f * damping, 1e-3f);
    EXPECT_NEAR(std::fabs(car.AngularVelocity.Z), 3.4f * damping, 1e-3f);

    StepFor(car, Controls(), 150);
    EXPECT_TRUE(car.OnWheels);
    EXPECT_GT(car.Uprightness, 0.99f);
}

TEST(VehicleStep, ACarOnItsSideTipsBackOntoItsWheels)
{
    Vehicle car = CarAt(FlatWorld(), {0, 0, 0});
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitZ, Pi / 2.0f);
    car.Position.Y = 0.3f;
    car.SyncOrientation();
    int steps = 0;
    while (!car.OnWheels && steps < 300) {
        car.Step(Controls(), Tick);
        // The car has to tip over by itself; a recovery that counted as a jump would hide a
        // failure.
        EXPECT_FALSE(car.Jumped);
        ++steps;
    }
    EXPECT_TRUE(car.OnWheels);
    StepFor(car, Controls(), 120);
    EXPECT_GT(car.Uprightness, 0.999f);
}

// ---- world contacts ----

TEST(VehicleStep, ACarDrivenIntoAWallReboundsAndNeverPassesIt)
{
    auto world = FlatWorld();
    world->Obstacles.push_back(BoxObstacle({-10, 0, -6}, {10, 2, -5}));
    Vehicle car = CarAt(world, {0, 0, 10});
    bool rebounded = false;
    float hardest = 0.0f;
    for (int i = 0; i < 240; ++i) {
        car.Step(Drive(1.0f), Tick);
        // The wall's near face is at z = -5, and the car's origin must stay more than 0.3 m in
        // front of it after every step, including those at full impact speed.
        EXPECT_GT(car.Position.Z, -5.0f + 0.3f);
        hardest = std::max(hardest, car.ImpactSpeed);
        // The car drives toward -z, so a positive z velocity means it was thrown back.
        if (car.Velocity.Z > 0.0f) rebounded = true;
    }
    EXPECT_TRUE(rebounded);
    EXPECT_GT(hardest, 10.0f);
}

TEST(VehicleStep, TheArenaBoundsHoldTheCarIn)
{
    auto world = FlatWorld(50.0f);
    Vehicle car = CarAt(world, {20, 0, 0}, -Pi / 2.0f);  // facing +x
    for (int i = 0; i < 200; ++i) {
        car.Step(Drive(1.0f), Tick);
        // A world 50 m wide ends at x = 25, so the car's centre has to stop at least 0.8 m short
        // of the edge.
        EXPECT_LE(car.Position.X, 24.2f);
    }
}

struct WallCase {
    const char* name;
    Vector3 velocity;
    // Time left before another wall hit may spin the car.
    float cooldown;
    Vector3 after;
    bool spins;
};

void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class WallHit : public ::testing::TestWithParam<WallCase> {};

TEST_P(WallHit, ReversesTheNormalSpeedToAFractionAndSpinsOnlyHardHits)
{
    const WallCase& c = GetParam();
    auto world = FlatWorld();
    world->Obstacles.push_back(BoxObstacle({-10, 0, -6}, {10, 2, -5}));
    Vehicle car = CarAt(world, {0, 0, 0});
    // Puts the car 0.1 m from the wall's face, closer than its collider allows, so a single call
    // has an overlap to resolve without any driving.
    car.Position = Vector3(0, 0, -4.9f);
    car.Velocity = c.velocity;
    car.WallHitCooldown = c.cooldown;
    car.ResolveWalls(Vector3(0, 0, -3));
    // The car is moved out to 0.9 of its collider radius from the face, plus a gap of 0.014.
    EXPECT_NEAR(car.Position.Z, -5.0f + 0.9f * car.ColliderRadius + 0.014f, 1e-4f);
    EXPECT_NEAR(car.Velocity.X, c.after.X, 1e-5f);
    EXPECT_NEAR(car.Velocity.Z, c.after.Z, 1e-5f);
    EXPECT_EQ(car.ImpactSpin != Vector3::Zero, c.spins);
    // The cooldown restarts only when a hit spins the car; otherwise it keeps its value, as
    // ResolveWalls does not count it down.
    EXPECT_EQ(car.WallHitCooldown, c.spins ? 0.18f : c.cooldown);
}

// Speed into the wall comes back at 0.396 of its size, and speed along it keeps 0.72: (1, -2.5)
// becomes (0.72, 0.99). The hit at 4 spins and the one at 2.5 does not. A running cooldown blocks
// the spin but leaves the rebound as it is.
INSTANTIATE_TEST_SUITE_P(
    Vehicle, WallHit,
    ::testing::Values(WallCase{"soft", {1.0f, 0.0f, -2.5f}, 0.0f, {0.72f, 0.0f, 0.396f * 2.5f}, false},
                      WallCase{"hard", {0.0f, 0.0f, -4.0f}, 0.0f, {0.0f, 0.0f, 0.396f * 4.0f}, true},
                      WallCase{"hard_in_cooldown", {0.0f, 0.0f, -4.0f}, 0.1f, {0.0f, 0.0f, 0.396f * 4.0f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VehicleStep, ATrampolineBouncesTheFirstPadThatHoldsTheCar)
{
    struct Case {
        const char* name;
        std::vector<Trampoline> pads;
        bool drive;  // onto the pad from the side, else dropped onto its centre
        float bounce;
    };
    // Pads are tried in list order, and the first one whose circle holds the car decides alone. In
    // the last case that pad lies 1 m too low to bounce, and the second pad is not tried in its
    // place, so the result is 0.
    const Case cases[] = {
        {"driven onto", {{0, -6, 1.8f, 0, 11}}, true, 11.0f},
        {"dropped onto", {{0, -6, 1.8f, 0, 11}}, false, 11.0f},
        {"first of two", {{0, -6, 1.8f, 0, 11}, {0, -6, 3.0f, 0, 20}}, false, 11.0f},
        {"first of two reversed", {{0, -6, 3.0f, 0, 20}, {0, -6, 1.8f, 0, 11}}, false, 20.0f},
        {"first sunk below reach", {{0, -6, 1.8f, -1.0f, 20}, {0, -6, 3.0f, 0, 9}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        auto world = FlatWorld();
        world->Trampolines = c.pads;
        Vehicle car = CarAt(world, c.drive ? Vector3(0, 0, 0) : Vector3(0, 0.5f, -6));
        float bounced = 0.0f;
        float highest = 0.0f;
        for (int i = 0; i < 150; ++i) {
            car.Step(c.drive && i < 50 ? Drive(0.6f) : Controls(), Tick);
            // Keeps the speed of the first launch only; later bounces on the same pad are ignored.
            if (bounced == 0.0f && car.Velocity.Y > 5.0f) {
                bounced = car.Velocity.Y;
                EXPECT_FALSE(car.Grounded) << c.name;
            }
            highest = std::max(highest, car.Position.Y);
        }
        // Exact equality shows that the pad sets the vertical speed rather than adding to the
        // falling speed.
        EXPECT_EQ(bounced, c.bounce) << c.name;
        if (c.bounce > 0.0f) {
            // Without drag a launch rises v * v / (2 * g): 121 / 27.6 = 4.38 m for a bounce of 11.
            // The factor 0.8 leaves room for damping.
            EXPECT_GT(highest, 0.8f * c.bounce * c.bounce / (2.0f * 13.8f)) << c.name;
        }
    }
}

TEST(VehicleStep, ACarDrivenPastAPadBouncesOnlyInsideItsRadius)
{
    // The car drives straight down x = 0; the pad's centre sits to the side of its track.
    struct Case {
        float padX;
        float bounce;
    };
    // As the car passes on x = 0, its least distance to the pad's centre equals padX, so 1.75 and
    // 1.85 lie just inside and just outside the radius of 1.8.
    for (const Case c : {Case{1.75f, 11.0f}, Case{1.85f, 0.0f}}) {
        auto world = FlatWorld();
        world->Trampolines = {{c.padX, -6, 1.8f, 0, 11}};
        Vehicle car = CarAt(world, {0, 0, 0});
        float bounced = 0.0f;
        for (int i = 0; i < 150 && bounced == 0.0f; ++i) {
            car.Step(Drive(0.6f), Tick);
            if (car.Velocity.Y > 5.0f) bounced = car.Velocity.Y;
        }
        EXPECT_EQ(bounced, c.bounce) << "pad at x = " << c.padX;
        EXPECT_EQ(car.Position.X, 0.0f);
        if (c.bounce == 0.0f) {
            // The pad ends at z = -7.8. Passing -8 proves that the car really went by, and did not
            // miss the bounce by stopping early.
            EXPECT_LT(car.Position.Z, -8.0f) << "the car never drove past the pad";
        }
    }
}

TEST(VehicleStep, ACarClimbsARampOnItsSurface)
{
    auto world = FlatWorld();
    world->Ramps.push_back({0, -10, 4, 6, 1.8f, 0});
    Vehicle car = CarAt(world, {0, 0, 0});
    int onRamp = 0;
    float highest = 0.0f;
    for (int i = 0; i < 120; ++i) {
        car.Step(Drive(0.5f), Tick);
        highest = std::max(highest, car.Position.Y);
        // Keeps the height checks away from both ends of the ramp, where the car is partly on flat
        // ground.
        if (car.Position.Z < -7.5f && car.Position.Z > -12.5f) {
            ++onRamp;
            EXPECT_TRUE(car.Grounded);
            EXPECT_NEAR(car.Position.Y, world->HeightAt(car.Position), 0.02f);
        }
    }
    // Makes sure the checks inside the window ran at all, since a car that missed the ramp would
    // pass them unseen.
    EXPECT_GT(onRamp, 5);
    EXPECT_GT(highest, 1.7f);
}

TEST(VehicleStep, ACarBelowTheKillHeightReturnsToItsSpawn)
{
    auto world = FlatWorld();
    // Moves the ground far down so that the car falls freely from its spawn.
    world->GroundHeight = -100.0f;
    Vehicle car = CarAt(world, {2, 0, 3}, 0.5f);
    float lowest = 0.0f;
    bool reset = false;
    for (int i = 0; i < 120 && !reset; ++i) {
        car.Step(Drive(1.0f), Tick);
        // Being at the spawn counts as a reset only after the car has been more than 4 m down. The
        // loop then ends at once, so the checks below see the state that the resetting step left
        // behind.
        if (car.Position == car.SpawnPosition && lowest < -4.0f) reset = true;
        lowest = std::min(lowest, car.Position.Y);
    }
    EXPECT_TRUE(reset);
    EXPECT_GT(lowest, -5.5f);
    EXPECT_EQ(car.Velocity, Vector3::Zero);
    EXPECT_EQ(car.Yaw, 0.5f);
}

TEST(VehicleStep, ObstacleTopsCarryTheCarWithinReach)
{
    struct Case {
        const char* name;
        float top;
        bool solid;
        float y;
        bool pushedOut;
    };
    // A top at 0.3 is within reach and lifts the car whether or not the box is solid. At 0.9 it is
    // out of reach: a solid box pushes the car out sideways, while a floor piece leaves it on the
    // ground inside.
    const Case cases[] = {
        {"low step", 0.3f, true, 0.3f, false},
        {"low floor piece", 0.3f, false, 0.3f, false},
        {"high wall", 0.9f, true, 0.0f, true},
        {"high floor piece", 0.9f, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        auto world = FlatWorld();
        world->Obstacles.push_back(BoxObstacle({-1, 0, -1}, {1, c.top, 1}, c.solid));
        Vehicle car = CarAt(world, {0, 0, 0});
        car.Step(Controls(), Tick);
        car.Step(Controls(), Tick);
        EXPECT_NEAR(car.Position.Y, c.y, 1e-5f) << c.name;
        const bool outside = std::fabs(car.Position.X) > 1.0f || std::fabs(car.Position.Z) > 1.0f;
        EXPECT_EQ(outside, c.pushedOut) << c.name;
    }
}

TEST(VehicleStep, SupportReachesTopsUpToJustUnderHalfAMetreAbove)
{
    auto world = FlatWorld();
    Vehicle car = CarAt(world, {0, 0, 0});
    // The car shares this world, so boxes added or changed after its creation are seen by the next
    // FindSupport call.
    world->Obstacles.push_back(BoxObstacle({-1, 0, -1}, {1, 0.37f, 1}));
    ASSERT_TRUE(car.FindSupport());
    EXPECT_EQ(*car.FindSupport(), 0.37f);
    world->Obstacles[0].Bounds.Max.Y = 0.4f;
    // The empty result also shows that the flat ground does not count as support here, only
    // obstacle tops. The reach ends between 0.37 and 0.4 above the car, and between 0.3 and 0.4
    // below it.
    EXPECT_FALSE(car.FindSupport());
    world->Obstacles[0].Bounds.Max.Y = -0.3f;
    EXPECT_TRUE(car.FindSupport());
    world->Obstacles[0].Bounds.Max.Y = -0.4f;
    EXPECT_FALSE(car.FindSupport());
}

TEST(VehicleStep, ACeilingStopsAJump)
{
    auto world = FlatWorld();
    // The underside is at 1.5 m, well below the 2.4 m or so that a jump at 8.2 could rise, so the
    // car is bound to hit it.
    world->Obstacles.push_back(BoxObstacle({-3, 1.5f, -3}, {3, 3, 3}));
    Vehicle car = CarAt(world, {0, 0, 0});
    StepFor(car, Controls(), 3);
    car.Step(JumpPress(), Tick);
    bool bumped = false;
    for (int i = 0; i < 60; ++i) {
        car.Step(Controls(), Tick);
        EXPECT_LE(car.Collider().Top, 1.5f);
        // A high impact speed together with downward motion marks the hit on the ceiling; landing
        // alone should not be taken for it.
        if (car.ImpactSpeed > 5.0f && car.Velocity.Y < 0.0f) bumped = true;
    }
    EXPECT_TRUE(bumped);
    EXPECT_TRUE(car.Grounded);
}

// The shallowest footprint overlap of two cars over the four axes, as the contact measures it.
float Penetration(const Vehicle& a, const Vehicle& b)
{
    const VehicleBox boxA = a.Collider();
    const VehicleBox boxB = b.Collider();
    const Vector2 d(boxB.Center.X - boxA.Center.X, boxB.Center.Z - boxA.Center.Z);
    float shallowest = 1e9f;
    // Two rectangles that do not overlap are always separated along one of their own side
    // directions, so these four axes are enough. A result of zero or less means the cars are
    // apart.
    for (const Vector2 axis : {boxA.Right, boxA.Rear, boxB.Right, boxB.Rear}) {
        const float overlap = VehicleCollider::Project(boxA, axis) + VehicleCollider::Project(boxB, axis) -
                              std::fabs(Vector2::Dot(d, axis));
        shallowest = std::min(shallowest, overlap);
    }
    return shallowest;
}

TEST(VehicleStep, CarsDrivenIntoEachOtherAreSeparatedEveryStep)
{
    auto world = FlatWorld();
    Vehicle a = CarAt(world, {0, 0, 0});
    Vehicle b = CarAt(world, {0.3f, 0, -4}, Pi);  // facing a, slightly off centre
    int contacts = 0;
    for (int i = 0; i < 180; ++i) {
        a.Step(Drive(1.0f, 0.2f), Tick);
        b.Step(Drive(1.0f), Tick);
        // Both cars have to move before the contact is resolved; resolving between the two steps
        // would let b drive back into a.
        if (VehicleCollider::ResolveVehicles(a, b)) ++contacts;
        // Checked whether or not a contact was reported, so an overlap that ResolveVehicles fails
        // to notice is caught too.
        EXPECT_LE(Penetration(a, b), 1e-4f) << i;
    }
    // Shows that the cars really met, as two cars that missed each other would pass every check
    // above.
    EXPECT_GT(contacts, 10);
}

} // namespace
} // namespace kitmoor
