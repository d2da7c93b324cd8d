#include "editor/shell/TextEntry.h"

#include "support/Text.h"

namespace kitmoor {

namespace {

bool Scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

std::size_t Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

void Append(std::string& text, char32_t c)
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

} // namespace

void TextEntry::RemoveLast(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

bool TextEntry::TypeSearch(std::string& query, char32_t character, std::size_t units)
{
    if (character == Backspace) {
        RemoveLast(query);
        return true;
    }
    if (character <= 31 || (character >= 127 && character <= 159) || !Scalar(character)) return false;
    if (Text::Length(query) + Units(character) > units) return false;
    Append(query, character);
    return true;
}

void TextEntry::TypeNumber(std::string& text, bool& replace, char32_t character)
{
    if (character == Backspace) {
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
    Append(text, character);
}

} // namespace kitmoor
