/*
 * Puts one shared text table behind the static GameText calls. Each call goes through Table, which
 * parses the embedded bytes the first time and then hands out the same object or the same failure.
 */
#include "shared/ui/GameText.h"

#include "shared/ui/TextTable.h"
#include "support/Errors.h"

#include <cstddef>

// The built-in table, embedded by the build.
extern "C" const unsigned char kitmoor_LocalizationEnTsv[];
extern "C" const std::size_t kitmoor_LocalizationEnTsvSize;

namespace kitmoor {

namespace {

// This program shows its interface in Spanish only.
constexpr const char* ProgramLanguage = "es";

TextTable& Table()
{
    struct State {
        std::unique_ptr<TextTable> Table;
        std::string Failure;
    };
    // The failure is stored, not thrown, because a static whose initializer throws is initialized
    // again on the next call; this way the bytes are parsed once.
    static State state = [] {
        State loaded;
        try {
            loaded.Table = std::make_unique<TextTable>(
                std::string_view(reinterpret_cast<const char*>(kitmoor_LocalizationEnTsv), kitmoor_LocalizationEnTsvSize), ProgramLanguage);
        } catch (const InvalidDataError& error) {
            loaded.Failure = error.what();
        }
        return loaded;
    }();
    if (!state.Table) throw InvalidDataError(state.Failure);
    return *state.Table;
}

bool IsAsciiLetterIgnoringCase(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

} // namespace

std::string GameText::Normalize(std::optional<std::string_view> language)
{
    // The result is not needed; the call makes a damaged table fail here as in the other
    // operations.
    Table();
    if (!language || language->size() < 2) return "es";
    const bool en = IsAsciiLetterIgnoringCase((*language)[0], 'e') && IsAsciiLetterIgnoringCase((*language)[1], 'n');
    // "EN" and "en-GB" pass, "eng" does not.
    return en && (language->size() == 2 || (*language)[2] == '-') ? "en" : "es";
}

std::string GameText::Get(std::string_view key, std::string_view fallback) { return Table().Get(key, fallback); }

std::string GameText::Translate(std::string_view text) { return Table().Translate(text); }

std::string GameText::Resolve(std::string_view text, bool splitComposite) { return Table().Resolve(text, splitComposite); }

} // namespace kitmoor
