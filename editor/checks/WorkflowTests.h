#pragma once

#include <string_view>

namespace kitmoor {

// "--workflow-test": the editing workflow of both studios, headless, on files in a temporary
// folder only: drag gestures as one undo step, redo branches, metadata in the calibration history,
// saved states and versions across undo and redo, numeric units and limits, and the camera
// presets. It catches nothing: a failure leaves Run, after its folder is gone.
struct WorkflowTests {
    // 0 after its pass line.
    static int Run();
    // A false condition is an IoError "WORKFLOW_TEST: " + label.
    static void Check(bool condition, std::string_view label);
};

} // namespace kitmoor
