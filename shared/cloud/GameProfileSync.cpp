/*
 * Keeps a player's loadout in a local file and reconciles it with the online row. The constructor
 * loads the file; after that, repeated calls to Poll drive everything: each collects a finished
 * task, delivers a loadout waiting to be applied and starts the next task when nothing blocks it.
 * Synchronize runs in that task on copies and answers with a Reply, which Poll alone merges into
 * the current snapshot. A conflict stops new tasks until Resolve picks a side, and a failed local
 * save stops them until a Persist succeeds.
 */
#include "shared/cloud/GameProfileSync.h"

#include "network/WireProtocol.h"
#include "services/NativeFailures.h"
#include "services/NativeServiceClient.h"
#include "services/UtcClock.h"
#include "shared/catalog/GaragePreferences.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kitmoor {

namespace {

constexpr auto CleanInterval = std::chrono::seconds(60);
constexpr auto DirtyInterval = std::chrono::seconds(1);
constexpr int MaxBackoffSeconds = 60;

// Sole owner of a file descriptor, closed on every way out, exceptions included. Release hands it
// over to a caller that needs the result of close.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Takes the error code as a value because the calls that build the message could change errno.
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error)
{
    throw IoError(std::string(what) + " '" + path.string() + "': " + std::strerror(error) + ".");
}

JsonPtr Optional(const std::optional<GarageSelection>& selection)
{
    return selection ? GaragePreferences::Json(*selection) : JsonPtr();
}

std::int64_t Integer(const JsonNode& node)
{
    const std::optional<std::int64_t> value = node.IsNumber() ? node.TryGetInt64() : std::nullopt;
    if (!value) throw InvalidOperationError("The profile revision is not an integer.");
    return *value;
}

} // namespace

GameProfileSync::GameProfileSync(std::shared_ptr<NativeServiceClient> client, std::string_view account,
                                 GarageSelection initial, std::shared_ptr<const UtcClock> clock,
                                 std::optional<GarageSelection> claimed)
    : client_(std::move(client)), clock_(std::move(clock)), cancel_(std::make_shared<CancellationSource>())
{
    if (!client_) throw InvalidOperationError("The profile sync needs a backend client.");
    // One canonical spelling of the GUID serves the file name, the account stored in the file and
    // the comparison with the client's user in Poll.
    account_ = Guid::Parse(account).ToString("D");
    path_ = client_->Settings().CacheRoot() / "profiles" / (account_ + ".json");
    current_.Loadout = std::move(initial);
    Load(claimed);
}

GameProfileSync::~GameProfileSync()
{
    Dispose();
}

GameProfileSync::TimePoint GameProfileSync::Now() const
{
    return clock_ ? clock_->GetUtcNow() : UtcClock::System().GetUtcNow();
}

// Starts from the initial loadout already in current_. The claimed one counts only when there is
// no file yet; a stored profile takes precedence over both.
void GameProfileSync::Load(const std::optional<GarageSelection>& claimed)
{
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        if (claimed && *claimed != current_.Loadout) {
            current_.Loadout = *claimed;
            // A claimed loadout that differs from the initial one is treated as a local change:
            // dirty, so the first synchronisation tries to store it online instead of simply
            // adopting the row.
            current_.Dirty = true;
            toApply_ = *claimed;
            Persist();
        }
        return;
    }

    // Thrown only after the try block, so that the handlers cannot turn another account's file
    // into a recovery.
    bool mismatch = false;
    try {
        const JsonPtr root = JsonReader::Parse(Files::ReadAllText(path_));
        if (!root) throw InvalidOperationError("The profile file holds null.");
        root->RequireKind(JsonKind::Object);
        const JsonNode* account = root->Get("account");
        if (!account || account->GetString() != account_) {
            mismatch = true;
        } else {
            const JsonNode* loadout = root->Get("loadout");
            if (!loadout || !loadout->IsObject()) throw InvalidOperationError("The profile file has no loadout.");
            // Filled aside and moved into current_ once these fields have been read, so a bad one
            // among them leaves the initial loadout whole.
            Snapshot loaded;
            loaded.Loadout = GaragePreferences::Parse(loadout);
            if (const JsonNode* baseline = root->Get("baseline")) loaded.Baseline = GaragePreferences::Parse(baseline);
            if (const JsonNode* revision = root->Get("revision")) loaded.Revision = Integer(*revision);
            const JsonNode* dirty = root->Get("dirty");
            loaded.Dirty = dirty && dirty->IsBoolean() && dirty->GetBoolean();
            loaded.Name = WireProtocol::S(root.get(), "name", DefaultName);
            current_ = std::move(loaded);

            const JsonNode* customizations = root->Get("customizations");
            if (customizations && customizations->IsObject()) {
                for (const JsonMember& member : customizations->Members())
                    if (member.Value) Customize(GaragePreferences::Parse(member.Value.get()));
            }
            // After the stored list, so that the current loadout wins for its own vehicle.
            Customize(current_.Loadout);
            toApply_ = current_.Loadout;
        }
    } catch (const KitmoorError&) {
        Recover();
    } catch (const std::filesystem::filesystem_error&) {
        Recover();
    }
    if (mismatch) throw InvalidDataError("Profile account mismatch");
}

