/*
 * Drives the readiness panel, its corrections and the catalog review through a real editor window.
 * A fixture writes cars or articles to the local store, opens the game on one of them, feeds it
 * single menu inputs and reads back the modes, issues and controls. The items must be written
 * before the game opens. ReviewCloud takes the place of shared authoring where a test needs the
 * server's side, and the readiness clock is a fixture field, so time passes only when a test says
 * so. Where no window can be opened the tests skip.
 */
#include "editor/shell/ReadinessDelivery.h"
#include "editor/shell/ReadinessPanel.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "editor/article/ArticleStudioRules.h"
#include "shared/catalog/ArticleStore.h"
#include "editor/shell/ControlIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Control = CatalogEditorGame::ReadinessControl;

constexpr const char* CarId = "local-cabina";

// Shared authoring as the readiness panel and the review see it: signed in, idle, and a
// publication review that hands back one item with the server's issues.
class ReviewCloud final : public EditorCloud {
public:
    // Counts the hand-overs to the server's review. Tests read it through a reference they keep
    // after the game has taken ownership of the cloud.
    int preparations = 0;
    std::optional<std::string> publicationEdit;
    std::vector<std::string> issues;

    bool SignedIn() const override { return true; }
    bool Busy() const override { return false; }
    std::optional<std::string> BusyItem() const override { return std::nullopt; }
    bool RefreshingCatalog() const override { return false; }
    bool Visible() const override { return false; }
    std::string Status() const override { return ""; }
    std::optional<std::string> SaveError(std::string_view) const override { return std::nullopt; }
    std::int64_t CatalogChanges() const override { return 0; }
    void SaveEditorItem(const std::string&, Done) override {}
    void RefreshEditor(const std::optional<std::string>&, Done done, Failed) override
    {
        // The callback runs inside the call, so a refresh is already over when it returns; an
        // empty callback is passed over.
        if (done) done();
    }
    void CancelEditorRefresh() override {}
    bool CanCancelEditorRefresh() const override { return false; }
    void CompareEditorItem(const std::string&) override {}
    std::vector<std::string> UpdatedIds() const override { return {}; }
    void ClearUpdatedIds() override {}
    std::optional<std::string> TakeRecoveredItem() override { return std::nullopt; }
    // The exchange leaves nullopt behind, so a prepared review is handed over once and a second
    // call finds nothing. The issues below are taken the same way and leave an empty list.
    std::optional<std::string> TakePublicationEdit() override { return std::exchange(publicationEdit, std::nullopt); }
    std::vector<std::string> TakeReviewedIssues() override { return std::exchange(issues, {}); }
    void PrepareEditorPublication() override { ++preparations; }
};

class ReadinessWindowTest : public EditorGameTest {
protected:
    // A saved local car named Cabina; the change sets its issues before the window opens.
    void WriteCar(const std::function<void(LocalVehicle&)>& change = {})
    {
        LocalVehicle car = WriteLocal(CarId, StandingBody());
        car.Name = "Cabina";
        if (change) change(car);
        const LocalCatalogStore store = Store();
        // The name and the change were applied to a copy, so it is this write that puts them in
        // the store for the game to load.
        store.Write(store.ItemPath(CarId, "items"), car);
    }

    // A car with a reference selection and a thumbnail: only what the change breaks is an issue.
    static void Complete(LocalVehicle& car)
    {
        car.Calibration.Reference = GarageCatalog().Default();
        // The default selection names the catalog's own vehicle, so it has to be pointed at this
        // car.
        car.Calibration.Reference->Vehicle = car.Id;
        // Only a name: no image is written here, and a car completed this way is still expected to
        // have no issues.
        car.Thumbnail = std::string(64, 'a') + ".png";
        car.Acquisition = "free";
    }

    // The game on the car screen of the car.
    std::unique_ptr<CatalogEditorGame> OpenOn(const std::string& id)
    {
        auto game = Open(true);
        if (!game) return nullptr;
        // The clock captures the fixture, so the game must not outlive it; the tests hold the game
        // in a local variable.
        game->UseReadinessClock([this] { return now; });
        game->Context().carModel->Select(id);
        game->RebuildModel();
        // The panel is not available on the catalog home, so without this the readiness input
        // would be turned down.
        game->Modes().catalogHomeOn = false;
        return game;
    }

