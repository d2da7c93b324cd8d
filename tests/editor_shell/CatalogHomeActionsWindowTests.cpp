/*
 * Drives the catalog home of an editor window through the actions of a card: duplicate, compare
 * and recover, open, retry and save. Most tests act through RowAction, which opens the action
 * dialog of an item, picks a button by its index and confirms it, then read the result from the
 * window's modes, notice and car workspace. Where the shared catalog matters, a FakeCloud is
 * installed and the test itself decides whether a refresh succeeds or fails. Card and loading bar
 * drawing is checked against LabelCanvas, which records calls instead of painting. Local items are
 * written to the store before the window opens.
 */
#include "editor/article/ArticleStudioTexts.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/vehicle/KeyHints.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Files.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/FakeCloud.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/editor_shell/SharedCatalogTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// The labels a frame's kit calls drew, in order.
class LabelCanvas final : public UiCanvas {
public:
    struct Call {
        std::string Label;
        Rectangle Area;
        // Only Text, Center and Panel record a real colour. Buttons and select fields are stored
        // as white, so their Colour proves nothing.
        Color Colour;
        bool Enabled = true;
    };
    std::vector<Call> Calls;

    float Measure(std::string_view text, float size, bool, bool) const override
    {
        // Half the font size per byte, so layout is repeatable without a font: 8 bytes at size 20
        // measure 80.
        return static_cast<float>(text.size()) * size / 2.0f;
    }
    void Text(std::string_view text, float x, float y, float, Color color, bool, float, bool) override
    {
        // Text has a position but no box, so the area is empty and its corner loses the fraction:
        // x 12.7 is kept as 12.
        Calls.push_back({std::string(text), Rectangle(static_cast<int>(x), static_cast<int>(y), 0, 0), color});
    }
    void Center(std::string_view text, Rectangle rectangle, float, Color color, bool, bool) override
    {
        Calls.push_back({std::string(text), rectangle, color});
    }
    // Panels are recorded with an empty label, so a test that expects no calls at all also catches
    // a bare background.
    void Panel(Rectangle rectangle, Color color, int) override { Calls.push_back({"", rectangle, color}); }
    void Button(Rectangle rectangle, std::string_view label, bool, bool, bool enabled) override
    {
        Calls.push_back({std::string(label), rectangle, Color::White, enabled});
    }
    void LoadingButton(Rectangle rectangle, std::string_view label, double) override
    {
        Calls.push_back({std::string(label), rectangle, Color::White});
    }
    void SelectField(Rectangle rectangle, std::string_view value, bool, bool) override
    {
        Calls.push_back({std::string(value), rectangle, Color::White});
    }

    // Returns the first call whose whole label matches, or null. The pointer goes into Calls, so
    // drawing on the same canvas again may invalidate it.
    const Call* Find(std::string_view label) const
    {
        const auto found = std::find_if(Calls.begin(), Calls.end(), [&](const Call& c) { return c.Label == label; });
        return found == Calls.end() ? nullptr : &*found;
    }
};

constexpr Color ErrorColour{255, 100, 134};

class CatalogHomeActionsTest : public SharedCatalogTest {
protected:
    // An unscripted window whose failures stay in the window; the fake cloud stands in for the
    // signed-in panel.
    std::unique_ptr<CatalogEditorGame> Unscripted(FakeCloud*& cloud)
    {
        auto game = Open(false);
        if (!game) return nullptr;
        EditorContext& c = game->Context();
        // The window's own panel is disposed and dropped before Install puts the fake in place.
        c.cloudPanel->Dispose();
        c.cloudPanel.reset();
        cloud = &Install(*game);
        return game;
    }

    void WriteArticle(const std::string& id, const std::string& name, const std::string& kind)
    {
        NativeArticle article;
        article.Id = id;
        article.Kind = kind;
        article.Name = name;
        article.Version = 1;
        const ArticleStore store(Store());
        store.Write(store.PathFor(id, "articles"), article);
    }

    // A saved local car whose body file no longer reads as a mesh, on the second page of the cars
    // so that the first page's pictures draw.
    void WriteBrokenCar(const std::string& id)
    {
        // The good cars share one body, and four of them help push the broken one past the six
        // cards of the first page. The tests assert an index of at least 6 before they rely on it.
        for (const char* good : {"aa-1", "aa-2", "aa-3", "aa-4"}) WriteLocal(good, StandingBody());
        // Its own body: the store keeps one file per content.
        const LocalVehicle car = WriteLocal(id, StandingBody(0.1f));
        // Overwriting the file after the save keeps the car's record intact: the car is still
        // listed, and the failure appears only when its body is read.
        Files::WriteAllText(Store().DirectoryPath() / "assets" / *car.Mesh, "not a mesh");
    }

