/*
 * Exercises the catalog home through its own input functions and state: categories, filters,
 * sorting, paging, the row actions with archive and undo, the status line and the card pictures.
 * Window tests write local items to the workspace, open a scripted window, then set HomeState
 * fields or feed menu input and read back the state, the files or the drawn pixels. Files changed
 * while the window is open need RefreshBrowser before the rows can be trusted. The last tests need
 * only a graphics device: they check the shared engine picture, the device state restored after
 * drawing it, and the limit and failures of the picture cache.
 */
#include "editor/promotions/PromotionsState.h"
#include "editor/shell/BrowserThumbnails.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/shell/EngineThumbnail.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "platform/IFilePicker.h"
#include "services/NativeServiceClient.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/editor_shell/SignedInService.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/ImageSamples.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// The catalog home of a scripted window over the small garage, with local items written first.
class CatalogHomeTest : public EditorGameTest {
protected:
    // The default kind, wheel, is category 1. The path depends on the id, so writing an id again
    // lands on the same file.
    void WriteArticle(const std::string& id, const std::string& name, const std::string& kind = "wheel",
                      std::optional<std::string> thumbnail = std::nullopt)
    {
        NativeArticle article;
        article.Id = id;
        article.Kind = kind;
        article.Name = name;
        article.Thumbnail = std::move(thumbnail);
        article.Version = 1;
        const ArticleStore store(Store());
        store.Write(store.PathFor(id, "articles"), article);
    }

    // Confirms the selected button of the row actions.
    static void Activate(CatalogEditorGame& game, int button)
    {
        // What an index does depends on actionState. In state 0, button 1 shows the data and 2
        // asks to archive; in state 2, button 0 archives; in state 3, button 0 undoes it.
        game.Home().actionSelection = button;
        game.BrowserActionInput(Confirm());
    }

    // An id that is not listed gives the number of items, which is past the end, and opening the
    // actions there opens nothing.
    static int IndexOf(CatalogEditorGame& game, const std::string& id)
    {
        const std::vector<std::string> items = game.BrowserItems();
        return static_cast<int>(std::find(items.begin(), items.end(), id) - items.begin());
    }

    // ARCHIVAR LOCALMENTE on a shipped car: refused, with the notice Refused.
    static void ArchiveShipped(CatalogEditorGame& game)
    {
        game.OpenBrowserActions(IndexOf(game, "car-a"));
        Activate(game, 2);
        // The refusal leaves the dialog open, so this input closes it and the next action starts
        // from the plain home.
        game.BrowserActionInput(MenuInput(0, 0, false, true, std::nullopt, false, false, false));
        ASSERT_FALSE(game.Modes().actionItemId);
    }
    static constexpr std::string_view Refused = "El recurso base no se archiva. Podés duplicarlo.";
};

TEST_F(CatalogHomeTest, ChoosingACategoryClearsQueryFilterAndPageButKeepsTheSort)
{
    OPEN_OR_SKIP(game, true);
    HomeState& home = game->Home();
    // Each field gets a value other than its default first, so a reset that did not happen shows
    // up.
    home.searchQuery = "auto";
    home.browserFilter = 3;
    home.browserPage = 2;
    home.browserSort = 2;
    game->Modes().searchActive = true;
    game->Modes().categoryPickerOpen = true;
    game->ChooseCategory(4);
    EXPECT_EQ(home.browserCategory, 4);
    EXPECT_EQ(home.searchQuery, "");
    EXPECT_EQ(home.browserFilter, 0);
    EXPECT_EQ(home.browserPage, 0);
    EXPECT_EQ(home.browserSort, 2);
    EXPECT_FALSE(game->Modes().searchActive);
    EXPECT_FALSE(game->Modes().categoryPickerOpen);
    EXPECT_EQ(game->Context().focusId, ControlId::CategoryPicker);
}