    // Works on a copy of the game's controls. Hidden ones stay in the game's own list with Shown
    // false; removing them here lets a null from Find mean that the control is not on screen.
    static std::vector<Control> Shown(const CatalogEditorGame& game)
    {
        std::vector<Control> controls = game.ReadinessControls();
        std::erase_if(controls, [](const Control& c) { return !c.Shown; });
        return controls;
    }

    // The result points into the vector passed in and lives no longer than it does. With a
    // temporary, as in Find(Shown(view), ...), it may be used only within that same expression.
    static const Control* Find(const std::vector<Control>& controls, Control::Kind kind)
    {
        const auto found = std::find_if(controls.begin(), controls.end(), [&](const Control& c) { return c.Action == kind; });
        return found == controls.end() ? nullptr : &*found;
    }

    // Keeps the order of the panel's list, so comparing the codes also checks which issue comes
    // first.
    static std::vector<std::string> Codes(const CatalogEditorGame& game)
    {
        std::vector<std::string> codes;
        for (const CatalogReadiness::Issue& issue : game.Readiness().readinessIssues) codes.push_back(issue.Code);
        return codes;
    }

    // The time the game reads through the readiness clock. Raising it is the only way for the
    // computing limit to run out during a test.
    std::int64_t now = 1000;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test body itself. It also declares the game variable for the test.
#define OPEN_ON_OR_SKIP(game, id)                                                                                \
    auto game = OpenOn(id);                                                                                      \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(ReadinessWindowTest, BadgeCountsTheOpenCarsIssues)
{
    WriteCar([](LocalVehicle& car) {
        Complete(car);
        // Complete leaves nothing to report, so removing the thumbnail accounts for the single
        // issue.
        car.Thumbnail.reset();
    });
    OPEN_ON_OR_SKIP(game, CarId);
    game->RefreshReadiness(true);
    EXPECT_EQ(Codes(*game), std::vector<std::string>({"thumbnail"}));
    EXPECT_EQ(ReadinessPanel::BadgeText(true, game->Readiness().readinessIssues.size()), "1 PENDIENTE DE CONTENIDO");
    EXPECT_EQ(game->Readiness().readinessName, "Cabina");
    EXPECT_EQ(game->Readiness().readinessStatus, "draft");
}

TEST_F(ReadinessWindowTest, TwoIssuesReadPlural)
{
    WriteCar([](LocalVehicle& car) {
        Complete(car);
        car.Thumbnail.reset();
        // Complete made the car free, where the price raises no issue. Priced in spyres, a price
        // of 0 does.
        car.Acquisition = "spyres";
        car.Price = 0;
    });
    OPEN_ON_OR_SKIP(game, CarId);
    game->RefreshReadiness(true);
    // Price comes before thumbnail although the thumbnail was removed first: the order does not
    // follow the order of the changes.
    EXPECT_EQ(Codes(*game), std::vector<std::string>({"price", "thumbnail"}));
    EXPECT_EQ(ReadinessPanel::BadgeText(true, game->Readiness().readinessIssues.size()), "2 PENDIENTES DE CONTENIDO");
}

TEST_F(ReadinessWindowTest, ShippedCarIsBaseCatalogWithoutSaveLines)
{
    OPEN_ON_OR_SKIP(game, "car-a");
    // The second argument is the F6 key and the third is F7. The menu input is empty, so the key
    // alone opens the panel.
    ASSERT_TRUE(game->HandleReadiness(MenuInput(), true, false));
    ASSERT_TRUE(game->Modes().readinessOpen);
    EXPECT_EQ(game->Readiness().readinessDocument, nullptr);
    EXPECT_EQ(game->Readiness().readinessStatus, "base");
    EXPECT_TRUE(game->Readiness().readinessIssues.empty());
    EXPECT_EQ(ReadinessPanel::BadgeText(false, 0), "CATÁLOGO BASE");
    const std::vector<Control> controls = Shown(*game);
    // A shipped car has no local document, so there is nothing to save and no data form to offer.
    EXPECT_EQ(Find(controls, Control::Kind::Save), nullptr);
    EXPECT_EQ(Find(controls, Control::Kind::OpenData), nullptr);
    // Runs whole frames with the panel open, so that drawing it without a document is exercised
    // too.
    Frames(*game, 2);
}

TEST_F(ReadinessWindowTest, FourIssuesMakeTwoPages)
{
    WriteCar([](LocalVehicle& car) {
        Complete(car);
        car.Thumbnail.reset();
        car.Acquisition = "spyres";
        car.Price = 0;
        // Two factory pieces that no catalog holds.
        car.Calibration.Reference->Wheel = "wheel-gone";
        car.Calibration.Reference->Cannon = "cannon-gone";
    });
    OPEN_ON_OR_SKIP(game, CarId);
    ASSERT_TRUE(game->HandleReadiness(MenuInput(), true, false));
    // Price, thumbnail, wheel and cannon: one more than a page of three holds.
    ASSERT_EQ(game->Readiness().readinessIssues.size(), 4u);
    const CatalogEditorGame& view = *game;
    EXPECT_EQ(view.Readiness().readinessPage, 0);
    EXPECT_NE(Find(Shown(view), Control::Kind::Next), nullptr);
    EXPECT_TRUE(Find(Shown(view), Control::Kind::Next)->Enabled);
    EXPECT_FALSE(Find(Shown(view), Control::Kind::Previous)->Enabled);

    // Left on the first page stays there.
    EXPECT_TRUE(game->HandleReadiness(Move(0, -1), false, false));
    EXPECT_EQ(view.Readiness().readinessPage, 0);
    // The panel takes the input for itself while it is open, so true is expected here as well as
    // for the step that changed nothing.
    EXPECT_TRUE(game->HandleReadiness(Move(0, 1), false, false));
    EXPECT_EQ(view.Readiness().readinessPage, 1);
    EXPECT_FALSE(Find(Shown(view), Control::Kind::Next)->Enabled);
    EXPECT_TRUE(Find(Shown(view), Control::Kind::Previous)->Enabled);
    // The second page holds one action, for the fourth issue.
    const std::vector<Control> controls = Shown(view);
    EXPECT_EQ(std::count_if(controls.begin(), controls.end(), [](const Control& c) { return c.Action == Control::Kind::Issue; }), 1);
    // The index counts through the whole list and not within the page: three issues on the first
    // page make the next one number 3.
    EXPECT_EQ(Find(controls, Control::Kind::Issue)->IssueIndex, 3);
    // The controls were copied while the second page was up, so the rectangle is that of the
    // enabled Previous control.
    game->HandleReadiness(ClickAt(Middle(Find(controls, Control::Kind::Previous)->Bounds)), false, false);
    EXPECT_EQ(view.Readiness().readinessPage, 0);
    Frames(*game, 2);
    EXPECT_TRUE(game->Modes().readinessOpen);
}

TEST_F(ReadinessWindowTest, BackAndF6CloseAndBadgeOpens)
{
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    const Vector2 badge = Middle(game->ReadinessBadge());
    EXPECT_EQ(game->ReadinessBadge(), Rectangle(494, 18, 244, 44));
    // With the panel closed and no key or click on the badge, false leaves the input to the screen
    // underneath.
    EXPECT_FALSE(game->HandleReadiness(MenuInput(), false, false));
    EXPECT_TRUE(game->HandleReadiness(ClickAt(badge), false, false));
    EXPECT_TRUE(game->Modes().readinessOpen);
    EXPECT_TRUE(game->Readiness().readinessIssues.empty());
    // A local car can be saved even when it has no issues, unlike the shipped one above.
    EXPECT_NE(Find(Shown(*game), Control::Kind::Save), nullptr);
    EXPECT_TRUE(game->HandleReadiness(Cancel(), false, false));
    EXPECT_FALSE(game->Modes().readinessOpen);
    // The first F6 opens the panel and the second closes it. Both report the input as taken, so
    // closing does not pass the key on to the screen below.
    EXPECT_TRUE(game->HandleReadiness(MenuInput(), true, false));
    EXPECT_TRUE(game->HandleReadiness(MenuInput(), true, false));
    EXPECT_FALSE(game->Modes().readinessOpen);
    // The catalog home has no panel.
    game->Modes().catalogHomeOn = true;
    EXPECT_FALSE(game->ReadinessAvailable());
    EXPECT_FALSE(game->HandleReadiness(MenuInput(), true, false));
    EXPECT_FALSE(game->Modes().readinessOpen);
}

TEST_F(ReadinessWindowTest, TypingANumberBlocksF6)
{
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    // Here 400 stands for a number field that is being typed in; the -1 set further down means
    // that there is none. While one is active the key is not taken and the panel stays closed.
    game->Modes().numberField = 400;
    EXPECT_FALSE(game->ReadinessUnobstructed());
    EXPECT_FALSE(game->HandleReadiness(MenuInput(), true, false));
    EXPECT_FALSE(game->Modes().readinessOpen);
    game->Modes().numberField = -1;
    EXPECT_TRUE(game->HandleReadiness(MenuInput(), true, false));
    EXPECT_TRUE(game->Modes().readinessOpen);
}

TEST_F(ReadinessWindowTest, HiddenPanelComputesOnceWithinTheLimit)
{
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    Frames(*game, 1);
    const int first = game->Readiness().computations;
    // A count of zero would make the comparisons below pass without the panel ever having
    // computed.
    ASSERT_GT(first, 0);
    Frames(*game, 5);
    EXPECT_EQ(game->Readiness().computations, first);
    // The clock started at 1000 and the limit is 250: at 1249 the old result still stands, and at
    // 1250 one more computation is due.
    now += 249;
    Frames(*game, 1);
    EXPECT_EQ(game->Readiness().computations, first);
    now += 1;
    // Three frames at the same instant add one computation and not three, because the first of
    // them starts the limit again.
    Frames(*game, 3);
    EXPECT_EQ(game->Readiness().computations, first + 1);
    // Shown, it computes every frame; the change key spares the rules.
    game->OpenReadiness();
    // Read after opening, so that a computation made by opening itself is not counted among the
    // frames. At least one per frame is required; more are allowed.
    const int opened = game->Readiness().computations;
    Frames(*game, 3);
    EXPECT_GE(game->Readiness().computations, opened + 3);
}

TEST_F(ReadinessWindowTest, ServerIssueEqualToACurrentOneIsNotRepeated)
{
    WriteCar([](LocalVehicle& car) {
        Complete(car);
        car.Thumbnail.reset();
    });
    OPEN_ON_OR_SKIP(game, CarId);
    auto cloud = std::make_unique<ReviewCloud>();
    // Taken before the pointer is moved into the game; it stays valid for as long as the game
    // keeps this cloud.
    ReviewCloud& review = *cloud;
    game->UseEditorCloud(std::move(cloud));
    review.publicationEdit = CarId;
    // The first text equals the panel's own thumbnail message, name prefix included, and is
    // dropped. The second matches nothing and is added with the code server-check.
    review.issues = {"Cabina: falta miniatura", "El archivo del modelo no está en el servidor"};
    game->ConsumeSharedChanges();
    game->RefreshReadiness(false);
    ASSERT_EQ(Codes(*game), std::vector<std::string>({"thumbnail", "server-check"}));
    EXPECT_EQ(game->Readiness().readinessIssues[1].Message,
              "Última revisión del servidor: El archivo del modelo no está en el servidor");
    // The stored message keeps the car's name, which the comparison with the server's text needs;
    // only the text shown loses it.
    EXPECT_EQ(ReadinessPanel::Shown(game->Readiness().readinessIssues[0].Message, game->Readiness().readinessName),
              "falta miniatura");
    // Its correction goes to the review, which hands over to the server.
    game->CorrectReadiness(game->Readiness().readinessIssues[1]);
    EXPECT_EQ(review.preparations, 1);
    EXPECT_EQ(game->Context().carModel->Message(), ReadinessDelivery::Help("server-check"));
}

// Slot goes into the issue and EquipmentSlot is the slot expected to open. It is -1 where the
// equipment must stay closed, and the slot is then not compared.
struct CarCorrectionCase {
    const char* Code;
    int Slot;
    bool Equipment;
    bool Form;
    int EquipmentSlot;
};

TEST_F(ReadinessWindowTest, CarCorrectionsFollowTheTable)
{
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    // The equipment issue for slot 3 opens slot 3, while equipment-review with slot 0 opens slot
    // 1. The other codes, the unknown one included, lead to the data form.
    const CarCorrectionCase cases[] = {
        {"equipment", 3, true, false, 3},   {"equipment-review", 0, true, false, 1},
        {"price", 0, false, true, -1},      {"particle-model", 0, false, true, -1},
        {"preview", 0, false, true, -1},    {"presentation", 0, false, true, -1},
        {"link", 0, false, true, -1},       {"unknown", 0, false, true, -1},
    };
    for (const CarCorrectionCase& c : cases) {
        // Form and equipment are closed and the panel is opened again for each row; otherwise a
        // screen left open by the row before could satisfy this one.
        game->Modes().formOpen = false;
        game->CloseVehicleEquipment();
        game->OpenReadiness();
        game->CorrectReadiness({CarId, "", c.Code, c.Slot});
        EXPECT_FALSE(game->Modes().readinessOpen) << c.Code;
        EXPECT_EQ(game->Modes().equipmentOpen, c.Equipment) << c.Code;
        EXPECT_EQ(game->Modes().formOpen, c.Form) << c.Code;
        if (c.EquipmentSlot >= 0) {
            EXPECT_EQ(game->Equipment().slot, c.EquipmentSlot) << c.Code;
        }
        // For a car the help text for the code goes to the car model's message; articles get
        // theirs as a notice.
        EXPECT_EQ(game->Context().carModel->Message(), ReadinessDelivery::Help(c.Code)) << c.Code;
    }
    // Without shared authoring a server issue opens the local review.
    game->Modes().formOpen = false;
    game->CorrectReadiness({CarId, "", "server-check", 0});
    EXPECT_TRUE(game->Modes().catalogReview);
}

} // namespace
} // namespace kitmoor::testing

