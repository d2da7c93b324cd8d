/*
 * Checks how a follow camera trails a car: where it sits, how it eases after look input, turns and
 * boosting, and how its eye is kept clear of obstacles and room walls. The camera tests put a car
 * in an empty world, feed Step with made-up frame times and read back position, target and angles.
 * Step carries its easing from one frame to the next, so a test that expects a settled value first
 * runs seconds of simulated frames. The obstruction tests need no camera object: a static function
 * takes an eye, a world and a focus and moves the eye in place.
 */
#include "shared/render/FollowCamera.h"

#include "core/Controls.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/Quaternion.h"
#include "support/Errors.h"
#include "tests/fixtures/Obstacles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>

namespace kitmoor::testing {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

Vehicle Car(Vector3 position = {}, float yaw = 0.0f)
{
    Vehicle car;
    // The world is 60 by 60 with nothing in it, so no obstacle shifts the eye. Even the script
    // that drives 12 units ahead stays well inside the walls.
    car.World = std::make_shared<PhysicsWorld>(60.0f, 60.0f, 0.0f, std::vector<PhysicsObstacle>{},
                                               std::vector<Ramp>{}, std::vector<Trampoline>{});
    car.Position = position;
    // Yaw and Orientation are separate fields and have to describe the same turn; the
    // CarTurnsAround script sets both too.
    car.Yaw = yaw;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, yaw);
    return car;
}

TEST(FollowCameraTest, ResetSeatsTheCameraBehindTheCar)
{
    Vehicle car = Car({1.0f, 0.0f, 2.0f});
    FollowCamera camera;
    Controls controls;
    // Selects preset 1 before the reset. The seat is still 3.25 behind the car (2 + 3.25 = 5.25),
    // although preset 1 settles at 2.7.
    controls.CameraDistance = true;
    camera.Step(car, controls, 0.016f, 0.0f);
    camera.Reset(car);
    ExpectNear(camera.Position, {1.0f, 2.18f, 5.25f}, 1e-6f);
    ExpectNear(camera.Target, {1.0f, 0.34f, 0.75f}, 1e-6f);
    EXPECT_EQ(camera.FieldOfView, 58.0f);
    EXPECT_EQ(camera.DistancePreset(), 1) << "the preset survives a reset";
    EXPECT_EQ(camera.AimYaw, 0.0f);
    EXPECT_EQ(camera.Shake(), 0.0f);
}

// One scripted second or two of driving, the same at any frame rate.
struct MotionCase {
    const char* Name;
    float Seconds;
    // Sets the car and the controls for the running time.
    std::function<void(Vehicle&, Controls&, float)> Script;
    float Tolerance;
};

// GoogleTest picks this up by argument-dependent lookup and shows the case's name on failure
// instead of its raw bytes.
void PrintTo(const MotionCase& motion, std::ostream* os) { *os << motion.Name; }

struct CameraSample {
    Vector3 Position;
    Vector3 Target;
    float FieldOfView;
    float AimYaw;
    float OrbitYaw;
};

CameraSample Drive(const MotionCase& motion, int framesPerSecond)
{
    Vehicle car = Car();
    FollowCamera camera;
    camera.Reset(car);
    // Rounds to whole frames: 0.7 s is 21 frames at 30 a second and 100.8, so 101, at 144. The two
    // runs can thus end a fraction of a frame apart, which the tolerances must absorb. Zero
    // seconds gives no frames and returns the pose straight after Reset.
    const int frames = static_cast<int>(std::lround(motion.Seconds * static_cast<float>(framesPerSecond)));
    const float dt = 1.0f / static_cast<float>(framesPerSecond);
    for (int frame = 1; frame <= frames; ++frame) {
        const float time = static_cast<float>(frame) * dt;
        // Controls start afresh in each frame, while the car keeps whatever the script wrote in
        // earlier ones.
        Controls controls;
        motion.Script(car, controls, time);
        camera.Step(car, controls, dt, time);
    }
    return {camera.Position, camera.Target, camera.FieldOfView, camera.AimYaw, camera.OrbitYaw()};
}