TEST_F(CatalogHomeTest, TheFilterAndSortDialogsListTheirRowsAndTheChoiceMovesTheFocus)
{
    WriteArticle("article-a", "Rueda A");
    OPEN_OR_SKIP(game, true);
    game->ChooseCategory(1);
    game->Home().searchQuery = "rueda";
    game->Home().browserPage = 0;
    game->ChooseBrowserFilter();
    // One dialog object serves both choices, so this reference reads the sort dialog later as
    // well.
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "FILTRAR ARTÍCULOS");
    EXPECT_EQ(dialog.Help(), "Contadores de la categoría y búsqueda. Los grupos pueden superponerse.");
    // The counts cover only what matches the category and the search. The single wheel matches
    // \"rueda\" whatever the case and is a draft, so all and drafts show 1 and published shows 0.
    ASSERT_EQ(dialog.Options().size(), 7u);
    EXPECT_EQ(dialog.Options()[0], (UiChoice{"TODOS LOS ESTADOS · 1", "Incluye todos los estados de esta búsqueda."}));
    EXPECT_EQ(dialog.Options()[1].Label, "BORRADORES · 1");
    EXPECT_EQ(dialog.Options()[5].Label, "PUBLICADOS · 0");
    // One step down from the first row reaches row 1, and the confirmed row index is stored
    // directly as the filter.
    game->Context().choiceDialog.Update(Move(1, 0), 0.0f);
    game->Context().choiceDialog.Update(Confirm(), 0.0f);
    EXPECT_EQ(game->Home().browserFilter, 1);
    EXPECT_EQ(game->Context().focusId, ControlId::StatusFilter);

    game->ChooseBrowserSort();
    EXPECT_EQ(dialog.Title(), "ORDENAR ARTÍCULOS");
    ASSERT_EQ(dialog.Options().size(), 4u);
    EXPECT_EQ(dialog.Options()[2], (UiChoice{"Precio: menor primero", "Los artículos sin precio aparecen al final."}));
    // Three steps down reach the last of the four rows, index 3, which becomes the sort.
    for (int i = 0; i < 3; ++i) game->Context().choiceDialog.Update(Move(1, 0), 0.0f);
    game->Context().choiceDialog.Update(Confirm(), 0.0f);
    EXPECT_EQ(game->Home().browserSort, 3);
    EXPECT_EQ(game->Context().focusId, ControlId::SortOrder);
    EXPECT_EQ(game->Home().searchQuery, "rueda");
}

TEST_F(CatalogHomeTest, ThePickerMovesByOneAcrossAndTwoDownClampedAtBothEnds)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().categoryPickerOpen = true;
    int& highlight = game->Home().categoryHighlight;
    // Categories sit two to a row, so down adds 2 and right adds 1, and the result is held within
    // 0 and 9. From 8, down would be 10 and stops at 9; from 1, up would be -1 and stops at 0.
    // Move takes the vertical step first.
    const struct {
        int From;
        int Y, X;
        int To;
    } steps[] = {{9, 1, 0, 9}, {0, 0, -1, 0}, {0, 1, 0, 2}, {2, 0, 1, 3}, {8, 1, 0, 9}, {1, -1, 0, 0}, {9, 0, 1, 9}};
    for (const auto& s : steps) {
        highlight = s.From;
        game->CategoryInput(Move(s.Y, s.X));
        EXPECT_EQ(highlight, s.To) << "from " << s.From;
    }
    highlight = 7;
    game->CategoryInput(Confirm());
    EXPECT_EQ(game->Home().browserCategory, 7);
    EXPECT_FALSE(game->Modes().categoryPickerOpen);
    // With two boxes to a row, index 3 is the second box of the second row.
    EXPECT_EQ(CatalogEditorGame::CategoryBox(3), Rectangle(646, 291, 296, 72));
}

TEST_F(CatalogHomeTest, TheDataViewPagesSixteenLinesWithinItsBounds)
{
    OPEN_OR_SKIP(game, true);
    game->OpenBrowserActions(0);
    ASSERT_TRUE(game->Modes().actionItemId);
    HomeState& home = game->Home();
    Activate(*game, 1);
    ASSERT_EQ(home.actionState, 1);
    // Seventeen lines at sixteen a page make pages 0 and 1, the smallest case with a second page.
    // One step forward reaches the last page and another must stay there. Vertical and horizontal
    // steps both turn pages.
    home.actionDataLines.assign(17, "x");
    game->BrowserActionInput(Move(1, 0));
    EXPECT_EQ(home.actionDataPage, 1);
    game->BrowserActionInput(Move(0, 1));
    EXPECT_EQ(home.actionDataPage, 1);
    game->BrowserActionInput(Move(-1, -1));
    EXPECT_EQ(home.actionDataPage, 0);
    // Cancel goes back one level at a time: first from the data to the list of actions, then out
    // of the dialog.
    MenuInput back;
    back.CancelPressed = true;
    game->BrowserActionInput(back);
    EXPECT_EQ(home.actionState, 0);
    game->BrowserActionInput(back);
    EXPECT_FALSE(game->Modes().actionItemId);
    // An index past the last item opens no dialog.
    game->OpenBrowserActions(99);
    EXPECT_FALSE(game->Modes().actionItemId);
}

