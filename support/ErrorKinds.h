#pragma once

#include <exception>
#include <string_view>

namespace kitmoor {

// The kind names that report lines print ("CALIBRATION_LOAD: InvalidDataError"): one table for
// every such line, so the same failure always reads the same.
struct ErrorKinds {
    // The name of the error's kind; a subclass reads as the kind it derives from. A file-system
    // failure of the standard library is an "IoError"; anything else is "Exception".
    static std::string_view Name(const std::exception& error);
};

} // namespace kitmoor
