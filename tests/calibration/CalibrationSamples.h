#pragma once

#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/SampleCalibration.h"
#include "tests/fixtures/ScopedEnvironment.h"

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

} // namespace kitmoor::testing
