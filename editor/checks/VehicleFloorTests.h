#pragma once

namespace kitmoor {

class EditorWorkspace;

// "--vehicle-floor-test": every part of a car stays at or above the floor while it is edited, the
// corrections are single undo steps and survive a save; headless, in a temporary workspace.
struct VehicleFloorTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run();
    // The lowest point of the wheel meshes of one axle of the selected car.
    static float WheelBottom(const EditorWorkspace& workspace, bool front);
    // Body, wheels, collider, cannon, nitro point and interior boxes at or above the floor.
    static void CheckFloor(const EditorWorkspace& workspace);
};

} // namespace kitmoor
