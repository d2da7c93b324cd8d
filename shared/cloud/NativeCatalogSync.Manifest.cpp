/*
 * Turns catalog items into their public form and checks that a manifest holds together. Validate
 * parses the documents, then checks ids, limits, listed assets, private sources, links and default
 * equipment, and throws at the first failure. It serves both sides: Download calls it on a
 * received manifest, Prepare on one it has just built from PublicVehicle and PublicArticle.
 * References supplies the asset names in both directions, so a file name it does not return is
 * neither listed by Prepare nor required by Validate.
 */
#include "shared/cloud/NativeCatalogSync.h"

#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CanonicalJson.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativePaint.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kitmoor {

namespace {

constexpr std::string_view ForeignRelease = "Publicación de otro producto/instancia";
constexpr std::string_view BadCatalog = "Catálogo duplicado o demasiado grande";

// The text of a non-empty string member.
std::optional<std::string> NamedFile(const JsonNode* object, std::string_view key)
{
    const JsonNode* node = object && object->IsObject() ? object->Get(key) : nullptr;
    if (!node || !node->IsString() || node->GetString().empty()) return std::nullopt;
    return node->GetString();
}

// Accepts null and non-objects, so lookups can be chained: NamedFile(Member(entry, "sound"),
// "file") gives nullopt if a step is absent.
const JsonNode* Member(const JsonNode* object, std::string_view key)
{
    return object && object->IsObject() ? object->Get(key) : nullptr;
}

bool HasText(const JsonNode& object, std::string_view key, std::string_view text)
{
    const JsonNode* node = object.IsObject() ? object.Get(key) : nullptr;
    return node && node->IsString() && node->GetString() == text;
}

// A missing list is an error here and not an empty list, so a manifest without items must still
// carry empty arrays.
const JsonNode& List(const JsonNode& manifest, std::string_view key)
{
    const JsonNode* list = manifest.Get(key);
    if (!list) throw InvalidOperationError("The JSON node is a null, not an array.");
    list->RequireKind(JsonKind::Array);
    return *list;
}

// Takes plain strings as well, through the conversion to optional, and drops empty ones so that an
// unset file does not become a reference.
void Add(std::vector<std::string>& names, const std::optional<std::string>& name)
{
    if (name && !name->empty()) names.push_back(*name);
}

// The readers of the release documents, which take their JSON text.
LocalVehicle ReadVehicle(const JsonNode* element) { return LocalVehicle::Parse(JsonWriter::Compact(element)); }
NativeArticle ReadArticle(const JsonNode* element) { return NativeArticle::Parse(JsonWriter::Compact(element)); }

// A string "kind" is what tells an article from a vehicle; a document without one is read as a
// vehicle.
bool IsArticle(const JsonNode& document)
{
    const JsonNode* kind = Member(&document, "kind");
    return kind && kind->IsString();
}

// Whether the id names an item of the slot: a manifest item first, then the shipped garage.
class SlotIndex {
public:
    // Expects ids already found unique, as Validate does before building it; with repeats, emplace
    // would keep only the first slot.
    SlotIndex(const std::vector<LocalVehicle>& vehicles, const std::vector<NativeArticle>& articles)
    {
        for (const LocalVehicle& vehicle : vehicles) vehicles_.insert(vehicle.Id);
        for (const NativeArticle& article : articles) {
            const std::string& id = *article.Id;
            slots_.emplace(id, ArticleKinds::Row(article.Kind));
            // Kept apart because sound links are checked by kind and not by slot number.
            if (article.Kind == "sound") sounds_.insert(id);
        }
    }

    // Slot 0 looks among the manifest's vehicles, other slots among its articles, where the slot
    // must match exactly. An article listed under slot 2 does not satisfy slot 3, though the
    // shipped garage is still asked afterwards.
    bool Known(int slot, const std::string& id) const
    {
        if (slot == 0 ? vehicles_.contains(id) : InManifest(slot, id)) return true;
        return shipped_.Contains(slot, id);
    }

    bool Sound(const std::string& id) const { return sounds_.contains(id); }

private:
    bool InManifest(int slot, const std::string& id) const
    {
        const auto found = slots_.find(id);
        return found != slots_.end() && found->second == slot;
    }

