/*
 * Drives the article studio through the game object and checks the state it leaves: kind, tab,
 * current article, field list, scroll, preview objects and the ways in and out through the catalog
 * home. Each test first opens the shipped catalog, then enters the studio directly, through
 * NewArticle or from the home. Methods are called in place of mouse input, and results are read
 * back from ArticleStudio(), ArticleModel() and Modes(). Frames is run where a check depends on
 * per-frame work, or to show that the state reached can be drawn.
 */
#include "tests/article_studio/ArticleStudioTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {
namespace {

class ArticleStudioWindowTest : public ArticleStudioTest {};

TEST_F(ArticleStudioWindowTest, EnteringAlwaysShowsTheWheels)
{
    // The macro declares game and, without a display, returns from the enclosing function as
    // skipped, so it has to stand directly in the test body and come before any use of game.
    STUDIO_OR_SKIP(game);
    game->EnterArticleStudio();
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    // Moving to another kind and tab first is what gives the second entry something to reset;
    // without it the values checked below could be left over from the first entry.
    game->SelectArticleKind(Rules::Explosion);
    game->SetArticleTab(ArticleTab::Audio);
    game->EnterArticleStudio();
    EXPECT_EQ(game->ArticleStudio().articleKindIndex, Rules::Wheel);
    EXPECT_EQ(game->ArticleStudio().articleTab, ArticleTab::Model);
    EXPECT_EQ(game->ArticleKind(), "wheel");
    EXPECT_NE(game->ArticleStudio().effectsRenderer, nullptr);
    EXPECT_EQ(game->ArticleAudioLabel(), "Derrape");
    // Vector equality also checks the order, so tab 4 must come second and tab 1 must be missing.
    EXPECT_EQ(game->VisibleArticleTabs(), (std::vector<int>{0, 4, 2, 3}));
}

TEST_F(ArticleStudioWindowTest, AKindWithoutArticlesOpensWithNoArticleAndNoRows)
{
    STUDIO_OR_SKIP(game);
    game->EnterArticleStudio();
    game->SelectArticleKind(Rules::Nitro);
    // The local catalog starts empty, so there is no article to select: Current() is an empty
    // optional, and the values and the renderer are null. The preview flag is still on, as it
    // belongs to the kind and not to an article.
    EXPECT_FALSE(game->ArticleModel().Current().has_value());
    EXPECT_EQ(game->ArticleModel().Notice(), ArticleWorkspace::StartNotice);
    EXPECT_EQ(game->ArticleStudio().articleTab, ArticleTab::Effects);
    EXPECT_TRUE(game->ActiveArticleFields().empty());
    EXPECT_EQ(game->ActiveArticleValues(), nullptr);
    EXPECT_EQ(game->ArticleStudio().articleRenderer, nullptr);
    EXPECT_TRUE(game->ArticleStudio().previewPlaying);
    EXPECT_TRUE(game->ArticleStudio().showContext);
    // Updating and drawing must cope with the null renderer and values for several frames.
    Frames(*game, 3);
    EXPECT_TRUE(game->Modes().articleStudioOpen);
}

TEST_F(ArticleStudioWindowTest, AKindWithArticlesOpensTheFirstByName)
{
    STUDIO_OR_SKIP(game);
    game->EnterArticleStudio();
    ArticleWorkspace& articles = game->ArticleModel();
    // The names are created in reverse order, so taking the first one created would give "Zeta"
    // and fail.
    for (const char* name : {"Zeta", "Alfa"}) {
        articles.Create("tombstone");
        articles.Edit([&](NativeArticle& article) { article.Name = name; }, true);
    }
    // "Alfa" is already current after the loop. Going to another kind and back forces the studio
    // to choose again.
    game->SelectArticleKind(Rules::Wheel);
    game->SelectArticleKind(Rules::Tombstone);
    ASSERT_TRUE(game->ArticleModel().Current().has_value());
    EXPECT_EQ(game->ArticleModel().Current()->Name, "Alfa");
    EXPECT_FALSE(game->ActiveArticleFields().empty());
    // The comparison is by address: the fields work on the article's own Model node, not on a
    // copy.
    EXPECT_EQ(game->ActiveArticleValues(), game->ArticleModel().Current()->Model.get());
}

TEST_F(ArticleStudioWindowTest, ChangingTheKindResetsTheStudioAndRecomputesTheTab)
{
    STUDIO_OR_SKIP(game);
    game->EnterArticleStudio();
    ArticleStudioState& a = game->ArticleStudio();
    game->SetArticleTab(ArticleTab::Paint);
    // Every value set from here on differs from the one expected after the change of kind, so a
    // reset that misses one of them fails.
    a.templateIndex = 3;
    a.selectedLayer = 2;
    a.showAdvancedFields = true;
    a.soloLayer = true;
    a.selectedPaintPart = 4;
    a.isolatePaintPart = true;
    // Both halves of the scroll are set, because a reset of Target alone would leave Current to
    // glide back over later frames.
    a.articleFieldScroll.Current = 40.0f;
    a.articleFieldScroll.Target = 50.0f;
    game->ArticleCamera().Zoom.Target = 2.5f;
    // The cannon has a paint tab too, but a new kind opens on its first tab.
    game->SelectArticleKind(Rules::Cannon);
    EXPECT_EQ(a.articleTab, ArticleTab::Model);
    EXPECT_EQ(a.templateIndex, 0);
    EXPECT_EQ(a.selectedLayer, 0);
    EXPECT_FALSE(a.showAdvancedFields);
    EXPECT_FALSE(a.soloLayer);
    EXPECT_EQ(a.selectedPaintPart, 0);
    EXPECT_FALSE(a.isolatePaintPart);
    EXPECT_EQ(a.articleFieldScroll.Current, 0.0f);
    EXPECT_EQ(a.articleFieldScroll.Target, 0.0f);
    EXPECT_EQ(game->ArticleCamera().Zoom.Target, 1.0f);
    EXPECT_FALSE(a.previewPlaying);
    EXPECT_TRUE(a.showContext);
    game->SelectArticleKind(Rules::Pack);
    EXPECT_EQ(a.articleTab, ArticleTab::Data);
    // A pack has the Data tab alone, so the Model tab the cannon opened on cannot be carried over.
    EXPECT_EQ(game->VisibleArticleTabs(), std::vector<int>{ArticleTab::Data});
    EXPECT_FALSE(a.showContext);
}

TEST_F(ArticleStudioWindowTest, OpeningATabResetsTheScrollAndEndsTheDrag)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Projectile);
    ArticleStudioState& a = game->ArticleStudio();
    a.articleFieldScroll.Current = 30.0f;
    a.articleFieldScroll.Target = 30.0f;
    // An active slider together with an open gesture is the state in the middle of a drag;
    // changing the tab must end both.
    a.activeSlider = "volume";
    game->ArticleModel().GestureOpen = true;
    game->SetArticleTab(ArticleTab::Effects);
    EXPECT_EQ(a.articleTab, ArticleTab::Effects);
    EXPECT_EQ(a.articleFieldScroll.Current, 0.0f);
    EXPECT_EQ(a.articleFieldScroll.Target, 0.0f);
    EXPECT_FALSE(a.activeSlider.has_value());
    EXPECT_FALSE(game->ArticleModel().GestureOpen);
    // On the Effects tab the active values are the selected emitter's own node, here the first,
    // instead of the article's Model.
    EXPECT_EQ(game->ActiveArticleValues(), game->ArticleModel().Current()->Emitters->At(0));
}

