/*
 * Drives the editor through a real window and checks the line the home shows after another screen
 * has been left. The fixture builds the game, signs it in to the simulated service, and turns
 * clicks and keys into window events that take effect as frames run. The first test runs a table
 * of rows over one shared game: each row puts a known line on the home, opens a screen, acts on
 * it, leaves it, and expects either the screen's result or the untouched line. Since the game and
 * its panels carry over from row to row, the order of the rows matters. The second test runs
 * account work while that panel is closed and expects the home's line not to move.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/film/CinemaHostState.h"
#include "editor/promotions/HomePromotionsPanel.h"
#include "editor/promotions/PromotionsState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "platform/IFilePicker.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "shared/render/RenderSurface.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/editor_shell/SignedInService.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

// Every save panel chooses one file.
class SavingPicker final : public IFilePicker {
public:
    explicit SavingPicker(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Body(std::string_view) override { return std::nullopt; }
    std::optional<std::string> Save(std::string_view) override { return path_; }

private:
    std::string path_;
};

// An unscripted window, so that what the window system reports is the only input, over the shipped
// garage the film stage needs, signed in to a simulated service that also keeps the promotions.
class HomeReturnTest : public EditorGameTest {
protected:
    // Gives null when the window cannot be made, which the tests turn into a skip; only IoError
    // counts as that, so another exception still fails the test. One frame runs before the service
    // is installed, and the picker set last answers each save request with Film(), the path the
    // film rows expect in their result.
    std::unique_ptr<CatalogEditorGame> Editor()
    {
        std::unique_ptr<CatalogEditorGame> game;
        try {
            game = std::make_unique<CatalogEditorGame>(Start(false), clock_);
        } catch (const IoError&) {
            return nullptr;
        }
        game->InactiveSleepTime(TimeSpan::Zero);
        game->RunOneFrame();
        service.Install(*game);
        game->Context().filePicker = std::make_unique<SavingPicker>(Film().string());
        return game;
    }

    void TearDown() override
    {
        // A test skipped because Editor() gave null ends before the service is installed, hence
        // the check. In a full run the game is a local of the test body, so it is already
        // destroyed when the client is disposed of here.
        if (service.Client) service.Client->Dispose();
    }

    std::filesystem::path Film() const { return folder / "toma.cinema.json"; }

    // A local article, for the account panel's comparison and draft save.
    void WriteArticle() const
    {
        // The id is the link between the rows: the draft save, the comparison, the local opening
        // and the card search all look for "article-nitro". Both tests write it before they create
        // the editor.
        NativeArticle article;
        article.Id = "article-nitro";
        article.Kind = "nitro";
        article.Name = "Nitro";
        article.Version = 1;
        const ArticleStore store(Store());
        store.Write(store.PathFor(*article.Id, "articles"), article);
    }

    // Polls a screen, without a frame, until its work ended and it shows the result; false past
    // the deadline.
    static bool Polled(const std::function<bool()>& busy, const std::function<void()>& poll)
    {
        // The work is asked about before the first poll, so a screen that is already idle returns
        // true without being polled. The steady clock keeps the 20 seconds independent of changes
        // to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (busy()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Frames until done; false past the deadline.
    bool Until(CatalogEditorGame& game, const std::function<bool()>& done)
    {
        // The condition is tested before a frame runs, so one that already holds costs no frame.
        // Callers that need the editor to draw or to read its new state therefore add a frame of
        // their own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frames(game, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The keyboard focus and the pointer in the window, so that its presses reach the editor.
    bool Pointed(CatalogEditorGame& game)
    {
        if (!Focus(game)) return false;
        SDL_Window* window = game.Window().Handle();
        // Focus and pointer reports arrive from the window system in their own time, so the warp
        // is repeated, with a frame each time to take the reports in. The 200 attempts with a 10
        // ms delay give it at least two seconds before the test gives up.
        for (int attempt = 0; attempt < 200; ++attempt) {
            SDL_WarpMouseInWindow(window, 1, 1);
            Frames(game, 1);
            if (SDL_GetMouseFocus() == window && game.Context().surface->WindowInput().Accepting()) return true;
            SDL_Delay(10);
        }
        return false;
    }

    // The left button pressed and let go at the middle of a control, as the window system reports
    // it: the frame that reads it down, and the next one, which reads it up.
    void Click(CatalogEditorGame& game, Rectangle control)
    {
        // Controls are laid out on a 1280 by 800 canvas, while events carry window pixels, so the
        // middle is scaled into the fitted area and moved by its corner. With a fit of 960 by 600
        // at (0, 100), a middle of (640, 400) becomes x = 640 * 960 / 1280 = 480 and y = 100 + 400
        // * 600 / 800 = 400.
        const Point size = game.Context().surface->WindowSize();
        const Rectangle fit = RenderSurface::Fit(size.X, size.Y);
        const Vector2 middle(control.X + control.Width / 2.0f, control.Y + control.Height / 2.0f);
        const int x = fit.X + static_cast<int>(middle.X * static_cast<float>(fit.Width) / 1280.0f);
        const int y = fit.Y + static_cast<int>(middle.Y * static_cast<float>(fit.Height) / 800.0f);
        PushClick(game, x, y);
        Frames(game, 2);
    }

    // Press and release are both queued before the single frame, so the key is not left held down
    // for whatever the test does next.
    void Escape(CatalogEditorGame& game)
    {
        PushKey(game, SDL_KEYDOWN, SDLK_ESCAPE);
        PushKey(game, SDL_KEYUP, SDLK_ESCAPE);
        Frames(game, 1);
    }

    SignedInService service;
};

// The panel does not exist until the film studio has been opened once, so this may be called only
// after an opening that succeeded.
CinemaPanel& FilmPanel(CatalogEditorGame& game) { return *game.CinemaHost().panel; }

// Where a film studio's control is drawn now.
Rectangle FilmControl(CatalogEditorGame& game, std::int32_t id)
{
    // Looked up at the moment of the click, from the controls the panel lists then. A missing id
    // records a failure that does not stop the test, and the caller goes on with an empty
    // rectangle.
    for (const CinemaPanel::Control& control : FilmPanel(game).Controls())
        if (control.Id == id) return control.Bounds;
    ADD_FAILURE() << "the film studio shows no control " << id;
    return Rectangle();
}

// A screen that acted, left by any of its ways home, leaves its last result on the home's first line.
TEST_F(HomeReturnTest, EveryWayHomeLeavesTheScreensLastResult)
{
    WriteArticle();
    auto game = Editor();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ASSERT_TRUE(Pointed(*game)) << "the window did not get the focus and the pointer";
    CatalogEditorGame& g = *game;
    EditorContext& c = g.Context();
    NativeCloudPanel& account = *c.cloudPanel;
    // The catalog refresh that follows the sign-in.
    ASSERT_TRUE(Until(g, [&] { return !account.Busy() && account.Status() == "Catálogo compartido actualizado."; }));
    // Puts a draft of the local article on the server before the table runs, so that the
    // comparison rows find a shared draft to set against the local copy.
    account.SaveEditorItem("article-nitro", nullptr);
    ASSERT_TRUE(Until(g, [&] { return !account.Busy(); }));
    ASSERT_EQ(account.Status(), "Borrador guardado en el servidor. Publicá para verlo en el juego.");
    // Stays null until a promotions row opens that studio, while the check at the end of each row
    // reads it, so that check has to test the pointer first.
    HomePromotionsPanel* promotionsPanel = nullptr;
    // Built from the same path that the picker returns, so the film rows also prove that the
    // chosen path reached the notice.
    const std::string saved = "Proyecto guardado: " + Film().string();

    // One visit to a screen: Open, Act and Leave run in that order, and Result is the line
    // expected on the home afterwards. An ASSERT inside one of these functions returns from that
    // function only, which is why the loop asks for fatal failures after each step.
    struct Case {
        const char* Way;
        std::function<void()> Open;
        std::function<void()> Act;
        std::string Result;
        // Through the window; the screen is closed after it.
        std::function<void()> Leave;
    };
    // Serves as the Act of rows whose opening already starts the work: frames run until the panel
    // is idle, and the line it then shows is the result.
    const auto idle = [&] { ASSERT_TRUE(Until(g, [&] { return !account.Busy(); })); };
    // The film studio goes home through the studio selector's Kitmoor row.
    const auto toKitmoor = [&] {
        // Neither the title nor Esc leaves the film studio directly. Both bring up the choice
        // dialog, and its first row is the one that goes home.
        ASSERT_TRUE(c.choiceDialog.IsOpen());
        Click(g, c.choiceDialog.Row(0));
        ASSERT_FALSE(g.Modes().filmStudio);
    };
    const auto openFilm = [&] {
        g.ChooseStudio(1);
        ASSERT_TRUE(g.Modes().filmStudio) << c.carModel->Message();
        Frames(g, 1);
    };
    // The studio's first opening says it could not read the last project: the line it opened with.
    const auto openFilmOverUnreadable = [&] {
        // A lone "{" is not valid JSON, so the recovery has to fail. The stream is a temporary
        // that closes at the end of its statement, which puts the text on disk before the studio
        // opens. The panel must not exist yet, so the row that uses this has to come before the
        // other film rows.
        const std::filesystem::path recovery = g.CinemaRecovery();
        std::filesystem::create_directories(recovery.parent_path());
        std::ofstream(recovery) << "{";
        ASSERT_FALSE(g.CinemaHost().panel) << "the film studio was opened before";
        openFilm();
        // A failed ASSERT in openFilm only ends openFilm. Without this check the next line could
        // go through a panel that was never made.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(FilmPanel(g).Notice.Text().starts_with("No se pudo recuperar la sesión: "))
            << FilmPanel(g).Notice;
    };
    const auto saveFilm = [&] {
        Click(g, FilmControl(g, CinemaPanel::SaveId));
        ASSERT_EQ(FilmPanel(g).Notice, saved);
    };
    const auto openAccount = [&] {
        g.OpenStudioAccount();
        Frames(g, 1);
        ASSERT_TRUE(account.Visible());
    };
    // Used by two rows in succession, so in the second one the panel shows the same text before
    // and after the refresh. The home still has to take it as a result, which comparing the texts
    // alone could not bring about.
    const auto refreshCatalog = [&] {
        Click(g, *NativeCloudPanel::EditorAccountButton(NativeCloudPanel::RefreshAction));
        idle();
        ASSERT_EQ(account.Status(), "Catálogo compartido actualizado.");
    };
    const auto openReview = [&] {
        g.OpenCatalogReview();
        ASSERT_TRUE(account.Visible());
        Frames(g, 1);
    };
    const std::string nothingToPublish = "Activá Incluir en publicación y guardá al menos un borrador en el servidor.";
    // Returns the opening step for one id. The id is captured by value because the parameter is
    // gone by the time the row runs. "article-nitro" has a local copy and a shared draft, so its
    // comparison succeeds; "car-nadie" has no local copy, so its comparison ends with the failure
    // line.
    const auto compareWith = [&](const char* id) {
        return [&, id] {
            account.CompareEditorItem(id);
            ASSERT_TRUE(account.Visible());
            Frames(g, 1);
        };
    };
    const std::string compared = "Comparación con el último borrador compartido. Todavía no se reemplazó nada.";
    const std::string uncompared = "No se encontró tu copia local del artículo.";
    // The screen's work ends, and its result is on the screen, before the first frame after the
    // opening: however fast a machine is, that frame must not take the result for the opening line.
    const auto settled = [&](const std::function<void()>& open) {
        // The opening is copied into the returned function, since the parameter does not outlive
        // this call. Polling the panel directly brings the work to its end with no frame in
        // between, and leaves the first frame to the row's Act.
        return [&, open] {
            open();
            ASSERT_TRUE(account.Visible());
            ASSERT_TRUE(Polled([&] { return account.Busy(); }, [&] { account.Poll(); }))
                << "the screen's work did not end";
        };
    };
    // The Act of the settled rows: the first frame after the opening finds the work finished and
    // the result already on the screen.
    const auto firstFrame = [&] { Frames(g, 1); };
    const auto openPromotions = [&] {
        // The pointer is taken again at each opening. The wait lets the opening's own work finish,
        // so that the notice read later belongs to the publication.
        g.ActivateControl(ControlId::HomePromotions);
        ASSERT_TRUE(g.Promotions() && g.Promotions()->panel);
        promotionsPanel = g.Promotions()->panel.get();
        ASSERT_TRUE(Until(g, [&] { return !promotionsPanel->Busy(); }));
        ASSERT_TRUE(promotionsPanel->IsOpen());
    };
    // The studio's first opening loads the shared draft; here the load ends before a frame.
    const auto openPromotionsSettled = [&] {
        // Differs from openPromotions only in how it waits: polling runs no frame, whereas Until
        // would. Its row stands before the other promotions rows, because an earlier visit would
        // already have used up the first load.
        g.ActivateControl(ControlId::HomePromotions);
        ASSERT_TRUE(g.Promotions() && g.Promotions()->panel);
        promotionsPanel = g.Promotions()->panel.get();
        ASSERT_TRUE(promotionsPanel->IsOpen());
        ASSERT_TRUE(Polled([&] { return promotionsPanel->Busy(); }, [&] { promotionsPanel->Poll(); }))
            << "the draft's load did not end";
    };
    const auto publish = [&] {
        // Publishing takes two clicks, Publish and then Apply, and the result is read only once
        // the panel is no longer busy.
        Click(g, HomePromotionsPanel::Bounds(PromotionControls::Publish));
        Click(g, HomePromotionsPanel::Bounds(PromotionControls::Apply));
        ASSERT_TRUE(Until(g, [&] { return !promotionsPanel->Busy(); }));
        ASSERT_EQ(promotionsPanel->Notice(), "Promociones publicadas. Catálogo sin cambios.");
    };
    const auto openArticle = [&] {
        // Makes the article through the model instead of the home's list, so these rows do not
        // depend on what the list shows.
        g.EnterArticleStudio();
        g.SelectArticleKind(ArticleStudioRules::Nitro);
        g.ArticleModel().Create(ArticleStudioRules::Kind(ArticleStudioRules::Nitro));
        g.RebuildArticle();
        Frames(g, 1);
        ASSERT_TRUE(g.Modes().articleStudioOpen);
    };
    // The home's new article: the studio opens with the article's line.
    const auto openNewArticle = [&] {
        // The list's categories sit one above the article kinds, so the kind's number plus one
        // selects the nitro list.
        g.Home().browserCategory = 1 + ArticleStudioRules::Nitro;
        g.NewBrowserArticle();
        Frames(g, 1);
        ASSERT_TRUE(g.Modes().articleStudioOpen);
        ASSERT_EQ(g.ArticleModel().Notice(), "ARTÍCULO NUEVO / BORRADOR");
    };
    const auto openLocalArticle = [&] {
        // The notice checked below is an opening line, not a result, so the row that opens the
        // article this way and leaves at once expects the home's own line.
        g.OpenLocalItem("article-nitro");
        Frames(g, 1);
        ASSERT_TRUE(g.Modes().articleStudioOpen) << g.Notice();
        ASSERT_EQ(g.ArticleModel().Notice(), "ARTÍCULO GUARDADO");
    };
    // The nitro's card on the home's list, where its EDITAR button is drawn; "..." offers its duplicate.
    const auto nitroCard = [&](int first) {
        // Gives the bounds of the control that belongs to the nitro's row: an article found at
        // index 2 gives control first + 2, which is the card or its "..." depending on the id
        // passed in. The article is searched for by id on each call, because its place in the list
        // may differ between rows. EXPECT is used because an ASSERT cannot stand in a function
        // that returns a value.
        g.Home().browserCategory = 1 + ArticleStudioRules::Nitro;
        g.Home().browserPage = 0;
        Frames(g, 1);
        const std::vector<std::string> items = g.BrowserItems();
        const auto found = std::find(items.begin(), items.end(), "article-nitro");
        EXPECT_TRUE(found != items.end() && found - items.begin() < ControlId::RowsPerPage) << "no nitro card";
        return CatalogEditorGame::CatalogBounds(first + static_cast<int>(found - items.begin()));
    };
    const auto studioOn = [&](const char* what) {
        // The opening may need several frames, as the shared catalog can be fetched first, so the
        // studio is awaited rather than checked at once.
        ASSERT_TRUE(Until(g, [&] { return g.Modes().articleStudioOpen; })) << what << ": " << g.Notice();
        // The line it opened with is no result, whatever the home says after it.
        EXPECT_FALSE(g.ArticleModel().NoticeLine().NewerThan(g.ArticleStudio().opened))
            << "the studio's opening line \"" << g.ArticleModel().NoticeLine() << "\" counts as a result";
        Frames(g, 1);
    };
    // Signed in, EDITAR fetches the shared catalog again before the article opens.
    const auto editLocalArticle = [&] {
        Click(g, CatalogEditorGame::CardEditButton(nitroCard(ControlId::FirstRow)));
        studioOn("EDITAR did not open the article");
        // Stops here if studioOn failed, since the next line reads the current article, which
        // needs the studio to have opened.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(g.ArticleModel().Current()->Id, "article-nitro");
    };
    const auto duplicateLocalArticle = [&] {
        Click(g, nitroCard(ControlId::FirstRowAction));
        // Shows that the first click opened the row's actions; without them the next click would
        // fall on something else. The differing id at the end proves that a copy was opened and
        // not the original.
        ASSERT_TRUE(g.Modes().actionItemId) << "the row's actions did not open";
        Click(g, CatalogEditorGame::BrowserActionButton(0));
        studioOn("DUPLICAR COMO BORRADOR did not open the copy");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(g.ArticleModel().Current()->Id, "article-nitro");
    };
    const auto review = [&] {
        Click(g, g.ArticleControl("review"));
        ASSERT_EQ(g.ArticleModel().Notice(), "REVISIÓN REGISTRADA / GUARDÁ EL ARTÍCULO");
    };
    // The rectangle is fixed when the table is built, so this suits only controls whose place is
    // known without an open screen. Film and article controls are looked up in functions of their
    // own, at the time of leaving.
    const auto click = [&](Rectangle control) { return [&, control] { Click(g, control); }; };
    const auto escape = [&] { Escape(g); };
    // A screen opened and left without acting hands the home nothing.
    const auto nothing = [] {};
    // The line put on the home before each row. Rows that do nothing on their screen expect to
    // find it again.
    const std::string kept = "Copia creada como borrador local.";
    using Layout = NativeCloudPanel::Layout;
    // Two rows depend on their place: the unreadable film recovery and the promotions load that
    // ends before a frame both need the first opening of their studio. Rows for the same screen
    // differ in the way home, in how the work ends, or in whether anything was done there.
    const std::vector<Case> cases = {
        {"the film studio's REELMOOR title at once after its opening line", openFilmOverUnreadable, nothing, kept,
         [&] {
             Click(g, FilmControl(g, CinemaPanel::TitleId));
             toKitmoor();
         }},
        {"the film studio's REELMOOR title", openFilm, saveFilm, saved,
         [&] {
             Click(g, FilmControl(g, CinemaPanel::TitleId));
             toKitmoor();
         }},
        {"Esc in the film studio", openFilm, saveFilm, saved,
         [&] {
             // Esc opens the same dialog as the title does, so the step after it is the same.
             Escape(g);
             toKitmoor();
         }},
        {"VOLVER AL CATÁLOGO", openAccount, refreshCatalog, "Catálogo compartido actualizado.",
         click(*NativeCloudPanel::EditorAccountButton(NativeCloudPanel::SignInAction))},
        {"Esc on the account panel", openAccount, refreshCatalog, "Catálogo compartido actualizado.", escape},
        {"the publication review's < CATÁLOGO", openReview, idle, nothingToPublish, click(Layout::ReviewBack)},
        {"Esc on the publication review", openReview, idle, nothingToPublish, escape},
        {"CONSERVAR Y VOLVER", compareWith("article-nitro"), idle, compared,
         click(Layout::ComparisonAction(NativeCloudPanel::KeepAndBackControl))},
        {"Esc on the comparison", compareWith("article-nitro"), idle, compared, escape},
        {"VOLVER from a comparison that failed", compareWith("car-nadie"), idle, uncompared,
         click(Layout::ComparisonLoadingLeft)},
        {"Esc from a comparison that failed", compareWith("car-nadie"), idle, uncompared, escape},
        {"the publication review's < CATÁLOGO after a review that ended before a frame",
         settled([&] { g.OpenCatalogReview(); }), firstFrame, nothingToPublish, click(Layout::ReviewBack)},
        {"CONSERVAR Y VOLVER after a comparison that ended before a frame",
         settled([&] { account.CompareEditorItem("article-nitro"); }), firstFrame, compared,
         click(Layout::ComparisonAction(NativeCloudPanel::KeepAndBackControl))},
        {"Esc after a comparison that failed before a frame", settled([&] { account.CompareEditorItem("car-nadie"); }),
         firstFrame, uncompared, escape},
        {"the promotions studio's back button after its first load ended before a frame", openPromotionsSettled,
         firstFrame, "Borrador compartido actualizado. No se publicó ningún cambio.",
         click(HomePromotionsPanel::Bounds(PromotionControls::Back))},
        {"the promotions studio's back button", openPromotions, publish,
         "Promociones publicadas. Catálogo sin cambios.", click(HomePromotionsPanel::Bounds(PromotionControls::Back))},
        {"Esc in the promotions studio", openPromotions, publish, "Promociones publicadas. Catálogo sin cambios.",
         escape},
        {"< CATÁLOGO in the article studio", openArticle, review, "REVISIÓN REGISTRADA / GUARDÁ EL ARTÍCULO",
         [&] { Click(g, g.ArticleControl("back")); }},
        {"Esc in the article studio", openArticle, review, "REVISIÓN REGISTRADA / GUARDÁ EL ARTÍCULO", escape},
        {"< CATÁLOGO at once from a new article", openNewArticle, nothing, kept,
         [&] { Click(g, g.ArticleControl("back")); }},
        {"< CATÁLOGO at once from a local article", openLocalArticle, nothing, kept,
         [&] { Click(g, g.ArticleControl("back")); }},
        {"< CATÁLOGO at once from an article opened with EDITAR", editLocalArticle, nothing, kept,
         [&] { Click(g, g.ArticleControl("back")); }},
        {"Esc at once from an article opened with EDITAR", editLocalArticle, nothing, kept, escape},
        {"< CATÁLOGO at once from an article duplicated from the list", duplicateLocalArticle, nothing, kept,
         [&] { Click(g, g.ArticleControl("back")); }},
        {"Esc at once from an article duplicated from the list", duplicateLocalArticle, nothing, kept, escape},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Way);
        // Wipes out what the previous row left on the home; otherwise an old result with the same
        // text could pass for the new one.
        c.notice = kept;
        ASSERT_EQ(g.HomeStatusLine(), kept);
        row.Open();
        ASSERT_FALSE(HasFatalFailure());
        row.Act();
        ASSERT_FALSE(HasFatalFailure());
        row.Leave();
        ASSERT_FALSE(HasFatalFailure());
        // One more frame lets the home settle after the leaving step before its state and its line
        // are read.
        Frames(g, 1);
        ASSERT_TRUE(g.Modes().catalogHomeOn);
        ASSERT_FALSE(g.Modes().filmStudio || g.Modes().articleStudioOpen || account.Visible() ||
                     (promotionsPanel && promotionsPanel->IsOpen()))
            << "the way did not go home";
        // A wrong line does not stop the table: the editor is known to be back at the home by now,
        // so the next row can still run.
        EXPECT_EQ(g.HomeStatusLine(), row.Result);
    }
}

// The account panel's line changes while it is closed, after work it ran in the background; the
// home's line stays what the home said.
TEST_F(HomeReturnTest, AClosedScreenLeavesTheHomeLineAlone)
{
    WriteArticle();
    auto game = Editor();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    CatalogEditorGame& g = *game;
    EditorContext& c = g.Context();
    NativeCloudPanel& account = *c.cloudPanel;
    // Waits for the refresh that follows the sign-in, so that its late result cannot be mistaken
    // for that of the work started below.
    ASSERT_TRUE(Until(g, [&] { return !account.Busy() && account.Status() == "Catálogo compartido actualizado."; }));
    // Opened and left once, so that the panel has had a visit before.
    g.OpenStudioAccount();
    Frames(g, 1);
    ASSERT_TRUE(account.Visible());
    // The cancel goes straight to the panel and not through the window, so this test needs neither
    // the focus nor the pointer.
    account.Update(Cancel());
    ASSERT_FALSE(account.Visible());
    Frames(g, 1);

    // Work names the row in a failure message, Start launches the background work with the panel
    // closed, and Status is the line the panel must end with.
    struct Case {
        const char* Work;
        std::function<void()> Start;
        std::string Status;
    };
    const std::vector<Case> cases = {
        {"a draft save", [&] { account.SaveEditorItem("article-nitro", nullptr); },
         "Borrador guardado en el servidor. Publicá para verlo en el juego."},
        {"a catalog refresh", [&] { account.RefreshEditor(std::nullopt, false, {}, true); },
         "Catálogo compartido actualizado."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Work);
        c.notice = "Copia creada como borrador local.";
        ASSERT_EQ(g.HomeStatusLine(), "Copia creada como borrador local.");
        // Kept to prove later that the panel's line really was renewed; without that, an unchanged
        // home line would show nothing.
        const StampedNotice before = account.StampedStatus();
        row.Start();
        // Until returns at once for an idle panel, so the work must be seen running first, or the
        // wait could pass without any work done.
        ASSERT_TRUE(account.Busy());
        ASSERT_TRUE(Until(g, [&] { return !account.Busy(); }));
        // Gives the home a frame in which it could wrongly pick up the finished work's line.
        Frames(g, 1);
        ASSERT_FALSE(account.Visible());
        ASSERT_EQ(account.Status(), row.Status);
        ASSERT_TRUE(account.StampedStatus().NewerThan(before));
        EXPECT_EQ(g.HomeStatusLine(), "Copia creada como borrador local.");
    }
}

} // namespace
} // namespace kitmoor::testing