    // An id that is not listed gives the number of items, not -1, so callers assert the id or the
    // range before trusting the index.
    static int IndexOf(CatalogEditorGame& game, const std::string& id)
    {
        const std::vector<std::string> items = game.BrowserItems();
        return static_cast<int>(std::find(items.begin(), items.end(), id) - items.begin());
    }

    // The assertion stops only this helper, not the test that called it. It runs before the
    // confirm, so an action is never confirmed on the wrong item.
    static void RowAction(CatalogEditorGame& game, const std::string& id, int action)
    {
        game.OpenBrowserActions(IndexOf(game, id));
        ASSERT_EQ(game.Modes().actionItemId, std::optional<std::string>(id));
        game.Home().actionSelection = action;
        game.BrowserActionInput(Confirm());
    }

    // Category numbers start one above the position in Kinds, so the kind at position 0 is
    // category 1. An unknown kind gives one more than the number of kinds.
    static int Category(std::string_view kind)
    {
        const auto& kinds = ArticleKinds::Kinds;
        return static_cast<int>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin()) + 1;
    }

    // A recovery folder that does not exist counts as zero files, because iterating over it would
    // throw.
    std::size_t RecoveryFiles() const
    {
        const fs::path recovery = Workspace() / EditorWorkspace::RecoveryFolder;
        if (!fs::exists(recovery)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(recovery), fs::directory_iterator()));
    }

    // Indexes for actionSelection, so they must follow the order of the dialog's buttons.
    static constexpr int Duplicate = 0;
    static constexpr int CompareRecover = 4;
};

// Confirming the duplicate leaves the home, closes the dialog and makes the copy the studio's
// current article. Two articles in the store at the end show that the source stayed beside its
// copy.
TEST_F(CatalogHomeActionsTest, DuplicatingAnArticleOpensItsCopyInTheStudio)
{
    WriteArticle("article-rueda", "Rueda uno", "wheel");
    OPEN_OR_SKIP(game, true);
    game->ChooseCategory(Category("wheel"));
    RowAction(*game, "article-rueda", Duplicate);

    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->Modes().actionItemId);
    EXPECT_EQ(game->Notice(), "Copia creada como borrador local.");
    const std::optional<NativeArticle>& copy = game->ArticleModel().Current();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->Id, std::optional<std::string>("article-rueda"));
    EXPECT_EQ(copy->Name, ArticleWorkspace::CopyName("Rueda uno"));
    EXPECT_EQ(copy->Status, std::optional<std::string>("draft"));
    EXPECT_EQ(ArticleStore(Store()).Load(true).size(), 2u);
}

TEST_F(CatalogHomeActionsTest, DuplicatingACarOpensTheCopyAtTheTopOfTheInspector)
{
    OPEN_OR_SKIP(game, true);
    SmoothValue& scroll = game->Inspector().layout.Scroll;
    // Both values are set so the scroll rests at 120. The later zero then proves a jump to the
    // top, not a movement still under way.
    scroll.Current = scroll.Target = 120.0f;
    const std::size_t before = game->Context().carModel->Vehicles().size();
    RowAction(*game, "car-b", Duplicate);

    const EditorWorkspace& cars = *game->Context().carModel;
    EXPECT_EQ(cars.Vehicles().size(), before + 1);
    EXPECT_NE(cars.Selection().Vehicle, "car-b");
    // A local record exists for the selected car, which tells the copy from a shipped car.
    EXPECT_NE(cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle), nullptr);
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(scroll.Current, 0.0f);
    EXPECT_EQ(game->Context().focusId, ControlId::BackToCatalog);
    EXPECT_EQ(game->Notice(), "Copia creada como borrador local.");
}

// The same button has two outcomes. With the fake installed it asks the cloud to compare the item;
// in the second window, where none is installed, it drops the unsaved edit. The inner block ends
// the first window before the second opens.
TEST_F(CatalogHomeActionsTest, CompareAndRecoverComparesWithSharedAuthoringAndReloadsWithout)
{
    {
        OPEN_OR_SKIP(game, true);
        FakeCloud& cloud = Install(*game);
        RowAction(*game, "car-b", CompareRecover);
        EXPECT_EQ(cloud.compared, std::vector<std::string>{"car-b"});
        EXPECT_FALSE(game->Modes().actionItemId);
    }
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    const std::string id = cars.Selection().Vehicle;
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    // The car has to be dirty first, or the clean state expected at the end would hold without any
    // reload.
    ASSERT_TRUE(cars.CurrentDirty());
    RowAction(*game, id, CompareRecover);
    EXPECT_FALSE(cars.CurrentDirty());
}