TEST_F(ArticleStudioWindowTest, EachFrameKeepsTheFieldScrollInRange)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Projectile);
    game->SetArticleTab(ArticleTab::Effects);
    // The advanced fields lengthen the list so that it overflows. The assertion below guards this,
    // since with a maximum of 0 the range checks would prove little.
    game->ArticleStudio().showAdvancedFields = true;
    const float maximum = game->ArticleMaxScroll();
    ASSERT_GT(maximum, 0.0f);
    SmoothValue& scroll = game->ArticleStudio().articleFieldScroll;
    // The target is written past the end directly, so only the per-frame clamp can bring it back.
    // Current eases towards it, hence the 120 frames and the tolerance of 1.
    scroll.Target = maximum + 500.0f;
    Frames(*game, 120);
    EXPECT_NEAR(scroll.Current, maximum, 1.0f);
    EXPECT_LE(scroll.Target, maximum);
    // A drag sets Current and Target at once, with no easing, so no frame is needed before the
    // checks. It clamps too: 5000 ends at the maximum.
    game->DragArticleScroll(0.0f);
    EXPECT_EQ(scroll.Current, 0.0f);
    EXPECT_EQ(scroll.Target, 0.0f);
    game->DragArticleScroll(5000.0f);
    EXPECT_EQ(scroll.Current, maximum);
    // The scroll is cut to a whole number before it is subtracted: a maximum of 200.7 would put
    // row 1 at 333 - 200 = 133.
    EXPECT_EQ(game->ArticleFieldY(1), 274 + 59 - static_cast<int>(maximum));
    // At full scroll the thumb's lower edge must land exactly on 674, with no gap from rounding.
    EXPECT_EQ(game->ArticleScrollThumb().Y + game->ArticleScrollThumb().Height, 270 + 404);
}

