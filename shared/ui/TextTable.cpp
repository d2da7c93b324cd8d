/*
 * Parses tab-separated lines into a map of exact texts and, for sources with numbered slots, a
 * list of regular expression templates. Translate answers from its cache or through Resolve, which
 * tries the exact text, the templates, the trimmed text and finally the pieces between separators.
 * Fill puts a matched template's captures into its translation and may send them back through
 * Resolve. Translate changes the cache without taking a lock, so simultaneous callers must
 * serialize it.
 */
#include "shared/ui/TextTable.h"

#include "support/Errors.h"
#include "support/Text.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>

namespace kitmoor {

namespace {

// Position and Length are byte offsets covering the braces too; Number keeps the digits as text,
// so {1} and {01} are different slots.
struct Marker {
    std::size_t Position;
    std::size_t Length;
    std::string Number;
};

// Lists the markers from left to right: "{0} de {12}" gives position 0, length 3, number "0", then
// position 7, length 4, number "12". A marker is at least three bytes long, so the scan always
// advances.
std::vector<Marker> Markers(const re2::RE2& slot, std::string_view text)
{
    std::vector<Marker> markers;
    re2::StringPiece groups[2];
    std::size_t from = 0;
    while (from < text.size() && slot.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), re2::RE2::UNANCHORED, groups, 2)) {
        const auto position = static_cast<std::size_t>(groups[0].data() - text.data());
        markers.push_back({position, groups[0].size(), std::string(groups[1].data(), groups[1].size())});
        from = position + groups[0].size();
    }
    return markers;
}

// Sorting lets a translation reorder its slots, while repeats still count: a source with {0} twice
// needs {0} twice in the translation.
std::vector<std::string> SortedMarkerTexts(const re2::RE2& slot, std::string_view text)
{
    std::vector<std::string> texts;
    for (const auto& marker : Markers(slot, text)) texts.emplace_back(text.substr(marker.Position, marker.Length));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Captured texts of these templates are themselves translated (they carry team names, stages…).
bool ResolvesCapture(std::string_view source, std::string_view slot)
{
    static constexpr std::string_view EverySlot[] = {"Procesando... {0}", "Procesando… {0}", "Ganó el equipo {0}", "GANO TU EQUIPO {0}",
                                                     "GANO EL EQUIPO {0}"};
    for (const auto candidate : EverySlot)
        if (source == candidate) return true;
    // Here only slot 1 is translated; slot 0 is inserted as captured.
    return source == "PISO {0}/6 / {1}" && slot == "1";
}

} // namespace

std::string GameText::Template::ToString() const
{
    return "Template { Source = " + Source + ", Pattern = " + (Pattern ? Pattern->pattern() : std::string()) +
           ", Translation = " + Translation + " }";
}

TextTable::TextTable(std::string_view tsv, std::string language)
    : slot_(std::make_unique<re2::RE2>(R"(\{(\d+)\})")), language_(std::move(language))
{
    // A UTF-8 byte order mark would otherwise become part of the first key, or hide a leading '#'.
    if (tsv.substr(0, 3) == "\xEF\xBB\xBF") tsv.remove_prefix(3);
    std::vector<std::pair<std::string, std::string>> withSlots; // in file order
    std::size_t start = 0;
    while (start < tsv.size()) {
        std::size_t end = tsv.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = tsv.size();
        const std::string_view line = tsv.substr(start, end - start);
        // A CR LF pair is skipped as one line end. On a last line without a line end, start passes
        // the size and the loop stops.
        start = end + (tsv.substr(end, 2) == "\r\n" ? 2 : 1);
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        // A line needs exactly one tab, and its source must not be in the table yet.
        if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos || exact_.find(line.substr(0, tab)) != exact_.end())
            throw InvalidDataError("Invalid/duplicate translation: " + std::string(line));
        std::string source(line.substr(0, tab));
        std::string translation(line.substr(tab + 1));
        if (SortedMarkerTexts(*slot_, source) != SortedMarkerTexts(*slot_, translation))
            throw InvalidDataError("Translation slots differ: " + source);
        // This copy must come before the strings are moved into the map below.
        if (!Markers(*slot_, source).empty()) withSlots.emplace_back(source, translation);
        exact_.emplace(std::move(source), std::move(translation));
    }

    // Longest fixed text first, so a template never shadows a more specific one.
    std::vector<std::pair<std::size_t, std::size_t>> order; // (fixed length, index)
    for (std::size_t i = 0; i < withSlots.size(); ++i) {
        std::string fixed = withSlots[i].first;
        const auto markers = Markers(*slot_, fixed);
        // Erasing from the last marker back keeps the earlier positions valid. "PISO {0}/6 / {1}"
        // becomes "PISO /6 / ", a fixed length of 10.
        for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) fixed.erase(marker->Position, marker->Length);
        order.emplace_back(Text::Length(fixed), i);
    }
    // The stable sort leaves templates of equal fixed length in file order, which decides between
    // them when both match.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    re2::RE2::Options options;
    options.set_log_errors(false);
    for (const auto& [length, index] : order) {
        const auto& [source, translation] = withSlots[index];
        // The pattern covers the whole text: quoted literal parts alternate with lazy groups, so
        // "PISO {0}/6 / {1}" gets groups p0 and p1. The dot does not match a newline, so a slot
        // cannot span lines.
        std::string pattern = "\\A";
        std::size_t literalStart = 0;
        std::map<std::string, int> seen;
        for (const auto& marker : Markers(*slot_, source)) {
            pattern += re2::RE2::QuoteMeta(re2::StringPiece(source.data() + literalStart, marker.Position - literalStart));
            // RE2 rejects duplicate group names, so a second {0} becomes p0_2.
            const int repeat = ++seen[marker.Number];
            pattern += "(?P<p" + marker.Number + (repeat > 1 ? "_" + std::to_string(repeat) : "") + ">.*?)";
            literalStart = marker.Position + marker.Length;
        }
        pattern += re2::RE2::QuoteMeta(re2::StringPiece(source.data() + literalStart, source.size() - literalStart));
        pattern += "\\z";
        // RE2 matches in time linear in the text and never backtracks, so with texts of at most
        // 4096 characters a match stays far below any sensible time-out; none is needed.
        auto compiled = std::make_shared<const re2::RE2>(pattern, options);
        if (!compiled->ok()) throw InvalidDataError("Invalid translation template: " + source);
        templates_.push_back({source, std::move(compiled), translation});
    }
}

