/*
 * Tests the camera that frames a vehicle in the studio view. Reframe takes a bounding box and, for
 * the current view mode, sets the focus and frame size and resets zoom and pan. Drags and the
 * wheel then change yaw, pitch, pan and zoom, and Matrices turns all of it into a view and a
 * projection. The tests set the view mode before reframing, because it decides which extents of
 * the box count.
 */
#include "editor/vehicle/StudioCamera.h"

#include "framework/math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

TEST(StudioCamera, ViewDirections)
{
    StudioCamera camera;
    camera.Yaw = 0.0f;
    camera.Pitch = 0.0f;
    ExpectNear(camera.ViewDirection(), {0.0f, 0.0f, -1.0f});
    camera.ViewMode = StudioView::Side;
    ExpectNear(camera.ViewDirection(), {1.0f, 0.0f, 0.0f});
    camera.ViewMode = StudioView::Top;
    ExpectNear(camera.ViewDirection(), {0.0f, 1.0f, 0.0f});
    // World up would be parallel to this view direction and give no usable orientation, so the top
    // view takes -Z as up.
    ExpectNear(camera.Up(), {0.0f, 0.0f, -1.0f});
    camera.ViewMode = StudioView::RearThreeQuarter;
    camera.Yaw = 1.0f;
    camera.Pitch = 0.5f;
    EXPECT_NEAR(camera.ViewDirection().Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(camera.ViewDirection().Y, std::sin(0.5f), 1e-6f);
}

TEST(StudioCamera, FramingFloorAndTheDecidingExtent)
{
    StudioCamera camera;
    camera.PanTarget = {1.0f, 2.0f, 3.0f};
    camera.Zoom = {2.0f, 3.0f};
    // 1.75 times 0.02 would be a frame of 0.035, so the floor of 0.25 applies.
    camera.Reframe({{-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}});
    EXPECT_EQ(camera.FrameSize, 0.25f);
    EXPECT_EQ(camera.Zoom.Current, 1.0f);
    EXPECT_EQ(camera.Zoom.Target, 1.0f);
    ExpectNear(camera.PanTarget, {});

    // A long, low car seen from the side: its length decides.
    camera.ViewMode = StudioView::Side;
    const BoundingBox car{{-0.8f, 0.0f, -2.0f}, {0.8f, 1.0f, 2.0f}};
    camera.Reframe(car);
    // The frame is 1.75 times the larger of the vertical extent and the horizontal one scaled by
    // 800 / 914. Here the length of 4 scales to about 3.5, which beats the height of 1 and gives
    // about 6.13.
    EXPECT_NEAR(camera.FrameSize, 4.0f * 800.0f / 914.0f * 1.75f, 1e-4f);
    ExpectNear(camera.Focus, {0.0f, 0.5f, 0.0f});
    // From the front the height decides over width · 800 / 914.
    camera.ViewMode = StudioView::Front;
    camera.Reframe({{-0.5f, 0.0f, -2.0f}, {0.5f, 1.2f, 2.0f}});
    EXPECT_NEAR(camera.FrameSize, 1.2f * 1.75f, 1e-4f);
    // From the top the screen's up is -Z: the length is the vertical extent.
    camera.ViewMode = StudioView::Top;
    camera.Reframe(car);
    EXPECT_NEAR(camera.FrameSize, 4.0f * 1.75f, 1e-4f);
}

TEST(StudioCamera, TheFocusProjectsBelowTheCentre)
{
    for (StudioView mode : {StudioView::Orbit, StudioView::Front, StudioView::Top}) {
        StudioCamera camera;
        camera.ViewMode = mode;
        camera.Reframe({{-1.0f, 0.0f, -2.0f}, {1.0f, 1.0f, 2.0f}});
        const StudioCamera::ViewMatrices m = camera.Matrices();
        const Vector4 clip = Vector4::Transform(camera.Focus, m.View * m.Projection);
        EXPECT_NEAR(clip.X / clip.W, 0.0f, 1e-5f) << static_cast<int>(mode);
        // After the division by W the screen runs from -1 to 1, so -0.09 is 4.5 percent of its
        // height below the centre. It must be the same with and without perspective.
        EXPECT_NEAR(clip.Y / clip.W, -0.09f, 1e-5f) << static_cast<int>(mode);
    }
}

TEST(StudioCamera, Presets)
{
    StudioCamera camera;
    camera.Yaw = 1.0f;
    ASSERT_TRUE(camera.ApplyPreset(StudioCamera::TopPreset));
    EXPECT_EQ(camera.ViewMode, StudioView::Top);
    // The top preset leaves yaw alone, while the two three-quarter presets set both yaw and pitch.
    EXPECT_EQ(camera.Yaw, 1.0f);
    ASSERT_TRUE(camera.ApplyPreset(StudioCamera::FrontThreeQuarter));
    EXPECT_EQ(camera.ViewMode, StudioView::Orbit);
    EXPECT_EQ(camera.Yaw, -0.65f);
    EXPECT_EQ(camera.Pitch, 0.34f);
    ASSERT_TRUE(camera.ApplyPreset(StudioCamera::RearThreeQuarterPreset));
    EXPECT_EQ(camera.ViewMode, StudioView::RearThreeQuarter);
    EXPECT_EQ(camera.Yaw, 2.4915929f);
    EXPECT_EQ(camera.Pitch, 0.3f);
    ASSERT_TRUE(camera.ApplyPreset(StudioCamera::FramePreset));
    EXPECT_EQ(camera.ViewMode, StudioView::RearThreeQuarter);
    EXPECT_FALSE(camera.ApplyPreset(18));
}

TEST(StudioCamera, OrbitOnlyInPerspectiveViewsAndPitchHeld)
{
    for (StudioView mode : {StudioView::Front, StudioView::Side, StudioView::Top}) {
        StudioCamera camera;
        camera.ViewMode = mode;
        // The first call carries the press that starts a drag, the next one the movement with the
        // button held. In these flat views the press must start nothing, so yaw and pitch keep
        // their defaults.
        camera.Drag(true, true, false, false, 0.0f, 0.0f, 1.0f);
        camera.Drag(true, false, false, false, 50.0f, 40.0f, 1.0f);
        EXPECT_FALSE(camera.OrbitDrag);
        EXPECT_EQ(camera.Yaw, -0.65f);
        EXPECT_EQ(camera.Pitch, 0.3f);
    }
    StudioCamera camera;
    camera.Drag(true, true, false, false, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(camera.OrbitDrag);
    camera.Drag(true, false, false, false, 10.0f, 0.0f, 0.5f);
    // Yaw turns by 0.009 per pixel, divided by the last argument: 10 pixels at 0.5 give 0.18.
    EXPECT_NEAR(camera.Yaw, -0.65f + 0.009f * 10.0f / 0.5f, 1e-6f);
    camera.Drag(true, false, false, false, 0.0f, 1e6f, 1.0f);
    EXPECT_EQ(camera.Pitch, 1.4f);
    camera.Drag(true, false, false, false, 0.0f, -1e6f, 1.0f);
    EXPECT_EQ(camera.Pitch, -0.7f);
    // Movement that arrives with the release is ignored; otherwise these 100 pixels would raise
    // the pitch from its lower limit.
    camera.Drag(false, false, false, false, 0.0f, 100.0f, 1.0f);
    EXPECT_FALSE(camera.OrbitDrag);
    EXPECT_EQ(camera.Pitch, -0.7f);
}

TEST(StudioCamera, PanDragMovesThePanTargetAndFramingClearsIt)
{
    StudioCamera camera;
    camera.ViewMode = StudioView::Top;
    camera.Zoom = {0.5f, 0.5f};
    camera.Drag(false, false, true, true, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(camera.PanDrag);
    camera.Drag(false, false, true, false, 8.0f, 4.0f, 2.0f);
    // Top view: right = (1, 0, 0), up = (0, 0, -1).
    const float k = 2.0f * 0.5f / 800.0f / 2.0f;
    // With k = 0.000625 the target moves by -0.005 in X and -0.0025 in Z. It goes against the
    // pointer, so the scene appears to follow the drag. Focus stays put because the pan is kept
    // apart from it.
    ExpectNear(camera.PanTarget, Vector3(-8.0f * k, 0.0f, -4.0f * k));
    ExpectNear(camera.Focus, {});
    camera.Drag(false, false, false, false, 8.0f, 4.0f, 2.0f);
    EXPECT_FALSE(camera.PanDrag);
    camera.Reframe({{-1.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
    ExpectNear(camera.PanTarget, {});
}

TEST(StudioCamera, ThePanMovesTheLookedAtPoint)
{
    StudioCamera camera;
    camera.Reframe({{-1.0f, 0.0f, -2.0f}, {1.0f, 1.0f, 2.0f}});
    camera.PanTarget = {0.3f, 0.0f, 0.0f};
    const StudioCamera::ViewMatrices m = camera.Matrices();
    const Vector4 clip = Vector4::Transform(camera.Focus + camera.PanTarget, m.View * m.Projection);
    EXPECT_NEAR(clip.X / clip.W, 0.0f, 1e-5f);
}

TEST(StudioCamera, ZoomTargetStaysInRangeForAnyWheel)
{
    StudioCamera camera;
    // The huge values drive the exponential towards zero or beyond the range of float, and the
    // target must still end within its limits.
    for (float wheel : {1e9f, -1e9f, 120.0f, -120.0f}) {
        camera.Wheel(wheel);
        EXPECT_GE(camera.Zoom.Target, StudioCamera::MinZoom) << wheel;
        EXPECT_LE(camera.Zoom.Target, StudioCamera::MaxZoom) << wheel;
    }
    camera.Zoom = {1.0f, 1.0f};
    camera.Wheel(120.0f);
    EXPECT_EQ(camera.Zoom.Current, 1.0f);
    // A wheel turn changes only the target, here to about 0.856; the current zoom is left where it
    // was.
    EXPECT_NEAR(camera.Zoom.Target, std::exp(-0.0013f * 120.0f), 1e-6f);
}

TEST(StudioCamera, PreviewBoundsTakesWheelsAndTheShownCannon)
{
    const BoundingBox body{{-1.0f, 0.0f, -2.0f}, {1.0f, 1.0f, 2.0f}};
    const StudioCamera::PlacedBounds wheels[] = {
        {{{-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}}, Matrix::CreateTranslation(1.2f, 0.3f, -1.5f)}};
    const BoundingBox cannon{{-0.1f, -0.1f, -0.5f}, {0.1f, 0.1f, 0.5f}};
    const BoundingBox b = StudioCamera::PreviewBounds(body, wheels, std::nullopt, {});
    // The wheel's box is moved by its matrix first and reaches from 0.9 to 1.5 in X, so it widens
    // the body on that side only. The cannon is left out while its bounds are nullopt.
    ExpectNear(b.Max, {1.5f, 1.0f, 2.0f});
    ExpectNear(b.Min, {-1.0f, 0.0f, -2.0f});
    const BoundingBox c = StudioCamera::PreviewBounds(body, wheels, cannon, {0.0f, 1.5f, -2.0f});
    // Placed at its position, the cannon reaches 1.5 + 0.1 in Y and -2 - 0.5 in Z, so it raises
    // the top and extends the low end of Z.
    ExpectNear(c.Max, {1.5f, 1.6f, 2.0f});
    ExpectNear(c.Min, {-1.0f, 0.0f, -2.5f});
}

} // namespace
} // namespace kitmoor
