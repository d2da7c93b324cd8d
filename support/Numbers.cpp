/*
 * Converts numbers to text and back under the rules of a Culture, and adds rounding and saturating
 * casts. Formatting first brings a value into a DecimalNumber, a digit string with a decimal
 * scale, and then lays it out in one of three ways: general for an empty format, grouped for N, or
 * by a custom pattern. Floats get their digits from std::to_chars, with the count chosen to suit
 * the layout. Parsing of floats scans the text into digits and scale and hands a normalized form
 * to std::from_chars, while integers are accumulated directly with an overflow check.
 */
#include "support/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "support/Errors.h"

namespace kitmoor {

namespace {

// All three cultures group by threes.
constexpr int GroupSize = 3;

// A decimal value as 0.d1d2d3… × 10^Scale; Digits carries no leading zeros and, once rounded,
// no trailing ones. Zero has no digits.
struct DecimalNumber {
    // As an example, 123.45 is "12345" with Scale 3, and 0.0012 is "12" with Scale -2.
    std::string Digits;
    int Scale = 0;
    bool Negative = false;
    // Binary floating point keeps a negative zero; integers never have one.
    bool FloatingPoint = true;
};

// Scale counts from the front of the digits, so dropping zeros at the end leaves the value alone:
// 1200 is "12" with Scale 4. Resetting Scale when no digit is left gives zero a single form, which
// the formatters rely on.
void TrimTrailingZeros(DecimalNumber& number)
{
    while (!number.Digits.empty() && number.Digits.back() == '0') number.Digits.pop_back();
    if (number.Digits.empty()) number.Scale = 0;
}

// Reads to_chars' scientific text ("-1.2345e+02", "5e-324").
DecimalNumber FromScientific(std::string_view text)
{
    DecimalNumber number;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        number.Negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') number.Digits += text[i];
    }
    int exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        for (; i < text.size(); ++i) exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent) exponent = -exponent;
    }
    // Scientific text has one digit before the point and this form has none, hence the extra one:
    // 1.2345e+02 becomes 0.12345 × 10^3.
    number.Scale = exponent + 1;
    if (number.Digits.find_first_not_of('0') == std::string::npos) number.Digits.clear();
    TrimTrailingZeros(number);
    return number;
}

// Reads to_chars' fixed text ("-1234.500", "0.0012").
DecimalNumber FromFixed(std::string_view text)
{
    DecimalNumber number;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        number.Negative = true;
        ++i;
    }
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            point = true;
        } else if (number.Digits.empty() && c == '0') {
            // Zeros between the point and the first significant digit lower the scale instead of
            // being stored. "0.0012" thus ends as "12" with Scale -2, while the zero before the
            // point counts for nothing.
            if (point) --number.Scale;
        } else {
            number.Digits += c;
            if (!point) ++number.Scale;
        }
    }
    TrimTrailingZeros(number);
    return number;
}

// The first digit stands before the point, so precision - 1 decimals give precision significant
// digits in all. The sign comes from the sign bit, which lets negative zero keep its minus
// although it has no digits.
template <typename Float>
DecimalNumber SignificantDigits(Float value, int precision)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific, precision - 1);
    DecimalNumber number = FromScientific(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
    number.Negative = std::signbit(value);
    return number;
}

