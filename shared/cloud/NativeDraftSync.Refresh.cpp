/*
 * Brings shared drafts into the local catalog in two ways. Refresh installs them as saved
 * documents, or in recovery mode replaces local work after a backup; Download writes them as
 * unsaved drafts. Both parse the rows first, then use the sync state to tell whether a local
 * document still equals what was last acknowledged, and outside recovery they leave changed work
 * alone. Refresh gathers its state changes and saves them once at the end, while Download saves
 * the state after each draft it writes.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace kitmoor {

namespace {

// Row points into the list returned by the client, which must outlive this; Document is owned
// here.
struct Pending {
    const JsonNode* Row;
    std::string Id;
    JsonPtr Document;
};

// A missing file, a directory and a failed query all give false; nothing is thrown.
bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void Remove(const std::filesystem::path& path)
{
    std::error_code error;
    // Removing a file that does not exist is no error, so callers need not know which of a
    // document's files are present.
    std::filesystem::remove(path, error);
    if (error) throw IoError("No se pudo borrar \"" + path.string() + "\": " + error.message());
}

bool IsCarDocument(const JsonNode& document)
{
    return NativeDraftSync::Folder(document) == "items";
}

} // namespace

NativeDraftSync::RefreshResult NativeDraftSync::Refresh(NativeServiceClient& client, const Root& root,
                                                        const std::optional<std::string>& id, bool recover,
                                                        const CancellationToken& cancel, const Progress& progress)
{
    const auto report = [&](const std::string& line) {
        if (progress) progress(line);
    };
    report("Consultando los artículos compartidos...");
    const JsonPtr rows = client.Drafts(id, cancel);
    const DocumentMap documents = Documents(root);
    const std::filesystem::path statePath = StatePath(client, root);
    const JsonPtr state = State(statePath);

    // Every row is checked here, before anything builds a path from its id.
    RefreshResult result;
    std::vector<Pending> pending;
    for (const JsonPtr& row : rows->Items()) {
        JsonPtr shared = ParseDocument(*row);
        std::string rowId = row->Get("id")->GetString();
        const JsonNode* local = documents.Find(rowId);
        const JsonNode* entry = state->Get(rowId);
        // Local work is kept when it is unacknowledged and differs from the shared content. With
        // an acknowledged revision of 3 and a row still at 3, it is counted as kept; with the row
        // at 5, a conflict is reported as well. Unacknowledged work with equal content goes on to
        // be applied, since nothing would be lost.
        if (!recover && local && !Matches(entry, *local) && ContentHash(*local) != ContentHash(*shared)) {
            ++result.Kept;
            const std::int64_t base = RevisionOf(entry);
            if (base != RevisionOf(row.get())) result.Conflicts.push_back(Conflict(rowId, base, *local, *row));
            continue;
        }
        pending.push_back(Pending{row.get(), std::move(rowId), std::move(shared)});
    }

    report("Preparando recursos de " + std::to_string(pending.size()) + " artículos...");
    std::vector<std::string> names;
    for (const Pending& item : pending) {
        const std::vector<std::string> assets = AssetsOf(*item.Row);
        names.insert(names.end(), assets.begin(), assets.end());
    }
    FetchFiles(client, root, names, cancel, progress);
    // The names fetched come from the rows, but this check starts from the documents, so a
    // resource the row did not list is still looked for before any document changes.
    for (const Pending& item : pending) VerifyFiles(root, *item.Document);
    // The last point at which nothing local has changed.
    cancel.ThrowIfCancellationRequested();

    const LocalCatalogStore store(root);
    StateChanges changes;
    std::vector<const Pending*> apply;
    for (const Pending& item : pending) {
        const JsonNode* local = documents.Find(item.Id);
        // Equal content with no draft file needs no writing, just a new acknowledgement. It hashes
        // the local document, whose version may differ from the shared one. If a draft file
        // exists, the item goes on to Install, which removes it.
        if (!recover && local && ContentHash(*local) == ContentHash(*item.Document) &&
            !Exists(store.ItemPath(item.Id, DraftFolder(*item.Document)))) {
            changes.Set(item.Id, Acknowledged(RevisionOf(item.Row), *local));
            continue;
        }
        apply.push_back(&item);
    }
    // This must come before the backup and the loops below: in a full recovery with no rows, the
    // last loop would remove every local document.
    if (recover && rows->Count() == 0)
        throw IoError("Todavía no existe un borrador compartido para recuperar. Tu trabajo local se conserva.");
    report("Aplicando " + std::to_string(apply.size()) + " artículos verificados...");

    // Without an id, recovery makes the local catalog mirror the shared one, so local documents
    // with no shared row are removed.
    const bool fullRecovery = recover && !id;
    std::unordered_set<std::string> updated;
    // The set drops repeated ids while the vector keeps their order.
    for (const Pending* item : apply)
        if (updated.insert(item->Id).second) result.Updated.push_back(item->Id);
    if (fullRecovery)
        for (const auto& [localId, document] : documents.Items())
            if (updated.insert(localId).second) result.Updated.push_back(localId);
    // The list already holds the documents that are about to be removed, so the backup covers them
    // along with the replaced ones.
    if (recover) result.Backup = Backup(root, result.Updated);

    // Kept apart from the set above, which in a full recovery also holds the local ids that have
    // to go.
    std::unordered_set<std::string> applied;
    for (const Pending* item : apply) {
        Install(root, *item->Document);
        changes.Set(item->Id, Acknowledged(RevisionOf(item->Row), *item->Document));
        applied.insert(item->Id);
    }
    if (fullRecovery) {
        for (const auto& [localId, document] : documents.Items()) {
            if (applied.contains(localId)) continue;
            Remove(store.ItemPath(localId, Folder(*document)));
            Remove(store.ItemPath(localId, DraftFolder(*document)));
            // The entry goes with the files, so the id no longer has an acknowledged revision.
            changes.Remove(localId);
        }
    }
    // Saved after the files are in place, so the state does not acknowledge a document before it
    // is installed.
    SaveState(statePath, changes);
    return result;
}

NativeDraftSync::DownloadResult NativeDraftSync::Download(NativeServiceClient& client, const Root& root,
                                                          const CancellationToken& cancel)
{
    const JsonPtr rows = client.Drafts(std::nullopt, cancel);
    // Ids and asset names are checked for every row before the first write.
    std::vector<JsonPtr> shared;
    for (const JsonPtr& row : rows->Items()) {
        // One document per row in the same order, which lets the loop below use a single index for
        // both.
        shared.push_back(ParseDocument(*row));
        for (const std::string& name : AssetsOf(*row)) NativeServiceClient::AssetName(name, true);
    }

    const LocalCatalogStore store(root);
    const ArticleStore articles(store);
    const DocumentMap documents = Documents(root);
    const std::filesystem::path statePath = StatePath(client, root);
    const JsonPtr state = State(statePath);
    std::unordered_map<std::string, std::int32_t> savedVersions;
    // A downloaded draft takes the version number the local catalog holds for its id, not the one
    // in the shared document.
    for (const LocalVehicle& car : store.Load(false)) savedVersions[car.Id] = car.Version;
    for (const NativeArticle& article : articles.Load(false)) savedVersions[article.Id.value_or("")] = article.Version;

    DownloadResult result;
    for (std::size_t index = 0; index < rows->Count(); ++index) {
        const JsonNode& row = *rows->At(index);
        const JsonNode& document = *shared[index];
        const std::string& id = row.Get("id")->GetString();
        const std::int64_t revision = RevisionOf(&row);
        const JsonNode* local = documents.Find(id);
        const JsonNode* entry = state->Get(id);
        // A local document with no entry in the state fails Matches too, so work that was never
        // acknowledged is skipped rather than overwritten.
        if (local && !Matches(entry, *local)) {
            ++result.Skipped;
            continue;
        }
        // Unchanged locally and at the same revision: nothing to do, and it is counted neither as
        // skipped nor as downloaded. With 7 in the entry and 8 in the row, the draft is written
        // again.
        if (local && RevisionOf(entry) == revision) continue;

        for (const std::string& name : AssetsOf(row)) {
            const std::vector<std::uint8_t> bytes = client.Download(name, cancel, true);
            // The file is named after the bytes received, with the extension taken from the
            // requested name. Bytes that do not match their name therefore land under another
            // name, and the check below reports the expected one as missing.
            const std::string stored = LocalCatalogStore::Hash(bytes) + name.substr(name.find('.'));
            if (!Exists(store.Asset(stored))) LocalCatalogStore::Atomic(store.Asset(stored), bytes);
        }
        for (const std::string& name : Files(document, store))
            if (!Exists(store.Asset(name))) throw InvalidDataError("Falta un recurso del borrador privado");

        const auto saved = savedVersions.find(id);
        const std::int32_t version = saved == savedVersions.end() ? 0 : saved->second;
        JsonPtr written;
        if (IsCarDocument(document)) {
            LocalVehicle car = LocalVehicle::Parse(JsonWriter::Compact(&document));
            car.Version = version;
            store.Draft(car);
            // The hash must describe the document as written here, with its local version; the
            // shared document's hash would make the draft look edited.
            written = car.Json();
        } else {
            NativeArticle article = NativeArticle::Parse(JsonWriter::Compact(&document));
            article.Version = version;
            articles.Draft(article);
            written = article.Json();
        }
        JsonPtr acknowledged = JsonNode::Object();
        acknowledged->Set("revision", revision);
        acknowledged->Set("localHash", Hash(written.get()));
        StateChanges changes;
        changes.Set(id, std::move(acknowledged));
        // Written per draft, so a failure on a later row keeps the drafts already acknowledged.
        SaveState(statePath, changes);
        result.Downloaded.push_back(id);
    }
    return result;
}

} // namespace kitmoor
