#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "shared/ui/SmoothValue.h"

#include <optional>

namespace kitmoor {

// The camera of the editor's studios: one pointer button orbits, the other pans, the wheel zooms.
// It keeps no position: each frame fits the distance to the box of what is shown.
class StudioOrbitCamera {
public:
    static constexpr float FieldOfView = 0.7f;
    static constexpr float Margin = 1.1f;
    static constexpr float NearPlane = 0.003f;
    static constexpr float DefaultYaw = -0.65f;
    static constexpr float MinPitch = -0.7f;
    static constexpr float MaxPitch = 1.4f;
    static constexpr float YawPerPixel = 0.009f;
    static constexpr float PitchPerPixel = 0.007f;
    static constexpr float MinZoom = 0.035f;
    static constexpr float MaxZoom = 4.0f;
    static constexpr float ZoomPerWheel = -0.0013f;
    // atan(0.65).
    static float DefaultPitch();

    struct ViewMatrices {
        Matrix View;
        Matrix Projection;
    };

    // The distance factor, 1 at rest.
    SmoothValue Zoom{1.0f, 1.0f};
    float Yaw = DefaultYaw;
    float Pitch = DefaultPitch();
    // Offset of the looked-at point from the subject's centre.
    Vector3 Pan;

    StudioOrbitCamera() = default;

    // From the subject towards the camera.
    Vector3 Direction() const { return DirectionAt(Yaw, Pitch); }
    static Vector3 DirectionAt(float yaw, float pitch);

    // One frame of pointer input. No position means the pointer must not act on the scene; `over`
    // is false while the pointer is over panels. A drag starts only as its button goes down over the scene.
    void Update(std::optional<Vector2> pointer, float wheel, float dt, float viewportHeight, bool over,
                bool orbitDown, bool panDown);
    // Frames the box; a preset view ignores pan and zoom and leaves the fitted distance alone.
    ViewMatrices Matrices(const BoundingBox& box, float aspect, bool preset, bool article);

    // Forgets the pointer and both drags, and stops the zoom where it is.
    void Stop();
    // Centres and un-zooms at once.
    void Frame();
    void LookFrom(float yaw, float pitch);

    // The distance of the last free view; panning is scaled by it.
    float LastDistance() const { return lastDistance_; }

private:
    float lastDistance_ = 5.0f;
    std::optional<Vector2> previous_;
    bool orbitWasDown_ = false;
    bool panWasDown_ = false;
    bool orbiting_ = false;
    bool panning_ = false;
};

} // namespace kitmoor