// Without a precision argument, to_chars yields the fewest digits that read back as the same value
// of this type: 0.1 gives the single digit 1.
template <typename Float>
DecimalNumber ShortestDigits(Float value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    DecimalNumber number = FromScientific(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
    number.Negative = std::signbit(value);
    return number;
}

// Rounds from the exact binary value, not from its shortest text. The double written as 2.675 lies
// slightly below that number, so two decimals give 2.67. FormatGrouped must therefore not round
// the result a second time.
template <typename Float>
DecimalNumber ExactFixedDigits(Float value, int decimals)
{
    // Largest double is 309 integer digits; the point, a sign and the decimals come on top.
    std::vector<char> buffer(static_cast<std::size_t>(decimals) + 400);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    DecimalNumber number = FromFixed(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
    number.Negative = std::signbit(value);
    return number;
}

DecimalNumber IntegerDigits(std::int64_t value)
{
    DecimalNumber number;
    number.FloatingPoint = false;
    number.Negative = value < 0;
    // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude 2^63 has no
    // signed counterpart.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    number.Digits.assign(buffer.data(), result.ptr);
    // The scale has to be taken before trimming, while the length still equals the number of
    // integer digits.
    number.Scale = static_cast<int>(number.Digits.size());
    TrimTrailingZeros(number);
    return number;
}

// Keeps the digits before position pos. Digits that are already exact (the standard formats of
// binary floats) are only trimmed; the others round half away from zero on the next digit.
void RoundDigits(DecimalNumber& number, int pos, bool alreadyRounded)
{
    std::string& digits = number.Digits;
    int kept = 0;
    while (kept < pos && kept < static_cast<int>(digits.size())) ++kept;

    // Rounding up needs a stored digit right at the cut. If pos is negative, kept stays 0 and
    // never equals it, so the value falls to zero: 0.04 in a format without decimals has pos -1.
    if (kept == pos && kept < static_cast<int>(digits.size()) && !alreadyRounded && digits[static_cast<std::size_t>(kept)] >= '5') {
        while (kept > 0 && digits[static_cast<std::size_t>(kept - 1)] == '9') --kept;
        if (kept > 0) {
            ++digits[static_cast<std::size_t>(kept - 1)];
        } else {
            // The carry ran past the first digit, so the value grows by a power of ten: 0.996 cut
            // to two digits becomes "1" with Scale 1. The same path turns 0.7 into 1 when no digit
            // is kept.
            ++number.Scale;
            digits[0] = '1';
            kept = 1;
        }
    } else {
        while (kept > 0 && digits[static_cast<std::size_t>(kept - 1)] == '0') --kept;
    }

    // Nothing survived the cut. Integers lose their sign here, but a float keeps it, so -0.3
    // without decimals can still print as -0.
    if (kept == 0) {
        if (!number.FloatingPoint) number.Negative = false;
        number.Scale = 0;
    }
    digits.resize(static_cast<std::size_t>(kept));
}

[[noreturn]] void ThrowUnsupported(std::string_view format)
{
    throw InvalidArgumentError("Unsupported number format \"" + std::string(format) + "\".");
}

// An E means an exponent just when a 0 follows, directly or after one sign. Otherwise FormatCustom
// copies the letter as literal text.
bool StartsExponent(std::string_view format, std::size_t next)
{
    if (next < format.size() && format[next] == '0') return true;
    return next + 1 < format.size() && (format[next] == '+' || format[next] == '-') && format[next + 1] == '0';
}

// Works in two passes over the pattern. The first counts places and finds the point, the forced
// zeros and the meaning of the commas; the number is then scaled and rounded to fit, and the
// second pass writes digits and literal text. Both passes must skip quoted and escaped text alike,
// or the counts no longer match the places filled.
std::string FormatCustom(DecimalNumber number, std::string_view format, const Culture& culture)
{
    int digitCount = 0;
    int decimalPos = -1;
    // Index of the first '0' among the digit places; lastDigit is one past the last. For
    // "#,##0.00" the pass ends with digitCount 6, decimalPos 4, firstDigit 3 and lastDigit 6.
    int firstDigit = INT_MAX;
    int lastDigit = 0;
    int thousandPos = -1;
    int thousandCount = 0;
    bool thousandSeps = false;
    int scaleAdjust = 0;

    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        switch (ch) {
        case '#':
            ++digitCount;
            break;
        case '0':
            if (firstDigit == INT_MAX) firstDigit = digitCount;
            ++digitCount;
            lastDigit = digitCount;
            break;
        case '.':
            if (decimalPos < 0) decimalPos = digitCount;
            break;
        case ',':
            // A comma has meaning only after a digit place and before the point. Adjacent commas
            // are counted together; one at a new place shows that the earlier comma stood between
            // digits and so asks for grouping.
            if (digitCount > 0 && decimalPos < 0) {
                if (thousandPos >= 0) {
                    if (thousandPos == digitCount) {
                        ++thousandCount;
                        break;
                    }
                    thousandSeps = true;
                }
                thousandPos = digitCount;
                thousandCount = 1;
            }
            break;
        case '\'':
        case '"':
            // An unclosed quote runs to the end of the pattern.
            while (i + 1 < format.size() && format[++i] != ch) {}
            break;
        case '\\':
            if (i + 1 < format.size()) ++i;
            break;
        case ';':
        case '%':
            ThrowUnsupported(format);
        case 'E':
        case 'e':
            if (StartsExponent(format, i + 1)) ThrowUnsupported(format);
            break;
        default:
            // Per mille (U+2030) scales like '%'.
            if (format.substr(i, 3) == "\xE2\x80\xB0") ThrowUnsupported(format);
            break;
        }
    }

    if (decimalPos < 0) decimalPos = digitCount;
    if (thousandPos >= 0) {
        // Commas right before the point divide by a thousand each instead of grouping.
        if (thousandPos == decimalPos) scaleAdjust -= thousandCount * 3;
        else thousandSeps = true;
    }

    if (!number.Digits.empty()) {
        // Scaling has to come before rounding, since the cut depends on where the point ends up.
        // With two decimal places 1234.567 keeps 4 + 2 digits and becomes "123457".
        number.Scale += scaleAdjust;
        RoundDigits(number, number.Scale + digitCount - decimalPos, false);
    } else {
        if (!number.FloatingPoint) number.Negative = false;
        number.Scale = 0;
    }

    // The range of positions where zeros are forced, counted from the point: for "#,##0.00" first
    // is 1 and last is -2. Position 1 is the units digit, and 0 is the first decimal.
    const int first = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    const int last = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    // digPos is the position of the next digit. A positive adjust counts integer digits for which
    // the pattern has no place, a negative one the places to pass before the first significant
    // digit.
    int digPos = std::max(number.Scale, decimalPos);
    int adjust = number.Scale - decimalPos;

    // Digit positions (counted from the point leftwards) that a group separator follows.
    std::vector<int> separatorAfter;
    if (thousandSeps && !culture.GroupSeparator.empty()) {
        // Counts the integer digits that will really be printed, padding zeros included, so that
        // unused '#' places bring no separators.
        const int printedDigits = std::max(first, digPos + std::min(adjust, 0));
        // Positions go in ascending, so the leftmost is at the back and is used first. For 1234567
        // they are 3 and 6, giving a separator after the digits at positions 7 and 4.
        for (int position = GroupSize; position < printedDigits; position += GroupSize) separatorAfter.push_back(position);
    }
    auto separate = [&](std::string& out) {
        if (!separatorAfter.empty() && digPos > 1 && digPos == separatorAfter.back() + 1) {
            out += culture.GroupSeparator;
            separatorAfter.pop_back();
        }
    };

    const std::string& digits = number.Digits;
    std::size_t cur = 0;
    std::string out;
    // Scale 0 covers zero but also values such as -0.5; their sign is put in front after the loop
    // instead.
    if (number.Negative && number.Scale != 0) out += culture.NegativeSign;
    bool decimalWritten = false;

    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        // With the pattern "0", 1234 has three digits too many: 1, 2 and 3 go out here and the
        // place itself takes the 4.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            // The number has more integer digits than the format has places: all go before the first.
            while (adjust > 0) {
                out += cur < digits.size() ? digits[cur++] : '0';
                separate(out);
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
        case '#':
        case '0': {
            char digit = '\0';
            if (adjust < 0) {
                ++adjust;
                // Before the first significant digit a place prints 0 from the first forced
                // position on, and nothing to the left of it. Decimal positions are 0 or less and
                // so always qualify: 0.0012 in "#.####" gives .0012.
                digit = digPos <= first ? '0' : '\0';
            } else {
                // Once the stored digits run out, zeros continue just as far as the last '0'
                // place. In "0.0#" the value 5 gives 5.0.
                digit = cur < digits.size() ? digits[cur++] : (digPos > last ? '0' : '\0');
            }
            if (digit != '\0') {
                out += digit;
                separate(out);
            }
            --digPos;
            break;
        }
        case '.':
            if (digPos != 0 || decimalWritten) break;
            // The point is written only if a decimal is forced or digits remain, so 5 in "0.##"
            // prints as 5 with no point.
            if (last < 0 || (decimalPos < digitCount && cur < digits.size())) {
                out += culture.DecimalSeparator;
                decimalWritten = true;
            }
            break;
        case ',':
            break;
        case '\'':
        case '"':
            while (i + 1 < format.size() && format[i + 1] != ch) out += format[++i];
            if (i + 1 < format.size()) ++i;
            break;
        case '\\':
            if (i + 1 < format.size()) out += format[++i];
            break;
        default:
            out += ch;
            break;
        }
    }

    // A value that rounded to zero still shows its sign, unless nothing was printed at all.
    if (number.Negative && number.Scale == 0 && !out.empty()) out.insert(0, culture.NegativeSign);
    return out;
}

