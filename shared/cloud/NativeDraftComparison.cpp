/*
 * Compares two JSON documents member by member and turns each mismatch into display text in
 * Spanish. Walk descends both trees together, carrying a path built from labels, and adds one
 * entry where the values can't be split further. Label depends on that path, because the start of
 * the path decides which article field list is searched. Value words the two sides of an entry.
 * Nothing here changes the documents, and the results hold their own strings.
 */
#include "shared/cloud/NativeDraftComparison.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CanonicalJson.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kitmoor {

namespace {

// Label searches this table first, so a key listed here hides the article kinds' own label for it.
// "Partículas" and "Sonido" are also matched as path prefixes in Label, so rewording either here
// means changing it there too. The size is written out: a new row needs it raised or the
// initialiser doesn't compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> Labels = {{
    {"name", "Nombre"},
    {"description", "Descripción"},
    {"price", "Precio en espyras"},
    {"rarity", "Rareza"},
    {"status", "Estado editorial"},
    {"acquisition", "Adquisición"},
    {"calibration", "Calibración"},
    {"baseline", "Base de calibración"},
    {"reference", "Equipamiento"},
    {"body", "Carrocería"},
    {"rig", "Montajes"},
    {"front", "Eje delantero"},
    {"rear", "Eje trasero"},
    {"model", "Modelo"},
    {"audio", "Sonido"},
    {"emitters", "Partículas"},
    {"entry", "Contenido compilado"},
    {"center", "Centro"},
    {"height", "Altura"},
    {"track", "Separación"},
    {"color", "Color"},
    {"links", "Vínculos"},
    {"thumbnail", "Miniatura"},
    {"mesh", "Modelo 3D"},
    {"sound", "Audio"},
    {"source", "Fuente"},
    {"sourceHash", "Modelo fuente"},
    {"wheel", "Ruedas"},
    {"cannon", "Cañón"},
    {"nitro", "Nitro"},
    {"explosion", "Explosión"},
    {"engine", "Motor"},
    {"tombstone", "Lápida"},
    {"projectile", "Proyectil"},
    {"interiors", "Chasis e interiores"},
    {"boxes", "Cajas"},
    {"position", "Posición"},
    {"size", "Tamaño"},
    {"rotation", "Rotación"},
    {"radius", "Radio"},
    {"width", "Ancho"},
    {"enabled", "Activado"},
}};

// Matched against the whole text of a string, case included. Value isn't told which key the string
// came from, so these words apply wherever the text turns up.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> Words = {{
    {"draft", "Borrador"},
    {"ready", "Incluir en publicación"},
    {"comun", "Común"},
    {"raro", "Raro"},
    {"epico", "Épico"},
    {"legendario", "Legendario"},
}};

// Bookkeeping members of a document, not content.
constexpr std::array<std::string_view, 3> Skipped = {"version", "schema", "id"};

// Null is of no kind, so callers can pass a missing member straight in.
bool Is(const JsonNode* node, JsonKind kind)
{
    return node && node->Kind() == kind;
}

// Neither side is anything but the kind, and one side is it; a missing side counts as empty.
bool Both(const JsonNode* a, const JsonNode* b, JsonKind kind)
{
    // A missing array against one of three elements passes, so its elements are walked singly; a
    // string against an object fails and ends up as one difference. Two nulls fail as well.
    return (Is(a, kind) || Is(b, kind)) && (!a || Is(a, kind)) && (!b || Is(b, kind));
}

const JsonNode* Member(const JsonNode* object, std::string_view key)
{
    return object ? object->Get(key) : nullptr;
}

// Null past the end lets Visit walk arrays of unequal length with one index.
const JsonNode* Element(const JsonNode* array, std::size_t index)
{
    return array && index < array->Count() ? array->At(index) : nullptr;
}

class Walk {
public:
    std::vector<NativeDraftComparison::Difference> Differences;