// A local car goes from the list (state 0) through the confirmation (state 2) to the archived view
// (state 3), which offers the undo. A shipped car never leaves state 0.
TEST_F(CatalogHomeTest, AShippedCarIsNotArchivedAndALocalCarArchivesAndReturnsAsAVersionZeroDraft)
{
    WriteLocal("local-one", StandingBody());
    OPEN_OR_SKIP(game, true);
    game->OpenBrowserActions(IndexOf(*game, "car-a"));
    Activate(*game, 2);
    EXPECT_EQ(game->Notice(), "El recurso base no se archiva. Podés duplicarlo.");
    EXPECT_EQ(game->Home().actionState, 0);
    game->BrowserActionInput(MenuInput(0, 0, false, true, std::nullopt, false, false, false));

    game->OpenBrowserActions(IndexOf(*game, "local-one"));
    Activate(*game, 2);
    ASSERT_EQ(game->Home().actionState, 2);
    // The confirmation starts on button 1 while button 0 archives, so pressing confirm twice in a
    // row does not archive the car.
    EXPECT_EQ(game->Home().actionSelection, 1);
    Activate(*game, 0);
    EXPECT_EQ(game->Home().actionState, 3);
    EXPECT_EQ(game->Notice(), "Artículo archivado localmente. El catálogo online no cambia.");
    EXPECT_FALSE(game->BrowserRows().contains("local-one"));
    // Archiving keeps the car's record in the trash folder, from which the undo can bring it back.
    EXPECT_TRUE(fs::exists(Workspace() / "catalog" / "trash" / "local-one.json"));

    Activate(*game, 0);
    EXPECT_FALSE(game->Modes().actionItemId);
    EXPECT_EQ(game->Notice(), "Artículo restaurado como borrador local. Abrilo y guardalo para aplicar.");
    const LocalVehicle back =
        LocalVehicle::Parse(Files::ReadAllText(Workspace() / "catalog" / "drafts" / "local-one.json"));
    // The undo writes a draft, not the saved car: version 0 and the Unsaved mark show that it
    // still has to be opened and saved to apply.
    EXPECT_EQ(back.Version, 0);
    ASSERT_TRUE(game->BrowserRows().contains("local-one"));
    EXPECT_TRUE(game->BrowserRows().at("local-one").Unsaved);
}

// Answers every open panel with a refusal, as a machine that can show none.
class RefusingPicker final : public IFilePicker {
public:
    // ChooseBody must turn this exception into the car workspace's message; its text is the line
    // the home is expected to show.
    std::optional<std::string> Body(std::string_view) override { throw IoError("No hay panel de archivos"); }
    std::optional<std::string> Save(std::string_view) override { return std::nullopt; }
};

// The status line has two sources, the window's notice and the car workspace's message, and shows
// whichever spoke last. Neither outranks the other: the notice still holds the refusal while the
// line already shows the picker's error.
TEST_F(CatalogHomeTest, TheHomeStatusShowsWhatTheLatestActionSaid)
{
    OPEN_OR_SKIP(game, true);
    const std::string refused(Refused);
    const auto archiveShipped = [&] { ArchiveShipped(*game); };
    archiveShipped();
    EXPECT_EQ(game->HomeStatusLine(), refused);

    // + NUEVO AUTO with no file panel tells the car workspace; the older notice must not hide it.
    game->Context().filePicker = std::make_unique<RefusingPicker>();
    game->ChooseBody();
    EXPECT_EQ(game->Notice(), refused);
    EXPECT_EQ(game->HomeStatusLine(), "No hay panel de archivos");
    // A frame in between checks that merely running the window does not bring the older notice
    // back.
    Frames(*game, 1);
    EXPECT_EQ(game->HomeStatusLine(), "No hay panel de archivos");

    // The notice of a later action shows again, and an emptied one leaves the workspace's.
    archiveShipped();
    EXPECT_EQ(game->HomeStatusLine(), refused);
    game->Context().notice.clear();
    EXPECT_EQ(game->HomeStatusLine(), "No hay panel de archivos");
}

