/*
 * Plays one step of the run per call: a step checks what the one before it left behind, performs
 * the next action and usually names a capture. No locals survive between steps, so the progress
 * lives in the game, its modes and its context, and the steps must run in ascending order. Steps
 * 75 to 81 exercise undo, redo, view choice, field entry and the retry label. Steps 82 to 86 swap
 * in test cloud panels, start catalog refreshes and cancel them. A returned press is played by the
 * caller, so its effect is checked one step later.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/ServiceTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/ControlIds.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Culture.h"
#include "support/JsonWriter.h"
#include "support/Numbers.h"
#include "support/Tasks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr std::string_view Tag = "NAVIGATION_GPU";
// Where step 83 presses to cancel a refresh. The numbers are a literal copy of the screen layout,
// so they must follow the button if it moves.
constexpr Rectangle LoadingCancel{1104, 692, 150, 37};

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

// Gives the whole current calibration as one string, so that an undo can be proved by plain
// equality instead of field by field.
std::string CalibrationText(const EditorWorkspace& cars)
{
    return JsonWriter::Compact(cars.Document().Current().Json().get());
}

// Calling front() on an empty vector is undefined, so this relies on a failed check not returning.
ArticleField FirstField(const CatalogEditorGame& game)
{
    const std::vector<ArticleField> fields = game.ActiveArticleFields();
    Check(!fields.empty(), "the engine article has no active field");
    return fields.front();
}

float FieldValue(const CatalogEditorGame& game, const ArticleField& field)
{
    return ArticleKinds::F(game.ActiveArticleValues(), field.Key, field.Default);
}

// Finds the control's rectangle by name and clicks its centre, so a moved control needs no change
// here.
void ClickControl(CatalogEditorGame& game, std::string_view name)
{
    const Vector2 centre = ScriptedRun::Centre(game.ArticleControl(name));
    game.ArticleClick(centre.X, centre.Y);
}

// SelectArticleKind takes a position in Kinds. Looking it up by name keeps step 79 right if the
// order of the kinds changes.
int KindIndex(std::string_view kind)
{
    const auto at = std::find(ArticleKinds::Kinds.begin(), ArticleKinds::Kinds.end(), kind);
    Check(at != ArticleKinds::Kinds.end(), "no article kind " + std::string(kind));
    return static_cast<int>(at - ArticleKinds::Kinds.begin());
}

} // namespace

// Steps 74 to 86: the undo workflow of the studios and the cancellable refresh of the catalog.
// Step 74 runs after the catalog filter's checks; the driver hands in the article studio's text
// entry, which only it may open and close.
MenuInput NavigationWorkflowStep(CatalogEditorGame& game, int step, const NavigationEntry& entry)
{
    EditorContext& c = game.Context();
    EditorModes& modes = game.Modes();
    HomeState& home = game.Home();
    EditorWorkspace& cars = *c.carModel;
    const std::filesystem::path folder = cars.LocalStore().DirectoryPath();
    // Disposes of the current panel before its pointer is replaced. The null test matters because
    // the panel may have been reset earlier in the run.
    const auto install = [&](std::unique_ptr<NativeCloudPanel> panel) {
        if (c.cloudPanel) c.cloudPanel->Dispose();
        c.cloudPanel = std::move(panel);
    };
    // A finished refresh needs all four conditions: a panel exists, it is not busy, it is no
    // longer refreshing the editor, and the catalog home is showing again.
    const auto unlocked = [&] {
        return c.cloudPanel && !c.cloudPanel->Busy() && !c.cloudPanel->RefreshingEditor() && modes.catalogHomeOn;
    };
    switch (step) {
    case 74:
        // Drops the search and filter left by earlier steps and closes both the catalog home and
        // the article studio before the vehicle steps begin.
        home.searchQuery.clear();
        home.browserFilter = 0;
        modes.articleStudioOpen = false;
        modes.catalogHomeOn = false;
        game.RebuildModel();
        break;
    case 75: {
        const std::string before = CalibrationText(cars);
        // Makes one edit and undoes it at once: the text must be back to what it was, and a redo
        // must be waiting. The redo itself is the returned click, which step 76 checks.
        cars.Change(0, 0.025f, false);
        game.HistoryVehicle(false);
        Check(CalibrationText(cars) == before && cars.Document().CanRedo(), "car undo button state");
        c.pendingCapture = "workflow-car";
        return ScriptedRun::Click(game, ControlId::Redo);
    }
    case 76:
        Check(!cars.Document().CanRedo(), "car redo action");
        game.OpenVehicleEquipment();
        c.pendingCapture = "workflow-equipment";
        break;
    case 77:
        Check(game.HandleViewerViews(ScriptedRun::Press(game.ViewerViewsBounds())) && c.choiceDialog.IsOpen(),
              "equipment views missing");
        c.pendingCapture = "workflow-views";
        break;
    case 78:
        // The chosen view must turn the camera a quarter turn, pi/2 or about 1.571 radians. The
        // tolerance of 0.001 absorbs float rounding.
        c.choiceDialog.Update(ScriptedRun::Press(c.choiceDialog.Row(1)), 0.0f);
        Check(std::abs(game.EquipmentCamera().Yaw - std::numbers::pi_v<float> / 2.0f) < 0.001f,
              "equipment view choice failed");
        game.CloseVehicleEquipment();
        game.OpenInteriorEditor();
        c.pendingCapture = "workflow-interiors";
        break;
    case 79: {
        game.CloseInteriorEditor();
        game.EnterArticleStudio();
        game.SelectArticleKind(KindIndex("engine"));
        game.SetArticleTab(2);
        game.RebuildArticle();
        const ArticleField field = FirstField(game);
        const float before = FieldValue(game, field);
        // The point lies 4 below the top of row 0, at the x of its plus button. Row 0 is taken to
        // show the same field that FirstField returned.
        game.ArticleClick(1227.0f, static_cast<float>(game.ArticleFieldY(0) + 4));
        Check(FieldValue(game, field) != before, "numeric plus did not edit");
        ClickControl(game, "undo");
        // At least one redo must be waiting here, and step 80 expects none after a single redo, so
        // the two checks together demand exactly one undone edit.
        Check(game.ArticleModel().RedoCount() >= 1, "article undo");
        c.pendingCapture = "workflow-article";
        break;
    }
    case 80: {
        ClickControl(game, "redo");
        Check(game.ArticleModel().RedoCount() == 0, "article redo");
        // The field is looked up again because step 79's local is gone. Its value is written as
        // text in the current culture, so the decimal mark follows that culture.
        const ArticleField field = FirstField(game);
        // The entry shows the field's help and range under its text.
        entry.Open(field.Key, Numbers::RoundTrip(FieldValue(game, field), Culture::Current()));
        game.ArticleModel().SetNotice("");
        c.pendingCapture = "workflow-numeric-help";
        break;
    }
    case 81:
        entry.Close();
        // The error is put straight into the map under the current item's id, so the retry label
        // can be tested without a save having to fail.
        game.SaveErrors()[game.CurrentItemId()] = "Conexión interrumpida. Tus cambios locales se conservan.";
        Check(game.SaveLabel() == "REINTENTAR GUARDADO", "retry not exposed");
        c.pendingCapture = "workflow-save-error";
        break;
    case 82:
        SuiteRun::Pass("WORKFLOW_GPU_PASS: car/article/interior/equipment histories, preset picker, numeric "
                       "buttons/help and inline save error; no real publication.");
        game.LeaveArticleStudio();
        game.ChooseCategory(0);
        install(ServiceTests::AuthoringPanel(folder, true));
        game.RefreshCatalogInPlace(std::nullopt);
        // The progress line is reported by hand once the refresh has been started, which gives the
        // capture a known text.
        c.cloudPanel->StatusReporter().Report("Archivos verificados: 42/386 · Descargados: 128,5 MB");
        c.pendingCapture = "catalog-sync-progress";
        break;
    case 83:
        Check(unlocked(), "full refresh did not unlock catalog");
        // The one-second delay keeps the refresh running long enough for the press in this same
        // step to find something to cancel. The delay takes the token so that cancelling can cut
        // it short.
        install(ServiceTests::AuthoringPanel(folder, false, [](const CancellationToken& cancel) {
            Tasks::Delay(std::chrono::milliseconds(1000), cancel);
        }));
        game.RefreshCatalogInPlace(std::nullopt);
        game.CatalogLoadingInput(ScriptedRun::Press(LoadingCancel));
        Check(!c.cloudPanel->CanCancelEditorRefresh(), "cancel button ignored input");
        break;
    case 84:
        // Searches the notice for a Spanish word, so rewording that notice breaks this check.
        Check(unlocked() && game.Notice().find("cancelada") != std::string::npos,
              "cancel did not preserve catalog and expose retry");
        c.pendingCapture = "catalog-sync-cancelled";
        break;
    case 85:
        // Still uses the panel installed in step 83, so this refresh is slowed in the same way and
        // Esc has time to arrive.
        game.RefreshCatalogInPlace(std::nullopt);
        game.CatalogLoadingInput(MenuInput::Cancelled());
        Check(!c.cloudPanel->CanCancelEditorRefresh(), "Esc did not cancel refresh");
        break;
    case 86:
        Check(unlocked(), "Esc left refresh locked");
        SuiteRun::Pass("CATALOG_TRANSFER_GPU_PASS: full refresh progress, cancel button, Esc, preserved catalog and "
                       "actionable retry.");
        game.Exit();
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
