#pragma once

#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/render/MenuInput.h"
#include "shared/ui/NativeUi.h"
#include "shared/ui/UiCanvas.h"
#include "support/Cancellation.h"
#include "support/Tasks.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

class GameProfileSync;
class ISteamIdentity;
class NativeServiceClient;

// The account and catalog panel of the editor and the game: an immediate-mode screen over the
// whole interface that the host polls, updates and draws once per frame on the game thread. It
// owns the backend client and runs at most one operation at a time on the shared task pool.
class NativeCloudPanel {
public:
    // The panel's commands, by the ids its pages and the host use.
    enum ActionId : int {
        SignInAction = 0,
        RefreshAction = 2,
        PublishAction = 4,
        SignOutAction = 5,
        DiscardAction = 6,
    };

    // The controls of the storefront account page and its equipment choice.
    enum AccountControlId : int {
        BackToGameControl = 0,
        LinkSteamControl = 1,
        RetryControl = 2,
        SignOutControl = 3,
        KeepDeviceEquipmentControl = 4,
        TakeOnlineEquipmentControl = 5,
    };

    // The account form's fields, by focus index.
    enum AccountFieldId : int {
        EmailField = 0,
        PasswordField = 1,
        RepeatField = 2,
    };

    // The kit's colours under the panel's names, and the panel's own two.
    struct Palette {
        static constexpr Color Accent = NativeUi::PrimaryYellow;
        static constexpr Color Ink = NativeUi::Cream;
        static constexpr Color Muted = NativeUi::LavenderGrey;
        static constexpr Color Focus = NativeUi::AccentCyan;
        static constexpr Color Panel = NativeUi::ButtonFill;
        static constexpr Color Deep = NativeUi::Ink;
        static constexpr Color IdleRing = NativeUi::ButtonHover;
        static constexpr Color Error{255, 149, 133};
        static constexpr Color Alert{255, 100, 134};
    };

    // The fixed rectangles of the pages, in the 1280 by 800 interface.
    struct Layout {
        // Account form.
        static constexpr Rectangle BackToStorefront{380, 648, 520, 25};
        static constexpr Rectangle Submit{380, 540, 520, 49};
        static constexpr Rectangle ModeSwitch{380, 605, 520, 42};
        static constexpr Rectangle RememberToggle{380, 475, 520, 28};
        static constexpr Rectangle RetrySession{380, 505, 520, 28};
        // "VOLVER", on the account form and the storefront sign-in page of the game.
        static constexpr Rectangle Back{40, 32, 110, 42};
        static constexpr Rectangle AccountPanel{330, 145, 620, 587};
        // Storefront account page.
        static constexpr Rectangle StorefrontBackToGame{380, 550, 520, 52};
        static constexpr Rectangle LinkSteam{640, 460, 260, 40};
        static constexpr Rectangle StorefrontRetry{380, 400, 520, 30};
        static constexpr Rectangle StorefrontSignOut{535, 635, 210, 30};
        // Equipment conflict page.
        static constexpr Rectangle UseThisEquipment{380, 560, 250, 45};
        static constexpr Rectangle UseOnlineEquipment{650, 560, 250, 45};
        static constexpr Rectangle EquipmentBackToGame{380, 632, 250, 32};
        static constexpr Rectangle EquipmentSignOut{650, 632, 250, 32};
        // Publication review page.
        static constexpr Rectangle ReviewBack{42, 30, 155, 42};
        static constexpr Rectangle ReviewViewSwitch{740, 170, 498, 42};
        static constexpr Rectangle ReviewPrevious{42, 667, 140, 40};
        static constexpr Rectangle ReviewNext{198, 667, 140, 40};
        static constexpr Rectangle ReviewMain{836, 720, 402, 48};
        // Editor account page.
        static constexpr Rectangle EditorPanel{210, 115, 860, 655};
        static constexpr Rectangle EditorTitle{250, 153, 780, 53};

        static constexpr Rectangle SteamButton(int i) { return {380, 390 + 68 * i, 520, 50}; }
        static constexpr Rectangle SteamAccountButton(int i)
        {
            return {350 + 300 * (i % 2), 340 + 76 * (i / 2), 280, 52};
        }
        static constexpr Rectangle PublicationItem(int i) { return {42, 230 + 60 * i, 1196, 52}; }
    };

    using LoadoutProvider = std::function<GarageSelection()>;
    // Installs the newest published release for the client; runs on a worker, outside the
    // operation slot, and throws what the download throws.
    using CatalogDownload = std::function<void(NativeServiceClient&, const CancellationToken&)>;