TEST_F(CatalogHomeActionsTest, TheCardsDrawTheOpeningAndTheFailedStatesAndRetryReopens)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    const std::string id = "car-b";
    const int slot = IndexOf(*game, id);
    // The index doubles as a card slot and as an offset from FirstRow, which holds only for the
    // six cards of the first page.
    ASSERT_LT(slot, 6);
    game->OpenBrowserItem(slot);
    ASSERT_EQ(cloud.refreshedId, std::optional<std::string>(id));

    LabelCanvas opening;
    game->DrawBrowserCard(opening, slot, id, nullptr);
    EXPECT_NE(opening.Find("ABRIENDO..."), nullptr);
    EXPECT_NE(opening.Find("Comprobando la última versión compartida..."), nullptr);
    EXPECT_EQ(opening.Find("EDITAR"), nullptr);
    LabelCanvas bar;
    game->DrawLoadingBar(bar);
    EXPECT_NE(bar.Find("Abriendo el artículo seleccionado..."), nullptr);
    EXPECT_NE(bar.Find("0:00"), nullptr);
    ASSERT_NE(bar.Find("CANCELAR · ESC"), nullptr);
    EXPECT_TRUE(bar.Find("CANCELAR · ESC")->Enabled);

    cloud.Fail("Sin red.");
    // The notice joins the service's own reason to a hint about the retry button, while the card
    // below shows a fixed text without the reason.
    EXPECT_EQ(game->Notice(), "Sin red. Usá Reintentar en su fila.");
    LabelCanvas failed;
    game->DrawBrowserCard(failed, slot, id, nullptr);
    ASSERT_NE(failed.Find("NO SE PUDO ABRIR"), nullptr);
    EXPECT_EQ(failed.Find("NO SE PUDO ABRIR")->Colour, ErrorColour);
    ASSERT_NE(failed.Find("No se pudo consultar. Tus cambios locales se conservan."), nullptr);
    EXPECT_NE(failed.Find("REINTENTAR"), nullptr);
    EXPECT_EQ(failed.Find("EDITAR"), nullptr);
    // Once the refresh has failed nothing is being opened, so the bar must not draw even a panel.
    LabelCanvas idle;
    game->DrawLoadingBar(idle);
    EXPECT_TRUE(idle.Calls.empty());

    // "REINTENTAR" is the card's own activation: the refresh runs again for the item.
    game->ActivateControl(ControlId::FirstRow + slot);
    EXPECT_EQ(cloud.refreshes, 3);
    EXPECT_EQ(cloud.refreshedId, std::optional<std::string>(id));
    EXPECT_FALSE(game->FailedItemId());
}

// Seconds are cut, not rounded, and padded to two digits, while minutes are not padded: 9.9 gives
// 0:09, and 65 is one minute and 5 seconds, so 1:05. A negative time counts as zero.
TEST(ElapsedClock, MinutesAndTwoDigitSeconds)
{
    EXPECT_EQ(CatalogEditorGame::ElapsedClock(0.4), "0:00");
    EXPECT_EQ(CatalogEditorGame::ElapsedClock(9.9), "0:09");
    EXPECT_EQ(CatalogEditorGame::ElapsedClock(65.0), "1:05");
    EXPECT_EQ(CatalogEditorGame::ElapsedClock(600.0), "10:00");
    EXPECT_EQ(CatalogEditorGame::ElapsedClock(-3.0), "0:00");
}

TEST_F(CatalogHomeActionsTest, AnItemThatFailsToOpenBecomesTheNoticeAndTheEditorKeepsItsWork)
{
    WriteBrokenCar("zz-broken");
    FakeCloud* cloud = nullptr;
    auto game = Unscripted(cloud);
    if (!game) GTEST_SKIP() << "No display to open a window on";
    EditorWorkspace& cars = *game->Context().carModel;
    // This edit stays unsaved on purpose: it is what the recovery file at the end must hold.
    ASSERT_TRUE(cars.Change(0, 0.05f, false));
    // The shared refresh ends and the next frame opens the item.
    ASSERT_GE(IndexOf(*game, "zz-broken"), 6);
    game->OpenBrowserItem(IndexOf(*game, "zz-broken"));
    ASSERT_TRUE(cloud->busy);
    cloud->Succeed();
    Frames(*game, 2);

    EXPECT_TRUE(game->Modes().catalogHomeOn);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it free.
    EXPECT_EQ(game->Notice().rfind("NO SE PUDO ABRIR / ", 0), 0u) << game->Notice();
    // Exactly two more frames show that the window still runs after the failure.
    const int frames = game->FrameCount();
    Frames(*game, 2);
    EXPECT_EQ(game->FrameCount(), frames + 2);

    // Closing the window still protects the unsaved edit of the shipped car.
    ASSERT_EQ(RecoveryFiles(), 0u);
    // The quit event is queued before Run, so the loop finds it and returns instead of waiting for
    // a user.
    Push(SDL_QUIT);
    game->Run();
    EXPECT_EQ(RecoveryFiles(), 1u);
}

