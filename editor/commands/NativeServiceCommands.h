#pragma once

#include <string>
#include <vector>

namespace kitmoor {

// The command-line modes that configure and check the connection to the hosted backend and fetch
// the published catalog, without the editor window.
struct NativeServiceCommands {
    static constexpr const char* Configure = "--configure-native";
    static constexpr const char* CheckBundled = "--check-bundled-native";
    static constexpr const char* Check = "--check-native";
    static constexpr const char* DownloadRelease = "--download-native";

    struct Outcome {
        // None of the options was given: nothing ran and nothing was printed.
        bool Handled = false;
        int ExitCode = 0;
    };

    // Every failure after the options were recognised is one "NATIVE_SERVICE_ERROR: " line on
    // standard error and exit code 1; lines printed before it stay printed.
    static Outcome Run(const std::vector<std::string>& arguments);
};

} // namespace kitmoor