namespace kitmoor::testing {
namespace {

// Uses the car fixture's clock, store and control lookups for the article studio, where the badge,
// the correction targets and the place of the help text differ.
class ReadinessArticleTest : public ReadinessWindowTest {
protected:
    void WriteArticle(const std::string& id, const std::string& kind, const std::string& name)
    {
        // Only id, kind and name are set. Such an article may have issues of its own, so the tests
        // look at the first issue or at a given code and not at a total.
        NativeArticle article;
        article.Id = id;
        article.Kind = kind;
        article.Name = name;
        const ArticleStore store(Store());
        store.Write(store.PathFor(id, "articles"), article);
    }

    // The game in the article studio on the article.
    std::unique_ptr<CatalogEditorGame> OpenArticle(const std::string& id)
    {
        auto game = Open(true);
        if (!game) return nullptr;
        game->UseReadinessClock([this] { return now; });
        // Opening by id leads straight into the studio, so the home flag is not lowered by hand as
        // it is for a car.
        game->OpenLocalItem(id);
        return game;
    }
};

#define OPEN_ARTICLE_OR_SKIP(game, id)                                                                           \
    auto game = OpenArticle(id);                                                                                 \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(ReadinessArticleTest, StudioErrorComesFirstAndItsCorrectionKeepsTheTab)
{
    WriteArticle("article-spark", "nitro", "Chispa");
    OPEN_ARTICLE_OR_SKIP(game, "article-spark");
    ASSERT_TRUE(game->Modes().articleStudioOpen);
    ASSERT_TRUE(game->ReadinessAvailable());
    EXPECT_EQ(game->ReadinessBadge(), Rectangle(650, 18, 244, 44));
    // The tab must be known before the correction, because a preview issue is expected to leave it
    // as it is.
    game->SetArticleTab(ArticleTab::Model);
    // Set directly, as if loading the model had failed; no broken file is needed.
    game->ArticleStudio().studioError = "El modelo no se pudo leer";
    ASSERT_TRUE(game->HandleReadiness(MenuInput(), true, false));
    const std::vector<CatalogReadiness::Issue>& issues = game->Readiness().readinessIssues;
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0], (CatalogReadiness::Issue{"article-spark", "El modelo no se pudo leer", "preview", 0}));
    const std::vector<Control> controls = Shown(*game);
    const Control* first = Find(controls, Control::Kind::Issue);
    ASSERT_NE(first, nullptr);
    // The tab is kept, so the label speaks of going back to the editor.
    EXPECT_EQ(first->Label, "VOLVER AL EDITOR");
    EXPECT_EQ(first->IssueIndex, 0);

