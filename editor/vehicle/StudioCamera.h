#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/ui/SmoothValue.h"

#include <optional>
#include <span>

namespace kitmoor {

// The preset ids select the values 0 to 3.
enum class StudioView : int { Orbit = 0, Front = 1, Side = 2, Top = 3, RearThreeQuarter = 4 };

// The car studio's camera: view mode, orbit angles, framing, zoom and the pointer drags.
// It looks at Focus + PanTarget; framing sets the focus and clears the pan.
class StudioCamera final {
public:
    // The view presets, as control ids.
    enum Preset : int {
        FrontThreeQuarter = 13,
        FrontPreset = 14,
        SidePreset = 15,
        TopPreset = 16,
        FramePreset = 19,
        RearThreeQuarterPreset = 29,
    };

    static constexpr float Aspect = 914.0f / 800.0f;
    static constexpr float FieldOfView = 0.63f;
    static constexpr float NearPlane = 0.003f;
    static constexpr float FarPlane = 150.0f;
    static constexpr float MinPitch = -0.7f;
    static constexpr float MaxPitch = 1.4f;
    static constexpr float MinZoom = 0.055f;
    static constexpr float MaxZoom = 4.0f;
    static constexpr float PictureDrop = -0.09f;

    struct ViewMatrices {
        Matrix View;
        Matrix Projection;
    };

    // A wheel mesh's bounds and where its mount puts it.
    struct PlacedBounds {
        BoundingBox Bounds;
        Matrix Transform;
    };

    StudioView ViewMode = StudioView::Orbit;
    float Yaw = -0.65f;
    float Pitch = 0.3f;
    float FrameSize = 2.0f;
    SmoothValue Zoom{1.0f, 1.0f};
    Vector3 Focus;
    Vector3 PanTarget;
    float PanFactor = 2.0f;
    bool OrbitDrag = false;
    bool PanDrag = false;

    bool Perspective() const { return ViewMode == StudioView::Orbit || ViewMode == StudioView::RearThreeQuarter; }
    // Unit direction from the focus to the eye.
    Vector3 ViewDirection() const;
    Vector3 Up() const;
    // The screen's right and up axes for the current direction.
    void ScreenAxes(Vector3& right, Vector3& up) const;

    // The body's bounds, each wheel mesh moved by its mount, and the cannon moved to its mount when shown.
    static BoundingBox PreviewBounds(const BoundingBox& body, std::span<const PlacedBounds> wheels,
                                     std::optional<BoundingBox> cannon, Vector3 cannonMount);
    // Fits the box for the current mode: focus, frame size, zoom 1 and no pan.
    void Reframe(const BoundingBox& box);
    ViewMatrices Matrices() const;

    // Sets the mode and angles of a preset id; false for any other id. The caller reframes.
    bool ApplyPreset(int id);

    // One frame of pointer drags: presses start them on the scene, released buttons end them;
    // dx, dy in window pixels, scale the interface scale of the window.
    void Drag(bool leftDown, bool leftPressedOnScene, bool rightDown, bool rightPressedOnScene, float dx, float dy,
              float scale);
    // Focus loss ends both drags.
    void EndDrags();
    // Scales the zoom target by the wheel, within MinZoom .. MaxZoom.
    void Wheel(float wheelDelta);
};

} // namespace kitmoor