class FollowCameraMotionTest : public ::testing::TestWithParam<MotionCase> {};

TEST_P(FollowCameraMotionTest, MovesAlikeAt30And144FramesASecond)
{
    const MotionCase& motion = GetParam();
    const CameraSample slow = Drive(motion, 30);
    const CameraSample fast = Drive(motion, 144);
    ExpectNear(slow.Position, fast.Position, motion.Tolerance);
    ExpectNear(slow.Target, fast.Target, motion.Tolerance);
    EXPECT_NEAR(slow.FieldOfView, fast.FieldOfView, 0.05f);
    EXPECT_NEAR(slow.AimYaw, fast.AimYaw, 0.02f);
    EXPECT_NEAR(slow.OrbitYaw, fast.OrbitYaw, 0.02f);
    // The case must actually move the camera, or the comparison proves nothing.
    const CameraSample rest = Drive({motion.Name, 0.0f, motion.Script, 0.0f}, 30);
    // Adds units of distance and degrees of view into one rough measure, so a case may pass by
    // moving the eye, the target or the field of view.
    EXPECT_GT(Vector3::Distance(slow.Position, rest.Position) + Vector3::Distance(slow.Target, rest.Target) +
                  std::fabs(slow.FieldOfView - rest.FieldOfView),
              0.3f);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FollowCameraMotionTest,
    ::testing::Values(
        MotionCase{"LookRight", 0.5f, [](Vehicle&, Controls& c, float) { c.LookX = 1.0f; }, 0.03f},
        MotionCase{"LookUpWithPad", 0.6f,
                   [](Vehicle&, Controls& c, float) {
                       c.LookY = -0.8f;
                       c.Gamepad = true;
                   },
                   0.03f},
        MotionCase{"CarTurnsAround", 0.7f,
                   [](Vehicle& car, Controls&, float) {
                       // The car jumps to the new yaw in the first frame, so what is compared is
                       // the camera's easing towards it.
                       car.Yaw = 2.0f;
                       car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, 2.0f);
                   },
                   0.05f},
        MotionCase{"ReverseView", 0.5f, [](Vehicle&, Controls& c, float) { c.CameraReverse = true; }, 0.05f},
        MotionCase{"BoostInTheAir", 0.8f,
                   [](Vehicle& car, Controls&, float) {
                       car.Boosting = true;
                       car.OnWheels = false;
                       car.AirTime = 0.5f;
                       car.Position = {0.0f, 3.0f, 0.0f};
                       car.Velocity = {0.0f, 4.0f, 0.0f};
                       car.ForwardSpeed = 12.0f;
                   },
                   0.06f},
        MotionCase{"DrivingAhead", 1.5f,
                   [](Vehicle& car, Controls&, float time) {
                       // The car covers 8 / 30 = 0.27 units a frame at the slow rate but 0.06 at
                       // the fast one, hence the widest tolerance of the set.
                       car.ForwardSpeed = 8.0f;
                       car.Position = {0.0f, 0.0f, -8.0f * time};
                   },
                   0.25f}),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.Name); });

// A camera seated behind a car at the origin facing −z.
class SeatedCameraTest : public ::testing::Test {
protected:
    void SetUp() override { camera.Reset(car); }

    Vehicle car = Car();
    FollowCamera camera;
};

TEST_F(SeatedCameraTest, ATinyFrameStillTurnsTheLookByAtLeastAFrameOf240)
{
    Controls controls;
    controls.LookX = 1.0f;
    camera.Step(car, controls, 0.0001f, 0.0f);
    // The step of 0.0001 s is raised to 1/240 s, which gives 1.3613569 × 0.0876 = 0.119 radians.
    // Unraised, the look would turn by about 0.003.
    EXPECT_NEAR(camera.LookYaw(), 1.3613569f * (1.0f - std::exp(-22.0f / 240.0f)), 1e-6f);
}

