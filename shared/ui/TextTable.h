#pragma once

#include "shared/ui/GameText.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kitmoor {

// The state behind GameText: a table of Spanish source texts and their translations, read from
// tab-separated lines, with its templates and a translation cache.
class TextTable {
public:
    // A malformed or duplicate line, or a translation whose slot markers differ from its
    // source's, is an InvalidDataError.
    TextTable(std::string_view tsv, std::string language);
    ~TextTable();
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    const std::string& Language() const { return language_; }
    std::size_t Count() const { return exact_.size(); }
    const std::vector<GameText::Template>& Templates() const { return templates_; }
    std::size_t CachedCount() const { return cache_.size(); }

    std::string Get(std::string_view key, std::string_view fallback) const;
    std::string Translate(std::string_view text);
    std::string Resolve(std::string_view text, bool splitComposite) const;

    static constexpr std::size_t CacheLimit = 1024;
    static constexpr std::size_t MaxTranslatedLength = 4096;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using TextMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

    std::string Fill(const GameText::Template& entry, std::string_view text) const;

    TextMap exact_;
    std::vector<GameText::Template> templates_;
    TextMap cache_;
    std::unique_ptr<re2::RE2> slot_;
    std::string language_;
};

} // namespace kitmoor
