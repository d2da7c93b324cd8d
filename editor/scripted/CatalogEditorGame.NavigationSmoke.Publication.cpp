/*
 * Steps through simulated publication and conflict panels, then through the catalog's filter and
 * sort dialogs, one step per call. Panels are built by ServiceTests and may still be busy, so the
 * steps that need their content wait until they are ready. The catalog half creates four draft
 * wheels in the local store's folder and narrows the list to them with a query, which makes counts
 * and order predictable. Filter, order and query carry over from step to step, so the steps must
 * run in sequence.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ServiceTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/ControlIds.h"
#include "shared/cloud/NativeCloudPanel.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr std::string_view Tag = "NAVIGATION_GPU";

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

MenuInput PressAt(float x, float y) { return MenuInput::PointedAt({x, y}, true, false); }

struct FilterWheel {
    std::string_view Suffix;
    int Price;
};

// In creation order: two equal prices and one without a price test the sort's ties and its end.
constexpr std::array<FilterWheel, 4> FilterWheels{{{"Alpha", 250}, {"Beta", 100}, {"Gamma", 100}, {"Delta", 0}}};

// Keeps the list's order, since that is what the sort checks compare. An item with no row or no
// name appears under its id, so it still counts instead of vanishing.
std::vector<std::string> ItemNames(const CatalogEditorGame& game)
{
    std::vector<std::string> names;
    const auto& rows = game.BrowserRows();
    for (const std::string& id : game.BrowserItems()) {
        const auto row = rows.find(id);
        names.push_back(row == rows.end() ? id : row->second.Name.value_or(id));
    }
    return names;
}

// The prefix must match the names given in CreateFilterWheels and the query set in step 67.
std::vector<std::string> WheelNames(std::initializer_list<std::string_view> suffixes)
{
    std::vector<std::string> names;
    for (const std::string_view suffix : suffixes) names.push_back("UX wheel " + std::string(suffix));
    return names;
}

// Writes through a separate workspace over the same folder, so the game does not know of the
// wheels until RefreshBrowser runs. Each Edit relies on the Create just before it.
void CreateFilterWheels(const CatalogEditorGame& game, const std::filesystem::path& folder)
{
    ArticleWorkspace fixture(folder, game.GarageFolder());
    for (const FilterWheel& wheel : FilterWheels) {
        fixture.Create("wheel");
        fixture.Edit(
            [&](NativeArticle& article) {
                article.Name = "UX wheel " + std::string(wheel.Suffix);
                article.Price = wheel.Price;
                article.Status = "draft";
            },
            true);
    }
}

} // namespace

// Steps 58 to 74: the publication review, the draft conflict and the catalog's filter and sort
// dialogs. Step 58 runs after the interior editor's half, step 74 before the workflow's set-up.
MenuInput NavigationPublicationStep(CatalogEditorGame& game, int step)
{
    EditorContext& c = game.Context();
    ScriptedState& s = game.Scripted();
    EditorModes& modes = game.Modes();
    HomeState& home = game.Home();
    NativeChoiceDialog& dialog = c.choiceDialog;
    const std::filesystem::path folder = c.carModel->LocalStore().DirectoryPath();
    const auto install = [&](std::unique_ptr<NativeCloudPanel> panel) {
        if (c.cloudPanel) c.cloudPanel->Dispose();
        c.cloudPanel = std::move(panel);
    };
    // Read once on entry, so after an install in the same call it still describes the previous
    // panel. No panel counts as not busy.
    const bool busy = c.cloudPanel && c.cloudPanel->Busy();
    switch (step) {
    case 58: install(ServiceTests::PublicationPreview(folder, true)); break;
    case 59:
        // Without this wait the capture could show a panel that is still loading.
        if (busy) return ScriptedRun::Wait(s.navigationStep);
        c.pendingCapture = "publication-changes";
        break;
    case 60:
        c.cloudPanel->Update(PressAt(960.0f, 190.0f));
        c.pendingCapture = "publication-problems";
        break;
    // The confirmation is reached from a fresh panel built with the flag off, not from the one
    // that showed the problems.
    case 61: install(ServiceTests::PublicationPreview(folder, false)); break;
    case 62:
        if (busy) return ScriptedRun::Wait(s.navigationStep);
        c.cloudPanel->Update(PressAt(1000.0f, 743.0f));
        c.pendingCapture = "publication-confirm";
        break;
    case 63:
        // Two cancels: one for the confirmation opened in step 62 and one for the review beneath
        // it.
        c.cloudPanel->Update(MenuInput::Cancelled());
        c.cloudPanel->Update(MenuInput::Cancelled());
        SuiteRun::Pass("PUBLICATION_GPU_PASS: changed items, actionable problems and explicit confirmation rendered "
                       "with simulated backend; no real publication.");
        install(ServiceTests::ConflictPreview(folder));
        break;
    case 64:
        if (busy) return ScriptedRun::Wait(s.navigationStep);
        c.pendingCapture = "conflict-comparison";
        break;
    case 65:
        c.cloudPanel->Update(PressAt(800.0f, 294.0f));
        c.pendingCapture = "conflict-detail";
        break;
    case 66:
        // The field detail has to close first, so that the next click reaches the comparison page.
        c.cloudPanel->Update(MenuInput::Cancelled());
        c.cloudPanel->Update(PressAt(550.0f, 746.0f));
        c.pendingCapture = "conflict-confirm";
        break;
    case 67: {
        c.cloudPanel->Update(MenuInput::Cancelled());
        c.cloudPanel->Update(MenuInput::Cancelled());
        SuiteRun::Pass("CONFLICT_GPU_PASS: comparison, field detail and safe recovery confirmation rendered; no real "
                       "service.");
        c.cloudPanel->Dispose();
        c.cloudPanel.reset();
        modes.articleStudioOpen = false;
        modes.catalogHomeOn = true;
        game.ChooseCategory(1);
        CreateFilterWheels(game, folder);
        // Must come after the wheels are written and before the counts are read.
        game.RefreshBrowser();
        home.searchQuery = "UX wheel";
        home.browserFilter = 0;
        home.browserSort = 0;
        home.browserPage = 0;
        // With the query matching just the four drafts, entries 0, 1 and 3 must each count 4 and
        // entry 5 none, whatever else the catalog holds.
        const auto counts = game.BrowserFilterCounts();
        Check(counts.at(0) == 4 && counts.at(1) == 4 && counts.at(3) == 4 && counts.at(5) == 0,
              "filter counts ignore current query/category");
        game.ChooseBrowserFilter();
        c.pendingCapture = "catalog-filter-options";
        break;
    }
    case 68:
        Check(dialog.IsOpen() && dialog.Options().size() == 7 && home.browserFilter == 0,
              "filter selection applied before explicit choice");
        // With the dialog open, a typed letter must not reach the search box behind it.
        game.TextInput(U's');
        Check(home.searchQuery == "UX wheel", "filter dialog leaked text into search");
        return ScriptedRun::Click(dialog.Row(3));
    case 69:
        Check(!dialog.IsOpen() && home.browserFilter == 3 && home.searchQuery == "UX wheel" &&
                  game.BrowserItems().size() == 4 && home.browserPage == 0,
              "filter choice did not preserve search");
        game.ChooseBrowserSort();
        c.pendingCapture = "catalog-sort-options";
        break;
    case 70: return ScriptedRun::Click(dialog.Row(2));
    case 71:
        // Ascending prices give Beta and Gamma at 100, in creation order, then Alpha at 250.
        // Delta's 0 means no price, so it goes last although it is the lowest number.
        Check(home.browserSort == 2 && home.browserFilter == 3 && home.searchQuery == "UX wheel" &&
                  ItemNames(game) == WheelNames({"Beta", "Gamma", "Alpha", "Delta"}),
              "price sort, stable ties or unpriced-last failed");
        c.pendingCapture = "catalog-price-results";
        break;
    case 72:
        game.ChooseBrowserSort();
        // The dialog is updated directly so that several inputs can be checked in one step. Moving
        // the highlight must not apply anything, and neither must Cancel.
        dialog.Update(MenuInput::Moved(0, 1), 0.0f);
        Check(home.browserSort == 2, "hover/navigation changed sort");
        dialog.Update(MenuInput::Cancelled(), 0.0f);
        Check(home.browserSort == 2, "cancel changed sort");
        game.ChooseBrowserSort();
        dialog.Update(ScriptedRun::Press(dialog.Row(3)), 0.0f);
        // Not the ascending list reversed: Alpha leads, but Beta still precedes Gamma and unpriced
        // Delta stays last.
        Check(ItemNames(game) == WheelNames({"Alpha", "Beta", "Gamma", "Delta"}), "descending price sort failed");
        game.ChooseBrowserFilter();
        dialog.Update(ScriptedRun::Press(dialog.Row(5)), 0.0f);
        Check(game.BrowserItems().empty(), "empty publication filter contains drafts");
        c.pendingCapture = "catalog-empty-filter";
        break;
    case 73: return ScriptedRun::Click(game, ControlId::ClearSearch);
    case 74:
        // Clearing drops the filter and the query but must keep order 3. At least four items are
        // expected, as the list may now hold other wheels too.
        Check(home.browserFilter == 0 && home.searchQuery.empty() && home.browserSort == 3 &&
                  game.BrowserItems().size() >= 4,
              "clear filters lost order or retained query");
        game.ChooseCategory(0);
        // With no filter or query left, entry 0 must equal the new category's total; a count kept
        // from the wheels would differ unless both totals happened to match.
        Check(game.BrowserFilterCounts().at(0) == game.CategoryCount(0), "counts retained old category");
        SuiteRun::Pass("CATALOG_FILTER_GPU_PASS: explicit choices, category/query counts, text isolation, cancel, "
                       "stable price order, unpriced-last, empty state and clear filters; temporary workspace.");
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
