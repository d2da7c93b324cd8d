/*
 * Turns pointer input into yaw, pitch, pan and zoom, and turns those plus a bounding box into view
 * and projection matrices. Update changes the state, and Matrices reads it. In a free view
 * Matrices also stores the zoomed distance, which the next Update uses to scale panning, so the
 * two are linked from frame to frame.
 */
#include "shared/render/StudioOrbitCamera.h"

#include "shared/render/GarageThumbnails.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

float StudioOrbitCamera::DefaultPitch()
{
    static const float pitch = std::atan(0.65f);
    return pitch;
}

Vector3 StudioOrbitCamera::DirectionAt(float yaw, float pitch)
{
    // The result has unit length. Yaw 0 with pitch 0 gives (0, 0, -1), and a positive pitch raises
    // the camera.
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

void StudioOrbitCamera::Update(std::optional<Vector2> pointer, float wheel, float dt, float viewportHeight, bool over,
                               bool orbitDown, bool panDown)
{
    Zoom.Step(dt);
    if (!pointer) {
        Stop();
        return;
    }

    // A press that began over a panel never becomes a drag, wherever the pointer goes after.
    orbiting_ = orbitDown && (orbiting_ || (!orbitWasDown_ && over));
    panning_ = panDown && (panning_ || (!panWasDown_ && over));

    if (previous_) {
        const Vector2 delta = *pointer - *previous_;
        // The button must also have been down last frame, so pointer movement made before the
        // press does not turn the camera.
        if (orbiting_ && orbitWasDown_) {
            Yaw += YawPerPixel * delta.X;
            // Both limits stay inside a quarter turn (about 1.571), so the direction is never
            // parallel to Vector3::Up and the cross product used for panning never vanishes.
            Pitch = std::clamp(Pitch + PitchPerPixel * delta.Y, MinPitch, MaxPitch);
        }
        if (panning_ && panWasDown_) {
            // One pixel pans by the view height at lastDistance_ divided by the viewport height;
            // 0.35 is half of FieldOfView. At distance 5 and 800 pixels that is about 0.0046
            // units.
            const Vector3 direction = Direction();
            const Vector3 right = Vector3::Normalize(Vector3::Cross(Vector3::Up, direction));
            const Vector3 up = Vector3::Cross(direction, right);
            // At the subject's distance the grabbed point follows the pointer.
            Pan += (-right * delta.X + up * delta.Y) *
                   (2.0f * lastDistance_ * std::tan(0.35f) / std::max(viewportHeight, 1.0f));
        }
    }

    if (over) Zoom.Scale(ZoomPerWheel * wheel, MinZoom, MaxZoom);

    previous_ = pointer;
    orbitWasDown_ = orbitDown;
    panWasDown_ = panDown;
}

StudioOrbitCamera::ViewMatrices StudioOrbitCamera::Matrices(const BoundingBox& box, float aspect, bool preset,
                                                            bool article)
{
    const Vector3 direction = !preset ? Direction() : article ? DirectionAt(0.9f, 0.4f)
                                                              : DirectionAt(DefaultYaw, DefaultPitch());
    Vector3 centre = (box.Min + box.Max) / 2.0f;
    if (!preset) centre += Pan;
    float distance = GarageThumbnails::FitDistance(box, direction, aspect, FieldOfView, Margin);
    if (!preset) {
        distance *= Zoom.Current;
        lastDistance_ = distance;
    }
    const Vector3 eye = centre + direction * distance;
    // The box's half diagonal cannot exceed the sum of its corner lengths, so without pan the
    // whole box is nearer than the far plane.
    const float far = std::max(box.Max.Length() + distance + box.Min.Length() + 20.0f, 150.0f);
    return {Matrix::CreateLookAt(eye, centre, Vector3::Up),
            Matrix::CreatePerspectiveFieldOfView(FieldOfView, aspect, NearPlane, far)};
}

void StudioOrbitCamera::Stop()
{
    previous_.reset();
    orbitWasDown_ = false;
    panWasDown_ = false;
    orbiting_ = false;
    panning_ = false;
    Zoom.Target = Zoom.Current;
}

void StudioOrbitCamera::Frame()
{
    // Yaw and Pitch are left alone, which lets LookFrom set them first and then call this.
    Pan = Vector3::Zero;
    Zoom.Current = 1.0f;
    Zoom.Target = 1.0f;
    Stop();
}

void StudioOrbitCamera::LookFrom(float yaw, float pitch)
{
    Yaw = yaw;
    Pitch = std::clamp(pitch, MinPitch, MaxPitch);
    Frame();
}

} // namespace kitmoor
