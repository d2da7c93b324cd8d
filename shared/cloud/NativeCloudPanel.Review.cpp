/*
 * Reviews the shared drafts against the published catalog and publishes them once the user
 * confirms. PrepareEditorPublication starts a worker that fills Prepared in the shared state, and
 * the row builders, input and drawing all work from that snapshot. Prepared is cleared before each
 * preparation, so null means that it is still running, has failed or was dropped for an edit.
 * Publishing takes two steps: ReviewMainAction opens a confirmation, and only the confirmation
 * raises PublishAction. Choosing a row instead leaves an edit request, which TakePublicationEdit
 * hands out once.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Text.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

namespace {

constexpr const char* ReviewPrompt = "Revisá los artículos y los problemas antes de continuar.";

// Reduces a step of any size to -1, 0 or 1, so one input moves the focus or page by one place: 3
// gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int step)
{
    return (step > 0) - (step < 0);
}

// The manifest's documents in its own order: cars, then articles.
std::vector<const JsonNode*> InOrder(const JsonNode& manifest)
{
    // The pointers are borrowed from the manifest, which must outlive the returned list.
    std::vector<const JsonNode*> documents;
    for (const std::string_view key : {"vehicles", "articles"}) {
        const JsonNode* list = manifest.Get(key);
        // A list that is missing or no array is passed over, so the other one still yields its
        // documents.
        if (!list || !list->IsArray()) continue;
        for (const JsonPtr& element : list->Items())
            if (element && element->IsObject()) documents.push_back(element.get());
    }
    return documents;
}

std::string IdOf(const JsonNode& document)
{
    const JsonNode* id = document.Get("id");
    return id && id->IsString() ? id->GetString() : std::string();
}

} // namespace

std::string NativeCloudPanel::PublicationRow::ToString() const
{
    return "PublicationRow { Id = " + Id + ", Name = " + Name + ", Detail = " + Detail +
           ", New = " + (New ? "True" : "False") + " }";
}

std::shared_ptr<const NativePublication> NativeCloudPanel::PreparedPublication() const
{
    // Copies the pointer under the lock. The caller's copy keeps its publication alive even if the
    // shared state drops or replaces Prepared right afterwards.
    return shared_->Read([](const Shared& state) { return state.Prepared; });
}

void NativeCloudPanel::PrepareEditorPublication(std::optional<std::string> id)
{
    // Must come before visible_ is set, because its constructor records whether the panel was
    // hidden. Its destructor runs after Run and then settles from when the panel counts as shown.
    const Showing showing(*this);
    if (!EditorReady()) return;
    comparisonOpen_ = false;
    reviewOpen_ = true;
    publishConfirmation_ = false;
    reviewCompleted_ = false;
    problemsView_ = false;
    // Kept so that a retry from ReviewMainAction prepares the same selection again.
    reviewId_ = id;
    reviewPage_ = 0;
    reviewFocus_ = 0;
    // Cleared before the work starts, so an earlier review can be neither shown nor published in
    // the meantime. If the preparation throws, Prepared stays null and the main button offers a
    // retry.
    shared_->Change([](Shared& state) { state.Prepared = nullptr; });
    visible_ = true;
    // The worker captures copies and not the panel itself, so it may outlive the panel.
    Run([shared = shared_, client = client_, root = catalogFolder_, id](const CancellationToken&) {
        auto prepared = std::make_shared<const NativePublication>(NativeDraftSync::PrepareShared(*client, root, id));
        // Built before the lock is taken and before prepared is moved from below.
        auto previous = std::make_shared<const PublishedCatalog>(NativeCatalogSync::Documents(prepared->PreviousManifest.get()));
        // One Change for all of it: a reader never sees the new review beside the old published
        // catalog.
        shared->Change([&](Shared& state) {
            state.Prepared = std::move(prepared);
            state.Published = std::move(previous);
            ++state.CatalogChanges;
            state.Status = ReviewPrompt;
        });
    });
}

const std::vector<NativeCloudPanel::PublicationRow>& NativeCloudPanel::CachedChanges() const
{
    // The cache is keyed on the identity of the publication, not its content. Holding changesFor_
    // keeps that object alive, so a new publication cannot turn up at the same address and be
    // taken for the old one. The returned reference shows other rows once a later call finds
    // another publication.
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    if (prepared == changesFor_) return changes_;
    changesFor_ = prepared;
    changes_.clear();
    if (!prepared || !prepared->Manifest || !prepared->DraftRevisions) return changes_;
    const PublishedCatalog previous = NativeCatalogSync::Documents(prepared->PreviousManifest.get());
    for (const JsonNode* document : InOrder(*prepared->Manifest)) {
        const std::string id = IdOf(*document);
        // The manifest can also hold documents without a draft; they are not part of the changes.
        if (!prepared->DraftRevisions->contains(id)) continue;
        const auto before = previous.find(id);
        // An id that is listed with a null document counts as not published, and so as new.
        const bool published = before != previous.end() && before->second;
        // A draft equal to its published document gives no row; the summary line counts it under
        // "sin cambios".
        if (published && NativeCatalogSync::SamePublished(*document, *before->second)) continue;
        const JsonNode* name = document->Get("name");
        changes_.push_back({id, name && name->IsString() ? name->GetString() : id,
                            published ? "ACTUALIZACIÓN" : "NUEVO", !published});
    }
    // Names compare by their uppercase form, so case does not matter. The sort is stable, so rows
    // with equal names keep the manifest's order.
    std::stable_sort(changes_.begin(), changes_.end(), [](const PublicationRow& a, const PublicationRow& b) {
        return Text::LessOrdinal(Text::ToUpperInvariant(a.Name), Text::ToUpperInvariant(b.Name));
    });
    return changes_;
}

std::vector<NativeCloudPanel::PublicationRow> NativeCloudPanel::PublicationChanges() const
{
    return CachedChanges();
}

std::vector<NativeCloudPanel::PublicationRow> NativeCloudPanel::PublicationRows() const
{
    // The problems view is built anew on each call; only the changes are cached.
    if (!problemsView_) return CachedChanges();
    std::vector<PublicationRow> rows;
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    if (!prepared) return rows;
    for (const std::string& problem : prepared->Issues) {
        // Issues holds bare texts, so the item behind a problem is found by its message in
        // ReviewIssues. Without a match the Id stays empty, and such a row can be read but not
        // opened.
        const auto issue = std::find_if(prepared->ReviewIssues.begin(), prepared->ReviewIssues.end(),
                                        [&](const CatalogReadiness::Issue& entry) { return entry.Message == problem; });
        rows.push_back({issue == prepared->ReviewIssues.end() ? std::string() : issue->Id, problem, "REVISAR", false});
    }
    return rows;
}

bool NativeCloudPanel::CanPublishReview() const
{
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    // A single issue blocks publishing, whether or not it belongs to an item. An empty list of
    // changes blocks it too, as does a review that was already published.
    return prepared && !Busy() && !reviewCompleted_ && prepared->Issues.empty() && !CachedChanges().empty();
}

std::optional<std::vector<CatalogReadiness::Issue>> NativeCloudPanel::ReviewedIssues(const std::string& id) const
{
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    // No value means that the item had no part in this review; an empty list means that it was
    // reviewed without issues. Callers must keep the two apart.
    if (!prepared || !prepared->DraftRevisions || !prepared->DraftRevisions->contains(id)) return std::nullopt;
    std::vector<CatalogReadiness::Issue> issues;
    for (const CatalogReadiness::Issue& issue : prepared->ReviewIssues)
        if (issue.Id == id) issues.push_back(issue);
    return issues;
}

void NativeCloudPanel::EditPublicationItem(const std::string& id)
{
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    // The request and its issues wait in members until TakePublicationEdit collects them. The
    // issues are copied before Prepared is dropped below.
    editRequest_ = id;
    editIssues_.clear();
    if (prepared) {
        for (const CatalogReadiness::Issue& issue : prepared->ReviewIssues)
            if (issue.Id == id) editIssues_.push_back(issue);
    }
    // An edit makes the review stale, so it has to be prepared again before anything can be
    // published.
    shared_->Change([](Shared& state) { state.Prepared = nullptr; });
    visible_ = false;
}

std::optional<std::string> NativeCloudPanel::TakePublicationEdit(std::vector<CatalogReadiness::Issue>* issues)
{
    // Hands over the request and its issues once; a second call returns nullopt. The clear below
    // empties the list after the move, and also drops it when the caller passed null.
    if (issues) *issues = std::move(editIssues_);
    editIssues_.clear();
    return std::exchange(editRequest_, std::nullopt);
}

void NativeCloudPanel::PublishReview()
{
    // The worker captures this pointer, so it publishes this snapshot even if Prepared changes
    // while it runs.
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    if (!prepared || !CanPublishReview()) return;
    // Counted here because CachedChanges writes panel members without a lock and so must not run
    // on the worker.
    const std::size_t changed = CachedChanges().size();
    Continuations next;
    next.OnSuccess = [this] {
        // Makes CanPublishReview false from here on, so the same review is not published twice,
        // and turns the main button into the way back.
        reviewCompleted_ = true;
        publishConfirmation_ = false;
    };
    Run(
        [shared = shared_, client = client_, prepared, changed](const CancellationToken&) {
            NativeCatalogSync::Publish(*client, *prepared,
                                       [&shared](const std::string& text) { shared->SetStatus(text); });
            // Taken from the manifest just sent, so Published is up to date without another
            // download. If Publish throws, this is not reached and the old catalog stays.
            auto published = std::make_shared<const PublishedCatalog>(NativeCatalogSync::Documents(prepared->Manifest.get()));
            shared->Change([&](Shared& state) {
                state.Published = std::move(published);
                ++state.CatalogChanges;
                state.Status = "Publicación completada: " + std::to_string(changed) + " artículos nuevos o actualizados.";
            });
        },
        std::nullopt, std::move(next));
}

void NativeCloudPanel::UpdatePublicationReview(const MenuInput& input)
{
    // While work runs even cancel is ignored, so the review cannot be left halfway.
    if (Busy()) return;
    // The confirmation takes all input: each path returns before the page underneath is handled,
    // and cancel closes only the confirmation.
    if (publishConfirmation_) {
        if (input.CancelPressed || Clicked(input, Layout::ReviewConfirmBack)) {
            publishConfirmation_ = false;
        } else if (Clicked(input, Layout::ReviewConfirmPublish)) {
            Action(PublishAction);
        } else if (input.MoveX != 0) {
            // Right selects publishing and left selects going back, with no wrapping.
            publishConfirmFocus_ = input.MoveX > 0;
        } else if (input.ConfirmPressed) {
            if (publishConfirmFocus_) {
                Action(PublishAction);
            } else {
                publishConfirmation_ = false;
            }
        }
        return;
    }
    const int rows = static_cast<int>(PublicationRows().size());
    // With 5 rows per page, 12 rows and page index 2, 12 - 10 leaves 2 rows. The lower bound gives
    // 0 when the page lies past the end of the list.
    const int onPage = std::clamp(rows - RowsPerPage * reviewPage_, 0, RowsPerPage);
    const int controls = onPage + FirstReviewRow;
    if (input.CancelPressed) {
        visible_ = false;
        return;
    }
    if (input.MoveY != 0) {
        // The remainder of a negative number is negative in C++, hence the second one. With 7
        // controls, going up from 0 gives -1, then -1 + 7 = 6, the last control.
        reviewFocus_ = ((reviewFocus_ + Sign(input.MoveY)) % controls + controls) % controls;
        return;
    }
    if (input.MoveX != 0) {
        // Pages stop at both ends instead of wrapping. For 12 rows at 5 per page the last index is
        // (12 - 1) / 5 = 2; an empty list stays on page 0.
        reviewPage_ = std::clamp(reviewPage_ + Sign(input.MoveX), 0, std::max(0, (rows - 1) / RowsPerPage));
        reviewFocus_ = 0;
        return;
    }
    for (int i = 0; i < controls; ++i) {
        if (Clicked(input, Layout::ReviewControl(i))) {
            ActivateReview(i);
            return;
        }
    }
    if (input.ConfirmPressed) ActivateReview(reviewFocus_);
}

void NativeCloudPanel::ActivateReview(int control)
{
    const std::vector<PublicationRow> rows = PublicationRows();
    const int lastPage = std::max(0, (static_cast<int>(rows.size()) - 1) / RowsPerPage);
    switch (control) {
    case ReviewBackControl: visible_ = false; break;
    case ReviewViewControl:
        problemsView_ = !problemsView_;
        // The two views differ in length, so the old page might not exist in the other one. The
        // focus stays on the switch, ready to toggle back.
        reviewPage_ = 0;
        reviewFocus_ = ReviewViewControl;
        break;
    case ReviewPreviousControl:
    case ReviewNextControl:
        reviewPage_ = std::clamp(reviewPage_ + (control == ReviewNextControl ? 1 : -1), 0, lastPage);
        reviewFocus_ = 0;
        break;
    case ReviewMainControl: ReviewMainAction(); break;
    default: {
        // Row controls are numbered from FirstReviewRow on each page. On page index 1 with 5 rows
        // per page, the third row control gives 5 + 2 = 7.
        const std::size_t row = static_cast<std::size_t>(RowsPerPage * reviewPage_ + control - FirstReviewRow);
        if (row < rows.size() && !rows[row].Id.empty()) EditPublicationItem(rows[row].Id);
        break;
    }
    }
}

void NativeCloudPanel::ReviewMainAction()
{
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    // DrawPublicationReview picks the button's label by the same cases in the same order, so a
    // change here needs its match there.
    if (reviewCompleted_) {
        visible_ = false;
    } else if (!prepared || LastFailed()) {
        PrepareEditorPublication(reviewId_);
    } else if (CanPublishReview()) {
        publishConfirmation_ = true;
        // The confirmation opens with going back selected, so a second press of confirm does not
        // publish.
        publishConfirmFocus_ = false;
    } else if (prepared->Issues.empty()) {
        // Nothing to publish.
    } else if (!problemsView_) {
        // The first press only shows the problems; the next one opens the first item that has an
        // id, or just closes the panel when no row has one.
        problemsView_ = true;
        reviewPage_ = 0;
    } else {
        const std::vector<PublicationRow> rows = PublicationRows();
        const auto first = std::find_if(rows.begin(), rows.end(), [](const PublicationRow& row) { return !row.Id.empty(); });
        if (first != rows.end()) EditPublicationItem(first->Id);
        visible_ = false;
    }
}

void NativeCloudPanel::DrawPublicationReview(UiCanvas& ui)
{
    // Text and failure flag are read under one lock, so the colour fits the message.
    const auto [status, failed] =
        shared_->Read([](const Shared& state) { return std::pair(state.Status.Text(), state.LastFailed); });
    const std::shared_ptr<const NativePublication> prepared = PreparedPublication();
    const bool idle = !Busy();
    const std::vector<PublicationRow>& changes = CachedChanges();
    const std::vector<PublicationRow> rows = PublicationRows();
    const int count = static_cast<int>(rows.size());

    ui.Button(Layout::ReviewBack, "< CATÁLOGO", reviewFocus_ == ReviewBackControl, false, idle);
    ui.Text("KITMOOR / PUBLICACIÓN", 220, 39, 12, Palette::Focus);
    if (reviewCompleted_) {
        ui.Text("PUBLICACIÓN COMPLETADA", 42, 95, 35, Palette::Focus, true);
    } else {
        ui.Text("REVISAR ANTES DE PUBLICAR", 42, 95, 35, Palette::Ink, true);
    }
    if (!prepared) {
        ui.Text("Comprobamos los borradores compartidos y la última versión del juego.", 42, 173, 17, Palette::Ink,
                false, 680);
    } else {
        const auto fresh = std::count_if(changes.begin(), changes.end(), [](const PublicationRow& row) { return row.New; });
        // With 6 drafts and 4 changes, 1 of them new, the line reads 1 new, 3 updated and 2
        // unchanged. The counts are signed so that they can be subtracted from each other.
        const auto updated = static_cast<std::ptrdiff_t>(changes.size()) - fresh;
        const auto drafts = static_cast<std::ptrdiff_t>(prepared->DraftRevisions ? prepared->DraftRevisions->size() : 0);
        ui.Text(std::to_string(fresh) + " nuevos · " + std::to_string(updated) + " actualizaciones · " +
                    std::to_string(drafts - static_cast<std::ptrdiff_t>(changes.size())) + " sin cambios · " +
                    std::to_string(prepared->Issues.size()) + " problemas",
                42, 173, 17, Palette::Ink, false, 680);
        // The button leads to the other view, so it carries that view's count.
        const std::size_t n = problemsView_ ? changes.size() : prepared->Issues.size();
        ui.Button(Layout::ReviewViewSwitch,
                  (problemsView_ ? "VER CAMBIOS (" : "VER PROBLEMAS (") + std::to_string(n) + ")",
                  reviewFocus_ == ReviewViewControl, false, idle);
    }

    const int first = RowsPerPage * reviewPage_;
    const int onPage = std::clamp(count - first, 0, RowsPerPage);
    for (int r = 0; r < onPage; ++r) {
        const PublicationRow& row = rows[static_cast<std::size_t>(first + r)];
        const Rectangle area = Layout::PublicationItem(r);
        const auto x = static_cast<float>(area.X);
        const auto y = static_cast<float>(area.Y);
        const auto w = static_cast<float>(area.Width);
        ui.Panel(area, reviewFocus_ == FirstReviewRow + r ? Palette::IdleRing : Palette::Panel, 10);
        ui.Text(row.Name, x + 16, y + 10, problemsView_ ? 15.0f : 18.0f, Palette::Ink, false, 890);
        if (!problemsView_) ui.Text(row.Id, x + 16, y + 33, 10, Palette::Muted);
        ui.Text(row.Detail, x + w - 270, y + 19, 11, problemsView_ ? Palette::Error : Palette::Focus, false, 145);
        // Shown just for rows that ActivateReview can open.
        if (!row.Id.empty()) ui.Text("ABRIR >", x + w - 92, y + 18, 13, Palette::Ink);
    }
    const Rectangle empty{42, 280, 1196, 100};
    if (prepared && count == 0) {
        ui.Center(problemsView_ ? "No hay problemas en esta revisión."
                                : "Los artículos seleccionados ya coinciden con lo publicado.",
                  empty, 22, Palette::Muted);
    }
    // Idle without a publication means that the preparation ended without a result.
    if (!prepared && idle) {
        ui.Center("No se pudo preparar la revisión. Podés volver o reintentar.", empty, 22, Palette::Muted);
    }
    if (count > RowsPerPage) {
        // Rounds up: 11 rows at 5 per page give (11 + 4) / 5 = 3 pages.
        const int pages = (count + RowsPerPage - 1) / RowsPerPage;
        ui.Button(Layout::ReviewPrevious, "ANTERIOR", reviewFocus_ == ReviewPreviousControl, false,
                  idle && reviewPage_ > 0);
        ui.Button(Layout::ReviewNext, "SIGUIENTE", reviewFocus_ == ReviewNextControl, false,
                  idle && reviewPage_ < pages - 1);
        ui.Text("Página " + std::to_string(reviewPage_ + 1) + " de " + std::to_string(pages), 365, 680, 13,
                Palette::Muted);
    }
    ui.Text(status, 42, 716, 13, failed ? Palette::Error : Palette::Focus, false, 755);
    ui.Text(reviewCompleted_ ? "Los jugadores reciben la nueva versión al actualizar su catálogo."
                             : "Se publica lo guardado en el servidor. Los cambios locales no se incluyen.",
            42, 747, 12, Palette::Muted, false, 755);

    if (!idle) {
        ui.LoadingButton(Layout::ReviewMain, "COMPROBANDO", BusySeconds());
    } else {
        std::string label = "VOLVER AL CATÁLOGO";
        bool enabled = true;
        // Left empty on purpose of the default: after publishing, the label stays "VOLVER AL
        // CATÁLOGO".
        if (reviewCompleted_) {
        } else if (!prepared || failed) {
            label = "VOLVER A COMPROBAR";
        } else if (prepared->Issues.empty()) {
            label = "CONTINUAR";
            enabled = CanPublishReview();
        } else if (!problemsView_) {
            label = "REVISAR PROBLEMAS";
        } else if (std::any_of(rows.begin(), rows.end(), [](const PublicationRow& row) { return !row.Id.empty(); })) {
            // If no problem has an item to open, the default label stays, which fits because the
            // button then just closes the panel.
            label = "ABRIR ARTÍCULO CON PROBLEMAS";
        }
        ui.Button(Layout::ReviewMain, label, reviewFocus_ == ReviewMainControl, true, enabled);
    }

    // Drawn last so that it covers the page.
    if (publishConfirmation_) {
        ui.Panel(Layout::Screen, Color(0, 0, 0, 179), 0);
        ui.Panel(Layout::ReviewConfirmPanel, Palette::Deep, 20);
        ui.Center("¿PUBLICAR ESTOS CAMBIOS?", {250, 265, 780, 55}, 32, Palette::Accent, true);
        ui.Center(std::to_string(changes.size()) + " artículos nuevos o actualizados pasarán al juego.",
                  {250, 350, 780, 42}, 18, Palette::Ink);
        ui.Center("Los demás artículos publicados se conservan.", {250, 395, 780, 35}, 15, Palette::Muted);
        ui.Button(Layout::ReviewConfirmBack, "VOLVER A REVISAR", !publishConfirmFocus_, false, idle);
        if (!idle) {
            ui.LoadingButton(Layout::ReviewConfirmPublish, "PUBLICANDO", BusySeconds());
        } else {
            ui.Button(Layout::ReviewConfirmPublish, "PUBLICAR EN EL JUEGO", publishConfirmFocus_, true, true);
        }
    }
}

} // namespace kitmoor
