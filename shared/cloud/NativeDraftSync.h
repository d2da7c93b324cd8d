#pragma once

#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeDraftConflict.h"
#include "shared/cloud/NativePublication.h"
#include "support/Cancellation.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kitmoor {

class NativeServiceClient;

// The local catalog of one author kept in step with the shared drafts of the backend. Nothing
// stays in memory between calls: every operation reads the catalog and the sync state from disk.
// A missing root is the default catalog of the workspace.
struct NativeDraftSync {
    using Root = std::optional<std::filesystem::path>;
    using Progress = std::function<void(const std::string&)>;
    // Milliseconds from any fixed start; the throttle of byte reports reads it.
    using Tick = std::function<std::int64_t()>;

    // Hears the byte count of every chunk a download reads (a count per chunk, not a total).
    class ByteProgress {
    public:
        explicit ByteProgress(std::function<void(std::size_t)> callback) : callback_(std::move(callback)) {}
        void operator()(std::size_t bytes) const
        {
            if (callback_) callback_(bytes);
        }

    private:
        std::function<void(std::size_t)> callback_;
    };

    struct RefreshResult {
        // Ids whose local files were replaced; in a full recovery also every local id backed up.
        std::vector<std::string> Updated;
        // Made only in recovery mode.
        std::optional<std::filesystem::path> Backup;
        std::vector<NativeDraftConflict> Conflicts;
        // Local documents with unacknowledged changes whose content differs from the shared one.
        int Kept = 0;
    };

    struct DownloadResult {
        // In row order.
        std::vector<std::string> Downloaded;
        // Rows not written because the local copy had unacknowledged changes.
        int Skipped = 0;
    };

    struct Recovery {
        std::string OriginalId;
        // None when the local work was not kept.
        std::optional<std::string> CopyId;
        std::filesystem::path Backup;
    };

    // Every local car and article, saved and unsaved, as their writers produce them: cars first,
    // then articles, each id once.
    class DocumentMap {
    public:
        // A document of an id already present replaces it in place.
        void Set(const std::string& id, JsonPtr document);
        // Null when there is none.
        const JsonNode* Find(std::string_view id) const;
        std::size_t Count() const { return documents_.size(); }
        const std::vector<std::pair<std::string, JsonPtr>>& Items() const { return documents_; }

    private:
        std::vector<std::pair<std::string, JsonPtr>> documents_;
        std::unordered_map<std::string, std::size_t> positions_;
    };

    // What one operation changes in the sync state: entries set or removed, in order. Applied under
    // the state's lock to a fresh read of the file, so operations on one catalog lose nothing of
    // each other's.
    class StateChanges {
    public:
        void Set(std::string id, JsonPtr entry);
        void Remove(std::string id);
        bool Empty() const { return changes_.empty(); }
        // A replaced id keeps its place; a new one is appended.
        void ApplyTo(JsonNode& state) const;

    private:
        // A null entry removes the id.
        std::vector<std::pair<std::string, JsonPtr>> changes_;
    };

    // Content that means the same thing gets one and the same tree: members sorted ordinally by
    // their UTF-16 code units, numbers rewritten through a 96-bit decimal in its general form
    // (1.50 → 1.5, 1e2 → 100, 0.00001 → 1E-05), numbers beyond the decimal left as they are.
    // The result shares nothing with the argument; null gives null. Never fails.
    static JsonPtr Canonical(const JsonNode* node);

    // Sync state: one file per backend instance, id → {"revision", "localHash"[, "contentHash"]}.

    // root/"cloud"/<instance, 36 lower-case characters>.json.
    static std::filesystem::path StatePath(const NativeServiceClient& client, const Root& root);
    static std::filesystem::path StatePath(const Guid& instance, const Root& root);
    // An empty object when the file does not exist. A file that cannot be read or holds no object
    // fails, and is left as it is.
    static JsonPtr State(const std::filesystem::path& path);
    // The node's compact text, written atomically: the writer of installed documents too.
    static void SaveState(const std::filesystem::path& path, const JsonNode& node);
    // Takes the lock file "<path>.lock", waiting for it, re-reads the state, applies the changes and
    // writes the state atomically.
    static void SaveState(const std::filesystem::path& path, const StateChanges& changes);

    // SHA-256 of the compact text, as 64 lower-case hexadecimal digits.
    static std::string Hash(const JsonNode* node);
    // The hash of the canonical document without "version" and without a null or absent
    // "commerce": bookkeeping does not count as content.
    static std::string ContentHash(const JsonNode& document);
    // ContentHash(Parse(text)) read straight from the text, with no tree; the reader's refusals,
    // then a root that is no object an InvalidOperationError.
    static std::string ContentHashOfJson(std::string_view text);
    // Whether the document still equals the acknowledged one. An entry's "contentHash" decides
    // alone; entries without one compare "localHash".
    static bool Matches(const JsonNode* entry, const JsonNode& document);
    static JsonPtr Acknowledged(std::int64_t revision, const JsonNode& document);
    // The acknowledged revision of an entry; 0 without one.
    static std::int64_t RevisionOf(const JsonNode* entry);

