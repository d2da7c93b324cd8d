#pragma once

#include <cstddef>
#include <string>

namespace kitmoor {

// The typing rules of the catalog search and of an inspector field's typed number. Lengths count
// UTF-16 code units; a character goes in whole or not at all, so no lone surrogate is ever kept.
struct TextEntry {
    static constexpr char32_t Backspace = 8;
    static constexpr std::size_t SearchUnits = 60;
    static constexpr std::size_t NumberUnits = 16;

    // Backspace removes the last character; control characters are ignored; any other character
    // is appended when it fits. True for a backspace or an appended character.
    static bool TypeSearch(std::string& query, char32_t character, std::size_t units = SearchUnits);
    // Only digits, ",", "-" and "."; the first one after the field opens replaces the shown value.
    static void TypeNumber(std::string& text, bool& replace, char32_t character);
    // Drops the last code point of valid UTF-8 text.
    static void RemoveLast(std::string& text);
};

} // namespace kitmoor
