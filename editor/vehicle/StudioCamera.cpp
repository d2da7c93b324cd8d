/*
 * Turns a view mode, two angles, a focus, a pan and a zoom into the view and projection matrices
 * of the vehicle preview. ViewDirection and Up define the view, and ScreenAxes derives from them
 * the axes that both framing and panning use. Reframe measures a box along those axes, so the view
 * has to be chosen before it is called; ApplyPreset only chooses the view. Drag and Wheel then
 * change the angles, pan and zoom that Matrices reads.
 */
#include "editor/vehicle/StudioCamera.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kitmoor {

namespace {

BoundingBox CornersBox(const std::array<Vector3, BoundingBox::CornerCount>& corners)
{
    return BoundingBox::CreateFromPoints(corners);
}

} // namespace

Vector3 StudioCamera::ViewDirection() const
{
    switch (ViewMode) {
    case StudioView::Front: return {0.0f, 0.0f, -1.0f};
    case StudioView::Side: return {1.0f, 0.0f, 0.0f};
    case StudioView::Top: return {0.0f, 1.0f, 0.0f};
    case StudioView::Orbit:
    case StudioView::RearThreeQuarter: break;
    }
    // Points from the target towards the eye. Yaw 0 and pitch 0 give (0, 0, -1), the same as
    // Front; a positive pitch raises the eye.
    return Vector3::Normalize(
        {std::sin(Yaw) * std::cos(Pitch), std::sin(Pitch), -std::cos(Yaw) * std::cos(Pitch)});
}

Vector3 StudioCamera::Up() const
{
    // Seen from above, the view direction is +Y itself. Using +Y as up would make the cross
    // product in ScreenAxes zero, with nothing to normalize.
    return ViewMode == StudioView::Top ? Vector3(0.0f, 0.0f, -1.0f) : Vector3(0.0f, 1.0f, 0.0f);
}

void StudioCamera::ScreenAxes(Vector3& right, Vector3& up) const
{
    const Vector3 d = ViewDirection();
    right = Vector3::Normalize(Vector3::Cross(Up(), d));
    // Needs no normalizing, as both factors are perpendicular unit vectors.
    up = Vector3::Cross(d, right);
}

BoundingBox StudioCamera::PreviewBounds(const BoundingBox& body, std::span<const PlacedBounds> wheels,
                                        std::optional<BoundingBox> cannon, Vector3 cannonMount)
{
    BoundingBox b = body;
    for (const PlacedBounds& wheel : wheels) {
        auto corners = wheel.Bounds.GetCorners();
        // All eight corners are transformed, not just Min and Max, because a rotated box can reach
        // its extremes at other corners.
        for (Vector3& corner : corners) corner = Vector3::Transform(corner, wheel.Transform);
        b = BoundingBox::CreateMerged(b, CornersBox(corners));
    }
    if (cannon) {
        auto corners = cannon->GetCorners();
        for (Vector3& corner : corners) corner += cannonMount;
        b = BoundingBox::CreateMerged(b, CornersBox(corners));
    }
    return b;
}

void StudioCamera::Reframe(const BoundingBox& box)
{
    Focus = (box.Min + box.Max) * 0.5f;
    Vector3 right;
    Vector3 up;
    ScreenAxes(right, up);
    float minRight = INFINITY;
    float maxRight = -INFINITY;
    float minUp = INFINITY;
    float maxUp = -INFINITY;
    for (const Vector3& corner : box.GetCorners()) {
        const float r = Vector3::Dot(corner, right);
        const float u = Vector3::Dot(corner, up);
        minRight = std::min(minRight, r);
        maxRight = std::max(maxRight, r);
        minUp = std::min(minUp, u);
        maxUp = std::max(maxUp, u);
    }
    const float w = maxRight - minRight;
    const float h = maxUp - minUp;
    // FrameSize is a height, so the width is converted by the 914 x 800 picture's proportions. A
    // box 4.57 wide and 1.5 high needs 4.57 * 800 / 914 = 4, and 7 with the margin. The floor of
    // 0.25 keeps a box without extent from giving a zero size.
    FrameSize = std::max(std::max(h, w * 800.0f / 914.0f) * 1.75f, 0.25f);
    Zoom.Current = 1.0f;
    Zoom.Target = 1.0f;
    PanTarget = Vector3();
}

