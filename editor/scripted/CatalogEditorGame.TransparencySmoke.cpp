/*
 * Runs the GPU transparency tests, then stages four captures of a car body at different opacities
 * and exits. Each call that is not held performs one step and returns empty input, since the steps
 * change the editor's state directly.
 */
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"

#include <numbers>

namespace kitmoor {

namespace {

// No frame limit: the scenario is a fixed sequence of one-shot steps.
constexpr ScriptedGate Gate{"WC"};

} // namespace

MenuInput CatalogEditorGame::TransparencySmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    switch (ScriptedRun::Consume(scripted_->transparencyStep)) {
    case 0:
        // Runs first, so a failed test throws before any capture is requested.
        TransparencyGpuTests();
        c.carModel->Select("super-muscle");
        RebuildModel();
        modes_.catalogHomeOn = false;
        OpenInteriorEditor();
        Reframe();
        opacity_ = 0.7f;
        c.pendingCapture = "opacity-70-front";
        break;
    case 1:
        // The view from the rear.
        studio_.camera.Yaw += std::numbers::pi_v<float>;
        c.pendingCapture = "opacity-70-rear";
        break;
    case 2:
        // The camera is not turned back, so this capture and the next also show the rear.
        opacity_ = 0.2f;
        c.pendingCapture = "opacity-20";
        break;
    case 3:
        opacity_ = 1.0f;
        c.pendingCapture = "opacity-100";
        break;
    default: Exit();
    }
    return MenuInput();
}

} // namespace kitmoor