TextTable::~TextTable() = default;

// Looks up the exact key only, without templates or cache; another language or an unknown key
// gives the fallback.
std::string TextTable::Get(std::string_view key, std::string_view fallback) const
{
    if (language_ == "en") {
        const auto found = exact_.find(key);
        if (found != exact_.end()) return found->second;
    }
    return std::string(fallback);
}

std::string TextTable::Translate(std::string_view text)
{
    if (language_ != "en") return std::string(text);
    const std::size_t length = Text::Length(text);
    if (length < 1 || length > MaxTranslatedLength) return std::string(text);
    if (const auto found = cache_.find(text); found != cache_.end()) return found->second;
    std::string result = Resolve(text, true);
    // A full cache is emptied whole rather than evicting single entries. Texts that resolve to
    // themselves are cached too, which saves repeating the template search.
    if (cache_.size() >= CacheLimit) cache_.clear();
    cache_.emplace(std::string(text), result);
    return result;
}

// Returns an empty string when the text does not match; Resolve calls it only after a full match.
std::string TextTable::Fill(const GameText::Template& entry, std::string_view text) const
{
    const re2::RE2& pattern = *entry.Pattern;
    const int groups = pattern.NumberOfCapturingGroups();
    // One extra entry, because index 0 holds the whole match.
    std::vector<re2::StringPiece> captures(static_cast<std::size_t>(groups) + 1);
    if (!pattern.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::ANCHOR_BOTH, captures.data(), groups + 1))
        return {};
    std::map<std::string, std::string, std::less<>> values;
    // The map is ordered by group index, so p0_2 is read after p0 and overwrites slot "0".
    for (const auto& [index, name] : pattern.CapturingGroupNames()) {
        // "p<n>" or "p<n>_<k>": later groups come later in the text, and the last capture counts.
        const std::string slot = name.substr(1, name.find('_') == std::string::npos ? std::string::npos : name.find('_') - 1);
        const auto& capture = captures[static_cast<std::size_t>(index)];
        std::string value(capture.data() ? capture.data() : "", capture.size());
        // The templates that resolve captures all have fixed text, so a capture is shorter than
        // the text it came from and the recursion ends.
        values[slot] = ResolvesCapture(entry.Source, slot) ? Resolve(value, true) : std::move(value);
    }
    std::string result;
    std::size_t copied = 0;
    // Markers are located in the translation before filling, so a captured value that itself
    // contains {1} is inserted literally.
    for (const auto& marker : Markers(*slot_, entry.Translation)) {
        result.append(entry.Translation, copied, marker.Position - copied);
        const auto found = values.find(marker.Number);
        result += found != values.end() ? found->second : entry.Translation.substr(marker.Position, marker.Length);
        copied = marker.Position + marker.Length;
    }
    result.append(entry.Translation, copied);
    return result;
}

std::string TextTable::Resolve(std::string_view text, bool splitComposite) const
{
    // A text that contains a literal marker skips the exact entry and goes on to the templates.
    if (const auto found = exact_.find(text); found != exact_.end() && Markers(*slot_, text).empty()) return found->second;

    // For a text with " · ", only templates that contain this separator are tried. Otherwise "Ganó
    // el equipo {0}" would take "A · B" as one capture instead of leaving the parts to be split.
    const bool composite = text.find(" · ") != std::string_view::npos;
    for (const auto& entry : templates_) {
        if (composite && entry.Source.find(" · ") == std::string::npos) continue;
        // The first match wins, which is why the templates must stay sorted by fixed length.
        if (re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *entry.Pattern)) return Fill(entry, text);
    }

    const std::string trimmed = Text::Trim(text);
    // Retries without the surrounding whitespace and puts it back around the result. The size
    // check stops an already trimmed text from recursing on itself; if nothing changes, splitting
    // is still tried.
    if (!trimmed.empty() && trimmed.size() != text.size()) {
        const std::string resolved = Resolve(trimmed, false);
        if (resolved != trimmed) {
            const auto at = text.find(trimmed);
            return std::string(text.substr(0, at)) + resolved + std::string(text.substr(at + trimmed.size()));
        }
    }

    if (splitComposite) {
        // " / " is tried only if splitting at " · " changed nothing. Pieces are resolved without
        // further splitting, so "A · B / C" is handled as "A" and "B / C".
        for (const std::string_view separator : {std::string_view(" · "), std::string_view(" / ")}) {
            if (text.find(separator) == std::string_view::npos) continue;
            std::string joined;
            bool changed = false;
            std::size_t from = 0;
            while (true) {
                const auto at = text.find(separator, from);
                const std::string_view piece = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
                const std::string resolved = Resolve(piece, false);
                changed = changed || resolved != piece;
                joined += resolved;
                if (at == std::string_view::npos) break;
                joined += separator;
                from = at + separator.size();
            }
            // One changed piece is enough; the others are joined back as they were.
            if (changed) return joined;
        }
    }
    return std::string(text);
}

} // namespace kitmoor
