/*
 * Checks the editor's publication review page by clicking through it and reading back the panel
 * state, the recorded drawing and the simulated service. Apart from the check of the row text, the
 * tests share drafts with the service, start a preparation and settle it before judging the
 * outcome. The main button stays in one place and carries the flow: depending on the review it
 * continues to a confirmation, shows the problems, opens an article, retries or leaves. A drawing
 * records one moment, so a state change needs a fresh Draw.
 */
#include "tests/cloud/NativeCloudPanelEditorFixture.h"

namespace kitmoor {
namespace {

using testing::ClickAt;
using testing::Confirm;
using testing::EditorPanelTest;
using testing::RecordingCanvas;
using Kind = RecordingCanvas::Kind;
using Row = NativeCloudPanel::PublicationRow;

class ReviewPage : public EditorPanelTest {
protected:
    // ReviewOpen is asserted before Settle because the page has to open at once, not when the
    // background preparation ends. A test that expects the preparation to fail cannot use this
    // helper.
    void Prepare(std::optional<std::string> id = std::nullopt)
    {
        Panel->PrepareEditorPublication(std::move(id));
        ASSERT_TRUE(Panel->ReviewOpen());
        Settle();
        ASSERT_FALSE(Panel->LastFailed()) << Panel->Status();
    }

    // Finds the button by its area, since its label changes with the state of the review. The
    // result points into canvas.Calls and is valid while that canvas lives; it is null when the
    // area holds no plain button.
    const RecordingCanvas::Call* Main(const RecordingCanvas& canvas)
    {
        for (const RecordingCanvas::Call& call : canvas.Calls)
            if (call.What == Kind::Button && call.Area == NativeCloudPanel::Layout::ReviewMain) return &call;
        return nullptr;
    }
};

TEST_F(ReviewPage, RowsHaveTheirTextForm)
{
    EXPECT_EQ((Row{"article-a", "Alpha", "NUEVO", true}).ToString(),
              "PublicationRow { Id = article-a, Name = Alpha, Detail = NUEVO, New = True }");
    // Booleans are spelled True and False, and an empty Id leaves nothing between the equals sign
    // and the comma.
    EXPECT_EQ((Row{"", "x", "REVISAR", false}).ToString(), "PublicationRow { Id = , Name = x, Detail = REVISAR, New = False }");
}

TEST_F(ReviewPage, NewItemsArePublishedAndThenMatchTheRelease)
{
    ShareWheel("article-a", 4, "beta");
    ShareWheel("article-b", 2, "Alpha");
    Prepare();
    EXPECT_EQ(Panel->Status(), "Revisá los artículos y los problemas antes de continuar.");
    EXPECT_TRUE(Panel->PublishedCatalogKnown());
    // Alpha comes first although its id is the later one and it was shared second, so the rows
    // follow neither the ids nor the order of sharing.
    const std::vector<Row> expected = {{"article-b", "Alpha", "NUEVO", true}, {"article-a", "beta", "NUEVO", true}};
    EXPECT_EQ(Panel->PublicationChanges(), expected);
    {
        const RecordingCanvas canvas = Draw();
        EXPECT_TRUE(canvas.Find(Kind::Text, "2 nuevos · 0 actualizaciones · 0 sin cambios · 0 problemas"));
        EXPECT_TRUE(canvas.Find(Kind::Text, "ABRIR >"));
        ASSERT_TRUE(Main(canvas));
        EXPECT_EQ(Main(canvas)->Label, "CONTINUAR");
        EXPECT_TRUE(Main(canvas)->Enabled);
    }
    ASSERT_TRUE(Panel->CanPublishReview());

    // The main button opens the confirmation and publishes nothing yet; the click at (800, 500)
    // below starts the operation.
    Panel->Update(ClickAt(1000, 743));
    ASSERT_TRUE(Panel->PublishConfirmationOpen());
    EXPECT_TRUE(Draw().Find(Kind::Center, "2 artículos nuevos o actualizados pasarán al juego."));
    Panel->Update(ClickAt(800, 500));
    ASSERT_TRUE(Panel->Busy());
    EXPECT_TRUE(Draw().Find(Kind::LoadingButton, "PUBLICANDO"));
    // Input waits for the operation: a second confirm starts nothing.
    Panel->Update(Confirm());
    Settle();
    ASSERT_FALSE(Panel->LastFailed()) << Panel->Status();
    EXPECT_EQ(service().Head, 1);
    EXPECT_TRUE(Panel->ReviewCompleted());
    EXPECT_FALSE(Panel->PublishConfirmationOpen());
    EXPECT_EQ(Panel->Status(), "Publicación completada: 2 artículos nuevos o actualizados.");
    {
        const RecordingCanvas canvas = Draw();
        EXPECT_TRUE(canvas.Find(Kind::Text, "PUBLICACIÓN COMPLETADA"));
        EXPECT_EQ(Main(canvas)->Label, "VOLVER AL CATÁLOGO");
    }
    Panel->Update(ClickAt(1000, 744));
    EXPECT_FALSE(Panel->Visible());
    // Leaving the completed page hides the panel but does not close the review: visibility and
    // ReviewOpen are separate states.
    EXPECT_TRUE(Panel->ReviewOpen());

    // Everything equal to the release: no rows, and nothing to continue with.
    Prepare();
    // Unchanged articles get no row, yet the summary line below still counts both of them.
    EXPECT_TRUE(Panel->PublicationRows().empty());
    EXPECT_FALSE(Panel->CanPublishReview());
    const RecordingCanvas canvas = Draw();
    EXPECT_TRUE(canvas.Find(Kind::Center, "Los artículos seleccionados ya coinciden con lo publicado."));
    EXPECT_TRUE(canvas.Find(Kind::Text, "0 nuevos · 0 actualizaciones · 2 sin cambios · 0 problemas"));
    ASSERT_TRUE(Main(canvas));
    EXPECT_EQ(Main(canvas)->Label, "CONTINUAR");
    EXPECT_FALSE(Main(canvas)->Enabled);
    // The disabled button is still drawn in its place, so a click there has to be ignored.
    Panel->Update(ClickAt(1000, 743));
    EXPECT_FALSE(Panel->PublishConfirmationOpen());

    // A changed item is an update, a new one is new.
    ShareWheel("article-a", 5, "beta renombrada");
    ShareWheel("article-c", 1, "Gamma");
    Prepare();
    // The order ignores case: a plain byte comparison would put the capital G of Gamma before the
    // small b.
    const std::vector<Row> changed = {{"article-a", "beta renombrada", "ACTUALIZACIÓN", false},
                                      {"article-c", "Gamma", "NUEVO", true}};
    EXPECT_EQ(Panel->PublicationChanges(), changed);
    // One of each: article-c is new, article-a was renamed, and article-b still equals the
    // release.
    EXPECT_TRUE(Draw().Find(Kind::Text, "1 nuevos · 1 actualizaciones · 1 sin cambios · 0 problemas"));
}

TEST_F(ReviewPage, ProblemsAreReviewedThenOpened)
{
    // The final false leaves the article without a thumbnail, which gives one issue per article
    // and two in total.
    ShareWheel("article-a", 1, "Alpha", false);
    ShareWheel("article-b", 1, "Beta", false);
    Prepare();
    const std::shared_ptr<const NativePublication> prepared = Panel->PreparedPublication();
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->Issues.size(), 2u);
    EXPECT_FALSE(Panel->CanPublishReview());
    ASSERT_TRUE(Panel->ReviewedIssues("article-a"));
    EXPECT_EQ(Panel->ReviewedIssues("article-a")->size(), 1u);
    // An id outside the review gives no list at all, as opposed to an empty one.
    EXPECT_FALSE(Panel->ReviewedIssues("article-z"));
    EXPECT_EQ(Main(Draw())->Label, "REVISAR PROBLEMAS");
    EXPECT_TRUE(Draw().Find(Kind::Button, "VER PROBLEMAS (2)"));

