#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kitmoor {

// How a self-check suite reports. A catching suite turns any failure into its whole text on
// standard error and status 1; a non-catching one lets the failure reach the program's entry,
// which prints the same text. Either way its folders are gone by then.
struct SuiteRun {
    // The kind and message, then each nested cause on its own line.
    static std::string ErrorText(const std::exception& error);

    // One pass line on standard output, flushed at once so it survives a later crash.
    static void Pass(std::string_view line);

    // Runs the body and returns its status; any failure is written as one item to standard error
    // and gives 1.
    template <class Body>
    static int Catching(Body&& body)
    {
        try {
            return body();
        } catch (...) {
            ReportCurrent();
        }
        return 1;
    }

    // Inside a handler: writes the failure being handled, as ErrorText, on standard error.
    static void ReportCurrent();
};

} // namespace kitmoor
