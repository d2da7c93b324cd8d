/*
 * Drives the panel's life from opening to disposal on top of a single operation slot, operation_.
 * Run hands work to a worker, and that work writes its results into the Shared state, which the
 * getters read back. Poll, called from Update, notices the finished task, turns an exception into
 * a status text, frees the slot and then calls the continuations. Update and Draw choose a page
 * from the session, the operation and the open-page flags. Open has to have built or kept a client
 * before Action can do more than open the panel, and Dispose ends it for good.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "platform/SecretServiceSessionStore.h"
#include "services/ISteamIdentity.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/cloud/GameProfileSync.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <typeinfo>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

constexpr const char* Connecting = "Conectando con el servicio nativo...";
constexpr const char* NotConfigured = "Sin configurar: abrí README.md (Connecting to a backend)";
constexpr const char* SessionOpen = "Sesión iniciada · Catálogo nativo";
constexpr const char* Interrupted = "Se interrumpió la conexión con el catálogo. Volvé a comprobar para reintentar.";
constexpr const char* Unfinished = "La operación no terminó. Volvé a comprobar para reintentar.";
constexpr const char* SignedOut = "Sesión cerrada y eliminada de este equipo";
constexpr const char* Restored = "Sesión recuperada";
constexpr const char* OnlinePrompt = "Iniciá sesión para buscar una partida online.";

} // namespace

// The editor variant drops the loadout provider and the storefront identity even when a caller
// passes them. An empty clock becomes steady_clock, so clock_ can be called without a check. The
// client may be null here; Open then builds one.
NativeCloudPanel::NativeCloudPanel(bool editor, std::filesystem::path catalogFolder, LoadoutProvider loadout,
                                   std::shared_ptr<NativeServiceClient> client, bool keyChain,
                                   std::shared_ptr<ISteamIdentity> steam, MonotonicClock clock)
    : editor_(editor), catalogFolder_(std::move(catalogFolder)), loadout_(editor ? nullptr : std::move(loadout)),
      keyChain_(keyChain), steam_(editor ? nullptr : std::move(steam)),
      clock_(clock ? std::move(clock) : MonotonicClock([] { return std::chrono::steady_clock::now(); })),
      client_(std::move(client)), shared_(std::make_shared<Shared>()),
      lifetime_(std::make_shared<CancellationSource>())
{
    // The callback captures nothing from the panel and gets the client and the token as arguments,
    // so it does not depend on the panel's lifetime.
    if (!editor_) {
        download_ = [](NativeServiceClient& service, const CancellationToken& cancel) {
            NativeCatalogSync::Download(service, {}, cancel);
        };
    }
}

NativeCloudPanel::~NativeCloudPanel()
{
    Dispose();
}

bool NativeCloudPanel::Clicked(const MenuInput& input, Rectangle rectangle)
{
    return input.Click && input.PointerPosition && rectangle.Contains(*input.PointerPosition);
}

// Asks the client on each call instead of keeping a flag, so the answer can change while a worker
// is still running, before Poll has collected the operation.
bool NativeCloudPanel::SignedIn() const
{
    return client_ && client_->UserId().has_value();
}

bool NativeCloudPanel::HasStore() const
{
    return client_ && client_->HasSessionStore();
}

std::string NativeCloudPanel::AccountPrompt() const
{
    return editor_ ? "Iniciá sesión para abrir Kitmoor." : "Iniciá sesión con tu cuenta del juego.";
}

// Tries the storefront label of a linked account first, then the client's email, and last the
// address held in the form state, which is UTF-16 and is converted here.
std::string NativeCloudPanel::AccountEmail() const
{
    if (client_ && steam_ && client_->LinkedStorefrontId()) return steam_->AccountLabel();
    if (client_) {
        if (std::optional<std::string> email = client_->Email()) return std::move(*email);
    }
    return shared_->Read([](const Shared& state) { return kitmoor::Text::ToUtf8(state.Email); });
}

std::int64_t NativeCloudPanel::CatalogChanges() const
{
    return shared_->Read([](const Shared& state) { return state.CatalogChanges; });
}

std::string NativeCloudPanel::Status() const
{
    return shared_->Read([](const Shared& state) { return state.Status.Text(); });
}

StampedNotice NativeCloudPanel::StampedStatus() const
{
    return shared_->Read([](const Shared& state) { return state.Status; });
}

bool NativeCloudPanel::LastFailed() const
{
    return shared_->Read([](const Shared& state) { return state.LastFailed; });
}

// Captures the shared state and not the panel, so a worker may keep the reporter after the panel
// is gone.
NativeCloudPanel::StatusProgress NativeCloudPanel::StatusReporter() const
{
    return StatusProgress([shared = shared_](const std::string& text) { shared->SetStatus(text); });
}

// Refresh and sign-out share one row under the full-width button: 250 + 378 + a gap of 24 gives
// 652, and 652 + 378 ends at 1030, as 250 + 780 does. Publishing has no button here and yields
// nullopt.
std::optional<Rectangle> NativeCloudPanel::EditorAccountButton(int id)
{
    switch (id) {
    case SignInAction: return Rectangle(250, 408, 780, 47);
    case RefreshAction: return Rectangle(250, 475, 378, 47);
    case SignOutAction: return Rectangle(652, 475, 378, 47);
    case DiscardAction: return Rectangle(250, 548, 780, 47);
    default: return std::nullopt;
    }
}

// Fractional seconds: started at 10.0 and read at 12.5 gives 2.5. An idle panel gives 0.
double NativeCloudPanel::BusySeconds() const
{
    if (!operation_) return 0.0;
    return std::chrono::duration<double>(clock_() - operation_->Started).count();
}

// Rethrows the exception so that the catch clauses can sort it by type; the HTTP clause must stand
// before the std::exception one. Cancellation and foreign exception types share one general text,
// and other errors show their own message.
std::string NativeCloudPanel::FailureStatus(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError& failure) {
        // Only the transport's own failure; a kind derived from it speaks for itself.
        if (typeid(failure) == typeid(HttpRequestError)) return Interrupted;
        return failure.what();
    } catch (const OperationCanceled&) {
        return Unfinished;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return Unfinished;
    }
}

// May be called while an operation runs: the panel is then only made visible, and its pages and
// confirmations stay as they are. When settings are missing or the client cannot be built, client_
// stays null and the next Open tries again.
void NativeCloudPanel::Open()
{
    // Declared first so that it lives until the call ends, whichever return is taken.
    const Showing showing(*this);
    if (disposed_) return;
    if (!Busy()) {
        reviewOpen_ = false;
        comparisonOpen_ = false;
    }
    if (!Busy() && !editor_) {
        steamSelection_ = 0;
        CloseConfirmations();
    }
    visible_ = true;
    if (Busy()) return;
    if (!client_) {
        try {
            std::optional<NativeServiceConfig> settings = NativeServiceConfig::Load();
            if (!settings) {
                shared_->SetStatus(NotConfigured);
                return;
            }
            std::shared_ptr<ISessionStore> store;
            if (keyChain_) {
                // Read before the settings are moved into the client below.
                const std::string account = settings->SessionAccount();
                store = std::make_shared<SecretServiceSessionStore>(
                    editor_ ? SecretServiceSessionStore::ForEditor(account) : SecretServiceSessionStore::ForGame(account));
            }
            client_ = std::make_shared<NativeServiceClient>(std::move(*settings), nullptr, std::move(store));
        } catch (const std::exception& error) {
            shared_->SetStatus(error.what());
            return;
        }
    }
    // Must come before the restore, because Run replaces this text with its own starting status.
    shared_->SetStatus(SignedIn() ? SessionOpen : AccountPrompt());
    // A stored session is restored at most once per panel, on the first Open with a client.
    if (!restoreAttempted_ && client_->HasSessionStore()) {
        // Set before the attempt, so a failed restore is not repeated by later calls to Open.
        // RestoreAccount itself ignores the flag and can still be called again.
        restoreAttempted_ = true;
        RestoreAccount();
    }
}

void NativeCloudPanel::OpenForOnline()
{
    const Showing showing(*this);
    // Poll reads this flag to hide the panel once the session is open. Someone already signed in
    // has nothing to wait for, so it stays false.
    openedForOnline_ = !SignedIn();
    Open();
    // Skipped while busy, so the progress text of a restore started by Open is not overwritten.
    if (!SignedIn() && !Busy()) shared_->SetStatus(OnlinePrompt);
}

// Without a client or installed settings it returns before Open, leaving the status and visibility
// untouched. Otherwise it opens the panel, hides it again and asks for the newest catalog.
void NativeCloudPanel::AutoSync()
{
    if (disposed_) return;
    try {
        if (!client_ && !NativeServiceConfig::Load()) return;
        Open();
        visible_ = false;
        if (!editor_) {
            RequestDownload();
            return;
        }
        // Open may just have filled the slot with a session restore. The flag then stays set and
        // Poll starts the refresh when that operation ends; with a free slot it is cleared and the
        // refresh starts at once.
        autoSyncPending_ = true;
        if (Busy()) return;
        autoSyncPending_ = false;
        Action(RefreshAction);
    } catch (const std::exception& error) {
        shared_->SetStatus(error.what());
    }
}

void NativeCloudPanel::RestoreAccount()
{
    if (!client_ || Busy()) return;
    const std::string prompt = AccountPrompt();
    Run(
        [shared = shared_, client = client_, prompt, game = !editor_, clock = clock_](const CancellationToken& cancel) {
            // Raised before the first call that can throw and lowered only on the two normal
            // exits, so an exception leaves the retry on offer.
            shared->Change([](Shared& state) { state.RetryOffered = true; });
            if (!client->RestoreSession(cancel)) {
                // Nothing stored is no failure: there is nothing to retry.
                shared->Change([&](Shared& state) {
                    state.Status = prompt;
                    state.RetryOffered = false;
                });
                return;
            }
            const std::u16string email = kitmoor::Text::ToUtf16(client->Email().value_or(""));
            shared->Change([&](Shared& state) { state.Email = email; });
            if (game) FetchOnlineAccess(*shared, *client, clock, cancel);
            // A notice from the client takes precedence over the plain success text.
            const std::string status = client->SessionNotice().value_or(Restored);
            shared->Change([&](Shared& state) {
                state.Status = status;
                state.RetryOffered = false;
            });
        },
        "RECUPERANDO SESIÓN");
}

// Takes the slot for the work and resets the last result. The slot stays taken until Poll collects
// the operation, even if the work ends at once, so a second Run before that is dropped.
void NativeCloudPanel::Run(Work work, std::optional<std::string> busyTitle, Continuations next)
{
    if (disposed_ || operation_) return;
    shared_->Change([](Shared& state) {
        state.LastFailed = false;
        state.Status = Connecting;
    });
    Operation operation;
    operation.BusyTitle = std::move(busyTitle);
    operation.Started = clock_();
    operation.OnSuccess = std::move(next.OnSuccess);
    operation.OnFailure = std::move(next.OnFailure);
    operation.Cancel = std::move(next.Cancel);
    // An operation with its own source does not listen to the lifetime token, which is why Dispose
    // cancels both.
    CancellationToken token = operation.Cancel ? operation.Cancel->Token() : lifetime_->Token();
    // Marked after the starting status and before the hand-over, so a status set by the work
    // itself comes later than this mark.
    workStarted_ = StampedNotice::Mark();
    try {
        operation.Work = Tasks::Run(std::move(work), std::move(token));
    } catch (...) {
        // A task that could not start still fills the slot, so Poll reports it the same way as
        // work that threw.
        operation.StartFailure = std::current_exception();
    }
    operation_ = std::move(operation);
}

void NativeCloudPanel::Poll()
{
    const Showing showing(*this);
    if (disposed_) return;
    // Runs on every poll, before the slot is checked, so a long panel operation does not hold up
    // the game's own syncing.
    PollGameSync();
    if (!operation_ || !operation_->Finished()) return;

    std::exception_ptr error = operation_->StartFailure;
    if (!error) {
        try {
            operation_->Work.Result();
        } catch (...) {
            error = std::current_exception();
        }
    }
    std::string status;
    if (error) {
        status = FailureStatus(error);
        // FailureStatus returns only text, so the exception is thrown a second time to get at the
        // draft conflict it may carry. Other types leave this empty.
        std::optional<NativeDraftConflict> conflict;
        try {
            std::rethrow_exception(error);
        } catch (const NativeDraftConflictException& raised) {
            conflict = raised.Conflict();
        } catch (...) {
        }
        shared_->Change([&](Shared& state) {
            state.LastFailed = true;
            state.Status = status;
            if (conflict) state.PendingComparison = std::move(conflict);
        });
    }
    // Moved out and the slot freed before the callbacks run, so a callback can start the next
    // operation; with the slot still full, Run would drop it.
    const Operation finished = std::move(*operation_);
    operation_.reset();
    // RefreshingEditor tests this source together with the slot, so a leftover one would make the
    // next operation look like a catalog refresh.
    refreshCancel_.reset();
    PollSaveBookkeeping(error != nullptr, status);

    if (error) {
        PollEditorFailure();
        if (finished.OnFailure) finished.OnFailure(status);
    } else if (finished.OnSuccess) {
        finished.OnSuccess();
    }
    if (openedForOnline_ && SignedIn()) {
        openedForOnline_ = false;
        // A failure can arrive with the session already open, for example when a step after the
        // sign-in threw. The panel then stays visible to show the status, but the passwords are
        // cleared either way.
        if (!error) visible_ = false;
        shared_->ClearPasswords();
    }
    PollPendingComparison();
    if (autoSyncPending_) {
        // Cleared first so that the waiting refresh is asked for once. It is asked for after a
        // failed restore too, where RefreshEditor starts nothing unless a session is open.
        autoSyncPending_ = false;
        Action(RefreshAction);
    }
}

void NativeCloudPanel::SetVisible(bool visible)
{
    const Showing showing(*this);
    visible_ = visible;
}

// Polls even while hidden, so background operations are still collected. After that the first
// matching page takes the input: the discard confirmation comes before the account form, and the
// comparison before the review. Those pages get input during an operation; the editor page does
// not.
void NativeCloudPanel::Update(const MenuInput& input)
{
    const Showing showing(*this);
    Poll();
    if (!visible_ || disposed_) return;
    if (!editor_ && SignedIn()) {
        UpdateSteamAccount(input);
        return;
    }
    if (discardConfirmation_) {
        UpdateDiscardConfirmation(input);
        return;
    }
    if (!SignedIn()) {
        UpdateAccount(input);
        return;
    }
    if (comparisonOpen_) {
        UpdateComparison(input);
        return;
    }
    if (reviewOpen_) {
        UpdatePublicationReview(input);
        return;
    }
    if (Busy()) return;
    UpdateEditorPage(input);
}

void NativeCloudPanel::Draw(UiCanvas& ui)
{
    if (disposed_) return;
    // A titled operation, such as the session restore, keeps the account form on screen even after
    // the client already reports a user, until Poll frees the slot.
    if (openedForOnline_ || !SignedIn() || SigningIn()) {
        DrawAccount(ui);
    } else if (!editor_) {
        DrawSteamAccount(ui);
    } else if (comparisonOpen_) {
        DrawComparison(ui);
    } else if (reviewOpen_) {
        DrawPublicationReview(ui);
    } else {
        DrawPublication(ui);
    }
}

void NativeCloudPanel::Text(char16_t character)
{
    if (!visible_ || disposed_) return;
    if (!SignedIn()) AccountText(character);
}

void NativeCloudPanel::Action(int id)
{
    if (disposed_) return;
    // Without a client the call only opens the panel; the requested command is not remembered and
    // must be given again.
    if (!client_) {
        Open();
        return;
    }
    switch (id) {
    case SignInAction: StartSignIn(); break;
    case SignOutAction: SignOut(); break;
    case RefreshAction:
        if (editor_) {
            RefreshEditor();
        } else {
            DownloadCatalog();
        }
        break;
    case PublishAction:
        if (editor_ && CanPublishReview()) PublishReview();
        break;
    case DiscardAction:
        // Only opens the confirmation; nothing is discarded at this point.
        if (editor_) discardConfirmation_ = true;
        break;
    default: break;
    }
}

void NativeCloudPanel::SignOut()
{
    if (Busy()) return;
    ClosePages();
    // Cleared before the work starts, so the password, conflicts and published catalog are gone
    // even if ending the session fails. The email is kept.
    shared_->Change([](Shared& state) {
        state.Password.clear();
        state.RetryOffered = false;
        state.DraftConflicts = {};
        state.Published = nullptr;
    });
    Run([shared = shared_, client = client_](const CancellationToken& cancel) {
        client->EndSession(cancel);
        shared->SetStatus(SignedOut);
    });
}

void NativeCloudPanel::Dispose()
{
    if (disposed_) return;
    // Set first, which makes a second call, such as the destructor's after an explicit Dispose,
    // return at once. Cancellation then goes out before the client and the shared state are
    // disposed.
    disposed_ = true;
    if (operation_ && operation_->Cancel) operation_->Cancel->Cancel();
    DisposeGameSync();
    lifetime_->Cancel();
    // The running task keeps its own references; it ends by cancellation and nobody collects it.
    operation_.reset();
    if (client_) client_->Dispose();
    shared_->Dispose();
}

} // namespace kitmoor
