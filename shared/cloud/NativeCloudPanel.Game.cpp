/*
 * Keeps an account's equipment profile, the game catalog download and the online inventory up to
 * date, and draws the choice between two conflicting loadouts. PollGameSync is the driver, called
 * repeatedly: it has EnsureGameProfile match profileSync_ to the current user, passes equipment to
 * the game through hooks_ when syncing is allowed, then collects and starts downloads.
 * RequestDownload and RetryGameSync only set state that the next poll acts on. FetchOnlineAccess
 * stores an inventory snapshot in the shared state, from which OnlineItems answers.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "network/WireProtocol.h"
#include "services/ISteamIdentity.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/catalog/GaragePreferences.h"
#include "shared/cloud/GameProfileSync.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "shared/ui/GameText.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <filesystem>

namespace kitmoor {

namespace {

// A successful download is followed by the next after five minutes, a failed one after thirty
// seconds. An inventory snapshot is reused for up to one minute.
constexpr auto DownloadInterval = std::chrono::milliseconds(300000);
constexpr auto DownloadRetryInterval = std::chrono::milliseconds(30000);
constexpr std::int64_t InventoryReuseMilliseconds = 60000;
constexpr const char* CheckingEquipment = "Comprobando equipamiento...";

// Steady clock values count from an arbitrary start, so only the difference between two of them
// has a meaning.
std::int64_t Milliseconds(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Gives the slot back however the read ends.
class SlotTurn {
public:
    // If Wait throws, construction has not finished and the destructor does not run, so a slot
    // that was never taken is not released.
    SlotTurn(Semaphore& slot, const CancellationToken& cancel) : slot_(slot) { slot_.Wait(cancel); }
    ~SlotTurn() { slot_.Release(); }
    // A copy would release the same slot a second time.
    SlotTurn(const SlotTurn&) = delete;
    SlotTurn& operator=(const SlotTurn&) = delete;

private:
    Semaphore& slot_;
};

} // namespace

std::string NativeCloudPanel::InventorySnapshot::ToString() const
{
    std::string items;
    for (const std::string& item : Items) items += (items.empty() ? "" : ", ") + item;
    return "InventorySnapshot { Account = " + Account + ", Items = " + items + ", At = " + std::to_string(At) + " }";
}

bool NativeCloudPanel::GameCatalogReady() const
{
    return shared_->Read([](const Shared& state) { return state.GameCatalogReady; });
}

bool NativeCloudPanel::Linked() const
{
    return client_ && client_->LinkedStorefrontId().has_value();
}

// Makes a download due at once, since every clock value is at or past the minimum time. A download
// already running is not interrupted: if it fails, the flag has the next one start without the
// usual delay, and if it succeeds the normal interval applies.
void NativeCloudPanel::RequestDownload()
{
    downloadRequested_ = true;
    nextDownload_ = std::chrono::steady_clock::time_point::min();
    if (downloadTask_) retryAfterRunning_ = true;
}

void NativeCloudPanel::DownloadCatalog()
{
    if (!download_ || Busy()) return;
    // The catalog is marked ready only after the download returns; an exception from it skips the
    // change.
    Run([shared = shared_, client = client_, download = download_](const CancellationToken&) {
        download(*client, CancellationToken());
        shared->Change([](Shared& state) {
            state.GameCatalogReady = true;
            state.Status = "Catálogo descargado y verificado. Volvé al Garage para verlo.";
        });
    });
}

// Lets one account take over the equipment used before sign-in. The first to come here writes its
// name and that loadout to the owner file; later calls only read the file, so other accounts get
// nothing and the first gets the same loadout again.
std::optional<GarageSelection> NativeCloudPanel::ClaimLegacyEquipment(const std::string& account)
{
    if (!client_) return std::nullopt;
    try {
        const std::filesystem::path path = client_->Settings().CacheRoot() / "profiles" / "legacy-owner.json";
        if (!std::filesystem::exists(path)) {
            JsonPtr owner = JsonNode::Object();
            owner->Set("account", account);
            owner->Set("loadout", GaragePreferences::Json(legacyLoadout_.value_or(GarageSelection{})));
            GameProfileSync::WriteThroughTemporary(path, JsonWriter::Compact(owner.get()));
        }
        // The file is read back even when it was just written, so a first claim and a repeated one
        // go through the same parsing.
        const JsonPtr owner = JsonReader::Parse(Files::ReadAllText(path));
        if (WireProtocol::S(owner.get(), "account", "") != account) return std::nullopt;
        return GaragePreferences::Parse(owner->Get("loadout"));
    } catch (const KitmoorError&) {
        // A failing owner file never blocks sign-in: nothing is claimed.
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

// Rebuilds the profile sync when the user differs from the one it was made for, and otherwise
// returns at once. profileOwner_ is an optional within an optional: empty outside means no user
// has been looked up yet, empty inside means signed out.
void NativeCloudPanel::EnsureGameProfile()
{
    if (editor_ || !client_ || !loadout_) return;
    const std::optional<std::string> user = client_->UserId();
    if (profileOwner_ && *profileOwner_ == user) return;

    // Taken once, before an account's equipment is applied, so PollGameSync can put it back after
    // sign-out.
    if (!legacyLoadout_) legacyLoadout_ = loadout_();
    const bool hadOwner = profileOwner_ && profileOwner_->has_value();
    // The old account's sync is shut down before one for the new account is made.
    if (profileSync_) profileSync_->Dispose();
    profileSync_.reset();
    profileFailure_.reset();
    // Recorded before the sync is created, so a failure below is not repeated on each poll.
    profileOwner_ = user;
    // Starting signed out changes nothing the game must be told of; signing in, signing out or
    // switching accounts does.
    if (hadOwner || user) profileChanged_ = true;
    if (!user) return;

    const std::optional<GarageSelection> claimed = ClaimLegacyEquipment(*user);
    try {
        profileSync_ = std::make_unique<GameProfileSync>(
            client_, *user, hooks_.CurrentEquipment ? hooks_.CurrentEquipment() : loadout_(), nullptr, claimed);
        // Local personalizations go only to the account that claimed the old equipment, not to
        // others signing in on this device.
        if (claimed && hooks_.Personalizations) profileSync_->ImportPersonalizations(hooks_.Personalizations());
    } catch (const KitmoorError& error) {
        // No profile sync for this account until RetryGameSync or another account; the catalog
        // still comes.
        profileFailure_ = error.what();
    }
    RequestDownload();
}

// Does one round of work without waiting for the download. The order matters: the profile must
// match the account before equipment is applied, and a finished download must be cleared before a
// new one can start in the same call.
void NativeCloudPanel::PollGameSync()
{
    if (editor_ || !client_ || Busy()) return;
    EnsureGameProfile();
    // With no hook set, syncing counts as allowed.
    const bool allowed = !hooks_.SyncAllowed || hooks_.SyncAllowed();

    // The flag stays set while syncing is not allowed, so an account change is applied at the
    // first poll that permits it.
    if (allowed && profileChanged_) {
        profileChanged_ = false;
        const bool signedIn = SignedIn();
        if (hooks_.ApplyPersonalizations) {
            // A signed-in account starts from an empty list, so personalizations of this device or
            // the previous account do not linger; the sync callback below supplies its own.
            hooks_.ApplyPersonalizations(!signedIn && hooks_.Personalizations ? hooks_.Personalizations()
                                                                              : std::vector<GarageSelection>{});
        }
        if (hooks_.ApplyEquipment) {
            // Signed out, the loadout saved before sign-in returns. Otherwise the current
            // equipment is used, or an empty selection if there is no hook for it.
            hooks_.ApplyEquipment(!signedIn && legacyLoadout_ ? *legacyLoadout_
                                  : hooks_.CurrentEquipment  ? hooks_.CurrentEquipment()
                                                             : GarageSelection{});
        }
    }

    if (profileSync_) {
        profileSync_->Poll(allowed, allowed, [this](const GarageSelection& selection) {
            // Personalizations are applied before the loadout the sync hands over.
            if (hooks_.ApplyPersonalizations) hooks_.ApplyPersonalizations(profileSync_->Personalizations());
            if (hooks_.ApplyEquipment) hooks_.ApplyEquipment(selection);
        });
    }

    if (downloadTask_ && downloadTask_->IsCompleted()) {
        const Task<void> finished = *downloadTask_;
        // Cleared before the result is read, so the slot is free whether the download succeeded or
        // threw.
        downloadTask_.reset();
        try {
            finished.Result();
            downloadFailed_ = false;
            downloadedNotReported_ = true;
            nextDownload_ = clock_() + DownloadInterval;
        } catch (const KitmoorError&) {
            downloadFailed_ = true;
            // A request made while the failed download ran is honoured at once; otherwise the
            // retry waits thirty seconds.
            nextDownload_ = retryAfterRunning_ ? std::chrono::steady_clock::time_point::min()
                                               : clock_() + DownloadRetryInterval;
        }
        retryAfterRunning_ = false;
    }

    // A catalog that finishes while syncing is not allowed is held back and reported ready only
    // once it is.
    if (allowed && downloadedNotReported_) {
        downloadedNotReported_ = false;
        shared_->Change([](Shared& state) { state.GameCatalogReady = true; });
    }

    // One download runs at a time, and only after one was requested and its time has come.
    if (downloadRequested_ && !downloadTask_ && download_ && clock_() >= nextDownload_) {
        downloadTask_ = Tasks::Run(
            [download = download_, client = client_](const CancellationToken& cancel) { download(*client, cancel); },
            downloadCancel_->Token());
    }
}

// Retries whatever failed in the profile, and asks for a new download in either case. Forgetting
// the owner makes EnsureGameProfile see a change of user and build the sync again.
void NativeCloudPanel::RetryGameSync()
{
    if (profileSync_) {
        profileSync_->Retry();
    } else if (profileFailure_) {
        // The next frame makes the profile sync again.
        profileOwner_.reset();
        profileFailure_.reset();
    }
    RequestDownload();
}

void NativeCloudPanel::DisposeGameSync()
{
    if (profileSync_) profileSync_->Dispose();
    profileSync_.reset();
    // The download started by PollGameSync runs with this source's token, so this asks it to stop
    // without waiting for it.
    downloadCancel_->Cancel();
    // The worker keeps its own references; its outcome is never read.
    downloadTask_.reset();
}

// Returns the access token and, on the way, renews the inventory snapshot if it is too old or
// belongs to another account. If the inventory read throws, the caller gets the exception and no
// token, and the slot is still released.
std::optional<std::string> NativeCloudPanel::FetchOnlineAccess(Shared& shared, NativeServiceClient& client,
                                                               const MonotonicClock& clock,
                                                               const CancellationToken& cancel)
{
    std::optional<std::string> token = client.OnlineAccessToken();
    // Without a usable token the inventory is not read at all.
    if (!token || token->empty()) return token;
    const SlotTurn turn(shared.InventorySlot, cancel);
    // User and time are read after the wait for the slot, so a caller that had to wait can reuse
    // the snapshot the one before it stored.
    const std::optional<std::string> user = client.UserId();
    const std::int64_t now = Milliseconds(clock());
    const bool fresh = shared.Read([&](const Shared& state) {
        // The limit is inclusive: a snapshot taken at 10000 still serves at 70000 but not at
        // 70001.
        return state.Inventory && state.Inventory->Account == user && now - state.Inventory->At <= InventoryReuseMilliseconds;
    });
    if (!fresh) {
        std::set<std::string> items = client.OnlineInventory(cancel);
        // A read that finished for another account is not kept.
        if (user && client.UserId() == user) {
            // The snapshot carries the time from before the read, so a slow read counts towards
            // its age.
            shared.Change([&](Shared& state) { state.Inventory = InventorySnapshot{*user, std::move(items), now}; });
        }
    }
    return token;
}

std::optional<std::string> NativeCloudPanel::OnlineAccessToken(const CancellationToken& cancel)
{
    if (!client_) return std::nullopt;
    return FetchOnlineAccess(*shared_, *client_, clock_, cancel);
}

// Answers from the stored snapshot and does not fetch. Signed out gives no value; signed in
// without a snapshot for this account gives an empty set, which looks the same as owning nothing.
std::optional<std::set<std::string>> NativeCloudPanel::OnlineItems() const
{
    if (!SignedIn()) return std::nullopt;
    const std::optional<std::string> user = client_->UserId();
    return shared_->Read([&](const Shared& state) {
        if (state.Inventory && state.Inventory->Account == user) return state.Inventory->Items;
        return std::set<std::string>{};
    });
}

// The Steam name takes precedence for a linked account, then the name in the profile; the default
// fills in when the Steam name is empty or there is no profile.
std::string NativeCloudPanel::AccountName() const
{
    if (Linked() && steam_) {
        const std::string name = steam_->DisplayName();
        return name.empty() ? GameProfileSync::DefaultName : name;
    }
    return profileSync_ ? profileSync_->CurrentSnapshot().Name : GameProfileSync::DefaultName;
}

std::string NativeCloudPanel::EquipmentStatus() const
{
    if (profileSync_) return profileSync_->Status();
    // With neither a sync nor a failure, the profile has not been settled yet, so the checking
    // text is shown.
    return profileFailure_.value_or(CheckingEquipment);
}

// Covers a profile that could not be created, one that failed to save locally or remotely, and a
// failed catalog download. RetryGameSync handles these same cases.
bool NativeCloudPanel::SyncNeedsRetry() const
{
    const bool profileFailed =
        profileFailure_.has_value() || (profileSync_ && (profileSync_->LocalSaveFailed() || profileSync_->RemoteFailed()));
    return profileFailed || downloadFailed_;
}

bool NativeCloudPanel::EquipmentChoicePending() const
{
    return profileSync_ && profileSync_->ConflictSnapshot().has_value();
}

// Lists both loadouts side by side, slot by slot, so the player can choose one. If the sync or the
// conflict is gone, the column concerned shows empty slots.
void NativeCloudPanel::DrawEquipmentConflict(UiCanvas& ui)
{
    // The position in this array is the slot number passed to GarageSelection::At, so the order
    // must follow the selection's slots.
    static constexpr const char* Slots[8] = {"Auto", "Ruedas", "Cañón", "Tumba", "Proyectil", "Nitro", "Explosión", "Motor"};
    const bool idle = !Busy();
    ui.Panel(Layout::AccountPanel, Palette::Panel, 22);
    ui.Text("ELEGÍ TU EQUIPAMIENTO", 380, 182, 30, Palette::Ink, true);
    ui.Text("Tu equipamiento cambió en dos sesiones.", 380, 243, 16, Palette::Ink, false, 520);
    ui.Text("Conservamos ambas versiones hasta que elijas.", 380, 270, 13, Palette::Muted, false, 520);
    ui.Text("ESTE EQUIPO", 380, 315, 14, Palette::Focus, true);
    ui.Text("GUARDADO ONLINE", 650, 315, 14, Palette::Focus, true);

    const GarageSelection local = profileSync_ ? profileSync_->CurrentSnapshot().Loadout : GarageSelection{};
    const GarageSelection online = EquipmentChoicePending() ? profileSync_->ConflictSnapshot()->Loadout : GarageSelection{};
    const auto line = [&](int slot, const GarageSelection& selection) {
        const std::string& id = selection.At(slot);
        std::string name;
        if (id.empty()) {
            name = GameText::Translate("Sin equipar");
        } else {
            name = id;
            // Without a hook, or when it knows no name for the item, the raw id is shown.
            if (hooks_.ItemName) {
                if (std::optional<std::string> found = hooks_.ItemName(id)) name = std::move(*found);
            }
        }
        return GameText::Translate(Slots[slot]) + ": " + name;
    };
    for (int slot = 0; slot < 8; ++slot) {
        // Rows are 24 apart, so the last of the eight stands at 348 + 168 = 516.
        const float y = static_cast<float>(348 + 24 * slot);
        ui.Text(line(slot, local), 380, y, 12, Palette::Ink, false, UiCanvas::NoMaximum, false);
        ui.Text(line(slot, online), 650, y, 12, Palette::Ink, false, UiCanvas::NoMaximum, false);
    }

    ui.Button(Layout::UseThisEquipment, "USAR ESTE EQUIPO", steamSelection_ == KeepDeviceEquipmentControl, false, idle);
    ui.Button(Layout::UseOnlineEquipment, "USAR ONLINE", steamSelection_ == TakeOnlineEquipmentControl, false, idle);
    // Going back to the game stays enabled while a task runs; the other three buttons wait for it
    // to end.
    ui.Button(Layout::EquipmentBackToGame, "VOLVER AL JUEGO", steamSelection_ == BackToGameControl, false, true);
    ui.Button(Layout::EquipmentSignOut, "CERRAR SESIÓN", steamSelection_ == SignOutControl, false, idle);
    if (profileSync_ && (profileSync_->LocalSaveFailed() || profileSync_->RemoteFailed()))
        ui.Text(profileSync_->Status(), 380, 608, 11, Palette::Alert, false, 520);
}

} // namespace kitmoor
