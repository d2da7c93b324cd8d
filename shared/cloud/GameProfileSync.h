#pragma once

#include "shared/catalog/GarageSelection.h"
#include "support/Cancellation.h"
#include "support/JsonNode.h"
#include "support/Tasks.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

class NativeServiceClient;
class UtcClock;

// One player's equipment, kept in a file per account on this machine and in the account's
// profile row online, reconciled in the background. Everything but Synchronize runs on the game
// thread; Synchronize works on the snapshot it was given, so no lock is needed.
class GameProfileSync {
public:
    struct Snapshot {
        GarageSelection Loadout;
        // The online equipment this snapshot was last reconciled with.
        std::optional<GarageSelection> Baseline;
        // None for a profile never stored online from here.
        std::optional<std::int64_t> Revision;
        bool Dirty = false;
        std::string Name = "Jugador";

        bool operator==(const Snapshot&) const = default;
    };

    struct Reply {
        Snapshot Value;
        // The online version that clashes with the local one.
        std::optional<Snapshot> Conflict;
    };

    using Apply = std::function<void(const GarageSelection&)>;

    // Throws InvalidDataError for an account that is not a GUID and "Profile account mismatch" for
    // a file of another account, which stays untouched.
    GameProfileSync(std::shared_ptr<NativeServiceClient> client, std::string_view account, GarageSelection initial,
                    std::shared_ptr<const UtcClock> clock = nullptr,
                    std::optional<GarageSelection> claimed = std::nullopt);
    ~GameProfileSync();
    GameProfileSync(const GameProfileSync&) = delete;
    GameProfileSync& operator=(const GameProfileSync&) = delete;

    const std::string& Account() const { return account_; }
    const std::filesystem::path& Path() const { return path_; }
    const Snapshot& CurrentSnapshot() const { return current_; }
    const std::optional<Snapshot>& ConflictSnapshot() const { return conflict_; }
    // The last selection used with each vehicle, in the order the vehicles were first seen.
    std::vector<GarageSelection> Personalizations() const;

    bool Pending() const;
    bool Synchronizing() const { return task_.has_value(); }
    bool LocalSaveFailed() const { return localSaveFailed_; }
    bool RemoteFailed() const { return remoteFailed_; }
    std::string Status() const;

    void Poll(bool allowStart, bool deliver, const Apply& apply = {});
    void Resolve(bool keepLocal);
    void Retry();
    void ImportPersonalizations(const std::vector<GarageSelection>& selections);
    // Final: the running synchronisation is cancelled and its outcome never read.
    void Dispose();

    bool Persist();
    Snapshot Remote(const JsonNode* row) const { return Remote(row, account_, current_); }
    // The online row as a snapshot; without a row, the base's loadout and name at revision 0.
    static Snapshot Remote(const JsonNode* row, const std::string& account, const Snapshot& base);
    static Reply Synchronize(NativeServiceClient& client, const std::string& account, const Snapshot& local,
                             const CancellationToken& cancel);

    // The text to the path + ".tmp" (created or truncated, held exclusively, flushed to the disk),
    // then moved over the path; missing folders are created. IoError on any failure.
    static void WriteThroughTemporary(const std::filesystem::path& path, std::string_view text);

    static constexpr const char* DefaultName = "Jugador";

private:
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint Now() const;
    void Load(const std::optional<GarageSelection>& claimed);
    void Recover();
    void Customize(const GarageSelection& selection);
    // A copy beside the file that never overwrites: path + suffix + a new GUID's 32 digits.
    void CopyBeside(std::string_view suffix) const;

    std::shared_ptr<NativeServiceClient> client_;
    std::string account_;
    std::filesystem::path path_;
    std::shared_ptr<const UtcClock> clock_;
    std::shared_ptr<CancellationSource> cancel_;

    Snapshot current_;
    std::vector<std::pair<std::string, GarageSelection>> customizations_;
    std::optional<Snapshot> conflict_;
    std::optional<Task<Reply>> task_;
    std::optional<GarageSelection> toApply_;
    std::uint64_t choiceGeneration_ = 0;
    std::uint64_t generationAtStart_ = 0;
    int failures_ = 0;
    bool localSaveFailed_ = false;
    bool remoteFailed_ = false;
    bool disposed_ = false;
    bool syncedOnce_ = false;
    TimePoint nextAllowed_ = TimePoint::min();
};

} // namespace kitmoor