    static DocumentMap Documents(const Root& root);
    // Id → in sync, for every local document. Reads only: the catalog home calls it on the game
    // thread.
    static std::map<std::string, bool> LocalSyncStatus(const Root& root, const Guid& instance);
    // The distinct asset names that travel with the document, in first-seen order. The car's source
    // model is listed only when the file exists locally.
    static std::vector<std::string> Files(const JsonNode& document, const LocalCatalogStore& store);
    // The row's document, validated and normalised. The row's "id" and the document's "id" must be
    // equal draft ids (NativeServiceClient::IsDraftId), else an InvalidDataError
    // "ID de borrador inválido": callers build paths from it.
    static JsonPtr ParseDocument(const JsonNode& row);
    // "items" for a car, "articles" otherwise.
    static std::string_view Folder(const JsonNode& document);
    // "drafts" for a car, "article-drafts" otherwise.
    static std::string_view DraftFolder(const JsonNode& document);

    // Conflicts.

    static NativeDraftConflict Conflict(const std::string& id, std::int64_t baseRevision, const JsonNode& local,
                                        const JsonNode& row);
    // The local item against its current shared draft; changes nothing.
    static NativeDraftConflict Compare(NativeServiceClient& client, const Root& root, const std::string& id,
                                       const CancellationToken& cancel = {});

    // Saving shared drafts. Neither touches the local catalog; the item must be saved locally.

    // A shared draft that moved since the acknowledged revision is a NativeDraftConflictException,
    // raised before anything is uploaded; equal content only renews the acknowledgement.
    static void SaveOne(NativeServiceClient& client, const Root& root, const std::string& id,
                        const CancellationToken& cancel = {});
    // Every local document, the state written after each; the number saved.
    static int Upload(NativeServiceClient& client, const Root& root, const CancellationToken& cancel = {},
                      const Progress& progress = {});

    // Refreshing from the shared drafts.

    // Applies the shared drafts (of the id, or all) that do not overwrite unacknowledged local
    // work; recovery mode applies all of them after a backup. Nothing local changes before every
    // needed asset is present and verified.
    static RefreshResult Refresh(NativeServiceClient& client, const Root& root, const std::optional<std::string>& id,
                                 bool recover, const CancellationToken& cancel = {}, const Progress& progress = {});
    // Every new shared draft as an unsaved local draft, the state written after each.
    static DownloadResult Download(NativeServiceClient& client, const Root& root, const CancellationToken& cancel = {});
    // Makes every named asset present and correct in root/"assets", at most 4 downloads at once.
    static void FetchFiles(NativeServiceClient& client, const Root& root, const std::vector<std::string>& names,
                           const CancellationToken& cancel = {}, const Progress& progress = {}, const Tick& tick = {});
    // The row's "assets" as names: an entry that is no string fails the name check.
    static std::vector<std::string> AssetsOf(const JsonNode& row);
    // The row's "assets", then VerifyFiles.
    static void FetchAssets(NativeServiceClient& client, const Root& root, const JsonNode& row, const JsonNode& document,
                            const CancellationToken& cancel = {});
    static void VerifyFiles(const Root& root, const JsonNode& document);
    // Whether root/"assets"/name exists with bytes that still hash to the name; a bad name is an
    // InvalidDataError.
    static bool Intact(const LocalCatalogStore& store, std::string_view name);
    // The document becomes the saved local version; its draft file goes.
    static void Install(const Root& root, const JsonNode& document);
    // Copies the local files of the ids into a new folder under root/"backups", made only when
    // something is copied.
    static std::filesystem::path Backup(const Root& root, const std::vector<std::string>& ids);

    // Publication candidate of the shared drafts.

    // The release that the shared drafts marked "ready" (of the id, or all) would make: each is
    // installed with its files into a new review folder root/"publication-review"/<GUID N>, which is
    // then prepared as a local catalog. Fetched files join the author's assets; the author's
    // documents and sync state are not touched, and review folders are left in place.
    static NativePublication PrepareShared(NativeServiceClient& client, const Root& root,
                                           const std::optional<std::string>& id = std::nullopt,
                                           const CancellationToken& cancel = {});

    // Resolves a compared conflict: the shared version is installed, after a backup, and the local
    // work is kept as a new unsaved copy when asked.
    static Recovery RecoverCompared(NativeServiceClient& client, const Root& root, const NativeDraftConflict& conflict,
                                    bool keepLocal, const CancellationToken& cancel = {});
};

} // namespace kitmoor
