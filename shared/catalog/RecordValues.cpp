/*
 * Compares, prints and hashes floats, vectors and matrices by value. Vector and matrix comparisons
 * reduce to the float comparison component by component, so its handling of special values holds
 * for them too. The float hash follows the same rules, and Combine folds such hashes into a
 * running seed.
 */
#include "shared/catalog/RecordValues.h"

#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <bit>
#include <cmath>

namespace kitmoor {

void RecordValues::FieldOutOfRange()
{
    throw InvalidArgumentError("Specified argument was out of the range of valid values. (Parameter 'field')");
}

// NaN is unequal to itself under ==, so without the second test a value holding NaN would differ
// from its own copy.
bool RecordValues::Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool RecordValues::Same(Vector3 a, Vector3 b) { return Same(a.X, b.X) && Same(a.Y, b.Y) && Same(a.Z, b.Z); }

bool RecordValues::Same(const Matrix& a, const Matrix& b)
{
    return Same(a.M11, b.M11) && Same(a.M12, b.M12) && Same(a.M13, b.M13) && Same(a.M14, b.M14) &&
           Same(a.M21, b.M21) && Same(a.M22, b.M22) && Same(a.M23, b.M23) && Same(a.M24, b.M24) &&
           Same(a.M31, b.M31) && Same(a.M32, b.M32) && Same(a.M33, b.M33) && Same(a.M34, b.M34) &&
           Same(a.M41, b.M41) && Same(a.M42, b.M42) && Same(a.M43, b.M43) && Same(a.M44, b.M44);
}

std::string RecordValues::Text(float value) { return Numbers::RoundTrip(value, Culture::Current()); }

std::string RecordValues::Text(std::int32_t value) { return Numbers::Format(std::int64_t{value}, "0", Culture::Current()); }

std::string RecordValues::Text(bool value) { return value ? "True" : "False"; }

std::string RecordValues::Text(Vector3 value) { return value.ToString(); }

std::string RecordValues::Text(const Matrix& value) { return value.ToString(); }

std::size_t RecordValues::Hash(float value)
{
    // NaN has many bit patterns; one constant stands for them all.
    if (std::isnan(value)) return 0x7FC00000u;
    // -0 equals 0 but has the bits 0x80000000, so hashing its bits would break agreement with
    // Same.
    if (value == 0.0f) return 0;
    return std::bit_cast<std::uint32_t>(value);
}

void RecordValues::Combine(std::size_t& seed, std::size_t value)
{
    // The shifts make the result depend on call order.
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

} // namespace kitmoor