TEST_F(ArticleStudioWindowTest, LeavingFromTheSoundsSelectsCategoryEight)
{
    STUDIO_OR_SKIP(game);
    game->EnterArticleStudio();
    // Turned off by hand so that the check after leaving shows that LeaveArticleStudio turned it
    // on.
    game->Modes().catalogHomeOn = false;
    game->SelectArticleKind(Rules::Sound);
    game->ArticleStudio().activeSlider = "rate";
    game->LeaveArticleStudio();
    EXPECT_EQ(game->Home().browserCategory, 8);
    EXPECT_FALSE(game->Modes().articleStudioOpen);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->ArticleStudio().activeSlider.has_value());
    Frames(*game, 2);
}

TEST_F(ArticleStudioWindowTest, ChoosingACategoryLeavesTheStudio)
{
    STUDIO_OR_SKIP(game);
    game->EnterArticleStudio();
    // The studio closes without a call to LeaveArticleStudio, and the category asked for wins over
    // the one that belongs to the open kind.
    game->ChooseCategory(3);
    EXPECT_FALSE(game->Modes().articleStudioOpen);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->Home().browserCategory, 3);
}

TEST_F(ArticleStudioWindowTest, TheHomesNewItemOpensANewArticleOfTheShownKind)
{
    STUDIO_OR_SKIP(game);
    game->ChooseCategory(2);
    game->NewBrowserArticle();
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->ArticleStudio().articleKindIndex, Rules::Cannon);
    ASSERT_TRUE(game->ArticleModel().Current().has_value());
    EXPECT_EQ(game->ArticleModel().Current()->Kind, "cannon");
    // Its template is the first shipped cannon, so it has a mesh and a preview.
    EXPECT_TRUE(game->ArticleModel().Current()->Mesh.has_value());
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    EXPECT_NE(game->ArticleStudio().articleRenderer, nullptr);
    Frames(*game, 2);
    // A saved local article opens from the home on its kind.
    const std::string id = CurrentId(*game);
    // Leaving returns to the category of the open kind, and the id copied beforehand is enough to
    // find the article again.
    game->LeaveArticleStudio();
    EXPECT_EQ(game->Home().browserCategory, 2);
    game->OpenLocalItem(id);
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_EQ(CurrentId(*game), id);
}

TEST_F(ArticleStudioWindowTest, EveryKindsNewArticleHasAPreview)
{
    STUDIO_OR_SKIP(game);
    for (int kind = 0; kind < Rules::KindCount; ++kind) {
        // Categories run one ahead of the kinds, so kind 0 is opened through category 1. From the
        // second pass on, the studio is still open from the pass before and this call also closes
        // it.
        game->ChooseCategory(kind + 1);
        game->NewBrowserArticle();
        const ArticleStudioState& a = game->ArticleStudio();
        EXPECT_EQ(a.studioError, "") << Rules::Kind(kind);
        EXPECT_NE(a.articleRenderer, nullptr) << Rules::Kind(kind);
        EXPECT_NE(a.articleAudition, nullptr) << Rules::Kind(kind);
        // A pack may come without a sound, so nothing is required of it here.
        if (kind != Rules::Pack) {
            EXPECT_NE(a.articleSound, nullptr) << Rules::Kind(kind);
        }
        // Kinds differ in whether their preview starts playing, so the audition is compared with
        // the flag and not with a fixed value.
        EXPECT_EQ(a.articleAudition->Playing(), a.previewPlaying) << Rules::Kind(kind);
        Frames(*game, 1);
    }
}

TEST_F(ArticleStudioWindowTest, FieldsFollowTheSelectedLayersShape)
{
    STUDIO_OR_SKIP(game);
    NewArticle(*game, Rules::Explosion);
    game->SetArticleTab(ArticleTab::Effects);
    // The field list is computed from the layer's current values, so the edits must come before
    // the list is read.
    game->ArticleEdit([](NativeArticle& article) { article.Emitters->At(0)->Set("shape", 4.0f); });
    game->ArticleEdit([](NativeArticle& article) { article.Emitters->At(0)->Set("thicknessMode", 1.0f); });
    // This is a copy of the list, so the later change of shape does not alter what has() searches.
    const auto fields = game->ActiveArticleFields();
    const auto has = [&](const std::string& key) {
        return std::any_of(fields.begin(), fields.end(), [&](const ArticleField& f) { return f.Key == key; });
    };
    EXPECT_TRUE(has("endThickness"));
    EXPECT_TRUE(has("count"));
    EXPECT_FALSE(has("rate"));
    EXPECT_FALSE(game->ModelParticleLayer());
    game->ArticleEdit([](NativeArticle& article) { article.Emitters->At(0)->Set("shape", 6.0f); });
    EXPECT_TRUE(game->ModelParticleLayer());
    game->SetArticleTab(ArticleTab::Audio);
    // The layer still has shape 6, so the answer depends on the open tab as well as on the shape.
    EXPECT_FALSE(game->ModelParticleLayer());
}

} // namespace
} // namespace kitmoor::testing