// The body cannot be read, so no copy is made. The action item stays set, which keeps the dialog
// open, and the reason is shown bare, without the prefix used when opening fails.
TEST_F(CatalogHomeActionsTest, ADuplicateThatFailsKeepsTheDialogWithItsReasonAndTheHome)
{
    WriteBrokenCar("zz-broken");
    FakeCloud* cloud = nullptr;
    auto game = Unscripted(cloud);
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ASSERT_GE(IndexOf(*game, "zz-broken"), 6);
    RowAction(*game, "zz-broken", Duplicate);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->Modes().articleStudioOpen);
    EXPECT_EQ(game->Modes().actionItemId, std::optional<std::string>("zz-broken"));
    EXPECT_EQ(game->Notice(), "Unsupported mesh format");
    const int frames = game->FrameCount();
    Frames(*game, 2);
    EXPECT_EQ(game->FrameCount(), frames + 2);
}

TEST_F(CatalogHomeActionsTest, AShippedCarSavedWhileSignedInSaysItStaysOnThisMachine)
{
    OPEN_OR_SKIP(game, true);
    FakeCloud& cloud = Install(*game);
    EditorWorkspace& cars = *game->Context().carModel;
    cars.Select("car-b");
    game->RebuildModel();
    // Having no local record is what makes car-b a shipped car here.
    ASSERT_EQ(cars.Catalog().LocalVehicleOf("car-b"), nullptr);
    // Before a save nothing speaks of saving to share: only duplicating shares a shipped car.
    EXPECT_EQ(game->SaveState().Text, "Recurso del catálogo · duplicá el auto para compartirlo");
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    EXPECT_EQ(game->SaveState().Text, "Cambios locales · duplicá el auto para compartirlo");
    game->SaveAuto();

    // Although the cloud is installed, saving a shipped car sends nothing to it; the save stays in
    // the local workspace.
    EXPECT_TRUE(cloud.saved.empty());
    EXPECT_EQ(cars.Message(), "GUARDADO / SE USA EN PARTIDAS OFFLINE NUEVAS");
    EXPECT_FALSE(game->SaveError());
    EXPECT_EQ(game->SaveLabel(), "GUARDAR BORRADOR");
    EXPECT_EQ(game->SaveState().Text, "Guardado en este equipo · duplicá el auto para compartirlo");
    EXPECT_EQ(game->SaveState().Text.find("No se pudo"), std::string::npos);

    // Another shipped car, never saved in this window, is not said to be saved.
    cars.Select("car-a");
    game->RebuildModel();
    EXPECT_EQ(game->SaveState().Text, "Recurso del catálogo · duplicá el auto para compartirlo");
}

TEST_F(CatalogHomeActionsTest, TheModelViewsShowInTheArticleStudioExceptForSoundsAndPacks)
{
    OPEN_OR_SKIP(game, true);
    game->EnterArticleStudio();
    for (int kind = 0; kind < static_cast<int>(ArticleKinds::Kinds.size()); ++kind) {
        const std::string_view name = ArticleKinds::Kinds[static_cast<std::size_t>(kind)];
        SCOPED_TRACE(std::string(name));
        game->SelectArticleKind(kind);
        EXPECT_EQ(game->ViewerViewsVisible(), name != "sound" && name != "pack");
        // Lighting follows a wider rule than the views: a pack hides the views but keeps the
        // lighting, and only a sound hides both.
        EXPECT_EQ(game->LightingVisible(), name != "sound");
        if (game->ViewerViewsVisible()) {
            EXPECT_EQ(game->ViewerViewsBounds(), Rectangle(18, 547, 184, 36));
            EXPECT_TRUE(game->HandleViewerViews(ClickAt(Middle(game->ViewerViewsBounds()))));
            EXPECT_TRUE(game->Context().choiceDialog.IsOpen());
            // Cancelling closes the dialog, so the next kind starts with none open and its own
            // click is what opens one.
            game->Context().choiceDialog.Update(Cancel(), 0.0f);
            ASSERT_FALSE(game->Context().choiceDialog.IsOpen());
        }
    }
}

TEST(KeyHints, TheShortcutsNameCtrl)
{
    EXPECT_EQ(KeyHints::Save, "Ctrl + S  Guardar borrador");
    EXPECT_EQ(KeyHints::History, "Ctrl + Z  Deshacer · Ctrl + Shift + Z  Rehacer");
    // The studio must show the same save hint as the rest of the editor, so changing one text
    // alone fails here.
    EXPECT_EQ(ArticleStudioTexts::SaveHint, KeyHints::Save);
}

} // namespace
} // namespace kitmoor::testing
