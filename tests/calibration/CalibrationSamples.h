#pragma once

#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/SampleCalibration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace kitmoor {

// Failure messages show the records' text form.
inline void PrintTo(const VehicleCalibration& calibration, std::ostream* os) { *os << calibration.ToString(); }
inline void PrintTo(const BodyCalibration& body, std::ostream* os) { *os << body.ToString(); }
inline void PrintTo(const InteriorCalibration& interiors, std::ostream* os) { *os << interiors.ToString(); }
inline void PrintTo(const InteriorBox& box, std::ostream* os) { *os << box.ToString(); }

} // namespace kitmoor

namespace kitmoor::testing {

// The message of the InvalidDataError the call throws, or "" when it throws nothing.
template <typename F>
std::string InvalidDataMessage(F&& call)
{
    return MessageOf<InvalidDataError>(std::forward<F>(call));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace kitmoor::testing