// A panel or studio that acted hands its last result to the home when it closes; one that did not
// act hands nothing, and the same result again is a newer one.
TEST_F(CatalogHomeTest, AScreenThatActedLeavesItsLastResultOnTheHome)
{
    OPEN_OR_SKIP(game, true);
    // One signed-in client reaches the shared catalog and the promotions store.
    SignedInService service;
    service.Install(*game);
    // Kept so that the client can be disposed at the end, once both screens have finished with it.
    const std::shared_ptr<NativeServiceClient> client = service.Client;
    EditorContext& c = game->Context();
    // The check after the sign-in finds no session notice: the panel starts closed.
    Frames(*game, 1);
    NativeCloudPanel& account = *c.cloudPanel;
    // Looked up at each use instead of held as a reference, because nothing may be read from it
    // before the case has opened the panel.
    const auto promotionsPanel = [&] { return game->Promotions()->panel.get(); };
    // Operations end while frames run, so this keeps running them until the condition holds, for
    // at most 20 seconds. The failed assertion leaves only this lambda, and the loop over the
    // cases checks for that afterwards.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the screen's operation did not end";
            Frames(*game, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // The saved car speaks through the workspace's message, while the refused archive speaks
    // through the notice, so both sources of the status line are tried as the older line.
    const auto saveCar = [&] {
        game->SaveAuto();
        ASSERT_EQ(c.carModel->Message(), "GUARDADO / SE USA EN PARTIDAS OFFLINE NUEVAS");
    };

    // The steps are separate because Open and Close also run without Act. Act must therefore leave
    // its screen open.
    struct Case {
        const char* Screen;
        // An action elsewhere whose line the home shows first.
        std::function<void()> Older;
        std::string OlderLine;
        // Each leaves a frame run after it.
        std::function<void()> Open;
        std::function<void()> Act;
        std::function<void()> Close;
        std::string Result;
    };
    const std::vector<Case> cases = {
        {"F8 ACTUALIZAR CATÁLOGO", [&] { ArchiveShipped(*game); }, std::string(Refused),
         [&] {
             game->OpenStudioAccount();
             Frames(*game, 1);
             ASSERT_TRUE(account.Visible());
         },
         [&] {
             account.Update(ClickAt(Middle(*NativeCloudPanel::EditorAccountButton(NativeCloudPanel::RefreshAction))));
             // The panel must be busy straight after the click, or the wait below would end before
             // the refresh had begun.
             ASSERT_TRUE(account.Busy());
             until([&] { return !account.Busy(); });
             ASSERT_EQ(account.Status(), "Catálogo compartido actualizado.");
         },
         [&] {
             account.Update(Cancel());
             ASSERT_FALSE(account.Visible());
             Frames(*game, 1);
         },
         "Catálogo compartido actualizado."},
        {"PUBLICAR PROMOCIONES", saveCar, "GUARDADO / SE USA EN PARTIDAS OFFLINE NUEVAS",
         [&] {
             game->ActivateControl(ControlId::HomePromotions);
             Frames(*game, 1);
             // Opening starts an operation of its own, and publishing waits for it to end.
             until([&] { return !promotionsPanel()->Busy(); });
             ASSERT_TRUE(promotionsPanel()->IsOpen());
         },
         [&] {
             promotionsPanel()->Activate(PromotionControls::Publish);
             promotionsPanel()->Activate(PromotionControls::Apply);
             until([&] { return !promotionsPanel()->Busy(); });
             ASSERT_EQ(promotionsPanel()->Notice(), "Promociones publicadas. Catálogo sin cambios.");
         },
         [&] {
             promotionsPanel()->Activate(PromotionControls::Back);
             ASSERT_FALSE(promotionsPanel()->IsOpen());
             Frames(*game, 1);
         },
         "Promociones publicadas. Catálogo sin cambios."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Screen);
        row.Older();
        ASSERT_EQ(game->HomeStatusLine(), row.OlderLine);
        row.Open();
        row.Act();
        row.Close();
        // Fatal assertions inside the steps return only from their lambdas, so the test stops here
        // before it compares a line that was never produced.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(game->HomeStatusLine(), row.Result);

        // A later action shows over it; a screen opened and closed without acting hands nothing.
        row.Older();
        // The screen has acted before in this case, yet nothing is handed over: what counts is an
        // action since it was opened, not a result left from last time.
        row.Open();
        row.Close();
        EXPECT_EQ(game->HomeStatusLine(), row.OlderLine);

        // The same result once more is the newest again.
        row.Open();
        // The text is identical to the first result, so noticing only changed text would miss it
        // and leave the older line showing.
        row.Act();
        row.Close();
        EXPECT_EQ(game->HomeStatusLine(), row.Result);
    }
    client->Dispose();
}

TEST_F(CatalogHomeTest, AnArticleArchivesAndItsUndoNeverOverwritesOneThatExistsAgain)
{
    WriteArticle("article-llanta", "Llanta");
    OPEN_OR_SKIP(game, true);
    game->ChooseCategory(1);
    game->OpenBrowserActions(0);
    // Button 2 only asks; button 0 of the confirmation then moves the article to the trash.
    Activate(*game, 2);
    Activate(*game, 0);
    ASSERT_EQ(game->Home().actionState, 3);
    EXPECT_TRUE(fs::exists(Workspace() / "catalog" / "article-trash" / "article-llanta.json"));
    EXPECT_TRUE(game->BrowserItems().empty());

    // Another one of that id appears before the undo.
    WriteArticle("article-llanta", "Nueva");
    // The new file was written behind the window's back, so the rows are read again before the
    // undo is tried.
    game->RefreshBrowser();
    Activate(*game, 0);
    EXPECT_EQ(game->Notice(), "Ya existe un artículo con ese ID; no se sobrescribió.");
    // A refused undo keeps the dialog and its archived article, so the same button can be pressed
    // again later.
    EXPECT_TRUE(game->Modes().actionItemId);
    EXPECT_FALSE(fs::exists(Workspace() / "catalog" / "article-drafts" / "article-llanta.json"));
    EXPECT_EQ(game->BrowserRows().at("article-llanta").Name, "Nueva");

    // With the other article gone, the same undo succeeds. The name Llanta shows that the archived
    // article came back, not the one that blocked it.
    fs::remove(Workspace() / "catalog" / "articles" / "article-llanta.json");
    game->RefreshBrowser();
    Activate(*game, 0);
    const NativeArticle back =
        NativeArticle::Parse(Files::ReadAllText(Workspace() / "catalog" / "article-drafts" / "article-llanta.json"));
    EXPECT_EQ(back.Version, 0);
    EXPECT_EQ(back.Name, "Llanta");
}

TEST_F(CatalogHomeTest, ThirteenItemsMakeThreePagesAndARefreshMovesThePageToTheLastOne)
{
    for (int i = 0; i < 13; ++i) WriteArticle("article-n" + std::to_string(i), "Rueda " + std::to_string(i));
    OPEN_OR_SKIP(game, true);
    game->ChooseCategory(1);
    HomeState& home = game->Home();
    EXPECT_EQ(game->BrowserItems().size(), 13u);
    // Thirteen items at six a page fill 6, 6 and 1, so the last page is index 2. It offers the way
    // back but no next page.
    home.browserPage = 2;
    const std::vector<int> ids = game->ControlIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ControlId::NextPage), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ControlId::PreviousPage), 1);
    // Removing items 6 to 12 leaves six, a single page, so page 2 no longer exists and the refresh
    // must move to page 0.
    for (int i = 6; i < 13; ++i) fs::remove(Workspace() / "catalog" / "articles" / ("article-n" + std::to_string(i) + ".json"));
    game->RefreshBrowser();
    EXPECT_EQ(home.browserPage, 0);
    home.browserPage = 4;
    game->ChooseCategory(5);
    EXPECT_EQ(home.browserPage, 0);
    EXPECT_TRUE(game->BrowserItems().empty());
}

