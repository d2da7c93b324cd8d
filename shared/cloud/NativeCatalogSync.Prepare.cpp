/*
 * Builds a candidate release by laying the local items marked "ready" over the last published
 * manifest. Prepare merges them by id, collects readiness problems and unsaved drafts as issues,
 * converts the items to their public form, derives the asset list from them, validates the
 * manifest and rehashes the local files. Issues travel back inside the publication, while a
 * malformed manifest or a damaged local file throws. Nothing is sent here: the service is only
 * asked for its state.
 */
#include "shared/cloud/NativeCatalogSync.h"

#include "services/NativeServiceClient.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kitmoor {

namespace {

// Orders the item maps and the asset list alike, so the order in the manifest follows the ids and
// names and not the order of loading.
struct OrdinalLess {
    bool operator()(const std::string& a, const std::string& b) const { return Text::LessOrdinal(a, b); }
};

using VehicleMap = std::map<std::string, LocalVehicle, OrdinalLess>;
using ArticleMap = std::map<std::string, NativeArticle, OrdinalLess>;

// Missing, not a number and not representable in 64 bits all end in the same exception, so callers
// get a real value or none.
std::int64_t Integer(const JsonNode& object, std::string_view key)
{
    const JsonNode* node = object.IsObject() ? object.Get(key) : nullptr;
    const std::optional<std::int64_t> value = node && node->IsNumber() ? node->TryGetInt64() : std::nullopt;
    if (!value) throw InvalidOperationError("The \"" + std::string(key) + "\" is not a 64-bit integer.");
    return *value;
}

// Null for a missing list, so an earlier manifest without it simply contributes no items; a list
// of another kind is an error.
const JsonNode* Elements(const JsonNode& manifest, std::string_view key)
{
    const JsonNode* list = manifest.Get(key);
    if (list) list->RequireKind(JsonKind::Array);
    return list;
}

// The names in the order first recorded, each once.
class AssetFiles {
public:
    // Keeps a reference, so the store must outlive this object.
    explicit AssetFiles(const LocalCatalogStore& store) : store_(store) {}

    void Record(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            std::filesystem::path path = store_.Asset(name);
            // insert tells whether the name is new, so a file shared by several items is recorded,
            // and later hashed, once.
            if (seen_.insert(name).second) files_.emplace_back(name, std::move(path));
        }
    }

    // Every file must still hold the bytes its name promises.
    void Verify(const CancellationToken& cancel) const
    {
        for (const auto& [name, path] : files_) {
            cancel.ThrowIfCancellationRequested();
            // The name up to its first dot is the expected hash: the bytes of "ab12.png" must hash
            // to "ab12".
            if (LocalCatalogStore::Hash(Files::ReadAllBytes(path)) != name.substr(0, name.find('.')))
                throw InvalidDataError("Recurso local dañado: " + name);
        }
    }

    // Moves the list out, so Verify has to run before this; afterwards there would be nothing left
    // to check.
    std::vector<std::pair<std::string, std::filesystem::path>> Take() { return std::move(files_); }

private:
    const LocalCatalogStore& store_;
    std::unordered_set<std::string> seen_;
    std::vector<std::pair<std::string, std::filesystem::path>> files_;
};

// Work saved as a draft but not yet saved locally would be left out of the release.
template <class Item, class Key, class Document, class Name>
void UnsavedWork(const std::vector<Item>& saved, const std::vector<Item>& current, const auto& published, Key key,
                 Document document, Name name, std::vector<std::string>& issues)
{
    // Holds pointers into saved, which must stay unchanged until the loop below ends.
    std::unordered_map<std::string, const Item*> byId;
    for (const Item& item : saved) byId.emplace(key(item), &item);
    for (const Item& item : current) {
        // An item outside the release cannot be out of date in it, so its draft raises no issue. A
        // draft without a saved version is passed over as well.
        if (!published.contains(key(item))) continue;
        const auto found = byId.find(key(item));
        if (found == byId.end()) continue;
        if (JsonWriter::Compact(document(*found->second).get()) != JsonWriter::Compact(document(item).get()))
            issues.push_back(name(item) + ": guardá los cambios locales antes de publicar");
    }
}

} // namespace

