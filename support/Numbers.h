#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/Culture.h"

// Number text exactly as .NET prints and parses it.
namespace kitmoor {

struct Numbers {
    // Custom formats of one section built from '0', '#', '.', ',' and literals ("0", "0.00", "0.###",
    // "#,##0" …), "N<digits>" ("N0"), and "" for the round-trip text. NaN and the infinities give the
    // culture's symbols whatever the format. Other formats throw InvalidArgumentError.
    // Custom formats render a double to 15 significant digits (a float to 7) and then round those
    // digits half away from zero; "N" rounds the exact binary value half to even.
    static std::string Format(double value, std::string_view format, const Culture& culture = Culture::Invariant());
    static std::string Format(float value, std::string_view format, const Culture& culture = Culture::Invariant());
    static std::string Format(std::int64_t value, std::string_view format, const Culture& culture = Culture::Invariant());

    // Shortest text that reads back to the same bits (double.ToString() / float.ToString()): fixed
    // notation unless the decimal exponent is at least 17 (9 for float) or below -4, then "1E+17",
    // "1.5E-05".
    static std::string RoundTrip(double value, const Culture& culture = Culture::Invariant());
    static std::string RoundTrip(float value, const Culture& culture = Culture::Invariant());

    // Math.Round: scale by a power of ten, round half to even, scale back; digits from 0 to 15.
    static double Round(double value, int digits = 0);
    // MathF.Round: the same in single precision; digits from 0 to 6.
    static float Round(float value, int digits = 0);

    // Invariant NumberStyles.Float: surrounding white space, leading sign, point, exponent; also
    // "NaN", "Infinity" and "-Infinity" in any case. Out of range gives an infinity or a zero.
    static std::optional<double> TryParseDouble(std::string_view text);
    static std::optional<float> TryParseFloat(std::string_view text);
    // NumberStyles.Integer: surrounding white space, a leading sign of the culture, digits;
    // overflow fails.
    static std::optional<std::int32_t> TryParseInt32(std::string_view text, const Culture& culture = Culture::Invariant());
    static std::optional<std::int64_t> TryParseInt64(std::string_view text, const Culture& culture = Culture::Invariant());

    // Float to integer, saturating at the type's range; NaN gives 0.
    static std::int32_t SaturateToInt32(double value);
    static std::int64_t SaturateToInt64(double value);
};

} // namespace kitmoor
