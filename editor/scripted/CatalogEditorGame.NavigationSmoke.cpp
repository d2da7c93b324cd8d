/*
 * Supplies the input for one frame of a scripted walk through the catalog and its editors. A
 * selected feature scenario takes the frame first; otherwise one step number is consumed and
 * either played here, for steps 0 to 20, or passed by range to the step functions declared below.
 * Steps build on one another through the fixture articles made in step 0, the browser and mode
 * state, and the article id kept in the scripted state, so they cannot be reordered. Some steps
 * call a screen's handler directly and check at once, while others return a click and leave the
 * check to the next step.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/ControlIds.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeCloudPanel.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

constexpr std::string_view Tag = "NAVIGATION_GPU";
constexpr ScriptedGate Gate{"LCW", 3600, "Navigation smoke timeout"};
// The extra wheels after one article of every kind: eight wheels in all.
constexpr int ExtraWheels = 7;

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

// A press handed to a screen's own update at a point of the layout.
MenuInput PressAt(float x, float y) { return MenuInput::PointedAt({x, y}, true, false); }

// The item at the position of the list; a list too short fails the run naming what is missing.
std::string ItemAt(const std::vector<std::string>& items, std::size_t index, std::string_view what)
{
    // Indexing a vector is unchecked, so the size is tested first. The message carries the real
    // size to explain a failed run.
    Check(index < items.size(), std::string(what) + " missing: BrowserItems holds " + std::to_string(items.size()));
    return items[index];
}

// Turns an article id into the list position that OpenBrowserActions expects.
std::size_t IndexOf(const std::vector<std::string>& items, const std::string& id)
{
    const auto at = std::find(items.begin(), items.end(), id);
    Check(at != items.end(), "item " + id + " missing from BrowserItems");
    return static_cast<std::size_t>(at - items.begin());
}

// Loads the articles from the store again instead of asking the open workspace, so it shows what
// was really written. The match is moved out of the loaded list.
NativeArticle StoredArticle(const LocalCatalogStore& catalog, const std::string& id)
{
    for (NativeArticle& article : ArticleStore(catalog).Load(true))
        if (article.Id == id) return std::move(article);
    Check(false, "article " + id + " missing from the article store");
    return {};
}

// Takes the first wheel in the order the store loads them, which need not be the order the browser
// shows.
NativeArticle FirstStoredWheel(const LocalCatalogStore& catalog)
{
    for (NativeArticle& article : ArticleStore(catalog).Load(true))
        if (article.Kind == "wheel") return std::move(article);
    Check(false, "no wheel article in the article store");
    return {};
}

bool Listed(const std::map<std::string, BrowserRow, std::less<>>& rows, const std::string& id)
{
    return rows.contains(id);
}

} // namespace

// The later steps, one file each.
MenuInput NavigationAccountStep(CatalogEditorGame& game, int step, bool& signInCheckPending);
MenuInput NavigationComparisonStep(CatalogEditorGame& game, int step);
MenuInput NavigationInteriorStep(CatalogEditorGame& game, int step, float& opacity);
MenuInput NavigationPublicationStep(CatalogEditorGame& game, int step);
MenuInput NavigationWorkflowStep(CatalogEditorGame& game, int step, const NavigationEntry& entry);

// A row joins a driver's name, the property that asks for it and the method that plays it. The
// table is a function static, built on the first call and kept, so pointers to its rows stay valid
// afterwards.
const std::vector<CatalogEditorGame::ScriptedDriver>& CatalogEditorGame::FeatureDrivers()
{
    using P = ScriptedCheckProperties;
    using G = CatalogEditorGame;
    // A scenario lands by naming its driver in its row.
    static const std::vector<ScriptedDriver> table{
        {"ColliderFitSmokeInput", &P::ColliderFitSmoke, &G::ColliderFitSmokeInput},
        {"ParticleTextureSmokeInput", &P::ParticleTextureSmoke, &G::ParticleTextureSmokeInput},
        {"ParticleModelSmokeInput", &P::ParticleModelSmoke, &G::ParticleModelSmokeInput},
        {"PromotionsSmokeInput", &P::PromotionsSmoke, &G::PromotionsSmokeInput},
        {"CommerceSmokeInput", &P::CommerceSmoke, &G::CommerceSmokeInput},
        {"ArticleDriveSmokeInput", &P::ArticleDriveSmoke, &G::ArticleDriveSmokeInput},
        {"ShowroomSmokeInput", &P::ShowroomSmoke, &G::ShowroomSmokeInput},
        {"AudioLoopSmokeInput", &P::AudioLoopSmoke, &G::AudioLoopSmokeInput},
        {"ExpandingEffectSmokeInput", &P::ExpandingEffectSmoke, &G::ExpandingEffectSmokeInput},
        {"ParticleLayerSmokeInput", &P::ParticleLayerSmoke, &G::ParticleLayerSmokeInput},
        {"ReadinessSmokeInput", &P::ReadinessSmoke, &G::ReadinessSmokeInput},
        {"ArchiveSmokeInput", &P::ArchiveSmoke, &G::ArchiveSmokeInput},
    };
    return table;
}

// Returns neutral input unless a step wants a click or a cancel to travel through the editor's
// normal input path.
MenuInput CatalogEditorGame::NavigationSmokeInput()
{
    // A per-feature scenario takes the whole frame before any test of the navigation's own.
    if (const ScriptedDriver* feature = PickDriver(FeatureDrivers(), Properties)) return RunDriver(feature);
    // Tested before the step number is consumed, so a held frame does not lose a step.
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    ScriptedState& s = *scripted_;
    const LocalCatalogStore& local = c.carModel->LocalStore();
    const int step = ScriptedRun::Consume(s.navigationStep);
    if (step >= 21 && step <= 33) return NavigationAccountStep(*this, step, signInCheckPending_);
    if (step >= 34 && step <= 47) return NavigationComparisonStep(*this, step);
    if (step >= 48 && step <= 57) return NavigationInteriorStep(*this, step, opacity_);
    // Step 58 belongs to two sequences. The interior part runs first and its returned input is
    // dropped; the publication part decides what the frame returns.
    if (step == 58) {
        NavigationInteriorStep(*this, step, opacity_);
        return NavigationPublicationStep(*this, step);
    }
    if (step >= 59 && step <= 73) return NavigationPublicationStep(*this, step);
    if (step >= 74 && step <= 86) {
        // The publication steps finish their own part of step 74 before the workflow steps clear
        // the filter and close the screens.
        if (step == 74) NavigationPublicationStep(*this, step);
        // Hands the workflow step two member calls as closures. Both capture this and are needed
        // only during the call below.
        const NavigationEntry entry{[this](std::string key, std::string text) { OpenArticleEntry(std::move(key), std::move(text)); },
                                    [this] { CloseArticleEntry(); }};
        return NavigationWorkflowStep(*this, step, entry);
    }
    switch (step) {
    case 0: {
        // A separate workspace on the local store's folder creates the articles, so the browser
        // has to be refreshed before it can list them.
        ArticleWorkspace fixture(local.DirectoryPath(), garageFolder_);
        for (const std::string_view kind : ArticleKinds::Kinds) fixture.Create(kind);
        for (int i = 0; i < ExtraWheels; ++i) fixture.Create("wheel");
        RefreshBrowser();
        // No client and no key ring: the panel builds its own from the installed settings and
        // restores nothing.
        c.cloudPanel = std::make_unique<NativeCloudPanel>(true, local.DirectoryPath(), nullptr, nullptr, false);
        c.cloudPanel->Open();
        c.pendingCapture = "login";
        break;
    }
    case 1:
        // A literal point that must hit the switch from signing in to registering.
        c.cloudPanel->Update(PressAt(600.0f, 620.0f));
        Check(c.cloudPanel->AccountForm().CreateMode, "registration form missing");
        c.pendingCapture = "register";
        break;
    case 2:
        // The panel is disposed of before its pointer is reset, which leaves the context with no
        // cloud panel for the steps that follow.
        c.cloudPanel->Dispose();
        c.cloudPanel.reset();
        c.pendingCapture = "vehicles";
        break;
    case 3: return ScriptedRun::Click(*this, ControlId::CategoryPicker);
    case 4:
        Check(modes_.categoryPickerOpen, "selector did not open modal");
        // Category 1 holds the wheels: one from the loop over the kinds plus seven extra makes 8.
        // Category 5 has just the one article from that loop.
        Check(CategoryCount(1) == 8 && CategoryCount(5) == 1, "category counts incorrect");
        c.pendingCapture = "categories";
        break;
    case 5:
        // The press goes straight to the handler, so the new category and its eight items can be
        // checked in this same step.
        CategoryInput(ScriptedRun::Press(CategoryBox(1)));
        Check(home_.browserCategory == 1 && !modes_.categoryPickerOpen && BrowserItems().size() == 8,
              "category selection");
        c.pendingCapture = "wheels";
        break;
    case 6: return ScriptedRun::Click(*this, ControlId::NextPage);
    case 7:
        Check(home_.browserPage == 1, "article pagination");
        // Pages count from zero and BrowserItems returns the whole list, not one page. Index 6
        // opening the second page means a page holds six cards: indices 0 to 5, then 6 and 7. The
        // id is kept so that step 8 can tell whether the right card opened.
        s.navigationArticleId = ItemAt(BrowserItems(), 6, "first card of the second page");
        return ScriptedRun::Click(*this, ControlId::FirstRow);
    case 8:
        Check(modes_.articleStudioOpen && OpenArticle() && OpenArticle()->Id == s.navigationArticleId,
              "card opened wrong article");
        c.pendingCapture = "article";
        break;
    case 9:
        LeaveArticleStudio();
        // Leaving the studio must bring back the category chosen in step 5 and the page reached in
        // step 6.
        Check(modes_.catalogHomeOn && !modes_.articleStudioOpen && home_.browserCategory == 1 &&
                  home_.browserPage == 1,
              "return lost category/page");
        // The query is set without a refresh, so BrowserItems has to apply it at the moment it is
        // called.
        home_.searchQuery = "no-results-here";
        Check(BrowserItems().empty(), "article search");
        c.pendingCapture = "empty";
        break;
    case 10: {
        ChooseCategory(1);
        // The wheel is marked ready directly in the store, so the browser needs a refresh to see
        // the new status. Filter 3 and the wheel's id as the query must then leave exactly that
        // one item.
        NativeArticle wheel = FirstStoredWheel(local);
        wheel.Status = "ready";
        ArticleStore(local).Draft(wheel);
        RefreshBrowser();
        home_.browserFilter = 3;
        home_.searchQuery = *wheel.Id;
        Check(BrowserItems() == std::vector<std::string>{*wheel.Id}, "status filter");
        c.pendingCapture = "filtered";
        break;
    }
    case 11:
        OpenBrowserActions(0);
        // In the action list, selection 0 duplicates, 1 shows the data and 2 asks to archive. The
        // state becomes 1 for the data panel, 2 for the archive question and 3 once archived, when
        // undo is offered.
        home_.actionSelection = 1;
        BrowserActionInput(MenuInput::Confirmed());
        Check(modes_.actionItemId && home_.actionState == 1 && !home_.actionDataLines.empty(),
              "read-only data panel");
        c.pendingCapture = "data";
        break;
    case 12: {
        // Cancelling goes back from the data panel to the action list, so the next confirm acts on
        // the list. The source wheel is ready, so a copy with status draft proves that the status
        // was not carried over.
        BrowserActionInput(MenuInput::Cancelled());
        home_.actionSelection = 0;
        BrowserActionInput(MenuInput::Confirmed());
        Check(modes_.articleStudioOpen && OpenArticle() && OpenArticle()->Status == "draft",
              "duplicate must be draft");
        s.navigationArticleId = *OpenArticle()->Id;
        LeaveArticleStudio();
        // The filter and query from step 10 would still be narrowing the list, and IndexOf fails
        // if the new copy is not in it.
        home_.browserFilter = 0;
        home_.searchQuery.clear();
        RefreshBrowser();
        OpenBrowserActions(static_cast<int>(IndexOf(BrowserItems(), s.navigationArticleId)));
        home_.actionSelection = 2;
        BrowserActionInput(MenuInput::Confirmed());
        Check(modes_.actionItemId && home_.actionState == 2, "archive confirmation");
        c.pendingCapture = "archive-confirm";
        break;
    }
    case 13: {
        const std::string& id = s.navigationArticleId;
        // The first confirm answers the archive question, and the second, in state 3, undoes it.
        // The row must vanish and then return.
        home_.actionSelection = 0;
        BrowserActionInput(MenuInput::Confirmed());
        Check(home_.actionState == 3 && !Listed(BrowserRows(), id), "archive should hide item");
        home_.actionSelection = 0;
        BrowserActionInput(MenuInput::Confirmed());
        Check(!modes_.actionItemId && Listed(BrowserRows(), id), "undo archive lost draft");
        // Reads the store again, because a row in the browser alone would not prove that the
        // stored draft is still at version 0.
        const NativeArticle stored = StoredArticle(local, id);
        Check(stored.Version == 0 && stored.Status == "draft", "restored draft not saveable");
        // The sort is applied when BrowserItems is called, so it is set before each list is taken.
        // Requiring one list to be the exact reverse of the other means that items with equal
        // names would have to swap places too.
        home_.browserSort = 1;
        std::vector<std::string> descending = BrowserItems();
        home_.browserSort = 0;
        std::vector<std::string> ascending = BrowserItems();
        std::reverse(ascending.begin(), ascending.end());
        Check(descending == ascending, "name sorting");
        ChooseCategory(0);
        c.pendingCapture = "library";
        break;
    }
    case 14: {
        // Category 0 is the vehicles, so category i matches Kinds[i - 1]; category 1, for example,
        // must open an article of kind Kinds[0]. Going back must land on the same category.
        for (int i = 1; i <= static_cast<int>(ArticleKinds::Kinds.size()); ++i) {
            ChooseCategory(i);
            OpenBrowserItem(0);
            const NativeArticle* open = OpenArticle();
            Check(modes_.articleStudioOpen && open &&
                      open->Kind == ArticleKinds::Kinds[static_cast<std::size_t>(i - 1)],
                  "wrong editor route");
            LeaveArticleStudio();
            Check(modes_.catalogHomeOn && home_.browserCategory == i, "wrong return route");
        }
        ChooseCategory(0);
        OpenBrowserItem(0);
        // A vehicle opens neither the catalog home nor the article studio, so both flags must be
        // off.
        Check(!modes_.catalogHomeOn && !modes_.articleStudioOpen, "vehicle editor route");
        EnterArticleStudio();
        // This is a position in Kinds, not a category number, so it is one less than the category
        // of the same kind.
        SelectArticleKind(1);
        const Vector2 tab = ScriptedRun::Centre(ArticleTabBounds(4));
        ArticleClick(tab.X, tab.Y);
        Check(article_.articleTab == 4, "full-name paint tab failed");
        PaintControlClick("paintMode");
        Check(c.choiceDialog.IsOpen(), "paint choice dialog missing");
        c.pendingCapture = "paint-options";
        break;
    }
    case 15: return MenuInput::Cancelled();
    // Sends Esc through the normal input path to close the paint dialog; step 16 checks that it
    // did.
    case 16:
        Check(!c.choiceDialog.IsOpen(), "cancel failed");
        c.pendingCapture = "paint-workspace";
        break;
    case 17: {
        const Vector2 tab = ScriptedRun::Centre(ArticleTabBounds(3));
        ArticleClick(tab.X, tab.Y);
        const NativeArticle* open = OpenArticle();
        // The article is dereferenced on the next line, so a null has to fail here.
        Check(open != nullptr, "no open article for the rarity choice");
        ChooseArticleRarity(*open);
        c.pendingCapture = "rarity-options";
        break;
    }
    // Clicks the dialog row that must stand for "legendario"; step 19 checks the article's rarity,
    // not the dialog.
    case 18: return ScriptedRun::Click(c.choiceDialog.Row(3));
    case 19: {
        const NativeArticle* open = OpenArticle();
        Check(open && open->Rarity == "legendario", "explicit rarity choice failed");
        ArticleMetadataClick(*open, 950.0f, 252.0f);
        c.pendingCapture = "edit-description";
        break;
    }
    case 20:
        // The studio's frame reads its game time and devices from the context.
        c.input = PressAt(610.0f, 481.0f);
        // Empty devices and zero elapsed time keep the real keyboard, mouse and clock out of this
        // one frame.
        c.keyboard = KeyboardState();
        c.mouse = MouseState();
        c.dt = 0.0f;
        UpdateArticleStudio();
        // The studio's frame was run by hand with the press in the context. Clearing it afterwards
        // keeps the same press from being handled a second time.
        c.input = MenuInput();
        // A negative articleField means that no field is being edited.
        Check(!article_.textField && modes_.articleField < 0, "visible Cancel did not dismiss input");
        SuiteRun::Pass("NAVIGATION_GPU_PASS: library and all category routes; full-name tabs, paint/rarity selectors, "
                       "explicit choice, cancel and editable-field modal. Temporary workspace; no account or "
                       "publication created.");
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