    // What a game host may hand the panel besides the loadout provider; each one is optional.
    struct GameHooks {
        // Whether syncing is allowed now; always without it.
        std::function<bool()> SyncAllowed;
        LoadoutProvider CurrentEquipment;
        std::function<void(const GarageSelection&)> ApplyEquipment;
        std::function<std::vector<GarageSelection>()> Personalizations;
        std::function<void(const std::vector<GarageSelection>&)> ApplyPersonalizations;
        // An item's display name by id.
        std::function<std::optional<std::string>(const std::string&)> ItemName;
    };

    // The owned online items of one account, as read at a moment of the monotonic clock.
    struct InventorySnapshot {
        std::string Account;
        std::set<std::string> Items;
        // Milliseconds.
        std::int64_t At = 0;

        bool operator==(const InventorySnapshot&) const = default;
        // "InventorySnapshot { Account = …, Items = …, At = … }"
        std::string ToString() const;
    };
    // Readings of a monotonic clock: the busy button's elapsed time.
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
    using Work = std::function<void(const CancellationToken&)>;

    // Reports progress texts; each one replaces Status. Operations call it from their workers.
    class StatusProgress {
    public:
        explicit StatusProgress(std::function<void(const std::string&)> report) : report_(std::move(report)) {}
        void Report(const std::string& value) const { report_(value); }

    private:
        std::function<void(const std::string&)> report_;
    };

    // What Poll calls once an operation ended, and the operation's own cancellation.
    struct Continuations {
        std::function<void()> OnSuccess;
        std::function<void(const std::string&)> OnFailure;
        std::shared_ptr<CancellationSource> Cancel;
    };

    // The panel owns the client from here on (a running operation shares it); without one, Open builds it from the installed
    // settings, with a key-ring store when keyChain is set. The editor passes no loadout and no
    // storefront identity, and the game variant alone keeps an identity.
    NativeCloudPanel(bool editor, std::filesystem::path catalogFolder, LoadoutProvider loadout,
                     std::shared_ptr<NativeServiceClient> client, bool keyChain,
                     std::shared_ptr<ISteamIdentity> steam = nullptr, MonotonicClock clock = {});
    ~NativeCloudPanel();
    NativeCloudPanel(const NativeCloudPanel&) = delete;
    NativeCloudPanel& operator=(const NativeCloudPanel&) = delete;

    void Open();
    void OpenForOnline();
    void AutoSync();
    void RestoreAccount();
    // Drops the request, silently, while an operation runs.
    void Run(Work work, std::optional<std::string> busyTitle = std::nullopt, Continuations next = {});
    void Poll();
    void Update(const MenuInput& input);
    void Draw(UiCanvas& ui);
    void Text(char16_t character);
    void Action(int id);
    // Cancels the running operation without waiting for it and releases the client; the stored
    // session stays. Nothing the operation does afterwards reaches the panel.
    void Dispose();

    bool SignedIn() const;
    bool SigningIn() const { return operation_ && operation_->BusyTitle.has_value(); }
    bool Busy() const { return operation_.has_value(); }
    std::string AccountPrompt() const;
    std::string AccountEmail() const;
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    std::int64_t CatalogChanges() const;
    std::string Status() const;
    bool LastFailed() const;
    // Writes Status whole, from any thread, until the panel is disposed.
    StatusProgress StatusReporter() const;

    // The game variant.
    void SetGameHooks(GameHooks hooks) { hooks_ = std::move(hooks); }
    // The game installs the newest release through the release download unless a test replaces it.
    void SetCatalogDownload(CatalogDownload download) { download_ = std::move(download); }
    bool GameCatalogReady() const;
    const GameProfileSync* ProfileSync() const { return profileSync_.get(); }
    // A current access token for online play; refreshes the owned-items snapshot. Blocks: call it
    // off the game thread.
    std::optional<std::string> OnlineAccessToken(const CancellationToken& cancel = {});
    std::optional<std::set<std::string>> OnlineItems() const;
    std::string AccountName() const;
    std::string EquipmentStatus() const;
    bool SyncNeedsRetry() const;
    bool EquipmentChoicePending() const;
    void RetryGameSync();
    // The device's pre-account equipment, for the first account that signs in here only.
    std::optional<GarageSelection> ClaimLegacyEquipment(const std::string& account);
    void StartSteam(bool link);
    std::vector<std::pair<int, Rectangle>> AccountControls() const;
    int StorefrontSelection() const { return steamSelection_; }
    bool LinkConfirmationOpen() const { return linkConfirmation_; }
    bool SignOutConfirmationOpen() const { return signOutConfirmation_; }
    bool EmailFormOpen() const { return emailFormOpen_; }

