/*
 * Decodes, measures, compares, case-maps and trims UTF-8 text in terms of UTF-16 code units. The
 * functions that read UTF-8 go through DecodeNext, which moves a byte index forward by at least
 * one each time, so their loops end and ill-formed input turns into U+FFFD instead of an error.
 * CodeUnits wraps the same decoder for the two comparisons, which must step through two texts in
 * parallel. Nothing is kept between calls. Trimming works on views into the caller's bytes and
 * copies just at the end.
 */
#include "support/Text.h"

#include <unicode/uchar.h>

#include <cstring>

namespace kitmoor {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one scalar value at i and advances past it. An ill-formed sequence yields U+FFFD and
// consumes only its maximal valid prefix (at least one byte), so the next byte starts afresh.
char32_t DecodeNext(std::string_view s, std::size_t& i, bool& ok)
{
    // Plain char may be signed, which would turn bytes from 0x80 up into negative numbers and
    // break every range test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Read without a bounds check: callers must make sure that i < s.size().
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need = 0;
    char32_t cp = 0;
    // The range allowed for the next continuation byte. Some lead bytes narrow it for the byte
    // right after them; the loop then widens it again.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 are left out because they could only spell values below 0x80, which already have a
    // one-byte form.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        // E0 followed by less than A0 would be an overlong form of a value below U+0800.
        if (b0 == 0xE0) lo = 0xA0;
        // ED followed by more than 9F would encode a surrogate, U+D800 to U+DFFF.
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        // F0 followed by less than 90 would be an overlong form of a value below U+10000.
        if (b0 == 0xF0) lo = 0x90;
        // F4 followed by more than 8F would pass U+10FFFF, the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        ok = false;
        return Replacement;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < need; ++n, ++k) {
        if (k >= s.size() || byte(k) < lo || byte(k) > hi) {
            // Byte k is not consumed, as it may start a character of its own: E2 82 41 gives one
            // U+FFFD and then 'A'.
            i = k;
            ok = false;
            return Replacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
        cp = (cp << 6) | (byte(k) & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    i = k;
    return cp;
}

char32_t DecodeNext(std::string_view s, std::size_t& i)
{
    bool ok = true;
    return DecodeNext(s, i, ok);
}

// Does not check cp, so a surrogate would come out as ill-formed UTF-8. Callers replace or rule
// out surrogates first.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsAscii(std::string_view s)
{
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Walks UTF-8 text as the UTF-16 code units it converts to.
class CodeUnits {
public:
    explicit CodeUnits(std::string_view s) : s_(s) {}

    // Returns false at the end of the text and then leaves unit as it was.
    bool Next(char16_t& unit)
    {
        // The second half of a pair goes out before more bytes are read, even when the text has
        // already ended.
        if (pending_ != 0) {
            unit = pending_;
            pending_ = 0;
            return true;
        }
        if (i_ >= s_.size()) return false;
        const char32_t cp = DecodeNext(s_, i_);
        if (cp < 0x10000) {
            unit = static_cast<char16_t>(cp);
        } else {
            // U+1F600 less 0x10000 is 0xF600: the top ten bits, 0x3D, give D83D and the low ten,
            // 0x200, give DE00.
            unit = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            pending_ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        return true;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    // Zero means nothing is waiting. A low surrogate is never zero, and a U+0000 in the text does
    // not pass through here.
    char16_t pending_ = 0;
};

template <typename Map>
std::string MapCase(std::string_view utf8, Map map)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = DecodeNext(utf8, i);
        // A code point from 0x10000 up would be two surrogates, which map to themselves, so it is
        // copied without calling map.
        AppendUtf8(out, cp < 0x10000 ? static_cast<char32_t>(map(static_cast<char16_t>(cp))) : cp);
    }
    return out;
}

// A mapping counts only when it stays a single BMP code unit; surrogates map to themselves.
char16_t SingleUnit(char16_t c, UChar32 mapped)
{
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    if (mapped < 0 || mapped > 0xFFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) return c;
    return static_cast<char16_t>(mapped);
}

} // namespace

std::u16string Text::ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for the whole result: no sequence gives more units than it has bytes (four bytes give
    // two units, one bad byte gives one).
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = DecodeNext(utf8, i);
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string Text::ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // falls through to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // Undoes the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out, Replacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

bool Text::IsValidUtf8(std::string_view utf8)
{
    bool ok = true;
    std::size_t i = 0;
    while (ok && i < utf8.size()) {
        // Most text is ASCII: eight bytes at a time while it is.
        for (std::uint64_t word; i + sizeof word <= utf8.size(); i += sizeof word) {
            // Copied rather than read through a cast pointer, since the text need not be aligned
            // for a 64-bit read.
            std::memcpy(&word, utf8.data() + i, sizeof word);
            // Tests the top bit of all eight bytes at once, so byte order does not matter.
            if (word & 0x8080808080808080u) break;
        }
        // Decodes one character, then the outer loop tries whole words again. This also handles a
        // tail shorter than eight bytes.
        if (i < utf8.size()) DecodeNext(utf8, i, ok);
    }
    return ok;
}

// Ill-formed sequences count one unit each, so the result equals ToUtf16(utf8).size().
std::size_t Text::Length(std::string_view utf8)
{
    std::size_t length = 0;
    std::size_t i = 0;
    while (i < utf8.size()) length += DecodeNext(utf8, i) < 0x10000 ? 1 : 2;
    return length;
}

std::string Text::Truncate(std::string_view utf8, std::size_t units)
{
    std::string out;
    std::size_t length = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = DecodeNext(utf8, i);
        // Counted before the test, so a character that would cross the limit is dropped whole:
        // U+1F600 with units = 1 gives an empty string.
        length += cp < 0x10000 ? 1 : 2;
        if (length > units) break;
        AppendUtf8(out, cp);
    }
    return out;
}

int Text::CompareOrdinal(std::string_view a, std::string_view b)
{
    // For ASCII, bytes and code units are the same numbers, so a byte comparison gives the same
    // order. Other text must be walked: U+1F600 sorts before U+FF5E because D83D < FF5E, although
    // its first byte F0 is above EF.
    if (IsAscii(a) && IsAscii(b)) {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    CodeUnits ua(a);
    CodeUnits ub(b);
    for (;;) {
        char16_t ca = 0;
        char16_t cb = 0;
        const bool ha = ua.Next(ca);
        const bool hb = ub.Next(cb);
        // A text that is the start of the other sorts first; both ending together means equal.
        if (!ha || !hb) return ha ? 1 : hb ? -1 : 0;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

// Byte lengths cannot serve as an early exit, because a case pair may differ in size: U+2C65 takes
// three bytes and its capital U+023A two.
bool Text::EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b)
{
    CodeUnits ua(a);
    CodeUnits ub(b);
    for (;;) {
        char16_t ca = 0;
        char16_t cb = 0;
        const bool ha = ua.Next(ca);
        const bool hb = ub.Next(cb);
        if (!ha || !hb) return ha == hb;
        if (ca != cb && ToUpper(ca) != ToUpper(cb)) return false;
    }
}

char16_t Text::ToUpper(char16_t c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    // The invariant culture keeps dotless i as it is; ICU alone would give 'I'.
    if (c == 0x0131) return c;
    // This is the one-to-one mapping, so U+00DF, whose full upper case is two letters, stays as it
    // is.
    return SingleUnit(c, u_toupper(c));
}

char16_t Text::ToLower(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    // Likewise the dotted capital I stays; ICU alone would give 'i'.
    if (c == 0x0130) return c;
    return SingleUnit(c, u_tolower(c));
}

std::string Text::ToUpperInvariant(std::string_view utf8)
{
    return MapCase(utf8, [](char16_t c) { return ToUpper(c); });
}

std::string Text::ToLowerInvariant(std::string_view utf8)
{
    return MapCase(utf8, [](char16_t c) { return ToLower(c); });
}

bool Text::IsWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // U+200B, the zero width space just past this range, does not count.
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool Text::IsNullOrWhiteSpace(std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = DecodeNext(utf8, i);
        // The size test must come before the narrowing cast, which would turn U+10020 into an
        // ordinary space.
        if (cp >= 0x10000 || !IsWhiteSpace(static_cast<char16_t>(cp))) return false;
    }
    return true;
}

namespace {

// Moves i past the character whether or not it is white space.
bool IsWhiteSpaceAt(std::string_view s, std::size_t& i)
{
    const char32_t cp = DecodeNext(s, i);
    return cp < 0x10000 && Text::IsWhiteSpace(static_cast<char16_t>(cp));
}

// What is left once leading and/or trailing white space is cut.
std::string_view TrimRange(std::string_view s, bool start, bool end)
{
    // The size stands for "nothing but white space so far", since no character can start there.
    std::size_t first = s.size();
    std::size_t last = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        if (!IsWhiteSpaceAt(s, i)) {
            if (first == s.size()) first = at;
            // One past the latest visible character: for "  a b " first ends as 2 and last as 5,
            // leaving "a b".
            last = i;
        }
    }
    if (first == s.size()) return {};
    const std::size_t begin = start ? first : 0;
    const std::size_t stop = end ? last : s.size();
    // Cuts the original bytes, so ill-formed sequences inside survive trimming unchanged, unlike
    // in Truncate.
    return s.substr(begin, stop - begin);
}

} // namespace

std::string Text::Trim(std::string_view utf8)
{
    return std::string(TrimRange(utf8, true, true));
}

std::string Text::TrimStart(std::string_view utf8)
{
    return std::string(TrimRange(utf8, true, false));
}

std::string Text::TrimEnd(std::string_view utf8)
{
    return std::string(TrimRange(utf8, false, true));
}

bool Text::IsControl(char16_t c)
{
    return c <= 0x001F || (c >= 0x007F && c <= 0x009F);
}

// A bare byte 0x85 decodes to U+FFFD and does not count, while C2 85 is U+0085 and does.
bool Text::ContainsControl(std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = DecodeNext(utf8, i);
        if (cp < 0x10000 && IsControl(static_cast<char16_t>(cp))) return true;
    }
    return false;
}

} // namespace kitmoor
