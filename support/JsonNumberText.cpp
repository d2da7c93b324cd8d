/*
 * Checks text against the JSON number grammar and converts valid text to the nearest double or
 * float. Both conversions share Nearest(), which relies on from_chars and steps in only when the
 * value is out of range. It then uses the position of the first significant digit to choose
 * between infinity and zero, and keeps the sign.
 */
#include "support/JsonNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kitmoor {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Out-of-range text is either too large or too small: the exponent of its first significant digit
// tells which, and whether it is at least zero is all that matters here.
bool FirstDigitAtOrAboveUnits(std::string_view text)
{
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::int64_t position = 0; // exponent of the first significant digit, before the exponent part
    bool found = false;
    std::int64_t integerDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (!found && text[i] != '0') {
            found = true;
            position = -integerDigits;
        }
        ++integerDigits;
    }
    // Turns the digit's offset into its power of ten: in "123" the 1 ends up at 2.
    if (found) position += integerDigits - 1;
    if (i < text.size() && text[i] == '.') {
        std::int64_t place = -1;
        for (++i; i < text.size() && IsDigit(text[i]); ++i, --place) {
            if (!found && text[i] != '0') {
                found = true;
                position = place;
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // Growth stops once the exponent reaches a billion, so it cannot overflow int64, while the
        // remaining digits are still consumed.
        for (; i < text.size() && IsDigit(text[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    // "123e400" gives 2 + 400, so it is too large; "0.001e-400" gives -3 - 400, so it is too
    // small.
    return position + exponent >= 0;
}

template <typename T>
T Nearest(std::string_view text)
{
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc()) return value;
    // from_chars reports overflow and underflow with the same error. Any error is taken as out of
    // range, which is why the text must be valid. "-1e-400" becomes -0.0.
    const bool negative = !text.empty() && text[0] == '-';
    const T magnitude = FirstDigitAtOrAboveUnits(text) ? std::numeric_limits<T>::infinity() : T(0);
    return negative ? -magnitude : magnitude;
}

} // namespace

bool JsonNumberText::IsValid(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == '-') ++i;
    if (i >= n) return false;
    // A leading zero must stand alone: "012" stops after the 0 and fails the final length check.
    if (text[i] == '0') {
        ++i;
    } else if (IsDigit(text[i])) {
        while (i < n && IsDigit(text[i])) ++i;
    } else {
        return false;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (i >= n || !IsDigit(text[i])) return false;
        while (i < n && IsDigit(text[i])) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (i >= n || !IsDigit(text[i])) return false;
        while (i < n && IsDigit(text[i])) ++i;
    }
    return i == n;
}

double JsonNumberText::ToDouble(std::string_view text) { return Nearest<double>(text); }

float JsonNumberText::ToFloat(std::string_view text) { return Nearest<float>(text); }

} // namespace kitmoor
