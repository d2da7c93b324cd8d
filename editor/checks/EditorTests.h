#pragma once

namespace kitmoor {

// "--self-test": the car editor's model headless: the inspector's geometry, interior documents and
// legacy interiors, numeric entry, multi-car drafts with recovery, save and the game's use of it,
// reload, undo and reset, real driving, the rig with every wheel and a save that cannot be written.
struct EditorTests {
    // 0 after its four pass lines; 1 with "EDITOR_FAIL: " and the failure on standard error.
    static int Run();
};

} // namespace kitmoor