NativePublication NativeCatalogSync::Prepare(NativeServiceClient& client, const Root& root,
                                             const CancellationToken& cancel)
{
    const JsonPtr info = client.Verify(cancel);
    const JsonPtr latest = client.Latest(cancel);
    const JsonNode* previous = latest && latest->IsObject() ? latest->Get("manifest") : nullptr;
    // A manifest that is not an object is treated as no earlier release. The pointer leads into
    // latest, which therefore has to live until the end of the method.
    if (previous && !previous->IsObject()) previous = nullptr;

    // A release is cumulative: what was published stays unless a local item replaces it.
    VehicleMap vehicles;
    ArticleMap articles;
    if (previous) {
        if (const JsonNode* list = Elements(*previous, "vehicles")) {
            for (const JsonPtr& element : list->Items()) {
                LocalVehicle vehicle = LocalVehicle::Parse(JsonWriter::Compact(element.get()));
                // Copied out first, because the vehicle that owns the id is moved in the same call
                // below.
                std::string id = vehicle.Id;
                vehicles.insert_or_assign(std::move(id), std::move(vehicle));
            }
        }
        if (const JsonNode* list = Elements(*previous, "articles")) {
            for (const JsonPtr& element : list->Items()) {
                NativeArticle article = NativeArticle::Parse(JsonWriter::Compact(element.get()));
                std::string id = *article.Id;
                articles.insert_or_assign(std::move(id), std::move(article));
            }
        }
    }

    const LocalCatalogStore store(root);
    const ArticleStore articleStore(store);
    AssetFiles localAssets(store);

    const std::vector<LocalVehicle> savedVehicles = store.Load(false);
    for (const LocalVehicle& saved : savedVehicles) {
        // A local item that is not ready is skipped and not removed, so its earlier published
        // version, if there is one, stays in the release.
        if (saved.Status != "ready") continue;
        // Changes a copy, since savedVehicles is compared with the drafts further down and must
        // keep its originals.
        LocalVehicle vehicle = saved;
        vehicle.Originals = std::vector<std::string>();
        localAssets.Record(References(vehicle));
        vehicles.insert_or_assign(vehicle.Id, std::move(vehicle));
    }
    const std::vector<NativeArticle> savedArticles = articleStore.Load(false);
    for (const NativeArticle& saved : savedArticles) {
        if (saved.Status != "ready") continue;
        // Cloned for the same reason: the saved article has to stay whole for the draft
        // comparison.
        NativeArticle article = saved.Clone();
        article.Source.reset();
        article.Originals.clear();
        // Before the public form trades the article's own mesh for the compiled one.
        localAssets.Record(References(article));
        std::string id = *article.Id;
        articles.insert_or_assign(std::move(id), std::move(article));
    }

    std::vector<LocalVehicle> vehicleList;
    for (const auto& [id, vehicle] : vehicles) vehicleList.push_back(vehicle);
    std::vector<NativeArticle> articleList;
    for (const auto& [id, article] : articles) articleList.push_back(article.Clone());
    // Looks at the merged set, so a problem in an item carried over from the earlier release is
    // reported too, not just one in local work.
    std::vector<CatalogReadiness::Issue> review = CatalogReadiness::Details(vehicleList, articleList);
    std::vector<std::string> issues;
    for (const CatalogReadiness::Issue& issue : review) issues.push_back(issue.Message);

    // Compares the saved versions with those Load(true) returns; the merged map decides which ids
    // matter.
    UnsavedWork(
        savedVehicles, store.Load(true), vehicles, [](const LocalVehicle& item) { return item.Id; },
        [](const LocalVehicle& item) { return item.Json(); }, [](const LocalVehicle& item) { return item.Name; },
        issues);
    UnsavedWork(
        savedArticles, articleStore.Load(true), articles, [](const NativeArticle& item) { return item.Id.value_or(""); },
        [](const NativeArticle& item) { return item.Json(); },
        [](const NativeArticle& item) { return item.Name.value_or(""); }, issues);

    JsonPtr manifest = JsonNode::Object();
    manifest->Set("schema", Schema);
    manifest->Set("instance", client.Settings().Instance.ToString("D"));
    std::vector<std::string> assets;
    JsonPtr vehicleDocuments = JsonNode::Array();
    for (auto& [id, vehicle] : vehicles) {
        // Replaces the item in place; the map key is a separate copy, so the order is not
        // disturbed.
        vehicle = PublicVehicle(std::move(vehicle));
        // Read after the conversion, so the list holds the names the public document uses,
        // including files of carried-over items that were never recorded as local.
        const std::vector<std::string> references = References(vehicle);
        assets.insert(assets.end(), references.begin(), references.end());
        vehicleDocuments->Push(vehicle.Json());
    }
    JsonPtr articleDocuments = JsonNode::Array();
    for (auto& [id, article] : articles) {
        article = PublicArticle(std::move(article));
        const std::vector<std::string> references = References(article);
        assets.insert(assets.end(), references.begin(), references.end());
        articleDocuments->Push(article.Json());
    }
    std::sort(assets.begin(), assets.end(), OrdinalLess());
    // unique drops only neighbouring repeats, so the sort must come first: b, a, b becomes a, b, b
    // and then a, b.
    assets.erase(std::unique(assets.begin(), assets.end()), assets.end());
    JsonPtr assetNames = JsonNode::Array();
    for (std::string& name : assets) assetNames->Push(std::move(name));
    manifest->Set("vehicles", std::move(vehicleDocuments));
    manifest->Set("articles", std::move(articleDocuments));
    manifest->Set("assets", std::move(assetNames));

    // Blocking issues already keep it from publishing; validation then checks only its form.
    Validate(*manifest, client.Settings(), issues.empty());
    // Checked at the end and before Take empties the list, so a local file that no longer matches
    // its name stops the publication from being returned.
    localAssets.Verify(cancel);

    NativePublication publication;
    publication.Id = Guid::NewGuid();
    // The revision this release builds on: that of the latest row if there is one, otherwise the
    // "head" reported by Verify. With a latest revision of 7, Expected is 7.
    publication.Expected = latest ? Integer(*latest, "revision") : Integer(*info, "head");
    publication.Manifest = std::move(manifest);
    // Can name files the manifest does not list, such as an article's own mesh, recorded before
    // the public form replaced it.
    publication.LocalAssets = localAssets.Take();
    publication.Issues = std::move(issues);
    // Cloned because previous points into latest, which is released when this method returns.
    publication.PreviousManifest = previous ? previous->Clone() : nullptr;
    publication.ReviewIssues = std::move(review);
    return publication;
}

} // namespace kitmoor