TEST_F(CatalogHomeTest, TheHomeDrawsItsSidebarAndRendersAtMostOneNewCarPicturePerFrame)
{
    OPEN_OR_SKIP(game, true);
    EXPECT_TRUE(Near(UiPixel(*game, 5, 300), Color(21, 17, 38), 1));
    // Opening the window may already have made some pictures, so the limit is measured from the
    // current count, one frame at a time.
    std::size_t before = game->Context().thumbnails->Count();
    for (int frame = 0; frame < 5; ++frame) {
        Frames(*game, 1);
        const std::size_t now = game->Context().thumbnails->Count();
        EXPECT_LE(now, before + 1);
        before = now;
    }
    // Five frames are more than the three pictures need, so this also shows that the count stops
    // there.
    EXPECT_EQ(before, 3u);
}

TEST_F(CatalogHomeTest, TheEnginePictureIsItsClearColourAtTheCornersAndSharedByEveryEngine)
{
    WriteArticle("article-motor-a", "Motor A", "engine");
    WriteArticle("article-motor-b", "Motor B", "engine");
    OPEN_OR_SKIP(game, true);
    RenderTarget2D* picture = game->EngineThumbnailTexture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 600);
    EXPECT_EQ(picture->Height(), 408);
    const std::vector<Color> pixels = picture->GetPixels();
    // Pixels are stored row by row, 600 to a row. The bottom right corner, 599 and 407, is index
    // 244799, the last of 244800.
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 600 + x]; };
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {599, 0}, {0, 407}, {599, 407}})
        EXPECT_TRUE(Near(at(x, y), Color(23, 23, 41), 1)) << x << ", " << y;
    // The centre has to differ clearly from the clear colour, or an empty picture would pass the
    // corner checks.
    EXPECT_FALSE(Near(at(300, 204), Color(23, 23, 41), 8));

    game->ChooseCategory(7);
    const std::vector<const NativeArticle*> engines = game->CategoryArticles();
    ASSERT_EQ(engines.size(), 2u);
    // Both articles get the very same texture, compared by pointer, so engines do not each take a
    // picture of their own.
    EXPECT_EQ(game->BrowserThumbnail(*engines[0]), picture);
    EXPECT_EQ(game->BrowserThumbnail(*engines[1]), picture);
}

