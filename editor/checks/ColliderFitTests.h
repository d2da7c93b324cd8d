#pragma once

namespace kitmoor {

class EditorWorkspace;

// "--collider-fit-test": how the car editor fits a car's collision box, headless, over the shipped
// garage in temporary workspaces.
struct ColliderFitTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run();
    // The workspace's current collider must be the box of its composed body and wheels, resting
    // on the floor.
    static void CheckFit(const EditorWorkspace& workspace);
};

} // namespace kitmoor