    // The order of the tests matters: equality first, then containers, and whatever is left is a
    // difference.
    void Visit(const JsonNode* local, const JsonNode* shared, const std::string& path)
    {
        if (!local && !shared) return;
        // Equal text settles a whole subtree without descending. Unequal text only sends the pair
        // on to the finer checks below.
        if (local && shared && JsonWriter::Compact(local) == JsonWriter::Compact(shared)) return;
        // The canonical form writes a number as its decimal, so 1 and 1.0 read alike.
        if (Is(local, JsonKind::Number) && Is(shared, JsonKind::Number) &&
            CanonicalJson::Text(local) == CanonicalJson::Text(shared))
            return;
        // An empty object against a missing one gives no keys, so it reports nothing.
        if (Both(local, shared, JsonKind::Object)) {
            std::vector<std::string> keys;
            for (const JsonNode* side : {local, shared}) {
                if (!side) continue;
                for (const JsonMember& member : side->Members())
                    if (std::find(keys.begin(), keys.end(), member.Name) == keys.end()) keys.push_back(member.Name);
            }
            for (const std::string& key : keys) {
                // The path is empty only while the root's members are walked, so an "id" inside a
                // nested object is still compared.
                if (path.empty() && std::find(Skipped.begin(), Skipped.end(), key) != Skipped.end()) continue;
                // Label gets the path of the parent. For "color" in the first element of
                // "emitters" that is "Partículas 1", and the member's own path becomes "Partículas
                // 1 / Color".
                const std::string label = NativeDraftComparison::Label(key, path);
                Visit(Member(local, key), Member(shared, key), path.empty() ? label : path + " / " + label);
            }
            return;
        }
        if (Both(local, shared, JsonKind::Array)) {
            // Elements are paired by position, not by content. Local [a, b] against shared [x, a,
            // b] gives three differences: a with x, b with a, and nothing with b.
            const std::size_t length = std::max(local ? local->Count() : 0, shared ? shared->Count() : 0);
            for (std::size_t i = 0; i < length; ++i)
                Visit(Element(local, i), Element(shared, i), path + " " + std::to_string(i + 1));
            return;
        }
        // Reached by unequal plain values, by two sides of different kinds, and by a plain value
        // that one side lacks.
        Differences.push_back({path, NativeDraftComparison::Value(local), NativeDraftComparison::Value(shared)});
    }
};

// An empty result means the key is not in the list; Label then falls back on the key.
std::string_view FieldLabel(const std::vector<ArticleField>& fields, std::string_view key)
{
    for (const ArticleField& field : fields)
        if (field.Key == key) return field.Label;
    return {};
}

} // namespace

std::vector<NativeDraftComparison::Difference> NativeDraftComparison::Differences(const JsonNode* local,
                                                                                  const JsonNode* shared)
{
    Walk walk;
    walk.Visit(local, shared, "");
    // A member of a local variable is not moved on return by itself; without std::move the whole
    // vector would be copied.
    return std::move(walk.Differences);
}

std::vector<NativeDraftComparison::Difference> NativeDraftComparison::Differences(const NativeDraftConflict& conflict)
{
    return Differences(conflict.Local.get(), conflict.Remote.get());
}

std::string NativeDraftComparison::Label(std::string_view key, std::string_view parentPath)
{
    for (const auto& [name, label] : Labels)
        if (name == key) return std::string(label);
    // The path begins with the label of the top-level member, so one prefix test covers the whole
    // subtree: "Partículas 2" still selects the emitter fields. Other paths, the empty one
    // included, use the model fields.
    const std::vector<ArticleField>& fields = parentPath.starts_with("Partículas") ? ArticleKinds::EmitterFields()
                                              : parentPath.starts_with("Sonido")   ? ArticleKinds::AudioFields()
                                                                                   : ArticleKinds::ModelFields();
    const std::string_view label = FieldLabel(fields, key);
    return std::string(label.empty() ? key : label);
}

std::string NativeDraftComparison::Value(const JsonNode* node)
{
    // An absent value and an empty string get different words, so the author can tell a removed
    // text from a cleared one.
    if (!node) return "Sin valor";
    if (node->IsString()) {
        const std::string& text = node->GetString();
        if (text.empty()) return "Vacío";
        for (const auto& [value, word] : Words)
            if (value == text) return std::string(word);
        return text;
    }
    if (node->IsBoolean()) return node->GetBoolean() ? "Sí" : "No";
    // Numbers are written as they stand, and so are objects and arrays, which get here when the
    // other side is of another kind.
    return JsonWriter::Compact(node);
}

} // namespace kitmoor
