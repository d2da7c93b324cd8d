#pragma once

#include "support/Text.h"

#include <cstddef>
#include <string>

namespace kitmoor {

// Typed text is kept as UTF-8 while its limits count UTF-16 code units, so a character goes in
// whole or not at all and no lone surrogate is ever kept.
struct TypedText {
    // A Unicode scalar value: in range and not a surrogate.
    static bool Scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

    static std::size_t Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

    static void Append(std::string& text, char32_t c)
    {
        std::u16string units;
        if (c > 0xFFFF) {
            const char32_t v = c - 0x10000;
            units = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
        } else {
            units = {static_cast<char16_t>(c)};
        }
        text += Text::ToUtf8(units);
    }

    // The text is well-formed, so its last code point starts at the last non-continuation byte.
    static void RemoveLast(std::string& text)
    {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty()) text.pop_back();
    }
};

} // namespace kitmoor