// The copy matters because the next successful Persist replaces the file. If copying fails,
// localSaveFailed_ keeps Poll from starting a task until a save succeeds.
void GameProfileSync::Recover()
{
    // Unreadable: a copy of it stays beside it; the sync starts from what was read so far.
    try {
        if (std::filesystem::exists(path_)) CopyBeside(".recovery-");
    } catch (const std::filesystem::filesystem_error&) {
        localSaveFailed_ = true;
    }
}

void GameProfileSync::CopyBeside(std::string_view suffix) const
{
    std::filesystem::path copy = path_;
    copy += std::string(suffix) + Guid::NewGuid().ToString("N");
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::none);
}

// Replaces the entry in place or appends a new one, which keeps the vehicles in the order they
// were first seen.
void GameProfileSync::Customize(const GarageSelection& selection)
{
    const auto found = std::find_if(customizations_.begin(), customizations_.end(),
                                    [&](const auto& entry) { return entry.first == selection.Vehicle; });
    if (found != customizations_.end()) {
        found->second = selection;
    } else {
        customizations_.emplace_back(selection.Vehicle, selection);
    }
}

std::vector<GarageSelection> GameProfileSync::Personalizations() const
{
    std::vector<GarageSelection> selections;
    selections.reserve(customizations_.size());
    for (const auto& entry : customizations_) selections.push_back(entry.second);
    return selections;
}

bool GameProfileSync::Pending() const
{
    return current_.Dirty || task_.has_value();
}

// The first match wins, so the order is a priority: a failed local save hides a conflict, and a
// conflict hides a remote failure.
std::string GameProfileSync::Status() const
{
    if (localSaveFailed_) return "No se pudo guardar en este equipo.";
    if (conflict_) return "Hay dos configuraciones de tu equipamiento.";
    if (remoteFailed_)
        return current_.Dirty ? "Guardado en este equipo · pendiente de sincronizar"
                              : "No se pudo comprobar el guardado online.";
    if (task_ || current_.Dirty || !syncedOnce_) return "Sincronizando equipamiento...";
    return "Equipamiento guardado";
}

// Write failures are reported through the result and localSaveFailed_ instead of being thrown. The
// flag is set anew on each attempt, so one success lifts the block in Poll.
bool GameProfileSync::Persist()
{
    Customize(current_.Loadout);
    JsonPtr profile = JsonNode::Object();
    profile->Set("account", account_);
    profile->Set("loadout", GaragePreferences::Json(current_.Loadout));
    profile->Set("baseline", Optional(current_.Baseline));
    profile->Set("revision", current_.Revision ? JsonNode::Number(*current_.Revision) : JsonPtr());
    profile->Set("dirty", current_.Dirty);
    profile->Set("name", current_.Name);
    JsonPtr customizations = JsonNode::Object();
    for (const auto& [vehicle, selection] : customizations_) customizations->Set(vehicle, GaragePreferences::Json(selection));
    profile->Set("customizations", std::move(customizations));
    try {
        WriteThroughTemporary(path_, JsonWriter::Compact(profile.get()));
    } catch (const IoError&) {
        localSaveFailed_ = true;
        return false;
    } catch (const std::filesystem::filesystem_error&) {
        localSaveFailed_ = true;
        return false;
    }
    localSaveFailed_ = false;
    return true;
}

