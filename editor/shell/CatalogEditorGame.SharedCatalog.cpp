/*
 * Keeps the open car or article in step with the shared catalog: it reports the save state, sends
 * drafts to the server, refreshes the catalog and opens items. Cloud work finishes later, so its
 * callbacks mostly leave marks such as pendingOpenId_ and refreshFailure_. ConsumeSharedChanges
 * picks up the pending item and the cloud's own results, and does the reopening in a fixed order.
 * Each operation reaches the server through Cloud(), which can be null. OpenLocalItem is the
 * common way in for cars and articles, and puts the author back on the home when opening fails.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;

constexpr Rectangle CancelRefresh{1104, 692, 150, 37};
constexpr const char* SavedToServer = "BORRADOR GUARDADO EN EL SERVIDOR";
// A shipped car's calibration stays on this machine: only a local copy has a document to share,
// so its lines speak of duplicating, never of saving to share.
constexpr const char* ShippedCarSaved = "Guardado en este equipo · duplicá el auto para compartirlo";
constexpr const char* ShippedCarChanged = "Cambios locales · duplicá el auto para compartirlo";
constexpr const char* ShippedCarOpened = "Recurso del catálogo · duplicá el auto para compartirlo";

std::int64_t MonotonicNanoseconds()
{
    // The steady clock does not jump when the system time is changed, so a difference between two
    // readings is real elapsed time.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- The cloud panel as shared authoring sees it ---------------------------------------------------

EditorCloud* CatalogEditorGame::Cloud() const
{
    // An injected cloud takes precedence over the panel. Otherwise the wrapper is built on first
    // use and built again when the panel pointer differs from the one it was made for. The game
    // owns the result, so callers should ask again rather than keep the pointer.
    if (cloudOverride_) return cloudOverride_.get();
    NativeCloudPanel* panel = context_.cloudPanel.get();
    if (panel == nullptr) return nullptr;
    if (panelCloudOf_ != panel) {
        panelCloud_ = EditorCloud::Over(*panel);
        panelCloudOf_ = panel;
    }
    return panelCloud_.get();
}

void CatalogEditorGame::UseEditorCloud(std::unique_ptr<EditorCloud> cloud) { cloudOverride_ = std::move(cloud); }

bool CatalogEditorGame::SharedAuthoring() const
{
    // An injected cloud turns shared authoring on even in scripted or preview runs, which the
    // panel alone does not.
    if (cloudOverride_) return true;
    return context_.cloudPanel != nullptr && !ScriptedOrPreview();
}

bool CatalogEditorGame::ShippedCar(std::string_view id) const
{
    const GarageCatalog& catalog = context_.carModel->Catalog();
    // Category 0 holds the cars. One that is listed there with no local vehicle behind it is a
    // shipped car.
    return catalog.Contains(0, id) && catalog.LocalVehicleOf(id) == nullptr;
}

std::string CatalogEditorGame::CurrentItemId() const
{
    // The open article wins over the selected car. The result is empty when the article has no id
    // or there is no car model.
    if (modes_.articleStudioOpen && articleWorkspace_ && articleWorkspace_->Current())
        return articleWorkspace_->Current()->Id.value_or("");
    return context_.carModel ? context_.carModel->Selection().Vehicle : std::string();
}

// ---- The save state of the open item --------------------------------------------------------------

std::optional<std::string> CatalogEditorGame::SaveError() const
{
    const std::string id = CurrentItemId();
    // An error recorded here hides the cloud's own error for the same item; the cloud is asked
    // only when there is none.
    if (const auto found = saveErrors_.find(id); found != saveErrors_.end()) return found->second;
    if (const EditorCloud* cloud = Cloud()) return cloud->SaveError(id);
    return std::nullopt;
}

std::string CatalogEditorGame::SaveLabel() const
{
    return SaveError() ? "REINTENTAR GUARDADO" : "GUARDAR BORRADOR";
}

CatalogEditorGame::SaveStateLine CatalogEditorGame::SaveState() const
{
    const std::string id = CurrentItemId();
    const EditorCloud* cloud = Cloud();
    // The order of these checks decides the line: a running save hides an old error, and an error
    // hides the unsaved mark. Only the item being saved shows as saving; another open item keeps
    // its own state.
    if (cloud && cloud->Busy() && cloud->BusyItem() == id) return {"Guardando en el servidor...", Palette::Focus};
    if (const std::optional<std::string> error = SaveError()) return {"No se pudo guardar · " + *error, Palette::Error};
    const bool dirty = modes_.articleStudioOpen && articleWorkspace_ ? articleWorkspace_->Dirty()
                                                                     : context_.carModel->CurrentDirty();
    // Shipped cars are answered before the server lines, since SaveSharedItem never sends them.
    if (!modes_.articleStudioOpen && ShippedCar(id)) {
        if (dirty) return {ShippedCarChanged, Palette::Accent};
        return {savedShippedCars_.contains(id) ? ShippedCarSaved : ShippedCarOpened, Palette::Accent};
    }
    if (dirty) return {"Cambios locales · guardá para compartirlos", Palette::Accent};
    const auto& rows = BrowserRows();
    // An item with no browser row, or a row not known to be synced, reads as saved locally only.
    if (const auto row = rows.find(id); row != rows.end() && row->second.Synced == true)
        return {"Guardado en el servidor · publicar lo entrega al juego", Palette::Focus};
    return {"Guardado local · pendiente de compartir con el servidor", Palette::Accent};
}

void CatalogEditorGame::DrawSaveState(float x, float y, float width)
{
    const SaveStateLine line = SaveState();
    Text(line.Text, x, y, 10.0f, line.Tint, false, width);
}

// ---- Car undo -----------------------------------------------------------------------------------------

void CatalogEditorGame::HistoryVehicle(bool redo)
{
    EndSlider();
    // The interior editor handles its own undo, so the car's history stays untouched while it is
    // open.
    if (modes_.interiorEditorOpen) return UndoInterior(redo);
    EditorWorkspace& cars = *context_.carModel;
    // A step that would change nothing means the history is empty: nothing moves, no notice.
    CalibrationDocument probe = cars.Document();
    // The step is tried on a copy. Both the calibration and the metadata must be unchanged to stop
    // here, because a step may alter just one of them.
    probe.Undo(redo);
    if (probe.Current() == cars.Document().Current() && probe.MetadataState() == cars.Document().MetadataState())
        return;
    const StudioCamera& camera = studio_.camera;
    // The view is held in copies because camera refers to the live one, and would read back
    // whatever RebuildModel left there. Restoring it afterwards keeps the author looking at the
    // same spot.
    const Vector3 panTarget = camera.PanTarget;
    const float panFactor = camera.PanFactor;
    const SmoothValue zoom = camera.Zoom;
    // A draft that cannot be written keeps the editor open with the reason.
    Guarded(redo ? "REHACER" : "DESHACER", [&] {
        cars.Undo(redo);
        RebuildModel();
        studio_.camera.PanTarget = panTarget;
        studio_.camera.PanFactor = panFactor;
        studio_.camera.Zoom = zoom;
        cars.Notice(redo ? "CAMBIO REHECHO · GUARDÁ PARA COMPARTIR" : "CAMBIO DESHECHO · GUARDÁ PARA COMPARTIR");
    });
}

void CatalogEditorGame::StopAuthoringAudio()
{
    StopArticleAudio();
    if (context_.previewAudio) context_.previewAudio->Stop();
}

// ---- Shared saving and discarding --------------------------------------------------------------------

void CatalogEditorGame::SaveSharedItem(const std::string& id)
{
    // The old error goes before the browser is refreshed, so that SaveLabel and SaveState stop
    // reporting it.
    saveErrors_.erase(id);
    RefreshBrowser();
    // A shipped car ends here. Remembering its id lets SaveState tell a car saved on this machine
    // from one merely opened.
    if (ShippedCar(id)) {
        savedShippedCars_.insert(id);
        return;
    }
    EditorCloud* cloud = Cloud();
    if (!SharedAuthoring() || cloud == nullptr) return;
    StopAuthoringAudio();
    // The success notice waits for the callback. It captures this, so the game must still exist
    // when the save completes.
    cloud->SaveEditorItem(id, [this] {
        RefreshBrowser();
        context_.carModel->Notice(SavedToServer);
        if (articleWorkspace_)
            articleWorkspace_->SetNotice(std::string(SavedToServer) + " · PUBLICÁ PARA VERLO EN EL JUEGO");
    });
}

void CatalogEditorGame::AskDiscardItem(const std::string& id)
{
    EditorCloud* cloud = Cloud();
    // Shared authoring discards nothing here: it settles the draft and hands the item to the
    // cloud's comparison. Without it, the open article or car is reloaded at once.
    if (SharedAuthoring() && cloud != nullptr) {
        EndSlider();
        context_.carModel->Recover(true);
        CloseBrowserActions();
        cloud->CompareEditorItem(id);
        return;
    }
    if (modes_.articleStudioOpen && articleWorkspace_) {
        articleWorkspace_->Reload();
        RebuildArticle();
        return;
    }
    context_.carModel->Reload();
    ApplyDraft();
}

// ---- In-place refresh of the shared catalog ----------------------------------------------------------

void CatalogEditorGame::RefreshCatalogInPlace(const std::optional<std::string>& id)
{
    EditorCloud* cloud = Cloud();
    // Leaving before any state is set matters: a loading message raised without a request would
    // have no callback to clear it.
    if (cloud == nullptr || !cloud->SignedIn() || cloud->Busy()) return;
    // Opening an item keeps the home's line: an item opened and left at once hands the home nothing,
    // and an empty line would show an older one.
    if (!id) context_.notice.clear();
    failedItemId_.reset();
    openingItemId_ = id;
    modes_.loadingMessage = id ? "ABRIENDO ARTÍCULO" : "ACTUALIZANDO CATÁLOGO";
    // The loading state is in place before the request starts, since both callbacks clear it. Set
    // afterwards, it could outlive a request that finished at once.
    refreshStarted_ = MonotonicNanoseconds();
    cloud->RefreshEditor(
        id,
        [this, id] {
            modes_.loadingMessage.reset();
            openingItemId_.reset();
            // A failure's line that still shows would tell the author to retry what just worked; the
            // home's line is whichever of its notice and the cars' line is newer.
            const bool failureShows = refreshFailure_ && HomeStatusLine() == *refreshFailure_;
            // Cleared only after the comparison above; the other way round, failureShows would
            // always be false.
            refreshFailure_.reset();
            // The item is only noted here. ConsumeSharedChanges opens it on its next pass.
            if (id) pendingOpenId_ = id;
            if (!id || failureShows)
                if (EditorCloud* panel = Cloud()) context_.notice = panel->Status();
        },
        [this, id](const std::string& message) {
            modes_.loadingMessage.reset();
            openingItemId_.reset();
            // Stays empty when a whole catalog refresh failed, so no single item is marked as
            // failed.
            failedItemId_ = id;
            context_.notice =
                message + " " + (id ? "Usá Reintentar en su fila." : "Reintentá desde Cuenta y catálogo (F8).");
            // Only an item's failure: opening one item does not fetch the whole catalog again.
            if (id) refreshFailure_ = context_.notice.Text();
            std::cout << "CATALOG_REFRESH_FAILED: " << message << std::endl;
        });
}

double CatalogEditorGame::RefreshSeconds() const
{
    // Nanoseconds to seconds: a difference of 2500000000 gives 2.5.
    return static_cast<double>(MonotonicNanoseconds() - refreshStarted_) / 1e9;
}

void CatalogEditorGame::CatalogLoadingInput(const MenuInput& input)
{
    EditorCloud* cloud = Cloud();
    if (cloud == nullptr) return;
    const bool cancelPressed =
        input.Click && input.PointerPosition && CancelRefresh.Contains(*input.PointerPosition);
    // This only asks for the cancel. The loading message stays until one of the refresh callbacks
    // removes it.
    if (input.CancelPressed || cancelPressed) cloud->CancelEditorRefresh();
}

std::string CatalogEditorGame::CancelRefreshLabel() const
{
    const EditorCloud* cloud = Cloud();
    return cloud && !cloud->CanCancelEditorRefresh() ? "CANCELANDO" : "CANCELAR · ESC";
}

// ---- Opening a local item -------------------------------------------------------------------------------

void CatalogEditorGame::OpenLocalItem(const std::string& id)
{
    // An item that fails to open leaves the author on the catalog home with the reason, and the
    // car selected before.
    EditorWorkspace& cars = *context_.carModel;
    const std::string selected = cars.Selection().Vehicle;
    Guarded("ABRIR", [&] {
        try {
            OpenItem(id);
        } catch (...) {
            // The way back is taken inside the guard and the error thrown again, so Guarded still
            // receives the reason. The car is selected again only if the attempt had changed it.
            if (modes_.articleStudioOpen) SuspendArticleStudio();
            modes_.catalogHomeOn = true;
            if (cars.Selection().Vehicle != selected) cars.Select(selected);
            throw;
        }
    });
}

void CatalogEditorGame::OpenItem(const std::string& id)
{
    EditorWorkspace& cars = *context_.carModel;
    // Cars are looked up first, then articles. An id found in neither, or an article of an
    // unlisted kind, returns before anything has changed.
    if (cars.Catalog().Contains(0, id)) {
        home_.browserCategory = 0;
        cars.Select(id);
        RebuildModel();
        modes_.catalogHomeOn = false;
        inspector_.layout.Set(0.0f);
        context_.focusId = ControlId::BackToCatalog;
        return;
    }
    const std::vector<NativeArticle> articles = ArticleStore(cars.LocalStore()).Load(true);
    const auto article = std::find_if(articles.begin(), articles.end(), [&](const NativeArticle& a) { return a.Id == id; });
    if (article == articles.end()) return;
    const auto& kinds = ArticleKinds::Kinds;
    const auto kind = std::find(kinds.begin(), kinds.end(), article->Kind.value_or(""));
    if (kind == kinds.end()) return;
    const int index = static_cast<int>(kind - kinds.begin());
    // Category 0 is taken by the cars, so kinds are shifted by one: the kind at index 2 is
    // category 3.
    home_.browserCategory = index + 1;
    EnterArticleStudio();
    SelectArticleKind(index);
    // The studio is entered and the kind selected before the article opens, and the home is left
    // last, once the earlier steps have gone through.
    ArticleModel().Open(id);
    RebuildArticle();
    modes_.catalogHomeOn = false;
    OpenedArticleStudio();
}

ArticleWorkspace& CatalogEditorGame::ArticleModel()
{
    // Built on first use. ConsumeSharedChanges drops the workspace, and this makes a new one at
    // the next call.
    if (!articleWorkspace_)
        articleWorkspace_ =
            std::make_unique<ArticleWorkspace>(context_.carModel->LocalStore().DirectoryPath(), garageFolder_);
    return *articleWorkspace_;
}

// ---- What the cloud panel's operations changed ----------------------------------------------------------

void CatalogEditorGame::ConsumeSharedChanges()
{
    EditorCloud* cloud = Cloud();
    // During a drive nothing is taken from the cloud, so its results wait for the first call after
    // it.
    if (cloud == nullptr || modes_.driveActive) return;
    EditorWorkspace& cars = *context_.carModel;
    const auto reopenChanged = [&] {
        // The ids are copied first, since the list is cleared at the end. Clearing comes after
        // reopening, so an exception in between leaves the ids for another pass.
        const std::vector<std::string> changed = cloud->UpdatedIds();
        for (const std::string& id : changed) saveErrors_.erase(id);
        cars.ReopenAuthoring(changed);
        cloud->ClearUpdatedIds();
    };

    // A recovered item goes first. reopenChanged empties the updated list, so the block for
    // updated ids below does not reload the same changes again.
    if (std::optional<std::string> item = cloud->TakeRecoveredItem()) {
        reopenChanged();
        articleWorkspace_.reset();
        RefreshBrowser();
        OpenLocalItem(*item);
        cars.Notice(cloud->Status());
        if (articleWorkspace_) articleWorkspace_->SetNotice(cloud->Status());
    }

    if (std::optional<std::string> item = cloud->TakePublicationEdit()) {
        modes_.catalogReview = false;
        // The item may open only after a refresh, so its id is kept here and its issues are stored
        // under it until the readiness panel can be shown.
        readinessFocusId_ = item;
        reviewedIssues_[*item] = cloud->TakeReviewedIssues();
        readinessStale_ = true;
        if (SharedAuthoring()) RefreshCatalogInPlace(*item);
        else OpenLocalItem(*item);
    }

    if (!cloud->UpdatedIds().empty()) {
        std::optional<std::string> openArticle;
        // The id is read before the workspace is dropped, because the current article belongs to
        // it. An empty id cannot be reopened and counts as no article.
        if (modes_.articleStudioOpen && articleWorkspace_ && articleWorkspace_->Current())
            openArticle = articleWorkspace_->Current()->Id;
        if (openArticle && openArticle->empty()) openArticle.reset();
        reopenChanged();
        RefreshBrowser();
        articleWorkspace_.reset();
        if (openArticle) OpenLocalItem(*openArticle);
        else RebuildModel();
    }

    // The pending id is emptied before opening, so an item that fails is not tried again on every
    // pass.
    if (std::optional<std::string> item = std::exchange(pendingOpenId_, std::nullopt)) OpenLocalItem(*item);

    // Readiness waits until the wanted item is really the open one, the home is closed and the
    // cloud is idle. That can take several passes; the id is then cleared so the panel opens once.
    if (readinessFocusId_ && *readinessFocusId_ == CurrentItemId() && !modes_.catalogHomeOn && !cloud->Busy()) {
        readinessFocusId_.reset();
        OpenReadiness();
    }
}

} // namespace kitmoor
