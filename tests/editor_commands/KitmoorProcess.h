#pragma once

#include <string>
#include <vector>

namespace kitmoor::testing {

// One finished run of the built editor executable.
struct KitmoorRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the editor with the arguments and this process's environment, and waits for it.
KitmoorRun RunKitmoor(const std::vector<std::string>& arguments);

} // namespace kitmoor::testing
