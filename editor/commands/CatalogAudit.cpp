/*
 * Audits a local catalog and reports on it. Cars and articles are loaded once; the ready ones go
 * to the readiness check, whose findings are listed only, while the articles are compiled one by
 * one and the assets of all items are hashed, with failures gathered as technical errors. Those
 * errors alone decide the exit status. The JSON report and the summary line are built from the
 * same counts at the end.
 */
#include "editor/commands/CatalogAudit.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/NativeSound.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Json.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

namespace kitmoor {

namespace {

// Keeps the order of the items. An article is duplicated through Clone() and a car by plain copy;
// the branch is chosen at compile time, so a car type needs no Clone().
template <typename Item>
std::vector<Item> Ready(const std::vector<Item>& items)
{
    std::vector<Item> ready;
    for (const Item& item : items)
        if (item.Status == "ready") {
            if constexpr (std::is_same_v<Item, NativeArticle>)
                ready.push_back(item.Clone());
            else
                ready.push_back(item);
        }
    return ready;
}

// Keeps the order of first appearance. An asset shared by two items is thus hashed once, counted
// once and reported at most once.
void AddOnce(std::vector<std::string>& names, const std::vector<std::string>& found)
{
    for (const std::string& name : found)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Why the asset's file fails its check, or nothing.
std::optional<std::string> AssetProblem(const LocalCatalogStore& store, const std::string& name)
{
    const std::filesystem::path path = store.Asset(name);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Files::ReadAllBytes(path);
    } catch (const IoError&) {
        // A file that exists but cannot be read is reported as missing too.
        return "Falta recurso: " + name;
    } catch (const std::filesystem::filesystem_error&) {
        return "Falta recurso: " + name;
    }
    // The name without its last extension has to equal the hash of the content: "ab12.png" needs
    // the hash "ab12". A name without a dot is compared whole, since substr accepts npos as a
    // length.
    if (LocalCatalogStore::Hash(bytes) != std::string_view(name).substr(0, name.rfind('.')))
        return "Hash incorrecto: " + name;
    return std::nullopt;
}

JsonPtr Strings(const std::vector<std::string>& texts)
{
    JsonPtr array = JsonNode::Array();
    for (const std::string& text : texts) array->Push(text);
    return array;
}

} // namespace

int CatalogAudit::Run(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& report)
{
    const std::filesystem::path root = folder ? *folder : CalibrationStore::DefaultDirectory() / "catalog";
    const LocalCatalogStore store(root);
    const std::vector<LocalVehicle> cars = store.Load(true);
    const std::vector<NativeArticle> articles = ArticleStore(store).Load(true);

    const std::vector<std::string> pending = CatalogReadiness::Issues(Ready(cars), Ready(articles));

    std::vector<std::string> errors;
    std::size_t compiled = 0;
    ArticleWorkspace workspace(root);
    for (const NativeArticle& article : articles) {
        // Each article has its own try, so one that fails is recorded under its name and the rest
        // are still compiled. The order inside matters: the sound and mesh are those the workspace
        // prepared for the article just opened and compiled.
        try {
            workspace.Open(article.Id.value_or(""));
            const NativeArticle result = workspace.Compile(false);
            NativeSound::Validate(workspace.PreparedSound());
            if (ArticleKinds::Model(article.Kind)) workspace.PreparedMesh(result);
            // Reached only when the article passed all its checks, so the count leaves out the
            // failed ones.
            ++compiled;
        } catch (const std::exception& error) {
            errors.push_back(article.Name.value_or("") + ": " + error.what());
        }
    }

    std::vector<std::string> names;
    for (const LocalVehicle& car : cars) AddOnce(names, NativeCatalogSync::References(car));
    for (const NativeArticle& article : articles) AddOnce(names, NativeCatalogSync::References(article));
    // Checks all names before any file is read. A malformed name throws out of Run here, so no
    // report is written in that case.
    for (const std::string& name : names) LocalCatalogStore::AssetName(name);
    for (const std::string& name : names)
        if (std::optional<std::string> problem = AssetProblem(store, name)) errors.push_back(std::move(*problem));

    JsonPtr document = JsonNode::Object();
    document->Set("vehicles", static_cast<std::int64_t>(cars.size()));
    document->Set("articlesIncludingDrafts", static_cast<std::int64_t>(articles.size()));
    document->Set("articlesCompiled", static_cast<std::int64_t>(compiled));
    document->Set("runtimeResourcesVerified", static_cast<std::int64_t>(names.size()));
    document->Set("pendingEditorialReview", Strings(pending));
    document->Set("technicalErrors", Strings(errors));
    document->Set("published", false);
    // Written whether or not errors were found; only the exit status tells the two apart.
    Files::WriteAllText(report, JsonWriter::Indented(document.get()));

    std::cout << "CATALOG_AUDIT: " << cars.size() << " autos, " << compiled << "/" << articles.size()
              << " artículos compilados, " << names.size() << " recursos, " << errors.size() << " errores técnicos, "
              << pending.size() << " revisiones pendientes. " << report.string() << std::endl;
    return errors.empty() ? 0 : 1;
}

} // namespace kitmoor