    // The pointer leads into the local copy of the controls, so the panel closing does not affect
    // it.
    game->HandleReadiness(ClickAt(Middle(first->Bounds)), false, false);
    EXPECT_FALSE(game->Modes().readinessOpen);
    EXPECT_EQ(game->ArticleStudio().articleTab, ArticleTab::Model);
    EXPECT_EQ(game->ArticleModel().Notice(), ReadinessDelivery::Help("preview"));
    Frames(*game, 2);
}

TEST_F(ReadinessArticleTest, ArticleCorrectionsChooseTheTabByCodeAndKind)
{
    struct Row {
        const char* Kind;
        const char* Code;
        int Tab;
    };
    // One code can lead to different tabs: presentation goes to Effects for nitro, Audio for
    // engine and Data for pack. Price, equipment and link go to Data. For a wheel, particle-model
    // goes to Audio, and preview keeps the tab that was open.
    const Row rows[] = {
        {"nitro", "presentation", ArticleTab::Effects}, {"nitro", "particles", ArticleTab::Effects},
        {"nitro", "price", ArticleTab::Data},           {"nitro", "equipment", ArticleTab::Data},
        {"engine", "presentation", ArticleTab::Audio},  {"engine", "link", ArticleTab::Data},
        {"pack", "presentation", ArticleTab::Data},     {"wheel", "particle-model", ArticleTab::Audio},
        {"wheel", "preview", ArticleTab::Model},
    };
    // Each id is "article-" followed by the kind, which is how the loop below finds the article
    // for a row.
    WriteArticle("article-nitro", "nitro", "Nitro");
    WriteArticle("article-engine", "engine", "Motor");
    WriteArticle("article-pack", "pack", "Pack");
    WriteArticle("article-wheel", "wheel", "Rueda");
    OPEN_ARTICLE_OR_SKIP(game, "article-nitro");
    for (const Row& row : rows) {
        game->OpenLocalItem(std::string("article-") + row.Kind);
        ASSERT_TRUE(game->Modes().articleStudioOpen) << row.Kind;
        // Each row starts from Model, a tab that only the preview row should still show
        // afterwards.
        game->SetArticleTab(ArticleTab::Model);
        game->CorrectReadiness({game->CurrentItemId(), "", row.Code, 0});
        EXPECT_EQ(game->ArticleStudio().articleTab, row.Tab) << row.Kind << " " << row.Code;
        EXPECT_EQ(game->ArticleModel().Notice(), ReadinessDelivery::Help(row.Code)) << row.Code;
    }
}