// The view is 3.3 wide at every aspect, and its height is the width divided by the aspect. An
// aspect of 2 gives a height of 1.65 and M22 of about 1.21; 600 by 408 gives 2.244 and about 0.89.
// M11 stays at about 0.61.
TEST(EngineThumbnailView, AnotherAspectKeepsTheViewWidthAndChangesOnlyItsHeight)
{
    const Matrix wide = EngineThumbnail::Projection(2.0f);
    const Matrix thumb = EngineThumbnail::Projection(600.0f / 408.0f);
    EXPECT_FLOAT_EQ(wide.M11, 2.0f / 3.3f);
    EXPECT_FLOAT_EQ(thumb.M11, 2.0f / 3.3f);
    EXPECT_FLOAT_EQ(wide.M22, 2.0f / (3.3f / 2.0f));
    EXPECT_FLOAT_EQ(thumb.M22, 2.0f / (3.3f * 408.0f / 600.0f));
}

class EngineThumbnailDevice : public GraphicsTest {};

TEST_F(EngineThumbnailDevice, TargetsAndViewportComeBackAfterDrawingAndAfterADrawingFailure)
{
    PrimitiveRenderer primitives(Device());
    RenderTarget2D outer(Device(), 64, 32);
    // A target and an odd viewport are set first, so that going back to the defaults, instead of
    // to what the caller had, would be noticed.
    Device().SetRenderTarget(&outer);
    const Viewport viewport(3, 4, 20, 10);
    Device().Viewport = viewport;

    std::unique_ptr<RenderTarget2D> made = EngineThumbnail::Create(Device(), primitives);
    EXPECT_EQ(made->Width(), 600);
    EXPECT_EQ(made->DepthStencilFormat(), DepthFormat::Depth24);
    // Four samples are wanted but the device's limit wins: a limit of 8 gives 4, and a limit of 1
    // gives 1.
    EXPECT_EQ(made->MultiSampleCount(), std::min(4, Device().MaxSampleCount()));
    ASSERT_EQ(Device().GetRenderTargets().size(), 1u);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &outer);
    EXPECT_EQ(Device().Viewport, viewport);

    RenderTarget2D* drawnInto = nullptr;
    // The callback runs while the picture's own target is bound, so throwing from it tests the
    // restore on the failure path.
    EXPECT_THROW(EngineThumbnail::Create(Device(), primitives,
                                         [&](float) {
                                             drawnInto = Device().GetRenderTargets()[0].RenderTarget;
                                             throw InvalidOperationError("drawing failed");
                                         }),
                 InvalidOperationError);
    // This proves that the target had really been switched when the exception came. The pointer is
    // only compared, never followed, since that target may be gone by now.
    EXPECT_NE(drawnInto, nullptr);
    EXPECT_NE(drawnInto, &outer);
    ASSERT_EQ(Device().GetRenderTargets().size(), 1u);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &outer);
    EXPECT_EQ(Device().Viewport, viewport);
    // Outer is a local, so it is unbound before it is destroyed at the end of the test.
    Device().SetRenderTarget(nullptr);
}

