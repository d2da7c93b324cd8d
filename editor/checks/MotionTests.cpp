/*
 * Drives the eased value type, the inspector's scroll and the orbit camera with scripted input and
 * fixed time steps, and throws at the first result that is wrong. Run calls the three groups in
 * turn and prints the pass line only once they have returned. Each group builds its own objects,
 * but inside a group the checks build on the state left by earlier steps, so their order matters.
 */
#include "editor/checks/MotionTests.h"

#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/InspectorLayout.h"
#include "shared/render/StudioOrbitCamera.h"
#include "shared/ui/SmoothValue.h"
#include "support/Errors.h"

#include <cmath>

namespace kitmoor {

namespace {

constexpr SuiteCheck<InvalidOperationError> Check{""};
constexpr float Frame = 1.0f / 60.0f;
constexpr float Aspect = 1.25f;
constexpr float ViewportHeight = 478.0f;
const BoundingBox Subject{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};

// Exact float comparison, so two results agree only when they come from identical camera state.
bool Same(const StudioOrbitCamera::ViewMatrices& a, const StudioOrbitCamera::ViewMatrices& b)
{
    return a.View == b.View && a.Projection == b.Projection;
}

// One camera frame at the fixed step. Drags come from the change in position between successive
// calls, so a test presses first and moves in a later call.
void Pointer(StudioOrbitCamera& camera, float wheel, float x, float y, bool inside, bool left, bool right)
{
    camera.Update(Vector2(x, y), wheel, Frame, ViewportHeight, inside, left, right);
}

void SmoothedValues()
{
    SmoothValue zoom{1.0f, 1.0f};
    zoom.Scale(-0.156f, 0.055f, 4.0f);
    Check(zoom.Current == 1.0f && zoom.Target < 1.0f, "Wheel jumped the displayed camera");
    zoom.Step(Frame);
    Check(zoom.Current < 1.0f && zoom.Current > zoom.Target, "Camera did not interpolate");
    // The small upward gesture arrives while the larger downward one is still easing. The next
    // step has to rise, so what is left of the old motion may not outweigh the new direction.
    zoom.Scale(0.02f, 0.055f, 4.0f);
    const float before = zoom.Current;
    zoom.Step(Frame);
    Check(zoom.Current > before, "Reverse gesture continued in the old direction");

    // The same 0.2 s is cut into 6, 12 and 24 steps; easing by a fixed fraction per frame would
    // give three different values.
    const float at30 = MotionTests::Sample(30);
    const float at60 = MotionTests::Sample(60);
    const float at120 = MotionTests::Sample(120);
    Check(std::abs(at30 - at60) <= 0.001f && std::abs(at60 - at120) <= 0.001f, "Smoothing depends on frame rate");

    SmoothValue scroll{0.0f, 0.0f};
    // Twenty deltas of 0.054 must add up to 1.08; rounding each one to whole units would leave the
    // target at 0.
    for (int i = 0; i < 20; ++i) scroll.Add(0.054f, 0.0f, 100.0f);
    Check(std::abs(scroll.Target - 1.08f) <= 0.0001f, "Fractional trackpad movement lost");
    for (int i = 0; i < 120; ++i) scroll.Step(Frame);
    Check(std::abs(scroll.Current - scroll.Target) <= 0.0001f, "Scroll never settled");
    scroll.Add(10000.0f, 0.0f, 100.0f);
    scroll.Step(1.0f);
    Check(scroll.Current <= 100.0f && scroll.Target == 100.0f, "Overshot scroll bound");
    scroll.Add(-10000.0f, 0.0f, 100.0f);
    // The target is already 0 here but the displayed value is still near 100, so Clamp has to pull
    // in Current as well as Target.
    scroll.Clamp(0.0f, 10.0f);
    Check(scroll.Current <= 10.0f && scroll.Target == 0.0f, "Content resize left invalid scroll");
    scroll.Current = 5.0f;
    scroll.Target = 5.0f;
    scroll.Add(10.0f, 0.0f, 100.0f);
    // Setting the target back to the displayed value drops the pending 10 units, so even a
    // one-second step stays at 5.
    scroll.Target = scroll.Current;
    scroll.Step(1.0f);
    Check(scroll.Current == 5.0f, "Editing did not stop scrolling");
}

void InspectorScroll()
{
    InspectorLayout layout;
    layout.Scroll.Add(54.0f, 0.0f, layout.MaxScroll());
    Check(layout.Scroll.Current == 0.0f, "Inspector wheel jumped");
    layout.Step(Frame);
    Check(layout.Scroll.Current > 0.0f && layout.Scroll.Current < 54.0f, "Inspector did not animate");
    // Set has to move the displayed value and the target together; with the 54-unit target left in
    // place, the long step would ease away from 130.
    layout.Set(130.0f);
    layout.Step(1.0f);
    Check(layout.Scroll.Current == 130.0f, "Scrollbar inherited old momentum");
    layout.Scroll.Add(100.0f, 0.0f, layout.MaxScroll());
    layout.RevealField(0);
    layout.Step(1.0f);
    const Rectangle r = layout.Field(0);
    Check(r.Left() >= 927 && r.Right() <= 1246 && r.Top() >= 190 && r.Bottom() <= 676,
          "Keyboard reveal inherited scroll motion");
}

void OrbitCamera()
{
    StudioOrbitCamera camera;
    // Both matrices are taken before input arrives and serve as baselines for the thumbnail and
    // reframe checks below.
    const StudioOrbitCamera::ViewMatrices editing = camera.Matrices(Subject, Aspect, false, false);
    const StudioOrbitCamera::ViewMatrices thumbnail = camera.Matrices(Subject, Aspect, true, false);
    const float yaw = camera.Yaw;
    const float pitch = camera.Pitch;

    Pointer(camera, 0.0f, 400.0f, 300.0f, true, true, false);
    Check(camera.Yaw == yaw && camera.Pitch == pitch, "Initial mouse press jumps the camera");
    Pointer(camera, 0.0f, 470.0f, 355.0f, true, true, false);
    Check(camera.Yaw > yaw && camera.Pitch > pitch, "Article camera does not orbit on both axes");

    // The left button is released before the right one is pressed, so the pan starts as a gesture
    // of its own.
    Pointer(camera, 0.0f, 470.0f, 355.0f, true, false, false);
    Pointer(camera, 0.0f, 470.0f, 355.0f, true, false, true);
    Pointer(camera, 0.0f, 500.0f, 380.0f, true, false, true);
    const Vector3 panned = camera.Pan;
    Check(panned != Vector3::Zero, "Article camera cannot pan");
    // The pointer is now outside the viewer with the button still held; a drag that began inside
    // must keep panning.
    Pointer(camera, 0.0f, 920.0f, 390.0f, false, false, true);
    Check(camera.Pan != panned, "Captured pan stops when crossing the viewer edge");

    camera.Stop();
    const Vector3 stopped = camera.Pan;
    Pointer(camera, 0.0f, 600.0f, 400.0f, true, false, false);
    Check(camera.Pan == stopped, "Focus loss left a dragging gesture alive");

    // The reverse case: the press lands outside, so moving inside with the button held must not
    // turn the camera.
    Pointer(camera, 0.0f, 950.0f, 400.0f, false, true, false);
    const float outsideYaw = camera.Yaw;
    Pointer(camera, 0.0f, 450.0f, 420.0f, true, true, false);
    Check(camera.Yaw == outsideYaw, "Inspector drag became a camera gesture");

    Check(Same(camera.Matrices(Subject, Aspect, true, false), thumbnail), "Thumbnail inherits pan/orbit from editing");
    camera.LookFrom(-0.65f, StudioOrbitCamera::DefaultPitch());
    Check(camera.Pan == Vector3::Zero && camera.Zoom.Current == 1.0f &&
              Same(camera.Matrices(Subject, Aspect, false, false), editing),
          "Reframe does not restore the initial camera");

    // The frame that receives the wheel may change only the target; the following frame, without
    // wheel input, moves the displayed zoom.
    Pointer(camera, 120.0f, 400.0f, 300.0f, true, false, false);
    Check(camera.Zoom.Target < 1.0f && camera.Zoom.Current == 1.0f, "Article zoom skipped interpolation");
    Pointer(camera, 0.0f, 400.0f, 300.0f, true, false, false);
    Check(camera.Zoom.Current < 1.0f, "Article zoom did not advance");
}

} // namespace

float MotionTests::Sample(int rate)
{
    SmoothValue value{0.0f, 0.0f};
    value.Add(200.0f, 0.0f, 1000.0f);
    const float dt = 1.0f / static_cast<float>(rate);
    // Whole-number division gives 0.2 s exactly when the rate is a multiple of 5; a rate below 5
    // takes no step and returns 0.
    for (int i = 0; i < rate / 5; ++i) value.Step(dt);
    return value.Current;
}

int MotionTests::Run()
{
    SmoothedValues();
    InspectorScroll();
    OrbitCamera();
    SuiteRun::Pass("MOTION_PASS: fractional input, 30/60/120 Hz, gradual zoom, reversal, bounds, settling, drag and "
                   "keyboard reveal; article 2-axis orbit, pan, gesture capture, focus loss, reframe and stable "
                   "thumbnails.");
    return 0;
}

} // namespace kitmoor