    std::unordered_set<std::string> vehicles_;
    std::unordered_map<std::string, int> slots_;
    std::unordered_set<std::string> sounds_;
    // The shipped garage alone: no workspace and no downloaded release.
    const GarageCatalog shipped_;
};

// Requires each non-empty string link to lead to an item of the right sort. A pack may link by
// slot kind; other articles may link only "sound" and "impactSound", so a link with another name
// fails even if its target exists. Empty and non-string values count as no link.
void CheckLinks(const NativeArticle& article, const SlotIndex& index)
{
    if (!article.Links || !article.Links->IsObject()) return;
    const auto& slots = CatalogReadiness::SlotKinds;
    for (const JsonMember& link : article.Links->Members()) {
        if (!link.Value || !link.Value->IsString() || link.Value->GetString().empty()) continue;
        const std::string& target = link.Value->GetString();
        bool resolved = false;
        if (article.Kind == "pack") {
            // The position in SlotKinds is the slot number: a link named like the third entry is
            // looked up in slot 2. An unknown name leaves resolved false.
            const auto slot = std::find(slots.begin(), slots.end(), link.Name);
            resolved = slot != slots.end() && index.Known(static_cast<int>(slot - slots.begin()), target);
        } else if (link.Name == "sound" || link.Name == "impactSound") {
            // Only sounds in the manifest itself will do; the shipped garage is not consulted
            // here.
            resolved = index.Sound(target);
        }
        if (!resolved) throw InvalidDataError("Dependencia de categoría incorrecta en " + article.Name.value_or(""));
    }
}

// Cars sold as a body must pass their full readiness, accessories included.
void CheckBodyOffers(const std::vector<LocalVehicle>& vehicles, const std::vector<NativeArticle>& articles)
{
    // Just the cars with a PurchaseModel are reviewed, but against the full article list, since
    // their accessories may be there.
    std::vector<LocalVehicle> bodies;
    std::unordered_set<std::string> ids;
    for (const LocalVehicle& vehicle : vehicles) {
        if (!vehicle.PurchaseModel) continue;
        bodies.push_back(vehicle);
        ids.insert(vehicle.Id);
    }
    if (bodies.empty()) return;
    // Issues under other ids, such as those of an article, are left aside; the first one for a
    // reviewed car ends validation.
    for (const CatalogReadiness::Issue& issue : CatalogReadiness::Details(bodies, articles))
        if (ids.contains(issue.Id)) throw InvalidDataError(issue.Message);
}

} // namespace

// Works on a clone, so the caller's tree keeps its private members. Null stays null, and a value
// that is not an object is copied unchanged.
JsonPtr NativeCatalogSync::PublicMigration(const JsonNode* migration)
{
    if (!migration) return nullptr;
    JsonPtr copy = migration->Clone();
    if (copy->IsObject()) {
        copy->Remove("sourceProfile");
        copy->Remove("effectsNeedVisualReview");
    }
    return copy;
}

// Takes the vehicle by value, so callers keep their own unless they move it in. Originals becomes
// an empty list and not an absent one; Validate accepts both.
LocalVehicle NativeCatalogSync::PublicVehicle(LocalVehicle vehicle)
{
    vehicle.DefaultBodyOffer = false;
    vehicle.Originals = std::vector<std::string>();
    vehicle.Migration = PublicMigration(vehicle.Migration.get());
    return vehicle;
}

// Drops the sources and rebuilds Mesh, Sound and Model from the compiled entry. An article whose
// entry names no mesh therefore ends with none, even if it had its own before. The entry itself is
// left as it was, so the pointer into it stays valid throughout.
NativeArticle NativeCatalogSync::PublicArticle(NativeArticle article)
{
    article.Source.reset();
    article.Originals.clear();
    article.Migration = PublicMigration(article.Migration.get());
    const JsonNode* entry = article.Entry.get();
    article.Mesh = NamedFile(entry, "mesh");
    article.Sound = NamedFile(Member(entry, "sound"), "file");
    // The compiled entry names the prepared mesh, so only the paint is left of the model.
    JsonPtr model = ArticleKinds::Defaults(ArticleKinds::ModelFields());
    // Without a readable nativePaint the model keeps just the default fields.
    if (const std::optional<NativePaint> paint = NativePaint::Parse(Member(entry, "nativePaint")))
        NativePaint::ApplyToModel(*paint, *model);
    article.Model = std::move(model);
    return article;
}

// Goes through text because the item parsers take text, then writes the public form back as a new
// tree; the given document is not changed.
JsonPtr NativeCatalogSync::PublicDocument(const JsonNode& document)
{
    const std::string text = JsonWriter::Compact(&document);
    if (IsArticle(document)) return PublicArticle(NativeArticle::Parse(text)).Json();
    return PublicVehicle(LocalVehicle::Parse(text)).Json();
}

// May hold repeats; callers gather the names in a set or sort and thin them.
std::vector<std::string> NativeCatalogSync::References(const LocalVehicle& vehicle)
{
    std::vector<std::string> names;
    for (const std::string& texture : vehicle.Textures) Add(names, texture);
    Add(names, vehicle.Mesh);
    Add(names, vehicle.Thumbnail);
    return names;
}

// Collects both the article's own files and those its entry names. Before PublicArticle the two
// meshes can differ and both are returned; afterwards they are the same name, returned twice.
std::vector<std::string> NativeCatalogSync::References(const NativeArticle& article)
{
    std::vector<std::string> names = ParticleModel::References(article);
    for (const std::string& texture : article.Textures) Add(names, texture);
    Add(names, article.Mesh);
    Add(names, article.Thumbnail);
    const JsonNode* entry = article.Entry.get();
    Add(names, NamedFile(entry, "mesh"));
    Add(names, NamedFile(Member(entry, "sound"), "file"));
    Add(names, NamedFile(Member(entry, "impactSound"), "file"));
    return names;
}

