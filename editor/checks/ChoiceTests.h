#pragma once

namespace kitmoor {

// "--choice-test": the choice dialog driven by scripted frames, headless; no files, no services.
struct ChoiceTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run();
};

} // namespace kitmoor
