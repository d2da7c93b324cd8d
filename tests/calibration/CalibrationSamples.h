#pragma once

#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

namespace kitmoor {

// Failure messages show the records' text form.
inline void PrintTo(const VehicleCalibration& calibration, std::ostream* os) { *os << calibration.ToString(); }
inline void PrintTo(const BodyCalibration& body, std::ostream* os) { *os << body.ToString(); }
inline void PrintTo(const InteriorCalibration& interiors, std::ostream* os) { *os << interiors.ToString(); }
inline void PrintTo(const InteriorBox& box, std::ostream* os) { *os << box.ToString(); }

} // namespace kitmoor

namespace kitmoor::testing {

inline const std::string SampleHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A valid calibration with a rig and no body or reference.
inline VehicleCalibration SampleCalibration()
{
    VehicleCalibration calibration;
    calibration.VehicleId = "vokra-test_01";
    calibration.SourceRelease = 7;
    calibration.SourceHash = SampleHash;
    calibration.Size = {1.8f, 1.2f, 4.2f};
    calibration.Center = {0.0f, 0.6f, 0.0f};
    calibration.Radius = 0.9f;
    calibration.Rig = VehicleRigCalibration{{-1.3f, 0.35f, 1.6f, 0.38f, 0.3f},
                                            {1.25f, 0.35f, 1.62f, 0.4f, 0.32f},
                                            {0.0f, 1.1f, -0.4f},
                                            {0.0f, 0.5f, 2.1f}};
    return calibration;
}

// The message of the InvalidDataError the call throws, or "" when it throws nothing.
template <typename F>
std::string InvalidDataMessage(F&& call)
{
    try {
        call();
    } catch (const InvalidDataError& error) {
        return error.what();
    }
    return "";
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
