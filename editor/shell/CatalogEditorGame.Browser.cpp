/*
 * Gives the shell its view of the catalog list. Thin accessors pass the home's state (category,
 * search, filter, sort) to one lazily made CatalogBrowser, while the rest opens the filter and
 * sort dialogs, refreshes the list and serves thumbnails. The list caches its rows, so changes in
 * the stores show after RefreshBrowser, which also drops results derived from the old rows. A
 * notice raised while building rows waits in the list until TakeBrowserNotice moves it to the
 * context.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Numbers.h"

#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

CatalogBrowser& CatalogEditorGame::Browser() const
{
    // Made on first use over the current car model; a new model starts a new list.
    if (!browser_ || &browser_->Cars() != context_.carModel.get()) {
        // The list keeps a reference to the car model, so a replaced model needs a new list; the
        // address comparison above detects the replacement.
        browser_ = std::make_unique<CatalogBrowser>(*context_.carModel, scriptedRun_);
        // The panel is read when the rows are built: there may be none yet, or a new one.
        BrowserCloud cloud;
        // Without a panel no item counts as conflicting, whereas its publication below stays
        // unknown rather than false.
        cloud.Conflict = [this](std::string_view id) {
            const NativeCloudPanel* panel = context_.cloudPanel.get();
            return panel && panel->DraftConflicts().contains(std::string(id));
        };
        cloud.Published = [this](std::string_view id, const JsonNode& data) -> std::optional<bool> {
            const NativeCloudPanel* panel = context_.cloudPanel.get();
            if (!panel) return std::nullopt;
            return panel->PublishedMatches(std::string(id), data);
        };
        browser_->SetCloud(std::move(cloud));
    }
    return *browser_;
}

const std::vector<NativeArticle>& CatalogEditorGame::BrowserArticles() const { return Browser().Articles(); }

std::vector<const NativeArticle*> CatalogEditorGame::CategoryArticles() const
{
    return Browser().CategoryArticles(home_.browserCategory);
}

const std::map<std::string, BrowserRow, std::less<>>& CatalogEditorGame::BrowserRows() const
{
    return Browser().Rows();
}

std::vector<BrowserRow> CatalogEditorGame::SearchedBrowserRows() const { return Browser().Searched(home_); }

std::array<int, CatalogBrowser::FilterCount> CatalogEditorGame::BrowserFilterCounts() const
{
    return Browser().FilterCounts(home_);
}

std::vector<std::string> CatalogEditorGame::BrowserItems() const { return Browser().Items(home_); }

std::vector<std::string> CatalogEditorGame::Cars() const { return Browser().CarIds(home_.searchQuery); }

int CatalogEditorGame::CategoryCount(int category) const { return Browser().CategoryCount(category); }

void CatalogEditorGame::TakeBrowserNotice()
{
    if (std::optional<std::string> notice = Browser().TakeNotice()) context_.notice = std::move(*notice);
}

void CatalogEditorGame::ChooseBrowserFilter()
{
    modes_.searchActive = false;
    // Counting may build the rows and leave a notice about the sync register, so the notice is
    // fetched after it.
    const std::array<int, CatalogBrowser::FilterCount> counts = BrowserFilterCounts();
    TakeBrowserNotice();
    std::vector<UiChoice> rows;
    for (int i = 0; i < CatalogBrowser::FilterCount; ++i)
        rows.push_back({std::string(CatalogBrowser::FilterLabel(i)) + " · " + std::to_string(counts[static_cast<std::size_t>(i)]),
                        std::string(CatalogBrowser::FilterDescription(i))});
    const std::string help = home_.searchQuery.empty()
                                 ? "Contadores de esta categoría. Los grupos pueden superponerse."
                                 : "Contadores de la categoría y búsqueda. Los grupos pueden superponerse.";
    // The chosen row index is stored as the filter itself, so the loop above must add its rows in
    // the order of the Filter values: row 3 is LocalChanges.
    context_.choiceDialog.Open("FILTRAR ARTÍCULOS", help, rows, home_.browserFilter, [this](int chosen) {
        home_.browserFilter = chosen;
        context_.focusId = ControlId::StatusFilter;
    });
}

void CatalogEditorGame::ChooseBrowserSort()
{
    modes_.searchActive = false;
    std::vector<UiChoice> rows;
    for (int i = 0; i < CatalogBrowser::SortCount; ++i)
        rows.push_back({std::string(CatalogBrowser::SortRow(i)), std::string(CatalogBrowser::SortDescription(i))});
    context_.choiceDialog.Open("ORDENAR ARTÍCULOS", "Se aplica a los resultados actuales; conserva la búsqueda y los filtros.",
                               rows, home_.browserSort, [this](int chosen) {
                                   home_.browserSort = chosen;
                                   context_.focusId = ControlId::SortOrder;
                               });
}

// Pointers into the article list are dropped before the list itself. The page is clamped after the
// rows are rebuilt, because the new rows may fill fewer pages.
void CatalogEditorGame::RefreshBrowser()
{
    // The equipment offers point into the article list that goes now.
    equipment_.offers.reset();
    readiness_.readinessCars.reset();
    if (const NativeCloudPanel* panel = context_.cloudPanel.get()) {
        for (auto& [id, issues] : reviewedIssues_) {
            const std::optional<std::vector<CatalogReadiness::Issue>> reviewed = panel->ReviewedIssues(id);
            // An item for which the panel has no review keeps its messages; a review without
            // issues empties them.
            if (!reviewed) continue;
            issues.clear();
            for (const CatalogReadiness::Issue& issue : *reviewed) issues.push_back(issue.Message);
        }
    }
    Browser().Refresh();
    ClearBrowserImages();
    // With pages of 6, 13 items end on page 2, so page 4 becomes 2 while page 1 stays.
    home_.browserPage = std::min(home_.browserPage, CatalogBrowser::LastPage(BrowserItems().size()));
    TakeBrowserNotice();
}

void CatalogEditorGame::ClearBrowserImages()
{
    if (browserImages_) browserImages_->Clear();
}

Texture2D* CatalogEditorGame::BrowserThumbnail(const NativeArticle& article)
{
    if (article.Kind == "engine") return engineThumbnail_.get();
    // The cache needs the graphics device and is made at the first request for an article other
    // than an engine; until then clearing does nothing and the count is 0.
    if (!browserImages_) browserImages_ = std::make_unique<BrowserThumbnails>(GraphicsDevice());
    return browserImages_->Get(context_.carModel->LocalStore(), article.Thumbnail);
}

std::size_t CatalogEditorGame::BrowserThumbnailCount() const { return browserImages_ ? browserImages_->Count() : 0; }

} // namespace kitmoor