TEST_F(ReadinessArticleTest, StudioWithoutAnArticleHasNoPanel)
{
    WriteArticle("article-nitro", "nitro", "Nitro");
    OPEN_ARTICLE_OR_SKIP(game, "article-nitro");
    // Kind 8 is the pack kind. Only a nitro article was written, so the studio should be left open
    // with nothing selected.
    game->SelectArticleKind(8);
    // If the catalog has a pack article after all, the case under test does not arise and there is
    // nothing to check.
    if (game->ArticleModel().Current()) GTEST_SKIP() << "the pack kind has an article";
    EXPECT_FALSE(game->ReadinessAvailable());
    EXPECT_FALSE(game->HandleReadiness(MenuInput(), true, false));
}

} // namespace
} // namespace kitmoor::testing

namespace kitmoor::testing {
namespace {

class CatalogReviewTest : public ReadinessWindowTest {
protected:
    // Ready cars without factory equipment: one review line each.
    void WriteReadyCars(int count)
    {
        const LocalCatalogStore store = Store();
        for (int i = 0; i < count; ++i) {
            // Starting at 100 keeps three digits in the ids for up to 900 cars, so sorting them as
            // text gives the same order as counting.
            const std::string id = "local-ready-" + std::to_string(100 + i);
            LocalVehicle car = WriteLocal(id, StandingBody());
            // The review lists ready items only. The car from WriteCar is left out, as the test
            // without ready items shows.
            car.Status = "ready";
            car.Calibration.Reference.reset();
            // Status and reference were changed on the copy, so the car has to be written a second
            // time.
            store.Write(store.ItemPath(id, "items"), car);
        }
    }
};

TEST_F(CatalogReviewTest, NoReadyItemsShowsNothingPendingOnOnePage)
{
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    game->OpenCatalogReview();
    ASSERT_TRUE(game->Modes().catalogReview);
    EXPECT_TRUE(game->Review().reviewLines.empty());
    // An empty review still counts as one page, as PageCount(0) does.
    EXPECT_EQ(game->ReviewPageLine(), "Página 1/1 · Flechas: navegar · Esc: volver");
    // The review takes the frame and draws it whole; Back closes it.
    Frames(*game, 2);
    // While the review has the screen, the readiness panel cannot be opened over it.
    EXPECT_FALSE(game->ReadinessAvailable());
    game->ReviewInput(Move(0, 1));
    EXPECT_EQ(game->Review().reviewPage, 0);
    game->ReviewInput(Cancel());
    EXPECT_FALSE(game->Modes().catalogReview);
}

TEST_F(CatalogReviewTest, TwentyOneLinesMakeThreePages)
{
    WriteReadyCars(21);
    // This car is opened but is not ready, so it adds no line and the count stays at 21.
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    game->OpenCatalogReview();
    ASSERT_EQ(game->Review().reviewLines.size(), 21u);
    EXPECT_EQ(game->ReviewPageLine(), "Página 1/3 · Flechas: navegar · Esc: volver");
    // The click at the bottom right turns one page forward, just as Right does next; the one at
    // the bottom left further down turns one back.
    game->ReviewInput(ClickAt({1130.0f, 713.0f}));
    EXPECT_EQ(game->Review().reviewPage, 1);
    game->ReviewInput(Move(0, 1));
    EXPECT_EQ(game->Review().reviewPage, 2);
    // Page index 2 is the last of three, so another step to the right changes nothing.
    game->ReviewInput(Move(0, 1));
    EXPECT_EQ(game->Review().reviewPage, 2);
    EXPECT_EQ(game->ReviewPageLine(), "Página 3/3 · Flechas: navegar · Esc: volver");
    Frames(*game, 1);
    game->ReviewInput(ClickAt({150.0f, 713.0f}));
    EXPECT_EQ(game->Review().reviewPage, 1);

    // A press on a row opens its item; the last page's one row is the 21st issue.
    game->ReviewInput(Move(0, 1));
    // Two full pages of ten come first, so the top row of page index 2 is entry 20. The id is read
    // before the click, which leaves the review.
    const std::string id = game->Review().reviewIssues[20].Id;
    game->ReviewInput(ClickAt({400.0f, 217.0f}));
    EXPECT_FALSE(game->Modes().catalogReview);
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->CurrentItemId(), id);
}

TEST_F(CatalogReviewTest, HomeButtonAndF7OpenTheReview)
{
    OPEN_ON_OR_SKIP(game, "car-a");
    // The button belongs to the catalog home, so the home is put up before the control is
    // activated.
    game->Modes().catalogHomeOn = true;
    game->ActivateControl(ControlId::PublicationReview);
    EXPECT_TRUE(game->Modes().catalogReview);
    // A click at the top right closes the review, as Back does.
    game->ReviewInput(ClickAt({1130.0f, 77.0f}));
    EXPECT_FALSE(game->Modes().catalogReview);
}

TEST_F(CatalogReviewTest, SharedAuthoringHandsOverToThePublicationReview)
{
    WriteCar(Complete);
    OPEN_ON_OR_SKIP(game, CarId);
    auto cloud = std::make_unique<ReviewCloud>();
    ReviewCloud& review = *cloud;
    game->UseEditorCloud(std::move(cloud));
    // The panel must be open first, since the test is about F7 pressed inside it.
    game->OpenReadiness();
    ASSERT_TRUE(game->Modes().readinessOpen);
    // F7 in the panel goes to the server's review, from the catalog home.
    EXPECT_TRUE(game->HandleReadiness(MenuInput(), false, true));
    EXPECT_FALSE(game->Modes().readinessOpen);
    // The local review stays closed: with shared authoring signed in, the server's review takes
    // its place.
    EXPECT_FALSE(game->Modes().catalogReview);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_EQ(review.preparations, 1);
}

} // namespace
} // namespace kitmoor::testing
