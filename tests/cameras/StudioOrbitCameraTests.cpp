/*
 * Checks an orbit camera driven by a pointer: drags turn or pan it, the wheel zooms it, and
 * Matrices turns its state into a view and a projection that frame a box. Each Update call stands
 * for one frame, and the camera compares it with the frame before, so a drag takes a press, a move
 * and a release in that order. The wheel sets a zoom target that later frames ease towards. Free
 * views use yaw, pitch, pan and zoom, while preset views use fixed directions and leave that state
 * aside.
 */
#include "shared/render/StudioOrbitCamera.h"

#include "shared/render/GarageThumbnails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace kitmoor::testing {
namespace {

constexpr float Frame = 1.0f / 60.0f;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Presses the orbit button over the scene at `from` and drags to `to`.
void OrbitDrag(StudioOrbitCamera& camera, Vector2 from, Vector2 to)
{
    // The arguments are pointer, wheel, frame time, view height in pixels, whether the pointer is
    // over the scene, the orbit button and the pan button. The first call merely starts the drag,
    // the second turns the camera, and the third releases the button so that a later drag starts
    // anew.
    camera.Update(from, 0.0f, Frame, 800.0f, true, true, false);
    camera.Update(to, 0.0f, Frame, 800.0f, true, true, false);
    camera.Update(to, 0.0f, Frame, 800.0f, true, false, false);
}

TEST(StudioOrbitCameraTest, StartsAtTheDefaultView)
{
    const StudioOrbitCamera camera;
    EXPECT_EQ(camera.Yaw, -0.65f);
    // This is atan(0.65), the pitch that the preset test spells out.
    EXPECT_FLOAT_EQ(camera.Pitch, 0.5763752f);
    EXPECT_EQ(camera.Zoom.Current, 1.0f);
    EXPECT_EQ(camera.LastDistance(), 5.0f);
    // The direction runs from the subject to the eye: yaw 0 puts the eye on the −z side and a
    // quarter turn puts it on +x. Straight up, yaw no longer matters.
    ExpectNear(StudioOrbitCamera::DirectionAt(0.0f, 0.0f), {0.0f, 0.0f, -1.0f}, 1e-7f);
    ExpectNear(StudioOrbitCamera::DirectionAt(1.5707964f, 0.0f), {1.0f, 0.0f, 0.0f}, 1e-7f);
    ExpectNear(StudioOrbitCamera::DirectionAt(0.3f, 1.5707964f), {0.0f, 1.0f, 0.0f}, 1e-7f);
}

struct OrbitCase {
    const char* Name;
    Vector2 Drag;
    float Yaw;
    float Pitch;
};

void PrintTo(const OrbitCase& c, std::ostream* os) { *os << c.Name; }

class OrbitLimitTest : public ::testing::TestWithParam<OrbitCase> {};

TEST_P(OrbitLimitTest, PitchStopsAtItsLimitsAndYawRunsFree)
{
    StudioOrbitCamera camera;
    // Starting from zero makes the expected pitch simply the drag times 0.007, before the limits.
    camera.Pitch = 0.0f;
    OrbitDrag(camera, {400.0f, 400.0f}, Vector2(400.0f, 400.0f) + GetParam().Drag);
    EXPECT_NEAR(camera.Yaw, GetParam().Yaw, 1e-4f);
    EXPECT_NEAR(camera.Pitch, GetParam().Pitch, 1e-6f);
}

// A pixel turns yaw by 0.009 and pitch by 0.007 radians, so 100 by 50 pixels give 0.9 and 0.35. A
// drag of 1000 pixels down would reach 7 and stops at 1.4. Yaw is not wrapped: 10000 pixels add
// the full 90 radians.
INSTANTIATE_TEST_SUITE_P(Drags, OrbitLimitTest,
                         ::testing::Values(OrbitCase{"Small", {100.0f, 50.0f}, -0.65f + 0.9f, 0.35f},
                                           OrbitCase{"FarDown", {0.0f, 1000.0f}, -0.65f, 1.4f},
                                           OrbitCase{"FarUp", {0.0f, -1000.0f}, -0.65f, -0.7f},
                                           OrbitCase{"ManyTurns", {10000.0f, 0.0f}, -0.65f + 90.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StudioOrbitCameraTest, ADragBegunOverAPanelNeverOrbits)
{
    StudioOrbitCamera camera;
    // The press happens over a panel. Moving onto the scene with the button still down must not
    // turn it into an orbit drag; that takes a release and a new press.
    camera.Update(Vector2(10.0f, 10.0f), 0.0f, Frame, 800.0f, false, true, false);
    camera.Update(Vector2(300.0f, 300.0f), 0.0f, Frame, 800.0f, true, true, false);
    camera.Update(Vector2(500.0f, 400.0f), 0.0f, Frame, 800.0f, true, true, false);
    EXPECT_EQ(camera.Yaw, -0.65f);

    camera.Update(Vector2(500.0f, 400.0f), 0.0f, Frame, 800.0f, true, false, false);
    camera.Update(Vector2(500.0f, 400.0f), 0.0f, Frame, 800.0f, true, true, false);
    camera.Update(Vector2(600.0f, 400.0f), 0.0f, Frame, 800.0f, false, true, false);
    EXPECT_NEAR(camera.Yaw, -0.65f + 0.9f, 1e-6f) << "a drag begun over the scene goes on over a panel";
}

TEST(StudioOrbitCameraTest, APointerThatReappearsOnlyRecordsItsPosition)
{
    StudioOrbitCamera camera;
    camera.Update(Vector2(100.0f, 100.0f), 0.0f, Frame, 800.0f, true, true, false);
    // No pointer for one frame, with the button still held. Counting the jump from 100 to 700
    // would turn the yaw by 5.4 radians; instead the drag resumes from the new position, and the
    // next 10 pixels add 0.09.
    camera.Update(std::nullopt, 0.0f, Frame, 800.0f, true, true, false);
    camera.Update(Vector2(700.0f, 500.0f), 0.0f, Frame, 800.0f, true, true, false);
    EXPECT_EQ(camera.Yaw, -0.65f);
    camera.Update(Vector2(710.0f, 500.0f), 0.0f, Frame, 800.0f, true, true, false);
    EXPECT_NEAR(camera.Yaw, -0.65f + 0.09f, 1e-6f);
}

TEST(StudioOrbitCameraTest, PanningMovesThePointAtTheSubjectsDistanceWithThePointer)
{
    StudioOrbitCamera camera;
    // A level view along z keeps the pan in the x and y axes, so each drag component can be
    // checked by itself.
    camera.LookFrom(0.0f, 0.0f);
    camera.Update(Vector2(400.0f, 400.0f), 0.0f, Frame, 800.0f, true, false, true);
    camera.Update(Vector2(480.0f, 440.0f), 0.0f, Frame, 800.0f, true, false, true);
    // The camera sits at −z looking towards +z, so its right is −x: a drag to the right pans towards +x.
    const float scale = 2.0f * 5.0f * std::tan(0.35f) / 800.0f;
    // The scale is the height visible at distance 5 with a field of view of 0.7, divided by 800
    // pixels: about 0.00456 units a pixel. The drag therefore pans by about 0.365 and 0.183.
    ExpectNear(camera.Pan, Vector3(80.0f * scale, 40.0f * scale, 0.0f), 1e-5f);
}

TEST(StudioOrbitCameraTest, TheWheelZoomsOnlyOverTheSceneAndWithinItsLimits)
{
    StudioOrbitCamera camera;
    camera.Update(Vector2(1.0f, 1.0f), 500.0f, Frame, 800.0f, false, false, false);
    EXPECT_EQ(camera.Zoom.Target, 1.0f);
    // Turning the wheel forwards shrinks the zoom factor, which brings the eye nearer. Both huge
    // turns end at a limit, 0.035 and then 4.
    camera.Update(Vector2(1.0f, 1.0f), 100000.0f, Frame, 800.0f, true, false, false);
    EXPECT_FLOAT_EQ(camera.Zoom.Target, 0.035f);
    camera.Update(Vector2(1.0f, 1.0f), -100000.0f, Frame, 800.0f, true, false, false);
    EXPECT_FLOAT_EQ(camera.Zoom.Target, 4.0f);
    for (int i = 0; i < 120; ++i) camera.Update(Vector2(1.0f, 1.0f), 0.0f, Frame, 800.0f, true, false, false);
    EXPECT_FLOAT_EQ(camera.Zoom.Current, 4.0f);
}

TEST(StudioOrbitCameraTest, TheZoomSettlesAlikeAtAnyFrameRate)
{
    float midway[3] = {};
    float settled[3] = {};
    const int rates[3] = {30, 60, 120};
    for (int r = 0; r < 3; ++r) {
        StudioOrbitCamera camera;
        const float dt = 1.0f / static_cast<float>(rates[r]);
        camera.Update(Vector2(1.0f, 1.0f), 400.0f, dt, 800.0f, true, false, false);
        // The wheel's frame only sets the target; easing starts with the next.
        for (int i = 0; i < rates[r] / 10; ++i) camera.Update(Vector2(1.0f, 1.0f), 0.0f, dt, 800.0f, true, false, false);
        midway[r] = camera.Zoom.Current;
        for (int i = 0; i < rates[r]; ++i) camera.Update(Vector2(1.0f, 1.0f), 0.0f, dt, 800.0f, true, false, false);
        settled[r] = camera.Zoom.Current;
    }
    // Rules out a zoom still resting at 1, which would make the comparisons below pass without any
    // easing.
    EXPECT_LT(midway[0], 0.95f) << "mid-way after a tenth of a second";
    EXPECT_NEAR(midway[0], midway[1], 1e-4f);
    EXPECT_NEAR(midway[1], midway[2], 1e-4f);
    // The target is exp(-0.0013 × 400), about 0.595.
    for (float value : settled) EXPECT_FLOAT_EQ(value, std::exp(-0.52f));
}

TEST(StudioOrbitCameraTest, StopHaltsTheZoomAndForgetsTheDrag)
{
    StudioOrbitCamera camera;
    camera.Update(Vector2(1.0f, 1.0f), 400.0f, Frame, 800.0f, true, true, false);
    // One frame of easing leaves the zoom between 1 and its target, so Stop has a motion to halt.
    camera.Update(Vector2(1.0f, 1.0f), 0.0f, Frame, 800.0f, true, true, false);
    camera.Stop();
    EXPECT_EQ(camera.Zoom.Target, camera.Zoom.Current);
    EXPECT_LT(camera.Zoom.Current, 1.0f);
    // The button is still held, yet the move of 199 pixels must not turn the camera, because Stop
    // ended the drag.
    camera.Update(Vector2(200.0f, 1.0f), 0.0f, Frame, 800.0f, true, true, false);
    EXPECT_EQ(camera.Yaw, -0.65f);

    camera.Pan = {1.0f, 2.0f, 3.0f};
    // LookFrom applies the same upper pitch limit as a drag, so 3 becomes 1.4, and it clears pan
    // and zoom.
    camera.LookFrom(0.2f, 3.0f);
    EXPECT_EQ(camera.Yaw, 0.2f);
    EXPECT_EQ(camera.Pitch, 1.4f);
    EXPECT_EQ(camera.Pan, Vector3::Zero);
    EXPECT_EQ(camera.Zoom.Current, 1.0f);
    EXPECT_EQ(camera.Zoom.Target, 1.0f);
}

TEST(StudioOrbitCameraTest, AFreeViewFramesTheBoxWithPanAndZoom)
{
    StudioOrbitCamera camera;
    camera.Zoom = {0.5f, 0.5f};
    camera.Pan = {0.0f, 1.0f, 0.0f};
    const BoundingBox box({-1.0f, 0.0f, -2.0f}, {1.0f, 1.0f, 2.0f});
    const auto [view, projection] = camera.Matrices(box, 1.6f, false, false);
    const float fitted = GarageThumbnails::FitDistance(box, camera.Direction(), 1.6f, 0.7f, 1.1f);
    // Zoom multiplies the fitted distance, so 0.5 brings the eye to half of it.
    EXPECT_FLOAT_EQ(camera.LastDistance(), fitted * 0.5f);
    // The box's centre (0, 0.5, 0) plus the pan of 1 upwards. Pan shifts the eye and the point
    // looked at together.
    const Vector3 centre{0.0f, 1.5f, 0.0f};
    const Vector3 eye = centre + camera.Direction() * camera.LastDistance();
    EXPECT_EQ(view, Matrix::CreateLookAt(eye, centre, Vector3::Up));
    EXPECT_EQ(projection, Matrix::CreatePerspectiveFieldOfView(0.7f, 1.6f, 0.003f, 150.0f));
}

TEST(StudioOrbitCameraTest, APresetViewIgnoresPanAndZoomAndKeepsTheFittedDistance)
{
    StudioOrbitCamera camera;
    camera.Zoom = {0.5f, 0.5f};
    camera.Pan = {3.0f, 0.0f, 0.0f};
    // Set away from both preset directions, so a preset that used the camera's own yaw would fail.
    camera.Yaw = 2.0f;
    const BoundingBox box({-60.0f, 0.0f, -60.0f}, {60.0f, 10.0f, 60.0f});
    for (const bool article : {false, true}) {
        const Vector3 direction = article ? StudioOrbitCamera::DirectionAt(0.9f, 0.4f)
                                          : StudioOrbitCamera::DirectionAt(-0.65f, std::atan(0.65f));
        const auto [view, projection] = camera.Matrices(box, 1.5f, true, article);
        const float d = GarageThumbnails::FitDistance(box, direction, 1.5f, 0.7f, 1.1f);
        const Vector3 centre{0.0f, 5.0f, 0.0f};
        EXPECT_EQ(view, Matrix::CreateLookAt(centre + direction * d, centre, Vector3::Up));
        // The corners' lengths, about 85.4 and 84.9, plus 20 already exceed the 150 used for the
        // small box, so the far plane has to grow with the box and the distance.
        const float far = Vector3(60.0f, 10.0f, 60.0f).Length() + d + Vector3(-60.0f, 0.0f, -60.0f).Length() + 20.0f;
        EXPECT_EQ(projection, Matrix::CreatePerspectiveFieldOfView(0.7f, 1.5f, 0.003f, far));
        // A preset view leaves the distance of the free view as it was, here the starting value.
        EXPECT_EQ(camera.LastDistance(), 5.0f);
    }
}

} // namespace
} // namespace kitmoor::testing
