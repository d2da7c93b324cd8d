#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text is UTF-8 everywhere; where the system counts, orders or case-maps characters it means
// UTF-16 code units, so these helpers work in those terms.
namespace kitmoor {

struct Text {
    // Ill-formed UTF-8 becomes U+FFFD, one per maximal bad subsequence.
    static std::u16string ToUtf16(std::string_view utf8);
    // A lone surrogate becomes U+FFFD.
    static std::string ToUtf8(std::u16string_view utf16);

    static bool IsValidUtf8(std::string_view utf8);

    // Length in UTF-16 code units.
    static std::size_t Length(std::string_view utf8);
    // The longest start of the text of at most that many UTF-16 code units that ends on a whole
    // code point, so a pair of surrogates is never split. Ill-formed UTF-8 becomes U+FFFD first.
    static std::string Truncate(std::string_view utf8, std::size_t units);

    // Ordinal comparison by UTF-16 code units: negative, zero or positive.
    static int CompareOrdinal(std::string_view a, std::string_view b);
    static bool LessOrdinal(std::string_view a, std::string_view b) { return CompareOrdinal(a, b) < 0; }
    static bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b);

    // Simple invariant case mapping per UTF-16 code unit (ToUpperInvariant / ToLowerInvariant).
    static char16_t ToUpper(char16_t c);
    static char16_t ToLower(char16_t c);
    static std::string ToUpperInvariant(std::string_view utf8);
    static std::string ToLowerInvariant(std::string_view utf8);

    // Unicode white space as char.IsWhiteSpace.
    static bool IsWhiteSpace(char16_t c);
    static bool IsNullOrWhiteSpace(std::string_view utf8);
    // Trim / TrimStart / TrimEnd of Unicode white space.
    static std::string Trim(std::string_view utf8);
    static std::string TrimStart(std::string_view utf8);
    static std::string TrimEnd(std::string_view utf8);

    // U+0000-001F and U+007F-009F.
    static bool IsControl(char16_t c);
    static bool ContainsControl(std::string_view utf8);
};

} // namespace kitmoor
