/*
 * Maps locale names to three fixed sets of number symbols, with the invariant one as the fallback.
 * Current hands the first non-empty environment variable to FromLocaleName, which compares names
 * in normalized form. Each culture is a function-local static, built on first use, so callers may
 * keep the returned reference.
 */
#include "support/Culture.h"

#include <cstdlib>
#include <string_view>

namespace kitmoor {

namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "es_AR.UTF-8@euro" -> "es-ar": the codeset and modifier say nothing about numbers.
std::string NormalizedLocaleName(std::string_view name)
{
    std::string normalized;
    for (char c : name) {
        if (c == '.' || c == '@') break;
        normalized += c == '_' ? '-' : AsciiLower(c);
    }
    return normalized;
}

} // namespace

const Culture& Culture::Invariant()
{
    static const Culture culture{"", ".", ",", "-", "+", "NaN", "Infinity", "-Infinity"};
    return culture;
}

const Culture& Culture::EsAr()
{
    static const Culture culture{"es-AR", ",", ".", "-", "+", "NaN", "∞", "-∞"};
    return culture;
}

const Culture& Culture::EnUs()
{
    static const Culture culture{"en-US", ".", ",", "-", "+", "NaN", "∞", "-∞"};
    return culture;
}

const Culture& Culture::FromLocaleName(const std::string& name)
{
    const std::string normalized = NormalizedLocaleName(name);
    if (normalized == "es-ar") return EsAr();
    if (normalized == "en-us") return EnUs();
    return Invariant();
}

const Culture& Culture::Current()
{
    // The first variable set decides even when its locale is unknown: LC_ALL=C gives the invariant
    // culture although LANG may say es_AR.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return FromLocaleName(value);
    }
    return Invariant();
}

} // namespace kitmoor