    // The account form.
    static Rectangle AccountField(int index) { return {380, 268 + 82 * index, 520, 48}; }
    // The editor page's buttons by action id.
    static std::optional<Rectangle> EditorAccountButton(int id);
    void AccountText(char16_t character);
    void ChangeAccountMode();
    void SubmitAccount();

    // What the form shows; the passwords only by their length in UTF-16 code units.
    struct AccountFormView {
        std::string Email;
        std::size_t PasswordLength = 0;
        std::size_t RepeatLength = 0;
        int Focus = 0;
        bool CreateMode = false;
        bool RememberSession = true;
        bool RetryOffered = false;
    };
    AccountFormView AccountForm() const;

    // The status of a failed operation.
    static std::string FailureStatus(const std::exception_ptr& error);

    static constexpr std::size_t FieldLimit = 254;
    static constexpr std::size_t MaxPasswordStars = 45;

private:
    struct Shared;
    struct Operation {
        Task<void> Work;
        std::exception_ptr StartFailure;
        std::shared_ptr<CancellationSource> Cancel;
        std::optional<std::string> BusyTitle;
        std::chrono::steady_clock::time_point Started;
        std::function<void()> OnSuccess;
        std::function<void(const std::string&)> OnFailure;

        bool Finished() const { return StartFailure || Work.IsCompleted(); }
    };

    // The pointer went down this frame inside the rectangle.
    static bool Clicked(const MenuInput& input, Rectangle rectangle);
    double BusySeconds() const;
    bool HasStore() const;
    bool Identity() const { return steam_ != nullptr; }

    void StartSignIn();
    void StartRegister();
    void SignOut();
    // The game's profile and catalog bookkeeping; the editor has none.
    void PollGameSync();
    void EnsureGameProfile();
    void DisposeGameSync();
    void RequestDownload();
    // The game's action 2: the newest release, installed as the panel's operation.
    void DownloadCatalog();
    static std::optional<std::string> FetchOnlineAccess(Shared& shared, NativeServiceClient& client,
                                                        const MonotonicClock& clock, const CancellationToken& cancel);
    bool Linked() const;

    void UpdateSteamLogin(const MenuInput& input);
    void SteamLoginAction();
    void DrawSteamLogin(UiCanvas& ui);
    void UpdateSteamAccount(const MenuInput& input);
    void SteamAccountAction();
    void ConfirmAccountAction();
    void CloseConfirmations();
    void DrawSteamAccount(UiCanvas& ui);
    void DrawEquipmentConflict(UiCanvas& ui);

    void UpdateAccount(const MenuInput& input);
    void UpdateEditorPage(const MenuInput& input);
    void DrawAccount(UiCanvas& ui);
    void DrawPublication(UiCanvas& ui);

    const bool editor_;
    const std::filesystem::path catalogFolder_;
    const LoadoutProvider loadout_;
    const bool keyChain_;
    const std::shared_ptr<ISteamIdentity> steam_;
    const MonotonicClock clock_;
    std::shared_ptr<NativeServiceClient> client_;
    // Written by operations on workers, read every frame; see Shared.
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<CancellationSource> lifetime_;

    // Game thread only.
    std::optional<Operation> operation_;
    bool visible_ = false;
    bool restoreAttempted_ = false;
    bool openedForOnline_ = false;
    bool autoSyncPending_ = false;
    bool emailFormOpen_ = false;
    bool disposed_ = false;

    // The game variant, game thread only.
    GameHooks hooks_;
    CatalogDownload download_;
    int steamSelection_ = 0;
    bool linkConfirmation_ = false;
    bool signOutConfirmation_ = false;
    std::unique_ptr<GameProfileSync> profileSync_;
    // The user the profile sync was made for (none: signed out), once one was.
    std::optional<std::optional<std::string>> profileOwner_;
    // Why the profile sync of the owner could not be made.
    std::optional<std::string> profileFailure_;
    std::optional<GarageSelection> legacyLoadout_;
    bool profileChanged_ = false;
    std::optional<Task<void>> downloadTask_;
    std::shared_ptr<CancellationSource> downloadCancel_ = std::make_shared<CancellationSource>();
    bool downloadRequested_ = false;
    std::chrono::steady_clock::time_point nextDownload_ = std::chrono::steady_clock::time_point::min();
    bool downloadFailed_ = false;
    // A retry asked for while a download runs is kept for when that run fails.
    bool retryAfterRunning_ = false;
    bool downloadedNotReported_ = false;
};

} // namespace kitmoor