TEST_F(SeatedCameraTest, ReverseSwingsInFrontAndLooksBackAtTheCar)
{
    Controls controls;
    controls.CameraReverse = true;
    for (int i = 0; i < 240; ++i) camera.Step(car, controls, 1.0f / 60.0f, 0.0f);
    // Half a turn may end at +π or −π, so the sign is dropped.
    EXPECT_NEAR(std::fabs(camera.OrbitYaw()), Pi, 1e-3f);
    EXPECT_LT(camera.Position.Z, -3.0f) << "in front of a car that faces -z";
    ExpectNear(camera.Target, {0.0f, 0.34f, 0.0f}, 1e-3f);
}

TEST_F(SeatedCameraTest, DistancePresetsCycleAndPullTheCameraIn)
{
    Controls press;
    press.CameraDistance = true;
    const Controls idle;
    // Distances for presets 1, 2 and 0 in the order the presses reach them; the third press wraps
    // round to the starting one. With the car at the origin facing −z, the eye's Z is its
    // distance.
    const float expected[] = {2.7f, 2.15f, 3.25f};
    for (int preset = 1; preset <= 3; ++preset) {
        camera.Step(car, press, 1.0f / 60.0f, 0.0f);
        EXPECT_EQ(camera.DistancePreset(), preset % 3);
        for (int i = 0; i < 600; ++i) camera.Step(car, idle, 1.0f / 60.0f, 0.0f);
        EXPECT_NEAR(camera.Position.Z, expected[preset - 1], 1e-3f);
    }
}

TEST_F(SeatedCameraTest, AHeadingIsKeptWhileTheBodyPointsUpOrTumblesBackwards)
{
    const Controls idle;

    // A quarter turn about X points the nose straight up, which leaves no horizontal direction to
    // read a heading from.
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitX, Pi / 2.0f);
    camera.Step(car, idle, 1.0f / 60.0f, 0.0f);
    ExpectNear(camera.Heading(), {0.0f, 0.0f, -1.0f}, 1e-6f);

    // Off its wheels and facing backwards, the car must not flip the view. The heading checked
    // here is the one carried over from the steps before, so the order of these three parts
    // matters.
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, Pi);
    car.OnWheels = false;
    camera.Step(car, idle, 1.0f / 60.0f, 0.0f);
    ExpectNear(camera.Heading(), {0.0f, 0.0f, -1.0f}, 1e-5f);

    car.OnWheels = true;
    camera.Step(car, idle, 1.0f / 60.0f, 0.0f);
    // On its wheels the car's way is the heading.
    ExpectNear(camera.Heading(), {0.0f, 0.0f, 1.0f}, 1e-5f);
}

TEST_F(SeatedCameraTest, LookPitchNeverMovesTheWeaponAim)
{
    Controls controls;
    controls.LookX = 1.0f;
    controls.LookY = 1.0f;
    camera.Step(car, controls, 0.1f, 0.0f);
    EXPECT_EQ(camera.AimPitch, 0.0f);
    EXPECT_LT(camera.LookPitch(), 0.0f);
    // The aim follows the look at no more than 4.712389 radians a second. In 0.1 s that allows
    // 0.471, while the look has already gone further, so the limit decides here; two more seconds
    // let the aim catch up.
    EXPECT_FLOAT_EQ(camera.AimYaw, std::min(camera.LookYaw(), 4.712389f * 0.1f));
    for (int i = 0; i < 120; ++i) camera.Step(car, controls, 1.0f / 60.0f, 0.0f);
    EXPECT_EQ(camera.AimPitch, 0.0f);
    EXPECT_NEAR(camera.AimYaw, 1.3613569f, 1e-3f);
}

