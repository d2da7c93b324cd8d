/*
 * Downloads the latest published manifest, installs it as a release folder in the cache and points
 * a small record file at that folder. Download validates the manifest, returns the active folder
 * when it already holds that content, and otherwise fills a staging folder, checks it through the
 * runtime catalog, renames it and saves the record last. ActiveDirectory reads the record back,
 * and Intact compares a folder with a manifest. Because the record is written after the rename, a
 * download that stops halfway leaves the earlier record in force.
 */
#include "shared/cloud/NativeCatalogSync.h"

#include "services/NativeServiceClient.h"
#include "shared/catalog/CanonicalJson.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/ParallelFor.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <unordered_set>

namespace kitmoor {

namespace {

// Download builds folder names with this prefix and ActiveDirectory refuses a recorded name
// without it, so both depend on the same text.
constexpr const char* ReleasePrefix = "release-";

// The document lists of a manifest and the folder each goes to.
constexpr std::pair<std::string_view, std::string_view> DocumentFolders[] = {{"vehicles", "items"},
                                                                            {"articles", "articles"}};

// A missing list reads as empty through a shared static vector, so the returned reference stays
// valid; a present list must be an array. Otherwise the reference points into the manifest, which
// has to outlive it.
const std::vector<JsonPtr>& Elements(const JsonNode& manifest, std::string_view key)
{
    static const std::vector<JsonPtr> none;
    const JsonNode* list = manifest.Get(key);
    if (!list) return none;
    list->RequireKind(JsonKind::Array);
    return list->Items();
}

// The part before the first dot, which for an asset is the hash of its bytes: "ab12.png" gives
// "ab12". Without a dot, find returns npos and the whole name comes back. The view points into the
// argument.
std::string_view Stem(std::string_view name) { return name.substr(0, name.find('.')); }

// The id as a bare file name; anything that could leave the folder is refused.
const std::string& SafeId(const JsonPtr& element)
{
    const JsonNode* id = element && element->IsObject() ? element->Get("id") : nullptr;
    if (!id || !id->IsString() || !NativeServiceClient::IsDraftId(id->GetString())) throw InvalidDataError("ID inválido.");
    return id->GetString();
}

// Removes the folder, with everything in it, when the scope ends and it is still there.
class StagingGuard {
public:
    explicit StagingGuard(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~StagingGuard()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program. After a successful rename nothing is left at this path, so
        // the call does nothing.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;

private:
    std::filesystem::path folder_;
};

// One rename that never replaces a folder already there: plain rename silently replaces an empty
// one, and a complete release folder is never changed. False when the target exists.
bool MoveIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& target)
{
    // RENAME_NOREPLACE makes the existence test and the rename a single kernel step, so no folder
    // can appear between the two.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Saved at once, because building the message below may itself change errno.
    const int error = errno;
    if (error == EEXIST) return false;
    throw IoError("No se pudo instalar la publicación descargada en " + target.string() + ": " +
                  std::generic_category().message(error));
}

// Every car must reach the runtime catalog's vehicles and every article its articles.
void CheckStaged(const std::filesystem::path& staging, const JsonNode& manifest)
{
    // Loads the staged folder the way the runtime would, so a document that was written but that
    // the catalog does not take in is noticed before the release is installed.
    const GarageCatalog catalog(std::nullopt, std::nullopt, staging);
    for (const JsonPtr& vehicle : Elements(manifest, "vehicles"))
        if (!catalog.Contains(0, SafeId(vehicle))) throw InvalidDataError("Auto de publicación inválido");
    std::unordered_set<std::string> registered;
    for (const NativeArticle* article : catalog.Articles())
        if (article && article->Id) registered.insert(*article->Id);
    for (const JsonPtr& article : Elements(manifest, "articles"))
        if (!registered.contains(SafeId(article))) throw InvalidDataError("Artículo de publicación inválido");
}

} // namespace

// Gives the recorded release folder, or nullopt when the record is missing, has no directory,
// carries an unsuitable name or points to a folder that is gone. The listed errors also end as
// nullopt, so a broken record counts as having no active release.
NativeCatalogSync::Root NativeCatalogSync::ActiveDirectory(const NativeServiceConfig& settings)
{
    const std::filesystem::path cache = settings.CacheRoot();
    try {
        const std::filesystem::path record = cache / ActiveRecord;
        if (!std::filesystem::exists(record)) return std::nullopt;
        const JsonPtr node = JsonReader::Parse(Files::ReadAllText(record));
        if (!node) return std::nullopt;
        node->RequireKind(JsonKind::Object);
        const JsonNode* directory = node->Get("directory");
        if (!directory) return std::nullopt;
        const std::string& name = directory->GetString();
        const std::filesystem::path bare(name);
        // Only a bare name may come from the record, so the result stays directly under the cache.
        // For "release-1/../x" filename() is "x", which differs from the whole path, and the name
        // is refused.
        if (name.empty() || bare.filename() != bare || name == "." || name == ".." || !name.starts_with(ReleasePrefix))
            return std::nullopt;
        const std::filesystem::path folder = cache / bare;
        if (!std::filesystem::is_directory(folder)) return std::nullopt;
        return folder;
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const InvalidOperationError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    return std::nullopt;
}

// True when each document and asset of the manifest is in the folder with matching content. Read
// and format errors count as a mismatch, which makes Download build a new folder instead of
// failing. Extra files in the folder are not looked at.
bool NativeCatalogSync::Intact(const std::filesystem::path& folder, const JsonNode& manifest,
                               const CancellationToken& cancel)
{
    try {
        for (const auto& [list, subfolder] : DocumentFolders) {
            for (const JsonPtr& element : Elements(manifest, list)) {
                cancel.ThrowIfCancellationRequested();
                const JsonNode* id = element && element->IsObject() ? element->Get("id") : nullptr;
                if (!id || !id->IsString() || !NativeServiceClient::IsDraftId(id->GetString())) return false;
                const std::filesystem::path file = folder / subfolder / (id->GetString() + ".json");
                if (!std::filesystem::is_regular_file(file)) return false;
                // Both sides are put in canonical form first, since the file holds the text
                // JsonWriter::Compact produced and not the service's own bytes.
                if (CanonicalJson::TextOfJson(Files::ReadAllText(file)) != CanonicalJson::Text(element.get())) return false;
            }
        }
        for (const JsonPtr& asset : Elements(manifest, "assets")) {
            cancel.ThrowIfCancellationRequested();
            if (!asset || !asset->IsString()) return false;
            const std::string& name = asset->GetString();
            const std::filesystem::path file = folder / "assets" / name;
            if (name.empty() || std::filesystem::path(name).filename() != name || !std::filesystem::is_regular_file(file))
                return false;
            // The name carries the expected hash, so damaged content shows without a separate
            // checksum list.
            if (LocalCatalogStore::Hash(Files::ReadAllBytes(file)) != Stem(name)) return false;
        }
    } catch (const IoError&) {
        return false;
    } catch (const InvalidDataError&) {
        return false;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    return true;
}

// Returns the folder of the release now in force. Cancellation is checked between steps up to the
// rename; after that the record is saved without another check, so an installed folder is not left
// unrecorded by a late cancel.
NativeCatalogSync::Root NativeCatalogSync::Download(NativeServiceClient& client, const Progress& progress,
                                                   const CancellationToken& cancel)
{
    const JsonPtr row = client.Latest(cancel);
    // With no published release to read, whatever is already active stays in use, which may be
    // nothing.
    if (!row || !row->IsObject()) return ActiveDirectory(client.Settings());

    const JsonNode* found = row->Get("manifest");
    if (!found) throw InvalidDataError("La publicación no tiene manifiesto.");
    found->RequireKind(JsonKind::Object);
    const JsonNode& manifest = *found;
    // Ids first: the document readers refuse an unsafe id too, but with a message of their own.
    for (const auto& [list, subfolder] : DocumentFolders) {
        const JsonNode* elements = manifest.Get(list);
        // Malformed lists, and below them missing or non-string ids, are passed over here and left
        // for the later checks to report.
        if (!elements || !elements->IsArray()) continue;
        for (const JsonPtr& element : elements->Items()) {
            const JsonNode* id = element && element->IsObject() ? element->Get("id") : nullptr;
            if (id && id->IsString()) SafeId(element);
        }
    }
    Validate(manifest, client.Settings(), true);
    // This second pass also refuses the ids the first one skipped, so from here on each document
    // id can serve as a file name.
    for (const auto& [list, subfolder] : DocumentFolders)
        for (const JsonPtr& element : Elements(manifest, list)) SafeId(element);
    const JsonNode* revisionNode = row->Get("revision");
    const std::optional<std::int64_t> revision =
        revisionNode && revisionNode->IsNumber() ? revisionNode->TryGetInt64() : std::nullopt;
    if (!revision) throw InvalidOperationError("The \"revision\" is not a 64-bit integer.");

    // Revision 7 with a manifest hash starting "0123456789ab" gives "release-7-0123456789ab", so
    // the name changes with the revision and with the content.
    const std::string prefix =
        ReleasePrefix + std::to_string(*revision) + "-" + NativeDraftSync::Hash(&manifest).substr(0, 12);
    const Root active = ActiveDirectory(client.Settings());
    // The name is compared first because it costs nothing; Intact, which rereads and hashes the
    // files, runs only when the prefix matches.
    if (active && active->filename().string().starts_with(prefix + "-") && Intact(*active, manifest, cancel))
        return active;

    const std::filesystem::path cache = client.Settings().CacheRoot();
    // The random ending lets the same revision be installed again next to a damaged folder with
    // the same prefix, since MoveIntoPlace does not replace folders.
    const std::filesystem::path release = cache / (prefix + "-" + Guid::NewGuid().ToString("N").substr(0, 8));
    // A sibling of the release folder, so the final step is a rename within one directory and not
    // a copy.
    const std::filesystem::path staging = release.string() + "-" + Guid::NewGuid().ToString("N");
    std::filesystem::create_directories(staging);
    // Created once the folder exists: from here on an exception or a cancel removes the partial
    // download.
    const StagingGuard guard(staging);

    std::vector<std::string> names;
    // A name listed twice is fetched once, which also keeps two workers from writing the same
    // file.
    std::unordered_set<std::string> seen;
    const std::vector<JsonPtr>& listed = Elements(manifest, "assets");
    for (const JsonPtr& asset : listed)
        if (seen.insert(asset->GetString()).second) names.push_back(asset->GetString());
    const LocalCatalogStore store(staging);
    const std::string total = std::to_string(listed.size());
    // Atomic because the workers raise it concurrently; progress is likewise called from inside
    // the workers.
    std::atomic<std::size_t> done{0};
    ParallelFor(0, names.size(), DownloadFetches, [&](std::size_t index, const CancellationToken& token) {
        const std::string& name = names[index];
        std::optional<std::vector<std::uint8_t>> bytes;
        if (active) {
            const std::filesystem::path previous = *active / "assets" / name;
            if (std::filesystem::is_regular_file(previous)) {
                token.ThrowIfCancellationRequested();
                std::vector<std::uint8_t> kept = Files::ReadAllBytes(previous);
                // An asset of the active release is reused only if its bytes still match its name;
                // a damaged one leaves bytes empty and is fetched again.
                if (LocalCatalogStore::Hash(kept) == Stem(name)) bytes = std::move(kept);
            }
        }
        if (!bytes) bytes = client.Download(name, token, false);
        token.ThrowIfCancellationRequested();
        // The extension keeps its dot: "ab12.png" has a stem of four characters, which leaves
        // ".png".
        const std::string_view extension = std::string_view(name).substr(Stem(name).size());
        store.Put(*bytes, extension);
        if (progress) progress("Recursos descargados y verificados: " + std::to_string(++done) + "/" + total);
    }, cancel);

    for (const auto& [list, subfolder] : DocumentFolders) {
        std::filesystem::create_directories(staging / subfolder);
        for (const JsonPtr& element : Elements(manifest, list)) {
            cancel.ThrowIfCancellationRequested();
            Files::WriteAllText(staging / subfolder / (SafeId(element) + ".json"), JsonWriter::Compact(element.get()));
        }
    }
    cancel.ThrowIfCancellationRequested();
    // Runs before the rename, so a release the catalog cannot take in never becomes the active
    // one.
    CheckStaged(staging, manifest);

    cancel.ThrowIfCancellationRequested();
    MoveIntoPlace(staging, release);
    JsonPtr record = JsonNode::Object();
    record->Set("directory", release.filename().string());
    record->Set("revision", *revision);
    // Saved last, so the record does not name a folder before it is in place.
    Files::AtomicSave(cache / ActiveRecord, JsonWriter::Compact(record.get()), Files::TemporarySweep::WholeFolder);
    return release;
}

} // namespace kitmoor