// Compares the public forms without the four members removed below, so two documents that differ
// only in "version" count as the same. Private sources play no part either, as PublicDocument has
// already dropped them.
bool NativeCatalogSync::SamePublished(const JsonNode& a, const JsonNode& b)
{
    const auto comparable = [](const JsonNode& document) {
        JsonPtr form = PublicDocument(document);
        for (const std::string_view key : {"version", "status", "equipmentReview", "presentationReview"}) form->Remove(key);
        return CanonicalJson::Text(form.get());
    };
    return comparable(a) == comparable(b);
}

// Maps id to a clone of its document, so the result can outlive the manifest. A null manifest
// gives an empty map, but one without either list throws. Vehicles and articles share one id
// space: the same id in both lists is refused as a duplicate.
std::map<std::string, JsonPtr, std::less<>> NativeCatalogSync::Documents(const JsonNode* manifest)
{
    std::map<std::string, JsonPtr, std::less<>> documents;
    if (!manifest) return documents;
    for (const std::string_view key : {"vehicles", "articles"}) {
        for (const JsonPtr& element : List(*manifest, key).Items()) {
            if (!element) throw InvalidOperationError("The JSON node is a null, not an object.");
            const JsonNode* id = element->Get("id");
            if (!id) throw InvalidOperationError("The JSON node is a null, not a string.");
            if (!documents.emplace(id->GetString(), element->Clone()).second) throw InvalidDataError(std::string(BadCatalog));
        }
    }
    return documents;
}

// Returns normally only if the whole manifest passes. Without strict the body offer check is
// skipped and the rest still runs. Schema and instance come first, so a manifest for another
// instance is refused before its documents are parsed.
void NativeCatalogSync::Validate(const JsonNode& manifest, const NativeServiceConfig& settings, bool strict)
{
    if (!HasText(manifest, "schema", Schema) || !HasText(manifest, "instance", settings.Instance.ToString("D")))
        throw InvalidDataError(std::string(ForeignRelease));

    std::vector<LocalVehicle> vehicles;
    std::vector<NativeArticle> articles;
    for (const JsonPtr& element : List(manifest, "vehicles").Items()) vehicles.push_back(ReadVehicle(element.get()));
    for (const JsonPtr& element : List(manifest, "articles").Items()) articles.push_back(ReadArticle(element.get()));

    if (vehicles.size() + articles.size() > MaxItems) throw InvalidDataError(std::string(BadCatalog));
    // The views point at the strings inside vehicles and articles, so neither vector may change
    // while this set is in use.
    std::unordered_set<std::string_view> ids;
    for (const LocalVehicle& vehicle : vehicles)
        if (!ids.insert(vehicle.Id).second) throw InvalidDataError(std::string(BadCatalog));
    for (const NativeArticle& article : articles)
        if (!ids.insert(*article.Id).second) throw InvalidDataError(std::string(BadCatalog));

    const JsonNode& listed = List(manifest, "assets");
    // A set, so the limit below counts distinct names: a name listed twice counts once.
    std::unordered_set<std::string_view> assets;
    for (const JsonPtr& element : listed.Items()) {
        if (!element) throw InvalidOperationError("The JSON node is a null, not a string.");
        assets.insert(element->GetString());
    }
    if (assets.size() > MaxAssets) throw InvalidDataError("Demasiados recursos");
    for (const JsonPtr& element : listed.Items()) NativeServiceClient::AssetName(element->GetString(), false);

    // Checks one direction only: a referenced file must be listed, while a listed file that
    // nothing references passes.
    const auto listedAll = [&](const std::vector<std::string>& references) {
        for (const std::string& name : references)
            if (!assets.contains(name)) throw InvalidDataError("Falta recurso en el manifiesto: " + name);
    };
    for (const LocalVehicle& vehicle : vehicles) listedAll(References(vehicle));
    for (const NativeArticle& article : articles) listedAll(References(article));

    // Vehicles hold Originals as an optional and articles as a plain list, hence two tests; for a
    // vehicle, absent and empty both pass.
    const auto privateSources = [](const auto& item) { return item.Originals && !item.Originals->empty(); };
    const bool sources = std::any_of(articles.begin(), articles.end(), [](const NativeArticle& article) {
        return article.Source || !article.Originals.empty();
    }) || std::any_of(vehicles.begin(), vehicles.end(), privateSources);
    if (sources) throw InvalidDataError("La publicación no incluye fuentes GLB privadas");

    // Built after the duplicate check, because the index keeps one slot per id.
    const SlotIndex index(vehicles, articles);
    for (const NativeArticle& article : articles) CheckLinks(article, index);

    if (strict) CheckBodyOffers(vehicles, articles);

    for (const LocalVehicle& vehicle : vehicles) {
        const std::optional<GarageSelection>& reference = vehicle.Calibration.Reference;
        // Cars with a PurchaseModel are not checked here, and a car without a reference selection
        // has no equipment to look up. For the rest, slots 1 to 7 must each resolve; slot 0 is the
        // car itself.
        if (vehicle.PurchaseModel || !reference) continue;
        for (int slot = 1; slot < 8; ++slot)
            if (!index.Known(slot, reference->At(slot)))
                throw InvalidDataError("Equipamiento de categoría incorrecta en " + vehicle.Name);
    }
}

} // namespace kitmoor