    // The first click on the main button switches to the list of problems; the second, at the same
    // point, leaves for the first article listed.
    Panel->Update(ClickAt(1000, 743));
    EXPECT_TRUE(Panel->ReviewProblemsView());
    const std::vector<Row> rows = Panel->PublicationRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{"article-a", "Alpha: falta miniatura", "REVISAR", false}));
    const RecordingCanvas canvas = Draw();
    EXPECT_EQ(Main(canvas)->Label, "ABRIR ARTÍCULO CON PROBLEMAS");
    EXPECT_TRUE(canvas.Find(Kind::Button, "VER CAMBIOS (2)"));

    Panel->Update(ClickAt(1000, 743));
    EXPECT_FALSE(Panel->Visible());
    EXPECT_FALSE(Panel->PreparedPublication());
    std::vector<CatalogReadiness::Issue> issues;
    // Taking the edit hands over the id together with that article's own issues, one of the two
    // prepared. It also clears the request, so the second take below returns nothing.
    EXPECT_EQ(Panel->TakePublicationEdit(&issues), "article-a");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].Code, "thumbnail");
    EXPECT_FALSE(Panel->TakePublicationEdit());
}

TEST_F(ReviewPage, ARowOpensItsItemAndAFailedPreparationOffersARetry)
{
    ShareWheel("article-a", 1, "Alpha");
    Prepare();
    Panel->SetVisible(true);
    // The click lands on the article's row; an article without problems can be opened for editing
    // too.
    Panel->Update(ClickAt(900, 252));
    EXPECT_EQ(Panel->TakePublicationEdit(), "article-a");
    EXPECT_FALSE(Panel->Visible());

    service().Drafts.clear();
    // Called directly because Prepare asserts success, and with the drafts gone this preparation
    // has to fail.
    Panel->PrepareEditorPublication();
    Settle();
    EXPECT_TRUE(Panel->LastFailed());
    const RecordingCanvas canvas = Draw();
    EXPECT_TRUE(canvas.Find(Kind::Center, "No se pudo preparar la revisión. Podés volver o reintentar."));
    EXPECT_EQ(Main(canvas)->Label, "VOLVER A COMPROBAR");
    // The draft is back before the click, so the retry has something to prepare.
    ShareWheel("article-a", 1, "Alpha");
    Panel->Update(ClickAt(1000, 744));
    EXPECT_TRUE(Panel->Busy());
    Settle();
    EXPECT_TRUE(Panel->PreparedPublication());
}

TEST_F(ReviewPage, OtherStartersCloseTheReview)
{
    ShareWheel("article-a", 1, "Alpha");
    Prepare();
    Panel->RefreshEditor();
    // Both checks run before Settle: the review is dropped when the refresh starts, not when it
    // finishes.
    EXPECT_FALSE(Panel->ReviewOpen());
    EXPECT_FALSE(Panel->PreparedPublication());
    Settle();
}

} // namespace
} // namespace kitmoor
