/*
 * Drives the catalog editor window against a fake cloud and checks what the window shows and asks
 * for while items are saved, refreshed, opened, undone or discarded. A test opens the window,
 * hands it the fake and then plays both sides: it calls the window's methods, and it ends the
 * pending request itself through Succeed, Fail or saveDone. The window owns the fake, so the
 * reference a test keeps is good only as long as the game lives. Some effects come at once with
 * the answer and others only on the next frame, which is why the calls to Frames stand exactly
 * where they do.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorCloud.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/FakeCloud.h"
#include "tests/editor_shell/SharedCatalogTest.h"
#include "tests/fixtures/CapturedOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

class SharedCatalogWindowTest : public SharedCatalogTest {
protected:
    // One press of cancel and nothing else: the remaining fields keep MenuInput's defaults, so no
    // click goes along with it.
    static MenuInput Cancel()
    {
        MenuInput input;
        input.CancelPressed = true;
        return input;
    }
};

// The rows overlap on purpose, and their order is the priority: a running save hides an error, an
// error hides unsaved changes, and those hide the plain local state. The first row sets all three
// flags at once and still expects the saving text. The button's label follows the error alone, so
// it offers the retry even while the save runs.
TEST_F(SharedCatalogWindowTest, TheSaveLineTellsTheFirstStateThatApplies)
{
    // Written before the window opens, so that the item is there for the workspace to select.
    WriteLocal("local-a", StandingBody());
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    EditorWorkspace& cars = *game->Context().carModel;
    cars.Select("local-a");
    const std::string id = cars.Selection().Vehicle;
    struct Case {
        bool Busy;
        bool PanelError;
        bool Dirty;
        std::string Text;
        Color Tint;
        std::string Label;
    };
    const Color cyan = NativeUi::AccentCyan;
    const Color gold = NativeUi::PrimaryYellow;
    const Color error(255, 100, 134);
    const std::vector<Case> cases{
        {true, true, true, "Guardando en el servidor...", cyan, "REINTENTAR GUARDADO"},
        {false, true, true, "No se pudo guardar · revisión vieja", error, "REINTENTAR GUARDADO"},
        {false, false, true, "Cambios locales · guardá para compartirlos", gold, "GUARDAR BORRADOR"},
        {false, false, false, "Guardado local · pendiente de compartir con el servidor", gold, "GUARDAR BORRADOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // All the cloud's state is set anew for each row. Without the clear, the error of the
        // second row would still be there in the third and hide its text.
        cloud.busy = c.Busy;
        cloud.busyItem = c.Busy ? std::optional<std::string>(id) : std::nullopt;
        cloud.saveErrors.clear();
        if (c.PanelError) cloud.saveErrors[id] = "revisión vieja";
        // The edit is made only when the row needs a different state. The first three rows share
        // one unsaved change, and Reload drops it for the last row.
        if (c.Dirty != cars.CurrentDirty()) {
            if (c.Dirty) ASSERT_TRUE(cars.Change(0, 0.05f, true));
            else cars.Reload();
        }
        const CatalogEditorGame::SaveStateLine line = game->SaveState();
        EXPECT_EQ(line.Text, c.Text);
        EXPECT_EQ(line.Tint, c.Tint);
        EXPECT_EQ(game->SaveLabel(), c.Label);
    }
    // Another item's save does not show on this one.
    cloud.busy = true;
    // The cloud is still busy, but with an item other than the selected one, so the line must
    // depend on the item's id and not on the busy flag alone.
    cloud.busyItem = "car-b";
    EXPECT_NE(game->SaveState().Text, "Guardando en el servidor...");
}

// No cloud is installed here, so Cloud() is null and the save has to end without touching it. The
// message is searched for the word that the server's notices carry.
TEST_F(SharedCatalogWindowTest, WithoutSharedAuthoringASaveStopsAfterTheLocalList)
{
    OPEN_OR_SKIP(game, true);
    EXPECT_FALSE(game->SharedAuthoring());
    EXPECT_EQ(game->Cloud(), nullptr);
    game->SaveSharedItem("car-a");
    EXPECT_EQ(game->Context().carModel->Message().find("SERVIDOR"), std::string::npos);
}

TEST_F(SharedCatalogWindowTest, ASharedSaveClearsTheErrorAndItsCompletionSetsBothNotices)
{
    WriteLocal("local-a", StandingBody());
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    ASSERT_TRUE(game->SharedAuthoring());
    game->SaveSharedItem("local-a");
    ASSERT_EQ(cloud.saved, std::vector<std::string>{"local-a"});
    // The result is dropped: the call is made so that an article model exists before the save
    // ends. The completion writes its notice there, and OpenArticleModel() is dereferenced below.
    game->ArticleModel();
    // The fake holds the completion until the test calls it, so the save counts as running up to
    // this line.
    cloud.saveDone();
    EXPECT_EQ(game->Context().carModel->Message(), "BORRADOR GUARDADO EN EL SERVIDOR");
    EXPECT_EQ(game->OpenArticleModel()->Notice(), "BORRADOR GUARDADO EN EL SERVIDOR · PUBLICÁ PARA VERLO EN EL JUEGO");
}

// A whole refresh and one item's refresh fail with the same text but send the user to different
// places. "Sin red." becomes "Sin red. Usá Reintentar en su fila." for car-b, while the whole
// refresh points to the account screen and leaves no failed item.
TEST_F(SharedCatalogWindowTest, AFailedRefreshTellsWhereToRetry)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    struct Case {
        std::optional<std::string> Id;
        std::string Loading;
        std::string Notice;
    };
    for (const Case& c : {Case{std::nullopt, "ACTUALIZANDO CATÁLOGO", "Sin red. Reintentá desde Cuenta y catálogo (F8)."},
                          Case{"car-b", "ABRIENDO ARTÍCULO", "Sin red. Usá Reintentar en su fila."}}) {
        game->RefreshCatalogInPlace(c.Id);
        EXPECT_EQ(game->Modes().loadingMessage, std::optional<std::string>(c.Loading));
        EXPECT_EQ(cloud.refreshedId, c.Id);
        // The failure is also printed, with a fixed code in front and without the retry hint, so
        // the output is captured around the call that ends the request.
        const std::string printed = PrintedBy([&] { cloud.Fail("Sin red."); });
        EXPECT_EQ(printed, "CATALOG_REFRESH_FAILED: Sin red.\n");
        EXPECT_FALSE(game->Modes().loadingMessage);
        EXPECT_EQ(game->Notice(), c.Notice);
        EXPECT_EQ(game->FailedItemId(), c.Id);
    }
    // The next refresh forgets the failed item and the notice.
    game->RefreshCatalogInPlace(std::nullopt);
    // The last case left car-b as the failed item. Both values are gone as soon as the new refresh
    // starts; it has not been answered yet.
    EXPECT_FALSE(game->FailedItemId());
    EXPECT_EQ(game->Notice(), "");
}

// Opening an item through a refresh leaves the home's line as it was, unless the line it shows is a
// failed item's refresh's, which the refresh that worked replaces with its own. A whole refresh's
// failure stays: one item's refresh leaves the rest of the catalog stale.
TEST_F(SharedCatalogWindowTest, AnItemsRefreshKeepsTheHomesLineUnlessItIsAFailures)
{
    WriteLocal("local-a", StandingBody());
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    cloud.status = "Catálogo actualizado: 3 artículos.";
    const std::string copied = "Copia creada como borrador local.";
    // Starts a refresh and fails it at once. PrintedBy is used here only to catch the printed
    // failure, so its result is dropped.
    const auto failed = [&](std::optional<std::string> id) {
        game->RefreshCatalogInPlace(id);
        PrintedBy([&] { cloud.Fail("Sin red."); });
    };
    struct Case {
        const char* Before;
        std::function<void()> Set;
        std::string Line;
    };
    // The rows run one after another in the same window, so each Set has to bring about its own
    // starting line, whatever the row before it left behind.
    const std::vector<Case> cases = {
        {"the home's own line", [&] { game->Context().notice = copied; }, copied},
        {"an item's opening that failed", [&] { failed("car-b"); }, cloud.status},
        {"a whole refresh that failed", [&] { failed(std::nullopt); },
         "Sin red. Reintentá desde Cuenta y catálogo (F8)."},
        {"a failure the home spoke after",
         [&] {
             // The same failure as in the second row, but the home has written over it since. What
             // counts is the line shown now, not that a failure happened earlier.
             failed("car-b");
             game->Context().notice = copied;
         },
         copied},
        {"a failure a save's line showed after",
         [&] {
             failed("car-b");
             // A save in the background, ending while the item opens.
             game->SaveSharedItem("local-a");
             // The save ends before the item's refresh is asked for, so its line has already
             // replaced the failure when the opening begins.
             cloud.saveDone();
             ASSERT_EQ(game->HomeStatusLine(), "BORRADOR GUARDADO EN EL SERVIDOR");
         },
         "BORRADOR GUARDADO EN EL SERVIDOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        c.Set();
        // A failed ASSERT inside Set leaves only that lambda, not the test. This check stops the
        // test before it goes on from a wrong starting state.
        ASSERT_FALSE(HasFatalFailure());
        game->RefreshCatalogInPlace("car-b");
        EXPECT_EQ(game->Modes().loadingMessage, std::optional<std::string>("ABRIENDO ARTÍCULO"));
        cloud.Succeed();
        // Read before the next frame, while the home is still on the screen.
        EXPECT_EQ(game->HomeStatusLine(), c.Line);
        Frames(*game, 1);
        EXPECT_FALSE(game->Modes().catalogHomeOn) << "the item did not open";
        // Goes back home, because the next row needs the home's line again and the item has just
        // opened over it.
        game->ActivateControl(ControlId::BackToCatalog);
    }
}

// Each request has one reason to be refused: the first comes while the cloud is busy but signed
// in, the second while it is free but signed out. The count is compared with the one taken after
// Install, since signing in has already started a refresh of its own.
TEST_F(SharedCatalogWindowTest, RequestsWhileBusyOrSignedOutAreIgnored)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    const int before = cloud.refreshes;
    cloud.busy = true;
    game->RefreshCatalogInPlace("car-b");
    cloud.busy = false;
    cloud.signedIn = false;
    game->RefreshCatalogInPlace(std::nullopt);
    EXPECT_EQ(cloud.refreshes, before);
    EXPECT_FALSE(game->Modes().loadingMessage);
}

// Cancelling is only a request. The loading goes on until the cloud answers, and meanwhile the
// label changes to say that the cancel is under way.
TEST_F(SharedCatalogWindowTest, CancellingWhileAnItemOpensAsksThePanelOnce)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    game->RefreshCatalogInPlace("car-b");
    ASSERT_EQ(game->Modes().loadingMessage, std::optional<std::string>("ABRIENDO ARTÍCULO"));
    EXPECT_EQ(game->CancelRefreshLabel(), "CANCELAR · ESC");
    // The frame gives the loading input alone; a dropped file is thrown away meanwhile.
    game->Context().pendingImport = (folder / "cuerpo.glb").string();
    Frames(*game, 1);
    EXPECT_FALSE(game->Context().pendingImport);
    game->CatalogLoadingInput(Cancel());
    EXPECT_EQ(cloud.cancels, 1);
    EXPECT_EQ(game->CancelRefreshLabel(), "CANCELANDO");
    MenuInput click;
    click.Click = true;
    click.PointerPosition = Vector2(1110.0f, 700.0f);
    // A click on the button asks for the cancel just as the key does. Each of the two inputs makes
    // one call, which takes the count from 1 to 2.
    game->CatalogLoadingInput(click);
    EXPECT_EQ(cloud.cancels, 2);
}

TEST_F(SharedCatalogWindowTest, ARefreshThatOpensAnItemOpensItOnTheNextFrame)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    game->RefreshCatalogInPlace("car-b");
    cloud.Succeed();
    // The answer ends the loading message, but the home stays on until a frame has run. Code that
    // needs the item open has to wait for that frame.
    EXPECT_FALSE(game->Modes().loadingMessage);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    Frames(*game, 1);
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->Context().carModel->Selection().Vehicle, "car-b");
    EXPECT_EQ(game->Context().focusId, ControlId::BackToCatalog);

    // A whole refresh copies the panel's status into the notice instead.
    cloud.status = "Catálogo actualizado: 3 artículos.";
    game->RefreshCatalogInPlace(std::nullopt);
    cloud.Succeed();
    EXPECT_EQ(game->Notice(), "Catálogo actualizado: 3 artículos.");
}

// The id matches no item, so the window must change nothing: neither the screen nor the selected
// car.
TEST_F(SharedCatalogWindowTest, AnUnknownIdStaysHome)
{
    OPEN_OR_SKIP(game, true);
    const std::string before = game->Context().carModel->Selection().Vehicle;
    game->OpenLocalItem("no-existe");
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->Modes().articleStudioOpen);
    EXPECT_EQ(game->Context().carModel->Selection().Vehicle, before);
}

TEST_F(SharedCatalogWindowTest, AnEmptyUndoSetsNoNoticeAndARealOneKeepsTheCamera)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    game->OpenLocalItem("car-a");
    // Empties the message first, so that any text written by the undo or the redo with nothing to
    // do would show.
    cars.Notice("");
    game->HistoryVehicle(false);
    game->HistoryVehicle(true);
    EXPECT_EQ(cars.Message(), "");

    // A copy, not a reference: the document changes underneath it before the comparison.
    const VehicleCalibration before = cars.Document().Current();
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    // The camera is moved after the edit, so an undo that also brought back an older view would be
    // noticed. Zoom.Current and Zoom.Target differ, which also shows up a zoom that was snapped to
    // its target. The values must stay untouched, so they are compared exactly.
    StudioCamera& camera = game->Studio().camera;
    camera.PanTarget = Vector3(0.3f, -0.2f, 0.1f);
    camera.PanFactor = 2.5f;
    camera.Zoom.Current = 0.6f;
    camera.Zoom.Target = 0.5f;
    game->HistoryVehicle(false);
    EXPECT_EQ(cars.Message(), "CAMBIO DESHECHO · GUARDÁ PARA COMPARTIR");
    EXPECT_TRUE(cars.Document().Current() == before);
    EXPECT_EQ(camera.PanTarget, Vector3(0.3f, -0.2f, 0.1f));
    EXPECT_EQ(camera.PanFactor, 2.5f);
    EXPECT_EQ(camera.Zoom.Current, 0.6f);
    EXPECT_EQ(camera.Zoom.Target, 0.5f);
    game->HistoryVehicle(true);
    EXPECT_EQ(cars.Message(), "CAMBIO REHECHO · GUARDÁ PARA COMPARTIR");
}

// The fake is put in by hand here, because Install would end the first refresh and this test
// counts it. Further frames while signed in add none, signing out adds none, and signing in again
// adds exactly one, even over two frames.
TEST_F(SharedCatalogWindowTest, EverySignInStartsOneMoreWholeRefresh)
{
    OPEN_OR_SKIP(game, true);
    auto owned = std::make_unique<FakeCloud>();
    // Taken before the move. Moving the pointer hands over ownership and leaves the object where
    // it is, so the reference stays good.
    FakeCloud& cloud = *owned;
    game->UseEditorCloud(std::move(owned));
    Frames(*game, 1);
    ASSERT_EQ(cloud.refreshes, 1);
    EXPECT_EQ(cloud.refreshedId, std::nullopt);
    cloud.Succeed();
    Frames(*game, 3);
    EXPECT_EQ(cloud.refreshes, 1);
    cloud.signedIn = false;
    Frames(*game, 2);
    EXPECT_EQ(cloud.refreshes, 1);
    cloud.signedIn = true;
    Frames(*game, 2);
    EXPECT_EQ(cloud.refreshes, 2);
}

// The steps build on each other in one window: what the panel reports is put into the fake, and a
// frame or a direct call to ConsumeSharedChanges takes it in.
TEST_F(SharedCatalogWindowTest, TheIntakeTakesWhatThePanelChangedInOrder)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    EditorWorkspace& cars = *game->Context().carModel;

    // Changed items: their save errors go, the list is cleared.
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    cars.Select("car-b");
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    game->SaveSharedItem("car-b");
    cloud.updated = {"car-b"};
    Frames(*game, 1);
    EXPECT_EQ(cloud.clears, 1);
    EXPECT_TRUE(cloud.updated.empty());

    // A resolved comparison reopens its item with the panel's status.
    cloud.recovered = "car-b";
    cloud.updated = {"car-b"};
    cloud.status = "Copia local conservada.";
    Frames(*game, 1);
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(cars.Selection().Vehicle, "car-b");
    EXPECT_EQ(cars.Message(), "Copia local conservada.");

    // Nothing is taken during a drive.
    game->Modes().driveActive = true;
    cloud.publicationEdit = "car-a";
    // The request has to wait rather than be dropped: the same publicationEdit is taken further
    // down, once the drive flag is off.
    game->ConsumeSharedChanges();
    EXPECT_EQ(cloud.publicationEdit, std::optional<std::string>("car-a"));
    game->Modes().driveActive = false;

    // The review's edit request refreshes the item and keeps its issues for the readiness panel,
    // which opens once the item is the open one.
    cloud.issues = {"Falta el precio."};
    game->Modes().catalogReview = true;
    game->ConsumeSharedChanges();
    EXPECT_FALSE(game->Modes().catalogReview);
    EXPECT_EQ(game->ReadinessFocusId(), std::optional<std::string>("car-a"));
    EXPECT_EQ(game->ReviewedIssues().at("car-a"), std::vector<std::string>{"Falta el precio."});
    EXPECT_EQ(cloud.refreshedId, std::optional<std::string>("car-a"));
    cloud.Succeed();
    // Two passes are needed. The first asks for the refresh of car-a and remembers it as the item
    // to focus; this one, after the answer, opens the car and clears the remembered id.
    game->ConsumeSharedChanges();
    EXPECT_EQ(cars.Selection().Vehicle, "car-a");
    EXPECT_FALSE(game->ReadinessFocusId());
}

// The same request has two outcomes in one window. Before a cloud is there the edit is dropped at
// once; with one, the item is only handed over for comparison, and the edit stays.
TEST_F(SharedCatalogWindowTest, DiscardingComparesWithSharedAuthoringAndReloadsWithout)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    game->OpenLocalItem("car-a");
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    game->AskDiscardItem("car-a");
    EXPECT_FALSE(cars.CurrentDirty());

    FakeCloud& cloud = Install(*game);
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    game->AskDiscardItem("car-a");
    EXPECT_EQ(cloud.compared, std::vector<std::string>{"car-a"});
    EXPECT_TRUE(cars.CurrentDirty());
}

} // namespace
} // namespace kitmoor::testing
