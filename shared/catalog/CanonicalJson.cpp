#include "shared/catalog/CanonicalJson.h"

#include "support/JsonWriter.h"

#include "support/Text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

__extension__ typedef unsigned __int128 UInt128;

constexpr int MaxScale = 28;
constexpr UInt128 MaxCoefficient = (UInt128(1) << 96) - 1;

// A number as sign, significant digits and the exponent P for which the value is 0.digits × 10^P.
// Only the first digits are kept; a rounding decision needs no more than whether any non-zero
// digit follows them.
struct DecimalText {
    static constexpr int Kept = 40;
    bool Negative = false;
    char Digits[Kept];
    int Count = 0;             // kept significant digits, no trailing zeros
    bool MoreNonZero = false;  // a non-zero digit beyond the kept ones
    std::int64_t Exponent = 0;
};

std::optional<DecimalText> Split(std::string_view text)
{
    DecimalText result;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) result.Negative = text[i++] == '-';
    std::int64_t significant = 0; // significant digits seen, kept or not
    std::int64_t integerDigits = 0, leadingFractionZeros = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (significant == 0 && c == '0') {
                if (point) ++leadingFractionZeros;
                continue;
            }
            if (!point) ++integerDigits;
            if (significant < DecimalText::Kept) result.Digits[significant] = c;
            else if (c != '0') result.MoreNonZero = true;
            ++significant;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i >= text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    result.Count = static_cast<int>(std::min<std::int64_t>(significant, DecimalText::Kept));
    while (result.Count > 0 && result.Digits[result.Count - 1] == '0') --result.Count;
    if (result.Count == 0 && !result.MoreNonZero) return result; // zero
    result.Exponent = (integerDigits > 0 ? integerDigits : -leadingFractionZeros) + exponent;
    return result;
}

// The value times 10^scale, rounded to the nearest integer with ties to even; nullopt when it
// needs more than 96 bits.
std::optional<UInt128> Coefficient(const DecimalText& value, int scale)
{
    const std::int64_t whole = value.Exponent + scale; // digits before the point after scaling
    if (whole > 29) return std::nullopt;
    if (whole < 0) return UInt128(0);
    UInt128 c = 0;
    for (std::int64_t k = 0; k < whole; ++k) c = c * 10 + (k < value.Count ? value.Digits[k] - '0' : 0);
    if (whole < value.Count || (whole == value.Count && value.MoreNonZero)) {
        const char next = whole < value.Count ? value.Digits[whole] : '0';
        const bool more = whole + 1 < value.Count || value.MoreNonZero;
        if (next > '5' || (next == '5' && (more || (c & 1) != 0))) ++c;
    }
    if (c > MaxCoefficient) return std::nullopt;
    return c;
}

std::string ToDigits(UInt128 value)
{
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Significant digits (no trailing zeros) and P as above, in the general form.
std::string Format(bool negative, std::string_view digits, std::int64_t exponent)
{
    if (digits.empty()) return "0";
    std::string out;
    out.reserve(digits.size() + 8);
    if (negative) out += '-';
    const auto n = static_cast<std::int64_t>(digits.size());
    if (exponent - 1 <= -5) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += "E-";
        const std::int64_t e = 1 - exponent;
        if (e < 10) out += '0';
        out += std::to_string(e);
    } else if (exponent <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent), '0');
        out.append(digits);
    } else if (exponent >= n) {
        out.append(digits);
        out.append(static_cast<std::size_t>(exponent - n), '0');
    } else {
        out.append(digits.substr(0, static_cast<std::size_t>(exponent)));
        out += '.';
        out.append(digits.substr(static_cast<std::size_t>(exponent)));
    }
    return out;
}

// The general form of the nearest decimal, or nullopt when the magnitude is beyond it.
std::optional<std::string> GeneralForm(std::string_view text)
{
    const auto value = Split(text);
    if (!value) return std::nullopt;
    if (value->Count == 0 && !value->MoreNonZero) return "0";
    // Exact when the digits need a scale of at most 28 and a coefficient of at most 28 digits.
    const std::int64_t n = value->Count;
    if (!value->MoreNonZero && n - value->Exponent <= MaxScale && std::max(n, value->Exponent) <= 28)
        return Format(value->Negative, std::string_view(value->Digits, static_cast<std::size_t>(n)), value->Exponent);
    for (int scale = MaxScale; scale >= 0; --scale) {
        const auto c = Coefficient(*value, scale);
        if (!c) continue;
        if (*c == 0) return "0";
        std::string digits = ToDigits(*c);
        const auto exponent = static_cast<std::int64_t>(digits.size()) - scale;
        while (digits.back() == '0') digits.pop_back();
        return Format(value->Negative, digits, exponent);
    }
    return std::nullopt;
}

} // namespace

JsonPtr CanonicalJson::Form(const JsonNode* node)
{
    if (!node) return nullptr;
    switch (node->Kind()) {
    case JsonKind::Object: {
        std::vector<const JsonMember*> members;
        members.reserve(node->Count());
        for (const auto& member : node->Members()) members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const JsonMember* a, const JsonMember* b) { return Text::LessOrdinal(a->Name, b->Name); });
        JsonPtr result = JsonNode::Object();
        for (const auto* member : members) result->Add(member->Name, Form(member->Value.get()));
        return result;
    }
    case JsonKind::Array: {
        JsonPtr result = JsonNode::Array();
        for (const auto& item : node->Items()) result->Push(Form(item.get()));
        return result;
    }
    case JsonKind::Number: {
        if (node->IsNonFiniteNumber()) return node->Clone();
        auto general = GeneralForm(node->NumberText());
        return general ? JsonNode::NumberFromText(std::move(*general)) : node->Clone();
    }
    case JsonKind::String:
    case JsonKind::Boolean: break;
    }
    return node->Clone();
}

std::string CanonicalJson::Text(const JsonNode* node)
{
    const JsonPtr canonical = Form(node);
    return JsonWriter::Compact(canonical.get());
}

} // namespace kitmoor
