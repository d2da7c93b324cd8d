/*
 * Applies one typed character at a time to UTF-8 text held by the caller, measuring the limits in
 * UTF-16 units.
 */
#include "editor/shell/TextEntry.h"

#include "editor/vehicle/TypedText.h"
#include "support/Text.h"

namespace kitmoor {

void TextEntry::RemoveLast(std::string& text) { TypedText::RemoveLast(text); }

bool TextEntry::TypeSearch(std::string& query, char32_t character, std::size_t units)
{
    if (character == Backspace) {
        RemoveLast(query);
        return true;
    }
    if (character <= 31 || (character >= 127 && character <= 159) || !TypedText::Scalar(character)) return false;
    // A character outside the basic plane counts as two units: with 59 of 60 used, a letter fits
    // but an emoji would make 61 and is refused.
    if (Text::Length(query) + TypedText::Units(character) > units) return false;
    TypedText::Append(query, character);
    return true;
}

void TextEntry::TypeNumber(std::string& text, bool& replace, char32_t character)
{
    if (character == Backspace) {
        // While the shown value is still waiting to be replaced, a backspace clears it whole
        // instead of its last character.
        if (replace) {
            text.clear();
            replace = false;
        } else {
            RemoveLast(text);
        }
        return;
    }
    const bool accepted = (character >= '0' && character <= '9') || character == ',' || character == '-' ||
                          character == '.';
    if (!accepted || Text::Length(text) >= NumberUnits) return;
    if (replace) {
        text.clear();
        replace = false;
    }
    TypedText::Append(text, character);
}

} // namespace kitmoor
