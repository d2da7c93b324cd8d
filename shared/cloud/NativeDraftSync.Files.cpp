/*
 * Brings shared assets into the local store, checks them, installs documents and backs up what is
 * there. Asset files are named by the hash of their content, which lets a fetch skip those already
 * present and intact. FetchAssets downloads what the row lists and then verifies what the document
 * needs, so it belongs before Install. Downloads run in parallel and share one FetchReport, whose
 * lock guards the counters and the progress callback.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Numbers.h"
#include "support/ParallelFor.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>
#include <unordered_set>

namespace kitmoor {

namespace {

constexpr int MaxDownloads = 4;
// In milliseconds, the unit of the default tick; a tick passed in by a caller has to use the same
// one.
constexpr std::int64_t ByteReportInterval = 200;
// Has to hold each name that Folder and DraftFolder can return, or Backup would leave documents
// out.
constexpr std::string_view BackupFolders[] = {"items", "drafts", "articles", "article-drafts"};

// The steady clock never runs backwards, so a change of the system time can't stall or flood the
// reports.
std::int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Up to the first dot, or the whole name if there is none: "ab12.glb" gives "ab12".
std::string_view Stem(std::string_view name)
{
    return name.substr(0, name.find('.'));
}

// Counters of one fetch, shared by its workers.
class FetchReport {
public:
    // The progress function is held by reference and must outlive this object. The tick is held by
    // value, because FetchFiles may pass a temporary.
    FetchReport(std::size_t total, const NativeDraftSync::Progress& progress, NativeDraftSync::Tick tick)
        : total_(total), progress_(progress), tick_(std::move(tick))
    {
    }

    // Shows zero files done before any work and starts the interval for the byte reports.
    void Start()
    {
        std::lock_guard lock(mutex_);
        Report(tick_());
    }

    void Received(std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        // Counted before the interval test, so bytes that arrive between reports show up in the
        // next one. After a report at 1000, a call at 1150 only counts and a call at 1200 reports.
        bytes_ += bytes;
        const std::int64_t now = tick_();
        if (last_ && now - *last_ < ByteReportInterval) return;
        Report(now);
    }

    // Reports regardless of the interval, so the last file's count is not held back. Files that
    // needed no download are counted too.
    void Done()
    {
        std::lock_guard lock(mutex_);
        ++done_;
        Report(tick_());
    }

private:
    // The caller must hold the mutex. The callback runs under it, so calls never overlap, but a
    // slow callback holds up the other workers.
    void Report(std::int64_t now)
    {
        last_ = now;
        if (!progress_) return;
        // One MB is 1024 × 1024 bytes here, so 1572864 bytes show as 1.5.
        progress_("Archivos verificados: " + std::to_string(done_) + "/" + std::to_string(total_) +
                  " · Descargados: " + Numbers::Format(static_cast<double>(bytes_) / 1048576.0, "0.0") + " MB");
    }

    std::mutex mutex_;
    std::size_t done_ = 0;
    std::uint64_t bytes_ = 0;
    std::optional<std::int64_t> last_;
    const std::size_t total_;
    const NativeDraftSync::Progress& progress_;
    const NativeDraftSync::Tick tick_;
};

// UTC date and time, then eight characters of a GUID, which keep apart two backups made in the
// same second.
std::string BackupName()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char time[32];
    std::strftime(time, sizeof time, "%Y%m%d-%H%M%S", &utc);
    return std::string(time) + "-" + Guid::NewGuid().ToString("N").substr(0, 8);
}

} // namespace

void NativeDraftSync::FetchFiles(NativeServiceClient& client, const Root& root, const std::vector<std::string>& names,
                                 const CancellationToken& cancel, const Progress& progress, const Tick& tick)
{
    // Without repeats the total is right, and no two workers remove and write the same file at
    // once.
    std::vector<std::string> distinct;
    std::unordered_set<std::string> seen;
    for (const std::string& name : names)
        if (seen.insert(name).second) distinct.push_back(name);
    // One bad name refuses the whole fetch before anything travels.
    for (const std::string& name : distinct) NativeServiceClient::AssetName(name, true);

    const LocalCatalogStore store(root);
    FetchReport report(distinct.size(), progress, tick ? tick : Tick(SteadyMilliseconds));
    report.Start();
    ParallelFor(0, distinct.size(), MaxDownloads, [&](std::size_t index, const CancellationToken& token) {
        const std::string& name = distinct[index];
        // Existing files are judged by their hash, not by mere presence, so a damaged one is
        // downloaded again.
        if (!Intact(store, name)) {
            const ByteProgress bytes([&](std::size_t count) { report.Received(count); });
            // The client checked the hash, so a corrupt download never reaches the store.
            const std::vector<std::uint8_t> data =
                client.Download(name, token, true, [&](std::size_t count) { bytes(count); });
            std::error_code error;
            std::filesystem::remove(store.Asset(name), error);
            // The stem's length is where the extension starts, so "ab12.glb" passes ".glb".
            store.Put(data, name.substr(Stem(name).size()));
        }
        report.Done();
    }, cancel);
}

// A row without assets gives an empty list, while an assets member that is not an array is
// refused.
std::vector<std::string> NativeDraftSync::AssetsOf(const JsonNode& row)
{
    std::vector<std::string> names;
    const JsonNode* assets = row.IsObject() ? row.Get("assets") : nullptr;
    if (!assets) return names;
    assets->RequireKind(JsonKind::Array);
    for (const JsonPtr& entry : assets->Items()) {
        if (!entry || !entry->IsString()) NativeServiceClient::AssetName({}, true);
        else names.push_back(entry->GetString());
    }
    return names;
}

void NativeDraftSync::FetchAssets(NativeServiceClient& client, const Root& root, const JsonNode& row,
                                  const JsonNode& document, const CancellationToken& cancel)
{
    FetchFiles(client, root, AssetsOf(row), cancel);
    // The row's list and the document's needs are separate: a file the document names but the row
    // omits passes only if the store already has it.
    VerifyFiles(root, document);
}

// Tests presence only; the content check is in Intact.
void NativeDraftSync::VerifyFiles(const Root& root, const JsonNode& document)
{
    const LocalCatalogStore store(root);
    for (const std::string& name : Files(document, store)) {
        std::error_code error;
        if (!std::filesystem::exists(store.Asset(name), error)) throw IoError("Falta un recurso del borrador compartido");
    }
}

bool NativeDraftSync::Intact(const LocalCatalogStore& store, std::string_view name)
{
    const std::filesystem::path path = store.Asset(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    // Reads the whole file on each call, so the cost grows with its size.
    return LocalCatalogStore::Hash(Files::ReadAllBytes(path)) == Stem(name);
}

void NativeDraftSync::Install(const Root& root, const JsonNode& document)
{
    const LocalCatalogStore store(root);
    const std::string& id = document.Get("id")->GetString();
    // Written before the draft is removed, so if this throws the local draft is still there. The
    // document needs a string id, which is used unchecked as a file name; ParseDocument does the
    // checking.
    SaveState(store.ItemPath(id, Folder(document)), document);
    std::error_code error;
    // Removing a file that doesn't exist is not an error, so a document without a local draft
    // passes.
    std::filesystem::remove(store.ItemPath(id, DraftFolder(document)), error);
    if (error) throw IoError("No se pudo borrar el borrador local \"" + id + "\": " + error.message());
}

std::filesystem::path NativeDraftSync::Backup(const Root& root, const std::vector<std::string>& ids)
{
    const LocalCatalogStore store(root);
    const std::filesystem::path backup = store.DirectoryPath() / "backups" / BackupName();
    for (const std::string& id : ids) {
        // An id may have a file in several of these folders, so each is tried and the ones without
        // a file are skipped.
        for (const std::string_view folder : BackupFolders) {
            const std::filesystem::path source = store.ItemPath(id, folder);
            std::error_code error;
            if (!std::filesystem::is_regular_file(source, error)) continue;
            const std::filesystem::path target = backup / folder;
            std::filesystem::create_directories(target);
            // Throws rather than overwrite a copy already there.
            std::filesystem::copy_file(source, target / source.filename(), std::filesystem::copy_options::none);
        }
    }
    // Returned even if no file was copied, in which case this call has not created the folder.
    return backup;
}

} // namespace kitmoor
