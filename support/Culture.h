#pragma once

#include <string>

namespace kitmoor {

// The number-formatting half of a .NET culture.
struct Culture {
    std::string Name;            // "" for the invariant culture
    std::string DecimalSeparator;
    std::string GroupSeparator;
    std::string NegativeSign;
    std::string PositiveSign;
    std::string NaNSymbol;
    std::string PositiveInfinitySymbol;  // "Infinity" invariant, "∞" for the ICU cultures
    std::string NegativeInfinitySymbol;

    static const Culture& Invariant();
    static const Culture& EsAr();
    static const Culture& EnUs();
    // From LC_ALL, LC_NUMERIC or LANG (first non-empty wins), read on every call; invariant when unknown.
    static const Culture& Current();
    // By name ("es-AR", "es_AR.UTF-8", "en-US" …), ignoring case; invariant when unknown.
    static const Culture& FromLocaleName(const std::string& name);
};

} // namespace kitmoor