TEST_F(SeatedCameraTest, BoostingWidensTheViewAndShakes)
{
    car.Boosting = true;
    const Controls idle;
    // Five seconds of frames, enough for the easing to come within 0.001 of its end values.
    for (int i = 0; i < 300; ++i) camera.Step(car, idle, 1.0f / 60.0f, static_cast<float>(i) / 60.0f);
    EXPECT_NEAR(camera.FieldOfView, 68.0f, 1e-3f);
    EXPECT_NEAR(camera.Shake(), 1.0f, 1e-3f);
    car.Boosting = false;
    for (int i = 0; i < 300; ++i) camera.Step(car, idle, 1.0f / 60.0f, 0.0f);
    EXPECT_NEAR(camera.FieldOfView, 58.0f, 1e-3f);
    EXPECT_LT(camera.Shake(), 0.002f);
}

TEST_F(SeatedCameraTest, RefusesANegativeFrameTime)
{
    // A tiny frame time is raised to the minimum, but a negative one has to throw.
    EXPECT_THROW(camera.Step(car, Controls{}, -0.01f, 0.0f), InvalidArgumentError);
}

PhysicsWorld World(std::vector<PhysicsObstacle> obstacles, float size = 40.0f)
{
    return PhysicsWorld(size, size, 0.0f, std::move(obstacles), {}, {});
}

TEST(ResolveObstructionTest, StopsShortOfAnObstacleButNoNearerThanTheMinimum)
{
    const Vector3 focus{0.0f, 0.45f, 0.0f};
    // A wall across the line at z from 2 to 2.5: grown by 0.24, entered at z = 1.76 of 4.
    const PhysicsWorld wall = World({Box(-5.0f, 2.0f, 5.0f, 2.5f)});
    Vector3 eye{0.0f, 0.45f, 4.0f};
    FollowCamera::ResolveObstruction(eye, wall, focus);
    // The eye stops 0.38 before the entry point, at z = 1.38.
    ExpectNear(eye, {0.0f, 0.45f, 1.76f - 0.38f}, 1e-5f);

    // Grown by 0.24, this wall starts at z = -0.14 and so already encloses the focus. The minimum
    // distance wins, and the eye ends at 0.72, beyond the wall.
    const PhysicsWorld close = World({Box(-5.0f, 0.1f, 5.0f, 0.3f)});
    eye = {0.0f, 0.45f, 4.0f};
    FollowCamera::ResolveObstruction(eye, close, focus);
    ExpectNear(eye, {0.0f, 0.45f, 0.72f}, 1e-5f);

    eye = {0.0f, 0.45f, 0.5f};
    FollowCamera::ResolveObstruction(eye, close, focus);
    // An eye already nearer than 0.72 stays.
    ExpectNear(eye, {0.0f, 0.45f, 0.5f}, 0.0f);
}

TEST(ResolveObstructionTest, KeepsTheEyeOffTheWallsAndLiftsIt)
{
    const PhysicsWorld open = World({}, 10.0f);
    Vector3 eye{6.0f, 1.0f, 0.0f};
    FollowCamera::ResolveObstruction(eye, open, {4.0f, 0.45f, 0.0f});
    // Half of 10 less a margin of 0.58 leaves 4.42. The eye is pulled in by 6 − 4.42 = 1.58 and
    // rises by 0.42 for each unit, to about 1.66.
    ExpectNear(eye, {4.42f, 1.0f + 0.42f * 1.58f, 0.0f}, 1e-5f);

    eye = {20.0f, 1.0f, -20.0f};
    FollowCamera::ResolveObstruction(eye, open, {0.0f, 0.45f, 0.0f});
    // The lift stops at 2.1.
    ExpectNear(eye, {4.42f, 3.1f, -4.42f}, 1e-5f);

    // Half of 1 is 0.5, less than the margin of 0.58, so no place is left for the eye.
    EXPECT_THROW(FollowCamera::ResolveObstruction(eye, World({}, 1.0f), {}), InvalidArgumentError);
}

} // namespace
} // namespace kitmoor::testing
