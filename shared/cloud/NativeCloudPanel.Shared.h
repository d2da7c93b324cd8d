#pragma once

#include "shared/cloud/NativeCloudPanel.h"

#include "support/Semaphore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <string>

namespace kitmoor {

// Everything an operation writes from its worker while the game thread reads it every frame.
// Each item is read and written whole under the one lock; once the panel is disposed nothing
// changes any more, so a task that outlives the panel reaches nothing the panel shows.
struct NativeCloudPanel::Shared {
    StampedNotice Status{"Conectá la infraestructura nativa para sincronizar."};
    bool LastFailed = false;
    // The form's texts, in UTF-16 code units as they were typed.
    std::u16string Email;
    std::u16string Password;
    std::u16string Repeat;
    int Focus = 0;
    bool CreateMode = false;
    bool RememberSession = true;
    bool RetryOffered = false;
    std::int64_t CatalogChanges = 0;
    // The game's: the newest release is installed, and what the account owns online.
    bool GameCatalogReady = false;
    std::optional<InventorySnapshot> Inventory;
    // The editor's catalog: each map and list is replaced whole, never changed in place.
    std::map<std::string, std::string> SaveErrors;
    std::map<std::string, NativeDraftConflict> DraftConflicts;
    std::vector<std::string> UpdatedIds;
    std::optional<NativeDraftConflict> PendingComparison;
    // Null while unknown.
    std::shared_ptr<const PublishedCatalog> Published;
    std::shared_ptr<const NativePublication> Prepared;
    std::optional<std::string> RecoveredItem;
    // Serialises the reads of the owned items; taken outside the lock.
    Semaphore InventorySlot{1, 1};

    template <class F>
    void Change(F&& change)
    {
        std::lock_guard lock(mutex_);
        if (!disposed_) change(*this);
    }

    template <class F>
    auto Read(F&& read) const
    {
        std::lock_guard lock(mutex_);
        return read(*this);
    }

    void ClearPasswords()
    {
        Change([](Shared& state) {
            state.Password.clear();
            state.Repeat.clear();
        });
    }

    void SetStatus(std::string status)
    {
        Change([&](Shared& state) { state.Status = std::move(status); });
    }

    // The last change: the texts go, and later changes are dropped.
    void Dispose()
    {
        std::lock_guard lock(mutex_);
        Password.clear();
        Repeat.clear();
        disposed_ = true;
    }

private:
    mutable std::mutex mutex_;
    bool disposed_ = false;
};

// Held by each call that can show the hidden panel: when the call showed it, the panel counts as
// shown from the call's end, so the status the call opened it with is no result of the visit; or,
// when the call started work, from the moment the work started, since the work may set its status
// before the call ends; or from when a call inside it showed the panel, whichever came first.
class NativeCloudPanel::Showing {
public:
    explicit Showing(NativeCloudPanel& panel)
        : panel_(panel), hidden_(!panel.visible_), called_(StampedNotice::Mark())
    {
    }
    ~Showing()
    {
        if (!hidden_ || !panel_.visible_) return;
        StampedNotice from = StampedNotice::Mark();
        for (const StampedNotice* during : {&panel_.workStarted_, &panel_.shown_})
            if (during->NewerThan(called_) && from.NewerThan(*during)) from = *during;
        panel_.shown_ = from;
    }
    Showing(const Showing&) = delete;
    Showing& operator=(const Showing&) = delete;

private:
    NativeCloudPanel& panel_;
    const bool hidden_;
    const StampedNotice called_;
};

} // namespace kitmoor
