/*
 * Compares vectors, quaternions and matrices component by component within an absolute tolerance.
 * The functions return an AssertionResult, so EXPECT_TRUE prints the values that differed, and
 * they are inline because several sources may include the header.
 */
#pragma once

#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace kitmoor::testing {

// A difference equal to the tolerance passes. NaN in any component makes its comparison false and
// so fails.
inline ::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tolerance = 1e-6f)
{
    if (std::fabs(actual.X - expected.X) <= tolerance && std::fabs(actual.Y - expected.Y) <= tolerance &&
        std::fabs(actual.Z - expected.Z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.X << ", " << actual.Y << ", " << actual.Z
                                         << "), expected (" << expected.X << ", " << expected.Y << ", "
                                         << expected.Z << ")";
}

// The signs must agree: q and -q describe the same rotation but are reported as different.
inline ::testing::AssertionResult Near(const Quaternion& actual, const Quaternion& expected, float tolerance = 1e-6f)
{
    if (std::fabs(actual.X - expected.X) <= tolerance && std::fabs(actual.Y - expected.Y) <= tolerance &&
        std::fabs(actual.Z - expected.Z) <= tolerance && std::fabs(actual.W - expected.W) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.X << ", " << actual.Y << ", " << actual.Z << ", "
                                         << actual.W << "), expected (" << expected.X << ", " << expected.Y << ", "
                                         << expected.Z << ", " << expected.W << ")";
}

// Lists the elements row by row, so index i is row i / 4 and column i % 4; the matrix comparison
// relies on this order to name an element.
inline std::array<float, 16> Elements(const Matrix& m)
{
    return {m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24,
            m.M31, m.M32, m.M33, m.M34, m.M41, m.M42, m.M43, m.M44};
}

inline ::testing::AssertionResult Near(const Matrix& actual, const Matrix& expected, float tolerance = 1e-6f)
{
    const std::array<float, 16> a = Elements(actual);
    const std::array<float, 16> e = Elements(expected);
    for (int i = 0; i < 16; ++i) {
        // Written as a negated <= so that NaN fails; a plain > would be false for NaN and let it
        // pass. The first mismatch ends the search, and index 6, for example, is reported as M23.
        if (!(std::fabs(a[i] - e[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "element M" << (i / 4 + 1) << (i % 4 + 1) << " is " << a[i] << ", expected " << e[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace kitmoor::testing
