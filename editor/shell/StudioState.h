#pragma once

#include "editor/vehicle/EditorGuides.h"
#include "editor/vehicle/InspectorLayout.h"
#include "editor/vehicle/StudioCamera.h"

#include <memory>

namespace kitmoor {

// The car studio's view: its camera and drags, the view switches and the guide renderer.
struct StudioState {
    StudioCamera camera;
    bool showBody = true;
    bool showWheels = true;
    bool showGuides = true;
    bool guidesThrough = true;
    bool showCannon = false;
    // Built with the window's device on the first rebuild.
    std::unique_ptr<EditorGuides> guides;
};

// The inspector column and its scroll thumb drag.
struct InspectorState {
    InspectorLayout layout;
    bool thumbDrag = false;
    // The pointer's offset inside the thumb when the drag started.
    float thumbGrab = 0.0f;
};

} // namespace kitmoor