class BrowserThumbnailCache : public GraphicsTest {
protected:
    std::string Put(const std::vector<std::uint8_t>& bytes) { return store.Put(bytes, ".png"); }

    // The folder has to be declared before the store, which is built from its path and must also
    // be destroyed first.
    TempFolder folder;
    LocalCatalogStore store{folder.Path() / "catalog"};
};

TEST_F(BrowserThumbnailCache, TheThirtyThirdDistinctPictureEmptiesTheCacheBeforeItIsKept)
{
    BrowserThumbnails cache(Device());
    std::vector<std::string> names;
    // Each picture is one pixel wider than the one before, so the contents differ. Equal pictures
    // would share a file name and never fill the cache.
    for (std::uint32_t i = 0; i < 33; ++i) names.push_back(Put(CraftedImages::Png(1 + i, 1)));
    for (std::size_t i = 0; i < 32; ++i) ASSERT_NE(cache.Get(store, names[i]), nullptr);
    EXPECT_EQ(cache.Count(), 32u);
    // A picture already held is returned without adding an entry. Index 5 was made 1 + 5 pixels
    // wide, hence the width of 6.
    Texture2D* again = cache.Get(store, names[5]);
    EXPECT_EQ(cache.Count(), 32u);
    EXPECT_EQ(again->Width(), 6);
    // The cache holds 32. One more distinct picture drops them all and is then kept alone, so the
    // count falls to 1 instead of staying at 32.
    EXPECT_NE(cache.Get(store, names[32]), nullptr);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Get(store, std::nullopt), nullptr);
}

TEST_F(BrowserThumbnailCache, AnOversizedOrCorruptPictureShowsNothingAndIsTriedAgain)
{
    BrowserThumbnails cache(Device());
    // Only a header: a side over the limit is refused before any pixel would be read.
    const std::string huge = Put(ImageSamples::Png(9000, 4));
    EXPECT_EQ(cache.Get(store, huge), nullptr);
    EXPECT_EQ(cache.Count(), 0u);

    const std::vector<std::uint8_t> good = CraftedImages::Png(3, 2);
    const std::string name = Put(good);
    const fs::path path = store.Asset(name);
    // The file keeps its name but is cut to 20 bytes, which ends a PNG inside its header, just
    // after the width.
    Files::WriteAllBytes(path, std::vector<std::uint8_t>(good.begin(), good.begin() + 20));
    EXPECT_EQ(cache.Get(store, name), nullptr);
    EXPECT_EQ(cache.Count(), 0u);
    Files::WriteAllBytes(path, good);
    // The earlier failure was not remembered, so the picture appears as soon as its file reads
    // correctly again.
    ASSERT_NE(cache.Get(store, name), nullptr);
    EXPECT_EQ(cache.Count(), 1u);

    // A well-formed name without a file, and a name that points out of the store's folder, both
    // give no picture instead of an exception.
    EXPECT_EQ(cache.Get(store, LocalCatalogStore::Hash(std::string_view("missing")) + ".png"), nullptr);
    EXPECT_EQ(cache.Get(store, "../escape.png"), nullptr);
}

} // namespace
} // namespace kitmoor::testing
