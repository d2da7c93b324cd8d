#pragma once

#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kitmoor {

// Value equality and text forms shared by the calibration records: floats are equal when
// numerically equal or both NaN, and print as the current culture prints them.
struct RecordValues {
    // The invalid-argument error of an editable-field index that does not exist.
    [[noreturn]] static void FieldOutOfRange();

    static bool Same(float a, float b);
    static bool Same(Vector3 a, Vector3 b);
    static bool Same(const Matrix& a, const Matrix& b);

    static std::string Text(float value);
    static std::string Text(std::int32_t value);
    static std::string Text(bool value);
    static std::string Text(Vector3 value);
    static std::string Text(const Matrix& value);

    // Hashes that agree with Same: every NaN hashes alike, and so do 0 and -0.
    static std::size_t Hash(float value);
    static void Combine(std::size_t& seed, std::size_t value);
};

} // namespace kitmoor
