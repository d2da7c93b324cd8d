#pragma once

namespace kitmoor {

// "--cinema-test": the film model headless, in a temporary folder; no window, no shipped content.
struct CinemaTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run();
};

} // namespace kitmoor
