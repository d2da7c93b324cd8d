#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace kitmoor {

// The way every drawn text takes to the screen. The interface is written in Spanish; the built-in
// table can carry it into English, but this program keeps the language at "es", so texts pass
// unchanged. The table is read and checked on first use of any operation, and a damaged table
// makes that use, and every later one, fail with an InvalidDataError.
struct GameText {
    // A table source with slot markers such as "{0}", matched as a whole text.
    struct Template {
        std::string Source;
        // Captures slot n in the group "p<n>" (a repeated slot in "p<n>_<k>"; the last one counts).
        std::shared_ptr<const re2::RE2> Pattern;
        std::string Translation;

        bool operator==(const Template&) const = default; // the pattern by identity
        std::string ToString() const;
    };

    // "en" for "en" or "en-…" in any ASCII case; "es" for everything else, nullopt included.
    static std::string Normalize(std::optional<std::string_view> language);
    // The key's translation in English; otherwise the fallback.
    static std::string Get(std::string_view key, std::string_view fallback);
    // The text as it should be shown in the current language.
    static std::string Translate(std::string_view text);
    // The translation step without the cache.
    static std::string Resolve(std::string_view text, bool splitComposite);
};

} // namespace kitmoor
