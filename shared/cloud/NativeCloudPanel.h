#pragma once

#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/cloud/NativeDraftComparison.h"
#include "shared/cloud/NativeDraftConflict.h"
#include "shared/cloud/NativePublication.h"
#include "shared/render/MenuInput.h"
#include "shared/ui/NativeUi.h"
#include "shared/ui/UiCanvas.h"
#include "support/Cancellation.h"
#include "support/StampedNotice.h"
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

    // The draft comparison page's controls; its rows follow from FirstComparisonRow.
    enum ComparisonControlId : int {
        KeepAndBackControl = 0,
        KeepCopyControl = 1,
        RecoverSharedControl = 2,
        ComparisonPreviousControl = 3,
        ComparisonNextControl = 4,
        FirstComparisonRow = 5,
    };

    // The publication review's controls; its rows follow from FirstReviewRow.
    enum ReviewControlId : int {
        ReviewBackControl = 0,
        ReviewViewControl = 1,
        ReviewPreviousControl = 2,
        ReviewNextControl = 3,
        ReviewMainControl = 4,
        FirstReviewRow = 5,
    };

    // Rows of the comparison and of the review per page.
    static constexpr int RowsPerPage = 7;

    // One line of the publication review: a changed item, or a blocking problem.
    struct PublicationRow {
        // Empty when a problem belongs to no item.
        std::string Id;
        std::string Name;
        std::string Detail;
        bool New = false;

        bool operator==(const PublicationRow&) const = default;
        // "PublicationRow { Id = …, Name = …, Detail = …, New = True }"
        std::string ToString() const;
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
        // Discard confirmation of the editor page.
        static constexpr Rectangle DiscardPanel{240, 230, 800, 350};
        static constexpr Rectangle DiscardTitle{270, 266, 740, 50};
        static constexpr Rectangle DiscardCancel{290, 480, 310, 50};
        static constexpr Rectangle DiscardConfirm{650, 480, 340, 50};
        // Draft comparison page: its dialog (loading, failure, confirmation) and the row detail.
        static constexpr Rectangle ComparisonDialog{220, 215, 840, 365};
        static constexpr Rectangle ComparisonDialogTitle{250, 249, 780, 52};
        static constexpr Rectangle ComparisonDialogLeft{285, 486, 300, 48};
        static constexpr Rectangle ComparisonDialogRight{615, 486, 380, 48};
        static constexpr Rectangle ComparisonLoadingLeft{290, 480, 300, 48};
        static constexpr Rectangle ComparisonLoadingRight{620, 480, 370, 48};
        static constexpr Rectangle ComparisonLoadingBusy{350, 480, 580, 48};
        static constexpr Rectangle ComparisonDetail{90, 120, 1100, 550};
        static constexpr Rectangle ComparisonHeader{42, 210, 1196, 52};
        // Publication review's confirmation.
        static constexpr Rectangle ReviewConfirmPanel{220, 235, 840, 335};
        static constexpr Rectangle ReviewConfirmBack{300, 475, 280, 50};
        static constexpr Rectangle ReviewConfirmPublish{620, 475, 360, 50};
        static constexpr Rectangle Screen{0, 0, 1280, 800};

        static constexpr Rectangle SteamButton(int i) { return {380, 390 + 68 * i, 520, 50}; }
        static constexpr Rectangle SteamAccountButton(int i)
        {
            return {350 + 300 * (i % 2), 340 + 76 * (i / 2), 280, 52};
        }
        static constexpr Rectangle PublicationItem(int i) { return {42, 230 + 60 * i, 1196, 52}; }
        // The comparison's control i: fixed ones, then row i - FirstComparisonRow of the page.
        static constexpr Rectangle ComparisonAction(int i)
        {
            switch (i) {
            case KeepAndBackControl: return {42, 724, 260, 46};
            case KeepCopyControl: return {326, 724, 468, 46};
            case RecoverSharedControl: return {818, 724, 420, 46};
            case ComparisonPreviousControl: return {42, 650, 144, 38};
            case ComparisonNextControl: return {208, 650, 144, 38};
            default: return {42, 272 + 50 * (i - FirstComparisonRow), 1196, 44};
            }
        }
        // The review's control i, rows included.
        static constexpr Rectangle ReviewControl(int i)
        {
            switch (i) {
            case ReviewBackControl: return ReviewBack;
            case ReviewViewControl: return ReviewViewSwitch;
            case ReviewPreviousControl: return ReviewPrevious;
            case ReviewNextControl: return ReviewNext;
            case ReviewMainControl: return ReviewMain;
            default: return PublicationItem(i - FirstReviewRow);
            }
        }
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
    void SetVisible(bool visible);
    // When a call last showed the hidden panel, taken as the call ended, after the status it opened
    // the panel with: a status set later is what was done on the panel since.
    const StampedNotice& Shown() const { return shown_; }
    std::int64_t CatalogChanges() const;
    std::string Status() const;
    // Status with the moment it was last set.
    StampedNotice StampedStatus() const;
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

    // The editor's catalog operations. Each starter does nothing unless this is the editor, a
    // client exists, a session is open and no operation runs.
    using FailureCallback = std::function<void(const std::string&)>;
    using PublishedCatalog = std::map<std::string, JsonPtr, std::less<>>;
    void SaveEditorItem(const std::string& id, std::function<void()> done = {});
    void RefreshEditor(std::optional<std::string> id = std::nullopt, bool recover = false,
                       std::function<void()> done = {}, bool stayHidden = false, FailureCallback failed = {});
    void CancelEditorRefresh();
    bool CanCancelEditorRefresh() const;
    // The running operation is the editor's catalog refresh.
    bool RefreshingEditor() const { return operation_ && refreshCancel_; }
    std::optional<std::string> EditorSaveError(const std::string& id) const;
    // None while the published catalog is unknown.
    std::optional<bool> PublishedMatches(const std::string& id, const JsonNode& local) const;
    // The newest release becomes the published catalog; unknown when it cannot be read.
    void ReadPublishedCatalog(const CancellationToken& cancel);
    std::map<std::string, NativeDraftConflict> DraftConflicts() const;
    std::vector<std::string> UpdatedIds() const;
    void ClearUpdatedIds();
    std::optional<std::string> RecoveredItem() const;
    std::optional<std::string> TakeRecoveredItem();
    bool DiscardConfirmationOpen() const { return discardConfirmation_; }
    bool PublishedCatalogKnown() const;

    // The draft comparison page.
    void CompareEditorItem(const std::string& id);
    void ShowComparison(const NativeDraftConflict& conflict);
    void RecoverComparison();
    void UpdateComparison(const MenuInput& input);
    void DrawComparison(UiCanvas& ui);
    // Word-wrapped in the body face at 15; a cut last line ends in "...".
    void ComparisonParagraph(UiCanvas& ui, std::string_view text, int maximumLines, float x, float y,
                             float width) const;
    static std::vector<std::string> WrapParagraph(const UiCanvas& ui, std::string_view text, int maximumLines,
                                                  float width);
    bool ComparisonOpen() const { return comparisonOpen_; }
    bool ComparisonConfirmationOpen() const { return comparisonConfirmation_; }
    const std::optional<NativeDraftConflict>& ShownConflict() const { return conflict_; }
    const std::vector<NativeDraftComparison::Difference>& ComparisonRows() const { return comparisonRows_; }
    int ComparisonPage() const { return comparisonPage_; }
    int ComparisonFocus() const { return comparisonFocus_; }
    int ComparisonOpenRow() const { return openRow_; }

    // The publication review page.
    void PrepareEditorPublication(std::optional<std::string> id = std::nullopt);
    std::vector<PublicationRow> PublicationChanges() const;
    std::vector<PublicationRow> PublicationRows() const;
    bool CanPublishReview() const;
    void EditPublicationItem(const std::string& id);
    std::optional<std::vector<CatalogReadiness::Issue>> ReviewedIssues(const std::string& id) const;
    // The edit request's id, cleared; its issues go to issues when given.
    std::optional<std::string> TakePublicationEdit(std::vector<CatalogReadiness::Issue>* issues = nullptr);
    void UpdatePublicationReview(const MenuInput& input);
    void DrawPublicationReview(UiCanvas& ui);
    bool ReviewOpen() const { return reviewOpen_; }
    bool PublishConfirmationOpen() const { return publishConfirmation_; }
    bool ReviewProblemsView() const { return problemsView_; }
    bool ReviewCompleted() const { return reviewCompleted_; }
    int ReviewPage() const { return reviewPage_; }
    int ReviewFocus() const { return reviewFocus_; }
    std::shared_ptr<const NativePublication> PreparedPublication() const;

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
    class Showing;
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
    void UpdateDiscardConfirmation(const MenuInput& input);
    void DrawAccount(UiCanvas& ui);
    void DrawPublication(UiCanvas& ui);
    void DrawDiscardConfirmation(UiCanvas& ui);
    // The four conditions of every editor starter.
    bool EditorReady() const;
    // Poll's part for the editor pages: the save bookkeeping, the closed confirmations of a
    // failure, and the pending comparison.
    void PollSaveBookkeeping(bool failed, const std::string& status);
    void PollEditorFailure();
    void PollPendingComparison();
    // Drops the prepared publication and closes the review and the comparison.
    void ClosePages();
    // The client's session notice back in the status line, as the account page first showed it.
    void RestoreSessionNotice();
    void ActivateComparison(int control);
    void ActivateReview(int control);
    void ReviewMainAction();
    void PublishReview();
    const std::vector<PublicationRow>& CachedChanges() const;
    static void ReadPublished(Shared& shared, NativeServiceClient& client, const CancellationToken& cancel);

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
    StampedNotice shown_;
    // Taken as an operation's work is handed to a worker, after the status it starts with.
    StampedNotice workStarted_;
    bool restoreAttempted_ = false;
    bool openedForOnline_ = false;
    bool autoSyncPending_ = false;
    bool emailFormOpen_ = false;
    bool disposed_ = false;

    // The editor pages, game thread only.
    bool savePending_ = false;
    std::optional<std::string> savedItem_;
    bool discardConfirmation_ = false;
    std::shared_ptr<CancellationSource> refreshCancel_;
    bool comparisonOpen_ = false;
    std::string comparedId_;
    std::optional<NativeDraftConflict> conflict_;
    std::vector<NativeDraftComparison::Difference> comparisonRows_;
    int comparisonPage_ = 0;
    int comparisonFocus_ = 0;
    int openRow_ = -1;
    bool comparisonConfirmation_ = false;
    bool keepCopy_ = false;
    bool comparisonConfirmFocus_ = false;
    bool reviewOpen_ = false;
    std::optional<std::string> reviewId_;
    bool problemsView_ = false;
    int reviewPage_ = 0;
    int reviewFocus_ = 0;
    bool publishConfirmation_ = false;
    bool publishConfirmFocus_ = false;
    bool reviewCompleted_ = false;
    mutable std::shared_ptr<const NativePublication> changesFor_;
    mutable std::vector<PublicationRow> changes_;
    std::optional<std::string> editRequest_;
    std::vector<CatalogReadiness::Issue> editIssues_;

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
