/*
 * GoogleTest prints values through these overloads, which forward to each value's own ToString; it
 * finds them by argument-dependent lookup, so they sit in namespace kitmoor, and inline lets
 * several test sources include the header without duplicate definitions.
 */
#pragma once

#include "shared/catalog/AxleCalibration.h"
#include "shared/catalog/CatalogMeshPart.h"
#include "shared/catalog/NativePaint.h"
#include "shared/catalog/WheelMount.h"

#include <ostream>

namespace kitmoor {

// Failure messages show the records' text form.
inline void PrintTo(const WheelMount& wheel, std::ostream* os) { *os << wheel.ToString(); }
inline void PrintTo(const AxleCalibration& axle, std::ostream* os) { *os << axle.ToString(); }
inline void PrintTo(const NativePaint& paint, std::ostream* os) { *os << paint.ToString(); }
inline void PrintTo(const CatalogMeshPart& part, std::ostream* os) { *os << part.ToString(); }
inline void PrintTo(const Vector3& value, std::ostream* os) { *os << value.ToString(); }
inline void PrintTo(const Color& value, std::ostream* os) { *os << value.ToString(); }

} // namespace kitmoor