void GameProfileSync::WriteThroughTemporary(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (error) Fail("Could not create the folder of", path, error.value());

    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0) Fail("Could not open", temporary, errno);
    // Held by someone else: their write is in progress, so neither touches the other's file.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) Fail("Could not lock", temporary, errno);
    // The code arrives as an argument, read from errno before unlink can change it.
    const auto discard = [&](int code) {
        ::unlink(temporary.c_str());
        Fail("Could not write", temporary, code);
    };
    std::size_t written = 0;
    // A write may take only part of the text, so the loop goes on from the bytes already accepted;
    // a call interrupted by a signal is repeated.
    while (written < text.size()) {
        const ssize_t count = ::write(file.Get(), text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            discard(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    // Flushed before the rename, so that the final name is not given to contents still waiting to
    // reach the disk.
    if (::fsync(file.Get()) != 0) discard(errno);
    // Closed by hand to see its error, and released first so that the destructor does not close
    // the same number again.
    if (::close(file.Release()) != 0) discard(errno);
    // The temporary file is in the same folder, so the rename swaps it in as one step: a reader
    // sees the old text or the new one, not a mixture.
    if (::rename(temporary.c_str(), path.c_str()) != 0) discard(errno);
}

GameProfileSync::Snapshot GameProfileSync::Remote(const JsonNode* row, const std::string& account, const Snapshot& base)
{
    // The missing Baseline sets this apart from a stored row, whose loadout also serves as its
    // baseline.
    if (!row) return Snapshot{base.Loadout, std::nullopt, 0, false, base.Name};
    if (WireProtocol::S(row, "user_id", "") != account) throw IoError("El perfil corresponde a otra cuenta.");
    const JsonNode* loadout = row->Get("loadout");
    if (!loadout || !loadout->IsObject()) throw IoError("Equipamiento inválido.");
    const JsonNode* revision = row->Get("revision");
    const std::optional<std::int64_t> number = revision && revision->IsNumber() ? revision->TryGetInt64() : std::nullopt;
    if (!number) throw IoError("Falta la revisión del perfil.");
    const GarageSelection online = GaragePreferences::Parse(loadout);
    return Snapshot{online, online, *number, false, WireProtocol::S(row, "display_name", DefaultName)};
}

// Reads the row, then adopts it, saves the local loadout over it or reports a conflict. It touches
// only its arguments, and failures leave as exceptions that Poll picks up from the task.
GameProfileSync::Reply GameProfileSync::Synchronize(NativeServiceClient& client, const std::string& account,
                                                    const Snapshot& local, const CancellationToken& cancel)
{
    const JsonPtr row = client.AccountProfile(account, cancel);
    const JsonNode* online = row && row->IsObject() ? row->Get("loadout") : nullptr;
    // A loadout object without a vehicle holds nothing to keep, so it skips the comparison and the
    // local loadout is saved over it.
    const bool worthAdopting = online && online->IsObject() && online->Contains("vehicle");
    const Snapshot remote = Remote(row.get(), account, local);

    if (worthAdopting) {
        if (!local.Dirty || remote.Loadout == local.Loadout) return Reply{remote, std::nullopt};
        // A dirty loadout may replace the row only if the row has not moved: same revision, or
        // same equipment as the baseline. With local revision 4, a row at 4 is overwritten; a row
        // at 5 is overwritten only if its loadout still equals the baseline, and otherwise it is a
        // conflict.
        const bool unchangedOnline = (local.Revision && local.Revision == remote.Revision) ||
                                     (local.Baseline && remote.Loadout == *local.Baseline);
        if (!unchangedOnline) return Reply{local, remote};
    }

    try {
        // Sends the revision and name just read, not the local ones, so the save refers to the row
        // that was compared above.
        const JsonPtr saved = client.SaveAccountProfile(account, remote.Name, *GaragePreferences::Json(local.Loadout),
                                                        remote.Revision.value_or(0), cancel);
        return Reply{Remote(saved.get(), account, local), std::nullopt};
    } catch (const NativeProfileConflictException&) {
        // Stored from elsewhere meanwhile.
        const JsonPtr again = client.AccountProfile(account, cancel);
        const Snapshot moved = Remote(again.get(), account, local);
        // Both sides ended up with the same equipment, so there is nothing to ask the player.
        if (moved.Loadout == local.Loadout) return Reply{moved, std::nullopt};
        return Reply{local, moved};
    }
}

// Does nothing while the client's user is another account, so no result is merged or applied for
// the wrong player. The order matters: a result collected here can be delivered, and a new task
// started, within the same call.
void GameProfileSync::Poll(bool allowStart, bool deliver, const Apply& apply)
{
    if (disposed_ || client_->UserId() != account_) return;

    if (task_ && task_->IsCompleted()) {
        std::optional<Reply> reply;
        try {
            reply = task_->Result();
        } catch (...) {
            // Every failure counts as a remote one, so a kind nobody expected never fails again
            // on every frame.
            remoteFailed_ = true;
            const int earlier = failures_++;
            // Waits 5, 10, 20, 40 and then 60 seconds. The shift stops at 4, where 80 is cut to
            // 60, so a long run of failures cannot overflow it.
            const int seconds = std::min(5 << std::min(earlier, 4), MaxBackoffSeconds);
            nextAllowed_ = Now() + std::chrono::seconds(seconds);
        }
        task_.reset();
        if (reply) {
            syncedOnce_ = true;
            remoteFailed_ = false;
            failures_ = 0;
            const bool chosen = choiceGeneration_ != generationAtStart_;
            // The local snapshot stays as it was; the online one waits in conflict_ for Resolve.
            if (reply->Conflict) {
                conflict_ = std::move(reply->Conflict);
            } else if (chosen && !current_.Revision && reply->Value.Baseline &&
                       current_.Loadout != reply->Value.Loadout) {
                conflict_ = reply->Value;
            } else if (chosen) {
                current_.Baseline = reply->Value.Loadout;
                current_.Revision = reply->Value.Revision;
                current_.Name = reply->Value.Name;
                current_.Dirty = true;
            } else {
                // Takes over revision, baseline and name along with the loadout, and queues the
                // loadout for the game.
                current_ = reply->Value;
                toApply_ = current_.Loadout;
            }
            Persist();
            nextAllowed_ = Now() + (current_.Dirty ? DirtyInterval : CleanInterval);
        }
    }

    if (deliver && toApply_) {
        // Moved out and cleared before the callback runs, so a nested Poll cannot deliver it
        // twice. While deliver is false it stays queued; with an empty callback it is dropped.
        const GarageSelection selection = std::move(*toApply_);
        toApply_.reset();
        if (apply) apply(selection);
    }

    if (allowStart && !task_ && !conflict_ && !localSaveFailed_ && Now() >= nextAllowed_) {
        generationAtStart_ = choiceGeneration_;
        // The lambda holds the client by shared pointer and copies of the account and snapshot, so
        // the worker neither reads this object nor depends on its lifetime.
        task_ = Tasks::Run(
            [client = client_, account = account_, local = current_](const CancellationToken& cancel) {
                return Synchronize(*client, account, local, cancel);
            },
            cancel_->Token());
    }
}

void GameProfileSync::Resolve(bool keepLocal)
{
    if (!conflict_) return;
    // The file is copied before either side is given up. If that fails, the call returns with the
    // conflict still open and both versions intact.
    try {
        if (std::filesystem::exists(path_)) CopyBeside(".before-choice-");
    } catch (const std::filesystem::filesystem_error&) {
        localSaveFailed_ = true;
        return;
    }
    // Keeping the local loadout takes the online revision and equipment as the new base. With
    // local revision 3 and online 5, the snapshot becomes 5 and dirty, so the next task finds the
    // row unchanged and saves over it instead of reporting the same conflict.
    if (keepLocal) {
        current_.Baseline = conflict_->Loadout;
        current_.Revision = conflict_->Revision;
        current_.Name = conflict_->Name;
        current_.Dirty = true;
    } else {
        current_ = *conflict_;
        toApply_ = current_.Loadout;
    }
    conflict_.reset();
    ++choiceGeneration_;
    Persist();
    // The earliest possible time, so the next Poll need not wait out the interval.
    nextAllowed_ = TimePoint::min();
}

// Saves locally first, because a standing local failure would still block Poll. The failure count
// is kept, so another remote failure continues the longer waits.
void GameProfileSync::Retry()
{
    if (localSaveFailed_) Persist();
    remoteFailed_ = false;
    nextAllowed_ = TimePoint::min();
}

// Vehicles already known keep their selection, and of two entries for one new vehicle the first
// wins. The file is written only if something was added.
void GameProfileSync::ImportPersonalizations(const std::vector<GarageSelection>& selections)
{
    bool added = false;
    for (const GarageSelection& selection : selections) {
        const bool known = std::any_of(customizations_.begin(), customizations_.end(),
                                       [&](const auto& entry) { return entry.first == selection.Vehicle; });
        if (known) continue;
        customizations_.emplace_back(selection.Vehicle, selection);
        added = true;
    }
    if (added) Persist();
}

// Can be called again without effect, as the destructor does after an explicit call. The flag also
// stops later Polls.
void GameProfileSync::Dispose()
{
    if (disposed_) return;
    disposed_ = true;
    cancel_->Cancel();
    // The worker keeps its own references; whatever it ends with is never read.
    task_.reset();
}

} // namespace kitmoor
