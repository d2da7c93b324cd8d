/*
 * Keeps the editor's catalog in step with the shared drafts: it saves one item, refreshes one or
 * all, discards local work and compares items with the published release. SaveEditorItem and
 * RefreshEditor close the open pages and start a task, which works through NativeDraftSync and
 * leaves its results in the shared state. The Poll methods then settle what the task left behind,
 * and the small accessors hand out copies of it. Each change visible in the catalog also raises a
 * counter in that state. The rest handles and draws the account page and its discard confirmation.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <utility>

namespace kitmoor {

namespace {

constexpr const char* DraftSaved = "Borrador guardado en el servidor. Publicá para verlo en el juego.";
constexpr const char* ReadingRelease = "Consultando la última publicación...";
constexpr const char* Discarded =
    "Cambios descartados. Respaldo en catalog/backups; se recuperó el borrador compartido.";
constexpr const char* Refreshed = "Catálogo compartido actualizado.";
constexpr const char* RefreshCancelled =
    "Actualización cancelada. Tus cambios locales se conservan; podés reintentar.";
constexpr const char* Cancelling = "Cancelando actualización...";

// The editor page's status, at most this many lines of fewer than WrapColumns characters.
constexpr std::size_t StatusLines = 3;
constexpr std::size_t WrapColumns = 89;

// Words split at single spaces; a word that would bring its line to WrapColumns starts the next.
std::vector<std::string> WrapStatus(std::string_view status)
{
    // An empty status gives one empty line. Words are not cut, so a very long one gets a line to
    // itself.
    std::vector<std::string> lines;
    std::string line;
    std::size_t lineLength = 0;
    bool lineStarted = false;
    std::size_t start = 0;
    while (lines.size() < StatusLines) {
        const std::size_t space = status.find(' ', start);
        // Without a further space the count is npos, which makes substr take the rest of the text.
        const std::string_view word = status.substr(start, space == std::string_view::npos ? space : space - start);
        const std::size_t wordLength = Text::Length(word);
        // With 80 characters on the line, a word of 9 gives 89 and wraps, while a word of 8 stays.
        if (lineStarted && lineLength + wordLength >= WrapColumns) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            line.clear();
            lineLength = 0;
            lineStarted = false;
        }
        // Reached when the line just pushed was the last one allowed; the current word and all
        // after it are dropped.
        if (lines.size() == StatusLines) break;
        if (lineStarted) {
            line += ' ';
            ++lineLength;
        }
        line += word;
        lineLength += wordLength;
        lineStarted = true;
        if (space == std::string_view::npos) {
            lines.push_back(std::move(line));
            break;
        }
        start = space + 1;
    }
    return lines;
}

// The newest release's documents; an answer without a manifest object is an empty catalog.
std::shared_ptr<const NativeCloudPanel::PublishedCatalog> LatestCatalog(NativeServiceClient& client,
                                                                        const CancellationToken& cancel)
{
    const JsonPtr reply = client.Latest(cancel);
    const JsonNode* manifest = reply && reply->IsObject() ? reply->Get("manifest") : nullptr;
    if (manifest && !manifest->IsObject()) manifest = nullptr;
    // Shared as a pointer to const, so a reader can keep using one catalog while a refresh puts
    // another in its place.
    return std::make_shared<const NativeCloudPanel::PublishedCatalog>(NativeCatalogSync::Documents(manifest));
}

} // namespace

// A null Published means the release is unknown, while an empty map means nothing is published.
// PublishedMatches depends on that difference.
void NativeCloudPanel::ReadPublished(Shared& shared, NativeServiceClient& client, const CancellationToken& cancel)
{
    std::shared_ptr<const NativeCloudPanel::PublishedCatalog> catalog;
    try {
        // Read into a local first, so the state keeps the earlier catalog until the new one is
        // complete.
        catalog = LatestCatalog(client, cancel);
    } catch (const std::exception&) {
        // An unreadable release leaves the catalog unknown; a cancellation still ends the refresh.
        shared.Change([](NativeCloudPanel::Shared& state) { state.Published = nullptr; });
        cancel.ThrowIfCancellationRequested();
        return;
    }
    shared.Change([&](NativeCloudPanel::Shared& state) { state.Published = std::move(catalog); });
}

bool NativeCloudPanel::EditorReady() const
{
    // Both saving and refreshing pass through this gate. When it is false they return without a
    // message and without calling their callbacks.
    return editor_ && !disposed_ && client_ && SignedIn() && !Busy();
}

void NativeCloudPanel::ClosePages()
{
    // The prepared publication goes together with its pages, since both callers are about to touch
    // the drafts it was made from.
    shared_->Change([](Shared& state) { state.Prepared = nullptr; });
    reviewOpen_ = false;
    comparisonOpen_ = false;
}

void NativeCloudPanel::SaveEditorItem(const std::string& id, std::function<void()> done)
{
    if (!EditorReady()) return;
    ClosePages();
    visible_ = false;
    // Set before the task starts, so that PollSaveBookkeeping can tie the outcome to this item.
    savePending_ = true;
    savedItem_ = id;
    shared_->Change([&](Shared& state) {
        std::map<std::string, std::string> errors = state.SaveErrors;
        // An earlier failure of this item is forgotten as soon as a new attempt begins.
        errors.erase(id);
        state.SaveErrors = std::move(errors);
    });
    Continuations next;
    // Runs only on success; after a failure done is not called and the reason is kept under the
    // item's id.
    next.OnSuccess = [this, done = std::move(done)] {
        visible_ = false;
        if (done) done();
    };
    Run(
        [shared = shared_, client = client_, root = catalogFolder_, id](const CancellationToken& cancel) {
            NativeDraftSync::SaveOne(*client, root, id, cancel);
            shared->Change([&](Shared& state) {
                std::map<std::string, NativeDraftConflict> conflicts = state.DraftConflicts;
                // Saving settles the conflict of this item alone; those of other items stay
                // listed.
                conflicts.erase(id);
                state.DraftConflicts = std::move(conflicts);
                ++state.CatalogChanges;
                state.Status = DraftSaved;
            });
        },
        std::nullopt, std::move(next));
}

void NativeCloudPanel::PollSaveBookkeeping(bool failed, const std::string& status)
{
    if (!savePending_) return;
    // Clearing the flag and taking the id make this run once per save; a second call returns at
    // once.
    savePending_ = false;
    const std::optional<std::string> id = std::exchange(savedItem_, std::nullopt);
    shared_->Change([&](Shared& state) {
        if (id) {
            std::map<std::string, std::string> errors = state.SaveErrors;
            if (failed) {
                // The final status text becomes the item's error, which EditorSaveError returns
                // until the item is saved or refreshed.
                errors[*id] = status;
            } else {
                errors.erase(*id);
            }
            state.SaveErrors = std::move(errors);
        }
        // Raised after a failure as well. A successful save has already raised it once in its
        // task, so it counts twice.
        ++state.CatalogChanges;
    });
}

void NativeCloudPanel::PollEditorFailure()
{
    // A failed operation withdraws a pending confirmation, so the author has to confirm again
    // before anything is retried.
    if (reviewOpen_) publishConfirmation_ = false;
    comparisonConfirmation_ = false;
}

void NativeCloudPanel::PollPendingComparison()
{
    std::optional<NativeDraftConflict> pending =
        shared_->Read([](const Shared& state) { return state.PendingComparison; });
    if (!pending) return;
    // Cleared before the page opens, so one conflict opens the comparison once.
    shared_->Change([](Shared& state) { state.PendingComparison.reset(); });
    ShowComparison(*pending);
}

// With an id only that item is refreshed and a conflict opens its comparison; without one the
// published release is read again too. With recover set, local changes are discarded in favour of
// the shared drafts.
void NativeCloudPanel::RefreshEditor(std::optional<std::string> id, bool recover, std::function<void()> done,
                                     bool stayHidden, FailureCallback failed)
{
    const Showing showing(*this);
    if (!EditorReady()) return;
    ClosePages();
    // The page that says why the session was not remembered stays up through a refresh in place,
    // and says it again once the refresh ends: the author closes it. Any other open page closes,
    // so the catalog stays on screen.
    const bool keepNotice = stayHidden && visible_ && client_->SessionNotice().has_value();
    // With stayHidden the page remains only for the notice; without it the page always shows.
    visible_ = !stayHidden || keepNotice;
    Continuations next;
    if (keepNotice) {
        next.OnFailure = [this, failed = std::move(failed)](const std::string& status) {
            // The caller's callback comes first, so that whatever it does to the status, the
            // notice is written last.
            if (failed) failed(status);
            RestoreSessionNotice();
        };
        next.OnSuccess = [this, done = std::move(done)] {
            if (done) done();
            RestoreSessionNotice();
        };
    } else {
        next.OnFailure = std::move(failed);
        // Without a done callback the page stays open and shows the result.
        if (done) {
            next.OnSuccess = [this, done = std::move(done)] {
                visible_ = false;
                done();
            };
        }
    }
    // The work reads the refresh's own source rather than the task's token, so a cancel asked
    // before a worker took the task still ends as the refresh's own cancellation.
    auto source = std::make_shared<CancellationSource>(lifetime_->Token());
    Run(
        [shared = shared_, client = client_, root = catalogFolder_, id, recover, source](const CancellationToken&) {
            const CancellationToken cancel = source->Token();
            try {
                // Progress texts go straight into the shared status, where the page picks them up
                // while the task runs.
                const NativeDraftSync::RefreshResult result = NativeDraftSync::Refresh(
                    *client, root, id, recover, cancel, [&shared](const std::string& text) { shared->SetStatus(text); });
                shared->Change([&](Shared& state) {
                    state.UpdatedIds = result.Updated;
                    std::map<std::string, std::string> errors = state.SaveErrors;
                    // An item just replaced by its shared draft no longer has a failed save to
                    // report.
                    for (const std::string& updated : result.Updated) errors.erase(updated);
                    state.SaveErrors = std::move(errors);
                    // A full refresh starts from an empty map, a single one from the known
                    // conflicts without its own. With conflicts a and b, refreshing a cleanly
                    // leaves b, while a full refresh that finds only c leaves c.
                    std::map<std::string, NativeDraftConflict> conflicts;
                    if (id) {
                        conflicts = state.DraftConflicts;
                        conflicts.erase(*id);
                    }
                    for (const NativeDraftConflict& conflict : result.Conflicts) conflicts[conflict.Id] = conflict;
                    state.DraftConflicts = std::move(conflicts);
                    // Left for PollPendingComparison to open, since the task does not touch the
                    // pages. A full refresh only lists its conflicts.
                    if (id && !result.Conflicts.empty()) state.PendingComparison = result.Conflicts.front();
                });
                if (!id) {
                    shared->SetStatus(ReadingRelease);
                    ReadPublished(*shared, *client, cancel);
                }
                std::string status = Refreshed;
                // A discard is reported first, even if some items were kept; with Kept at 3 an
                // ordinary refresh names those 3 items.
                if (recover) {
                    status = Discarded;
                } else if (result.Kept > 0) {
                    status = "Catálogo actualizado. " + std::to_string(result.Kept) +
                             " artículos conservan trabajo local; guardalos o descartalos desde sus acciones.";
                }
                shared->Change([&](Shared& state) {
                    ++state.CatalogChanges;
                    state.Status = std::move(status);
                });
            } catch (const OperationCanceled&) {
                // Becomes an ordinary failure with its own text, so the author reads that local
                // changes were kept.
                if (source->IsCancellationRequested()) throw IoError(RefreshCancelled);
                throw;
            }
        },
        std::nullopt, std::move(next));
    // Kept only if an operation is now running; otherwise there is nothing to cancel.
    if (Busy()) refreshCancel_ = std::move(source);
}

void NativeCloudPanel::RestoreSessionNotice()
{
    const std::optional<std::string> notice = client_ ? client_->SessionNotice() : std::nullopt;
    if (!notice) return;
    shared_->Change([&](Shared& state) {
        state.Status = *notice;
        // DrawPublication colours the status by this flag, so the notice is not shown as an error.
        state.LastFailed = false;
    });
}

bool NativeCloudPanel::CanCancelEditorRefresh() const
{
    // A cancelled source answers false, so asking again neither cancels twice nor rewrites the
    // status.
    return operation_ && refreshCancel_ && !refreshCancel_->IsCancellationRequested();
}

void NativeCloudPanel::CancelEditorRefresh()
{
    if (!CanCancelEditorRefresh()) return;
    // Written before the cancel, so it cannot overwrite the message the ending task leaves.
    shared_->SetStatus(Cancelling);
    refreshCancel_->Cancel();
}

void NativeCloudPanel::ReadPublishedCatalog(const CancellationToken& cancel)
{
    // Runs in the caller's thread and reports failure only through PublishedCatalogKnown, except
    // that a cancellation is thrown.
    if (client_) ReadPublished(*shared_, *client_, cancel);
}

std::optional<std::string> NativeCloudPanel::EditorSaveError(const std::string& id) const
{
    return shared_->Read([&](const Shared& state) -> std::optional<std::string> {
        const auto found = state.SaveErrors.find(id);
        if (found == state.SaveErrors.end()) return std::nullopt;
        return found->second;
    });
}

bool NativeCloudPanel::PublishedCatalogKnown() const
{
    return shared_->Read([](const Shared& state) { return state.Published != nullptr; });
}

std::optional<bool> NativeCloudPanel::PublishedMatches(const std::string& id, const JsonNode& local) const
{
    // Only the pointer is copied inside Read; the comparison runs outside it on a catalog that
    // cannot change.
    const std::shared_ptr<const PublishedCatalog> catalog =
        shared_->Read([](const Shared& state) { return state.Published; });
    if (!catalog) return std::nullopt;
    const auto found = catalog->find(id);
    // Once the release is known, an item it lacks is a definite false, unlike the empty answer for
    // an unknown release.
    if (found == catalog->end() || !found->second) return false;
    return NativeCatalogSync::SamePublished(local, *found->second);
}

std::map<std::string, NativeDraftConflict> NativeCloudPanel::DraftConflicts() const
{
    return shared_->Read([](const Shared& state) { return state.DraftConflicts; });
}

std::vector<std::string> NativeCloudPanel::UpdatedIds() const
{
    return shared_->Read([](const Shared& state) { return state.UpdatedIds; });
}

void NativeCloudPanel::ClearUpdatedIds()
{
    shared_->Change([](Shared& state) { state.UpdatedIds = {}; });
}

std::optional<std::string> NativeCloudPanel::RecoveredItem() const
{
    return shared_->Read([](const Shared& state) { return state.RecoveredItem; });
}

std::optional<std::string> NativeCloudPanel::TakeRecoveredItem()
{
    std::optional<std::string> item;
    // Taking and resetting happen in one Change, so the same item is not handed out twice.
    shared_->Change([&](Shared& state) { item = std::exchange(state.RecoveredItem, std::nullopt); });
    return item;
}

void NativeCloudPanel::UpdateEditorPage(const MenuInput& input)
{
    if (input.CancelPressed) {
        visible_ = false;
        // Leaving the page also drops a password still held by the account form.
        shared_->Change([](Shared& state) { state.Password.clear(); });
        return;
    }
    // On this page the sign-in slot holds the button back to the catalog, so it closes the page
    // and starts no action.
    if (Clicked(input, *EditorAccountButton(SignInAction))) {
        visible_ = false;
        return;
    }
    for (const int id : {RefreshAction, SignOutAction, DiscardAction}) {
        if (Clicked(input, *EditorAccountButton(id))) {
            Action(id);
            return;
        }
    }
}

void NativeCloudPanel::UpdateDiscardConfirmation(const MenuInput& input)
{
    // Cancel is tested first and wins if both arrive in the same input.
    if (input.CancelPressed || Clicked(input, Layout::DiscardCancel)) {
        discardConfirmation_ = false;
    } else if (Clicked(input, Layout::DiscardConfirm)) {
        // Lowered before the refresh, which may return early; the question must not stay on screen
        // then.
        discardConfirmation_ = false;
        RefreshEditor(std::nullopt, true);
    }
}

void NativeCloudPanel::DrawDiscardConfirmation(UiCanvas& ui)
{
    ui.Panel(Layout::DiscardPanel, Palette::Panel, 20);
    ui.Center("¿DESCARTAR TODOS LOS CAMBIOS?", Layout::DiscardTitle, 28, Palette::Accent, true);
    ui.Text("Recupera los últimos borradores compartidos, sin modificar el servidor.", 280, 350, 15, Palette::Ink,
            false, 720);
    ui.Text("Los artículos solo locales también se apartan en catalog/backups.", 280, 388, 15, Palette::Muted, false,
            720);
    ui.Button(Layout::DiscardCancel, "CANCELAR", true, false, true);
    ui.Button(Layout::DiscardConfirm, "RESPALDAR Y DESCARTAR", false, false, true);
}

void NativeCloudPanel::DrawPublication(UiCanvas& ui)
{
    // The question replaces the whole page, so none of the page's buttons are drawn behind it.
    if (discardConfirmation_) {
        DrawDiscardConfirmation(ui);
        return;
    }
    // Text and failure flag come from one read, so the colour belongs to the message shown.
    const auto [status, failed] =
        shared_->Read([](const Shared& state) { return std::pair(state.Status.Text(), state.LastFailed); });
    ui.Panel(Layout::EditorPanel, Palette::Deep, 18);
    ui.Center("CUENTA Y CATÁLOGO", Layout::EditorTitle, 33, Palette::Accent, true);
    ui.Text("SESIÓN INICIADA", 250, 236, 13, Palette::Focus);
    ui.Text(AccountEmail(), 250, 267, 19, Palette::Ink, false, 780, false);
    ui.Text("Administrá tu sesión y recuperá el catálogo compartido.", 250, 324, 15, Palette::Muted, false, 780);
    ui.Text("Para entregar cambios al juego, usá Publicación · F7 desde el catálogo.", 250, 373, 13, Palette::Muted,
            false, 780);
    ui.Button(*EditorAccountButton(RefreshAction), "ACTUALIZAR CATÁLOGO", false, false, !Busy());
    ui.Button(*EditorAccountButton(SignOutAction), "CERRAR SESIÓN", false, false, !Busy());
    ui.Button(*EditorAccountButton(DiscardAction), "DESCARTAR CAMBIOS LOCALES", false, false, !Busy());
    if (Busy()) {
        ui.LoadingButton(*EditorAccountButton(SignInAction), "PROCESANDO", BusySeconds());
    } else {
        ui.Button(*EditorAccountButton(SignInAction), "VOLVER AL CATÁLOGO", false, false, true);
    }
    const std::vector<std::string> lines = WrapStatus(status);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        // Three lines at most land at 645, 666 and 687, above the hint at 729.
        ui.Text(lines[line], 250, static_cast<float>(645 + 21 * line), 13, failed ? Palette::Error : Palette::Focus,
                false, 780);
    }
    ui.Text("Esc: volver al catálogo", 250, 729, 12, Palette::Muted);
}

} // namespace kitmoor
