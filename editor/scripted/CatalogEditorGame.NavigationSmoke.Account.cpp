/*
 * Plays one numbered step of a scripted editor run per call: it checks what earlier input
 * produced, drives the game or its cloud panel directly, and returns the input to feed in next, or
 * an empty one. Steps rely on running in ascending order, because one leaves behind the panel,
 * category or editor mode that the next one checks. Simulated cloud panels come from ServiceTests
 * and are swapped through two local helpers. What has to outlive a call, such as the chosen
 * vehicle id and the calibration text, is kept in ScriptedState.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/ServiceTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/ControlIds.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "support/Tasks.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

using Id = ControlId;

constexpr std::string_view Tag = "NAVIGATION_GPU";
// The inspector's viewport, which the save button must stay out of.
constexpr Rectangle InspectorViewport{927, 190, 319, 486};
// The toolbar's controls, none of which may pass a click to the camera.
constexpr std::array<int, 9> Toolbar{7, 8, 30, 34, 40, 41, 42, 43, 14};

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

// Returns a copy, so the id stays usable after the caller's list is gone or has been rebuilt.
std::string FirstItem(const std::vector<std::string>& items)
{
    // Calling front() on an empty vector is undefined behaviour, so the list is checked
    // beforehand.
    Check(!items.empty(), "first item missing: BrowserItems is empty");
    return items.front();
}

// The first character of the text, whole however many bytes it takes.
std::string FirstLetter(const std::string& text)
{
    if (text.empty()) return text;
    // Starts at one byte and takes in the UTF-8 continuation bytes (10xxxxxx) after it. For "Ñu",
    // bytes C3 91 75, 91 masks to 80 and is included, 75 masks to 40 and ends the loop, so length
    // is 2.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return text.substr(0, length);
}

} // namespace

// Steps 21 to 33: the account page, the studio's shortcuts and opening from the catalog. The
// driver hands in its request to check the account page after a sign-in.
MenuInput NavigationAccountStep(CatalogEditorGame& game, int step, bool& signInCheckPending)
{
    EditorContext& c = game.Context();
    ScriptedState& s = game.Scripted();
    EditorModes& modes = game.Modes();
    HomeState& home = game.Home();
    const std::filesystem::path folder = c.carModel->LocalStore().DirectoryPath();
    // Disposes the old panel before the new one takes its place. The null test covers calls made
    // after dropPanel has emptied the pointer.
    const auto replacePanel = [&](bool slow, ServiceTests::DraftGate gate) {
        if (c.cloudPanel) c.cloudPanel->Dispose();
        c.cloudPanel = ServiceTests::AuthoringPanel(folder, slow, std::move(gate));
    };
    // Leaves the pointer null, which both helpers accept, so it may be called when no panel
    // exists.
    const auto dropPanel = [&] {
        if (!c.cloudPanel) return;
        c.cloudPanel->Dispose();
        c.cloudPanel.reset();
    };
    switch (step) {
    case 21:
        // The new panel stays as built: no sign-in check hides it.
        signInCheckPending = false;
        replacePanel(false, {});
        c.pendingCapture = "shared-account";
        break;
    case 22:
        // The click is a fixed screen position, so a change in the account page's layout has to be
        // matched here.
        c.cloudPanel->Update(MenuInput::PointedAt({430.0f, 572.0f}, true, false));
        c.pendingCapture = "discard-confirm";
        break;
    case 23:
        c.cloudPanel->Update(MenuInput::Cancelled());
        c.cloudPanel->SetVisible(false);
        SuiteRun::Pass("SHARED_AUTHORING_UI_PASS: account actions and backed-up discard confirmation rendered; "
                       "simulated session only.");
        break;
    case 24:
        dropPanel();
        game.LeaveArticleStudio();
        game.ChooseCategory(0);
        // A returned click takes effect after this call, so its result is checked at the start of
        // step 25. Choosing category 0 first makes the move to category 1 visible.
        return ScriptedRun::Click(game, Id::FirstCategory + 1);
    case 25:
        Check(home.browserCategory == 1 && !modes.categoryPickerOpen, "sidebar wheel shortcut failed");
        return ScriptedRun::Click(game, Id::FirstCategory);
    case 26:
        Check(home.browserCategory == 0, "sidebar car shortcut failed");
        return ScriptedRun::Click(game, Id::FirstRow);
    case 27: {
        Check(!modes.catalogHomeOn && !modes.articleStudioOpen, "sidebar to vehicle route failed");
        bool overlaps = false;
        // ScenePointer is true where the camera would take the pointer, so a single true at a
        // button's centre fails the step. Centres alone are sampled, not edges.
        for (const int id : Toolbar) {
            const Vector2 centre = ScriptedRun::Centre(game.Bounds(id));
            overlaps = overlaps || game.ScenePointer(centre.X, centre.Y);
        }
        Check(!overlaps, "toolbar overlaps camera interaction");
        Check(!game.Bounds(Id::SaveCar).Intersects(InspectorViewport), "save header overlaps inspector");
        c.pendingCapture = "vehicle-workspace";
        break;
    }
    case 28: {
        SuiteRun::Pass("STUDIO_UX_PASS: category shortcuts, vehicle navigation, persistent header and camera hit regions.");
        game.ChooseCategory(1);
        home.browserFilter = 1;
        home.browserSort = 1;
        // Read once category, filter and order are set, so the query is the first character of an
        // article that already passes them. An article without a name lends its id instead.
        const std::string first = FirstItem(game.BrowserItems());
        const std::string search = FirstLetter(game.BrowserRows().at(first).Name.value_or(first));
        home.searchQuery = search;
        home.browserPage = 0;
        game.OpenBrowserItem(0);
        Check(modes.articleStudioOpen, "filtered article did not open");
        game.LeaveArticleStudio();
        Check(home.browserCategory == 1 && home.browserFilter == 1 && home.browserSort == 1 &&
                  home.searchQuery == search && home.browserPage == 0,
              "article return lost catalog context");
        // Opened a second time for the capture, since the return check above had to leave the
        // studio. Step 29 leaves it again.
        game.OpenBrowserItem(0);
        c.pendingCapture = "article-unified";
        break;
    }
    case 29: {
        SuiteRun::Pass("ARTICLE_UX_PASS: category, query, filter, order and page survive article editing.");
        game.LeaveArticleStudio();
        game.ChooseCategory(0);
        // The slow panel keeps the refresh running long enough for the check below to see it busy
        // while the catalog is still showing.
        replacePanel(true, {});
        game.RefreshCatalogInPlace(FirstItem(game.BrowserItems()));
        Check(c.cloudPanel->Busy() && !c.cloudPanel->Visible() && modes.catalogHomeOn, "opening replaced catalog");
        c.pendingCapture = "opening-item";
        break;
    }
    case 30: {
        // This step does not wait by itself, so the refresh started in step 29 must have ended
        // before it runs.
        Check(!c.cloudPanel->Busy() && !c.cloudPanel->Visible() && !c.cloudPanel->RefreshingEditor() &&
                  !modes.catalogHomeOn,
              "opening did not reach vehicle editor");
        SuiteRun::Pass("CATALOG_OPEN_PASS: slow shared refresh stays in catalog, then opens vehicle without account "
                       "navigation.");
        game.ChooseCategory(0);
        dropPanel();
        // Shared ownership keeps the flag alive for the gate after this call returns.
        s.failOnce = std::make_shared<std::atomic<bool>>(true);
        replacePanel(false, [failOnce = s.failOnce](const CancellationToken& cancel) {
            // exchange reads and clears the flag in one operation, so one call throws and later
            // ones, including the retry from step 32, go on to the delay.
            if (failOnce->exchange(false)) {
                throw IoError("Conexión de prueba interrumpida");
            }
            // Disposing the panel ends the wait at once.
            Tasks::Delay(std::chrono::milliseconds(300), cancel);
        });
        // Kept for steps 31 and 33, which must find this same id as the failed item and then as
        // the opened vehicle.
        s.navigationArticleId = FirstItem(game.BrowserItems());
        game.RefreshCatalogInPlace(s.navigationArticleId);
        break;
    }
    case 31:
        Check(modes.catalogHomeOn && !c.cloudPanel->Visible() && !c.cloudPanel->RefreshingEditor() &&
                  game.FailedItemId() == s.navigationArticleId,
              "opening error left catalog or lost retry");
        c.pendingCapture = "opening-error";
        break;
    case 32: return ScriptedRun::Click(game, Id::FirstRow);
    case 33:
        Check(!modes.catalogHomeOn && !c.cloudPanel->Visible() && !game.FailedItemId() &&
                  c.carModel->Selection().Vehicle == s.navigationArticleId,
              "retry did not open selected vehicle");
        SuiteRun::Pass("CATALOG_RETRY_PASS: failed opening leaves row error; clicking retry opens the same vehicle.");
        dropPanel();
        // Taken before the comparison opens, as the reference text that the comparison steps use
        // to show the calibration is unchanged.
        s.comparedCalibration = JsonWriter::Compact(c.carModel->Document().Current().Json().get());
        game.ChooseComparison();
        c.pendingCapture = "compare-cards";
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
