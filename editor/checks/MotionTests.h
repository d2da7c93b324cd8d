#pragma once

namespace kitmoor {

// "--motion-test": the editor's eased motion (zoom and scroll easing, the inspector's smoothed
// scroll and the studio orbit camera), headless, with no files. Failures leave Run uncaught.
struct MotionTests {
    // 0 after its pass line.
    static int Run();
    // The value a 200-unit scroll has reached after 0.2 s at the frame rate.
    static float Sample(int rate);
};

} // namespace kitmoor