// Writes the digits in groups of three with exactly the given number of decimals. Floats arrive
// already rounded by ExactFixedDigits, so RoundDigits merely trims them. A negative float that
// rounds to zero keeps its sign.
std::string FormatGrouped(DecimalNumber number, int decimals, const Culture& culture)
{
    RoundDigits(number, number.Scale + decimals, number.FloatingPoint);

    const std::string& digits = number.Digits;
    std::size_t cur = 0;
    std::string out;
    if (number.Negative) out += culture.NegativeSign;
    if (number.Scale > 0) {
        for (int i = 0; i < number.Scale; ++i) {
            // Trimmed zeros are put back here: 1200 is stored as "12" with Scale 4.
            out += cur < digits.size() ? digits[cur++] : '0';
            const int remaining = number.Scale - 1 - i;
            if (remaining > 0 && remaining % GroupSize == 0) out += culture.GroupSeparator;
        }
    } else {
        out += '0';
    }
    if (decimals > 0) {
        out += culture.DecimalSeparator;
        int left = decimals;
        // A negative scale stands for zeros right after the point. For 0.0012 with four decimals
        // two zeros go out, and the digits 12 fill the rest.
        if (number.Scale < 0) {
            const int zeros = std::min(-number.Scale, left);
            out.append(static_cast<std::size_t>(zeros), '0');
            left -= zeros;
        }
        for (; left > 0; --left) out += cur < digits.size() ? digits[cur++] : '0';
    }
    return out;
}