StudioCamera::ViewMatrices StudioCamera::Matrices() const
{
    const Vector3 target = Focus + PanTarget;
    Matrix projection;
    float distance = 0.0f;
    if (Perspective()) {
        // The distance at which FrameSize spans 0.63 radians around the target; zoom moves the
        // eye.
        distance = FrameSize / (2.0f * std::tan(0.315f)) * Zoom.Current;
        projection = Matrix::CreatePerspectiveFieldOfView(FieldOfView, Aspect, NearPlane, FarPlane);
    } else {
        // Distance does not alter size in an orthographic picture, so it only places the eye, and
        // zoom scales the height instead.
        distance = std::max(4.0f * FrameSize, 8.0f);
        const float height = FrameSize * Zoom.Current;
        projection = Matrix::CreateOrthographic(height * 914.0f / 800.0f, height, NearPlane, FarPlane);
    }
    const Vector3 eye = target + ViewDirection() * distance;
    // The translation follows the projection, so it shifts the finished picture without changing
    // the viewpoint.
    return {Matrix::CreateLookAt(eye, target, Up()), projection * Matrix::CreateTranslation(0.0f, PictureDrop, 0.0f)};
}

bool StudioCamera::ApplyPreset(int id)
{
    switch (id) {
    case FrontThreeQuarter:
        ViewMode = StudioView::Orbit;
        Yaw = -0.65f;
        Pitch = 0.34f;
        return true;
    case FrontPreset: ViewMode = StudioView::Front; return true;
    case SidePreset: ViewMode = StudioView::Side; return true;
    case TopPreset: ViewMode = StudioView::Top; return true;
    case RearThreeQuarterPreset:
        ViewMode = StudioView::RearThreeQuarter;
        // Half a turn from the front preset's yaw: -0.65 + 3.1415929 = 2.4915929.
        Yaw = 2.4915929f;
        Pitch = 0.3f;
        return true;
    case FramePreset: return true;
    default: return false;
    }
}

// A drag starts only from a press on the scene, then lasts until the button is up, even if the
// pointer leaves it. The flags are updated before the scale test, so a release counts even when
// the scale is zero or NaN.
void StudioCamera::Drag(bool leftDown, bool leftPressedOnScene, bool rightDown, bool rightPressedOnScene, float dx,
                        float dy, float scale)
{
    if (!leftDown) OrbitDrag = false;
    else if (leftPressedOnScene && Perspective()) OrbitDrag = true;
    if (!rightDown) PanDrag = false;
    else if (rightPressedOnScene) PanDrag = true;
    if (!(scale > 0.0f)) return;
    if (OrbitDrag) {
        // Dividing by the scale keeps the feel equal at different window sizes: 100 pixels turn
        // 0.9 radians at scale 1 and 50 pixels' worth, 0.45, at scale 2.
        Yaw += 0.009f * dx / scale;
        Pitch = std::clamp(Pitch + 0.007f * dy / scale, MinPitch, MaxPitch);
    }
    if (PanDrag) {
        Vector3 right;
        Vector3 up;
        ScreenAxes(right, up);
        // The target moves against the pointer, so the scene follows it; dy grows downwards, hence
        // the plus on up.
        PanTarget += (-right * dx + up * dy) * PanFactor * Zoom.Current / 800.0f / scale;
    }
}

void StudioCamera::EndDrags()
{
    OrbitDrag = false;
    PanDrag = false;
}

// A smaller zoom brings the eye nearer or shrinks the orthographic height, hence the minus: a
// delta of 120 passes -0.156.
void StudioCamera::Wheel(float wheelDelta) { Zoom.Scale(-0.0013f * wheelDelta, MinZoom, MaxZoom); }

} // namespace kitmoor