std::string FormatGeneral(const DecimalNumber& number, int maxDigits, const Culture& culture)
{
    const std::string& digits = number.Digits;
    std::string out;
    if (number.Negative) out += culture.NegativeSign;

    int digPos = number.Scale;
    bool scientific = false;
    // Plain notation reaches down to Scale -3, so 0.0001 is written out while 0.00001 becomes
    // 1E-05. Upwards the limit is maxDigits integer digits.
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }

    std::size_t cur = 0;
    if (digPos > 0) {
        do {
            out += cur < digits.size() ? digits[cur++] : '0';
        } while (--digPos > 0);
    } else {
        out += '0';
    }
    // No point is written when the integer part used up the digits. A digPos below zero adds the
    // zeros that precede the first significant digit.
    if (cur < digits.size() || digPos < 0) {
        out += culture.DecimalSeparator;
        for (; digPos < 0; ++digPos) out += '0';
        out.append(digits, cur, std::string::npos);
    }
    if (scientific) {
        int exponent = number.Scale - 1;
        out += 'E';
        if (exponent < 0) {
            out += culture.NegativeSign;
            exponent = -exponent;
        } else {
            out += culture.PositiveSign;
        }
        // The exponent has at least two digits, as in 1E+20 or 1E-05.
        if (exponent < 10) out += '0';
        out += std::to_string(exponent);
    }
    return out;
}

// A standard format is a letter with nothing or only digits after it; anything else is custom.
bool ParseStandard(std::string_view format, char& letter, int& precision)
{
    if (format.empty()) return false;
    const char c = format[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    // -1 means that no precision was given; the callers then take two decimals.
    precision = -1;
    if (format.size() == 1) {
        letter = c;
        return true;
    }
    long long digits = 0;
    for (std::size_t i = 1; i < format.size(); ++i) {
        if (format[i] < '0' || format[i] > '9') return false;
        // The cap keeps a long run of digits from overflowing, yet stays above the limit tested
        // after the loop, so such a precision is still refused. Scanning goes on because a later
        // non-digit makes the format custom.
        digits = std::min<long long>(digits * 10 + (format[i] - '0'), 1'000'000'000);
    }
    if (digits > 999'999'999) ThrowUnsupported(format);
    letter = c;
    precision = static_cast<int>(digits);
    return true;
}

// NaN and infinities are answered before any format is looked at, so they never reach the digit
// code and an unsupported format goes unnoticed for them. Of the standard formats N alone is
// accepted, in either case.
template <typename Float>
std::string FormatFloat(Float value, std::string_view format, const Culture& culture, int customPrecision, int roundTripDigits)
{
    if (std::isnan(value)) return culture.NaNSymbol;
    if (std::isinf(value)) return value < 0 ? culture.NegativeInfinitySymbol : culture.PositiveInfinitySymbol;

    if (format.empty()) {
        DecimalNumber number = ShortestDigits(value);
        // Raising the limit to roundTripDigits keeps short values out of scientific notation:
        // 1000000 has one stored digit but is written in full.
        return FormatGeneral(number, std::max(static_cast<int>(number.Digits.size()), roundTripDigits), culture);
    }
    char letter = '\0';
    int precision = -1;
    if (ParseStandard(format, letter, precision)) {
        if (letter != 'N' && letter != 'n') ThrowUnsupported(format);
        const int decimals = precision < 0 ? 2 : precision;
        return FormatGrouped(ExactFixedDigits(value, decimals), decimals, culture);
    }
    // Custom patterns start from a limited number of significant digits, which hides binary noise:
    // 0.1 + 0.2 as a double gives the single digit 3 at 15 digits. The pattern then rounds once
    // more.
    return FormatCustom(SignificantDigits(value, customPrecision), format, culture);
}

bool IsWhite(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Folds ASCII letters only; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view text, std::string_view symbol)
{
    if (text.size() != symbol.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char a = text[i];
        char b = symbol[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Trailing NULs are tolerated after a number, as .NET does.
std::size_t SkipTrailing(std::string_view text, std::size_t i)
{
    while (i < text.size() && IsWhite(text[i])) ++i;
    while (i < text.size() && text[i] == '\0') ++i;
    // White space behind a NUL is left unread. The callers require the end of the text here and so
    // refuse it.
    return i;
}

// Zero is recognized by empty Digits, not by Scale: "0.00" leaves Scale at -2.
struct ScannedFloat {
    bool Negative = false;
    std::string Digits;    // significant digits, no leading zeros
    long long Scale = 0;   // value = 0.Digits × 10^Scale
};

std::optional<ScannedFloat> ScanFloat(std::string_view text)
{
    ScannedFloat scanned;
    std::size_t i = 0;
    while (i < text.size() && IsWhite(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) scanned.Negative = text[i++] == '-';

    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            if (scanned.Digits.empty() && c == '0') {
                if (point) --scanned.Scale;
            } else {
                scanned.Digits += c;
                if (!point) ++scanned.Scale;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass while a lone point
    // does not.
    if (!anyDigit) return std::nullopt;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < text.size() && IsDigit(text[j])) {
            long long exponent = 0;
            // The cap prevents overflow on long exponents and still lies far outside the range
            // that ParseFloat hands on.
            for (; j < text.size() && IsDigit(text[j]); ++j) exponent = std::min(exponent * 10 + (text[j] - '0'), 1'000'000LL);
            scanned.Scale += negativeExponent ? -exponent : exponent;
            i = j;
        }
        // Without exponent digits the 'e' stays unread and fails the parse below.
    }
    if (SkipTrailing(text, i) != text.size()) return std::nullopt;
    return scanned;
}

template <typename Float>
std::optional<Float> SpecialValue(std::string_view text)
{
    const Culture& invariant = Culture::Invariant();
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWhite(text[begin])) ++begin;
    while (end > begin && IsWhite(text[end - 1])) --end;
    std::string_view trimmed = text.substr(begin, end - begin);

    if (EqualsIgnoreCase(trimmed, invariant.PositiveInfinitySymbol)) return std::numeric_limits<Float>::infinity();
    if (EqualsIgnoreCase(trimmed, invariant.NegativeInfinitySymbol)) return -std::numeric_limits<Float>::infinity();
    if (EqualsIgnoreCase(trimmed, invariant.NaNSymbol)) return std::numeric_limits<Float>::quiet_NaN();
    // A plus may precede the infinity symbol or NaN. A minus is stripped only for NaN, since the
    // negative infinity symbol was compared whole above.
    if (trimmed.starts_with(invariant.PositiveSign)) {
        trimmed.remove_prefix(invariant.PositiveSign.size());
        if (EqualsIgnoreCase(trimmed, invariant.PositiveInfinitySymbol)) return std::numeric_limits<Float>::infinity();
        if (EqualsIgnoreCase(trimmed, invariant.NaNSymbol)) return std::numeric_limits<Float>::quiet_NaN();
    } else if (trimmed.starts_with(invariant.NegativeSign)) {
        trimmed.remove_prefix(invariant.NegativeSign.size());
        if (EqualsIgnoreCase(trimmed, invariant.NaNSymbol)) return std::numeric_limits<Float>::quiet_NaN();
    }
    return std::nullopt;
}

template <typename Float>
std::optional<Float> ParseFloat(std::string_view text)
{
    const std::optional<ScannedFloat> scanned = ScanFloat(text);
    if (!scanned) return SpecialValue<Float>(text);

    const Float sign = scanned->Negative ? Float(-1) : Float(1);
    // Multiplying by the sign keeps "-0" as negative zero.
    if (scanned->Digits.empty()) return sign * Float(0);
    // Far beyond either end of the range; keeps the exponent handed to from_chars small.
    if (scanned->Scale > 400) return sign * std::numeric_limits<Float>::infinity();
    if (scanned->Scale < -400) return sign * Float(0);

    // Writes the digits as an integer with a matching exponent: "12.5" has digits 125 and Scale 2,
    // so it becomes "125e-1".
    const std::string normalized = scanned->Digits + "e" + std::to_string(scanned->Scale - static_cast<long long>(scanned->Digits.size()));
    Float value = 0;
    const auto result = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same error and leaves value
        // untouched, so the scale tells which end was passed.
        value = scanned->Scale > 0 ? std::numeric_limits<Float>::infinity() : Float(0);
    } else if (result.ec != std::errc() || result.ptr != normalized.data() + normalized.size()) {
        return std::nullopt;
    }
    return sign * value;
}

template <typename Integer>
std::optional<Integer> ParseInteger(std::string_view text, const Culture& culture)
{
    std::size_t i = 0;
    while (i < text.size() && IsWhite(text[i])) ++i;
    bool negative = false;
    const std::string_view rest = text.substr(i);
    const std::string_view plus = culture.PositiveSign;
    const std::string_view minus = culture.NegativeSign;
    // The empty check matters because every text starts with an empty sign.
    if (!minus.empty() && rest.starts_with(minus)) {
        negative = true;
        i += minus.size();
    } else if (!plus.empty() && rest.starts_with(plus)) {
        i += plus.size();
    }

    using Unsigned = std::make_unsigned_t<Integer>;
    // Negative numbers reach one further: 2147483648 against 2147483647 for 32 bits.
    const Unsigned limit = negative ? Unsigned(std::numeric_limits<Integer>::max()) + 1u : Unsigned(std::numeric_limits<Integer>::max());
    Unsigned magnitude = 0;
    bool overflow = false;
    const std::size_t start = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const Unsigned digit = static_cast<Unsigned>(text[i] - '0');
        // Tests before multiplying, so the magnitude cannot wrap. For a positive 32-bit value,
        // 214748364 followed by 8 exceeds (2147483647 - 8) / 10 = 214748363 and is refused; with a
        // minus the bound is 214748364 and it passes.
        if (magnitude > (limit - digit) / 10u) overflow = true;
        else magnitude = static_cast<Unsigned>(magnitude * 10u + digit);
    }
    if (i == start || overflow) return std::nullopt;
    if (SkipTrailing(text, i) != text.size()) return std::nullopt;
    if (!negative) return static_cast<Integer>(magnitude);
    // The minimum is returned directly because its magnitude does not fit the signed type and
    // could not be negated there.
    if (magnitude == limit) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(-static_cast<Integer>(magnitude));
}

// Indexed by the digits argument of Round; the table's size and the range check there must change
// together.
constexpr std::array<double, 16> Power10Double{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr std::array<float, 7> Power10Single{1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f};

} // namespace

std::string Numbers::Format(double value, std::string_view format, const Culture& culture)
{
    return FormatFloat(value, format, culture, 15, 17);
}

std::string Numbers::Format(float value, std::string_view format, const Culture& culture)
{
    return FormatFloat(value, format, culture, 7, 9);
}

std::string Numbers::Format(std::int64_t value, std::string_view format, const Culture& culture)
{
    DecimalNumber number = IntegerDigits(value);
    // Taking Scale into the limit keeps integers out of scientific notation, even when trimmed
    // zeros leave few digits.
    if (format.empty()) return FormatGeneral(number, std::max(static_cast<int>(number.Digits.size()), number.Scale), culture);
    char letter = '\0';
    int precision = -1;
    if (ParseStandard(format, letter, precision)) {
        if (letter != 'N' && letter != 'n') ThrowUnsupported(format);
        const int decimals = precision < 0 ? 2 : precision;
        return FormatGrouped(number, decimals, culture);
    }
    return FormatCustom(number, format, culture);
}

std::string Numbers::RoundTrip(double value, const Culture& culture)
{
    return Format(value, "", culture);
}

std::string Numbers::RoundTrip(float value, const Culture& culture)
{
    return Format(value, "", culture);
}

double Numbers::Round(double value, int digits)
{
    if (digits < 0 || digits > 15) throw InvalidArgumentError("Rounding digits must be between 0 and 15.");
    // Doubles of this size have no fraction left to round, and scaling them would only cost
    // accuracy. NaN fails the comparison and is returned as it came.
    if (std::fabs(value) < 1e16) {
        const double power10 = Power10Double[static_cast<std::size_t>(digits)];
        value *= power10;
        // Under the default rounding mode ties go to the even neighbour: 0.125 with two digits is
        // scaled to 12.5, rounded to 12 and gives 0.12. FormatCustom, by contrast, rounds such
        // ties away from zero.
        value = std::nearbyint(value);
        value /= power10;
    }
    return value;
}

float Numbers::Round(float value, int digits)
{
    if (digits < 0 || digits > 6) throw InvalidArgumentError("Rounding digits must be between 0 and 6.");
    // Floats are whole numbers from 2^23 on, so values past this bound need no rounding either.
    if (std::fabs(value) < 1e8f) {
        const float power10 = Power10Single[static_cast<std::size_t>(digits)];
        value *= power10;
        value = std::nearbyint(value);
        value /= power10;
    }
    return value;
}

std::optional<double> Numbers::TryParseDouble(std::string_view text)
{
    return ParseFloat<double>(text);
}

std::optional<float> Numbers::TryParseFloat(std::string_view text)
{
    return ParseFloat<float>(text);
}

std::optional<std::int32_t> Numbers::TryParseInt32(std::string_view text, const Culture& culture)
{
    return ParseInteger<std::int32_t>(text, culture);
}

std::optional<std::int64_t> Numbers::TryParseInt64(std::string_view text, const Culture& culture)
{
    return ParseInteger<std::int64_t>(text, culture);
}

// The limits are tested before the cast because converting an out-of-range double is undefined
// behaviour. Values in between are cut toward zero, so -2.9 gives -2.
std::int32_t Numbers::SaturateToInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t Numbers::SaturateToInt64(double value)
{
    if (std::isnan(value)) return 0;
    // The bound is 2^63 because the largest int64 has no exact double; a value equal to the bound
    // would already overflow the cast.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace kitmoor
