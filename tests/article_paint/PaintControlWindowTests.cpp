/*
 * Checks the article's paint controls by clicking them by key on a cannon article and reading back
 * its stored model, the undo count and the choice dialog. PaintControlClick either changes the
 * article at once or opens a dialog that the test then answers, and its result tells whether the
 * control was handled. Choosing or isolating a part is a matter of the view and must leave the
 * article alone. The last two tests look at the results on the graphics side: the paint held by
 * the preview renderer and the pixels of the drawn rows.
 */
#include "editor/vehicle/BodyFinish.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativePaint.h"
#include "shared/render/GarageThumbnails.h"
#include "support/JsonWriter.h"
#include "tests/article_paint/ArticleStudioTest.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

using Rules = ArticleStudioRules;

class PaintControlWindowTest : public ArticleStudioTest {
protected:
    // A key missing from the model reads as -1, which is none of the values expected here.
    static float F(CatalogEditorGame& game, const char* key) { return ArticleKinds::F(&Model(game), key, -1.0f); }
};

TEST_F(PaintControlWindowTest, TheFinishChoiceWritesOneStep)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    ArticleWorkspace& articles = game->ArticleModel();
    articles.Edit(
        [](NativeArticle& article) {
            article.Model->Set("paintMode", std::int32_t{2});
            article.Model->Set("metalness", 0.8f);
            article.Model->Set("roughness", 0.1f);
        },
        true);
    // Counted after the setup edit, so only the choices below can add to it.
    const std::size_t steps = articles.UndoCount();

    ASSERT_TRUE(game->PaintControlClick("paintMode"));
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    EXPECT_EQ(dialog.Title(), "ACABADO DEL ARTÍCULO");
    EXPECT_EQ(dialog.Help(), "El acabado de esta pieza es independiente del auto.");
    EXPECT_EQ(dialog.CurrentIndex(), 2);
    // Mode 2 is already stored, so choosing it again must neither reset the two custom values nor
    // add an undo step.
    Choose(*game, 2);
    EXPECT_EQ(F(*game, "metalness"), 0.8f) << "the custom finish keeps its values";
    EXPECT_EQ(F(*game, "roughness"), 0.1f);

    ASSERT_TRUE(game->PaintControlClick("paintMode"));
    // Another finish writes its mode together with its own metalness and roughness, all in one
    // edit. The count is therefore one higher after both choices.
    Choose(*game, 1);
    EXPECT_EQ(F(*game, "paintMode"), 1.0f);
    EXPECT_EQ(F(*game, "metalness"), 0.15f);
    EXPECT_EQ(F(*game, "roughness"), 0.45f);
    EXPECT_EQ(articles.UndoCount(), steps + 1) << "the stored finish chosen again is no change";
}

TEST_F(PaintControlWindowTest, TheArticleAndTheCarChooseAmongTheSameFinishes)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    ASSERT_TRUE(game->PaintControlClick("paintMode"));
    // A copy, because the same dialog is used again for the car below.
    const std::vector<UiChoice> article = game->Context().choiceDialog.Options();
    // Closes the article's chooser without choosing, before the car's takes its place.
    game->Context().choiceDialog.Update(Cancel(), 0);
    game->ChooseBodyFinish();
    EXPECT_EQ(game->Context().choiceDialog.Options(), article);
    EXPECT_EQ(article, BodyFinish::Choices());
    ASSERT_EQ(article.size(), 3u);
    EXPECT_EQ(article[1].Label, "Del juego");
}

TEST_F(PaintControlWindowTest, TheTintTurnsTheFinishOnInTheSameStep)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    ArticleWorkspace& articles = game->ArticleModel();
    articles.Edit([](NativeArticle& article) { article.Model->Set("paintMode", std::int32_t{0}); }, true);
    const std::size_t steps = articles.UndoCount();
    const float inherit = F(*game, "inheritColor");
    // Values below 0.5 count as off, so the next click is sure to switch the tint on.
    ASSERT_LT(inherit, 0.5f);

    ASSERT_TRUE(game->PaintControlClick("inheritColor"));
    // With the finish at mode 0 the tint would have nothing to act on, so the click raises the
    // mode to 1 in the same edit.
    EXPECT_EQ(F(*game, "inheritColor"), 1.0f);
    EXPECT_EQ(F(*game, "paintMode"), 1.0f);
    EXPECT_EQ(articles.UndoCount(), steps + 1);
    articles.Undo();
    EXPECT_EQ(F(*game, "paintMode"), 0.0f) << "one undo step takes both back";
    EXPECT_EQ(F(*game, "inheritColor"), inherit);

    // Starts from mode 2 to show that a mode already on is not lowered to 1, neither by switching
    // the tint on nor by switching it off.
    articles.Edit([](NativeArticle& article) { article.Model->Set("paintMode", std::int32_t{2}); }, true);
    ASSERT_TRUE(game->PaintControlClick("inheritColor"));
    ASSERT_TRUE(game->PaintControlClick("inheritColor"));
    EXPECT_EQ(F(*game, "inheritColor"), 0.0f);
    EXPECT_EQ(F(*game, "paintMode"), 2.0f) << "switching it off leaves the mode";
}

TEST_F(PaintControlWindowTest, ProtectionFollowsTheSelectedPart)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    // Three parts, numbered 0 to 2.
    UseMesh(*game, 3);
    ArticleStudioState& studio = game->ArticleStudio();

    // Part 2 is protected before part 0, yet the list comes out as [0,2]: it is kept in order of
    // part number, not of clicks.
    studio.selectedPaintPart = 2;
    ASSERT_TRUE(game->PaintControlClick("paintProtected"));
    studio.selectedPaintPart = 0;
    ASSERT_TRUE(game->PaintControlClick("paintProtected"));
    EXPECT_EQ(JsonWriter::Compact(Model(*game).Get("paintProtected")), "[0,2]");
    // 7 is past the last part and becomes 2. That part is already protected, so the click takes it
    // off the list and leaves [0].
    studio.selectedPaintPart = 7;
    ASSERT_TRUE(game->PaintControlClick("paintProtected"));
    EXPECT_EQ(studio.selectedPaintPart, 2) << "clamped into the part count first";
    EXPECT_EQ(JsonWriter::Compact(Model(*game).Get("paintProtected")), "[0]");
}

TEST_F(PaintControlWindowTest, WithoutAPreviewModelThereIsNothingToProtectOrChoose)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    // The part count comes from the preview's renderer, so without one it is 0.
    game->ArticleStudio().articleRenderer.reset();
    ASSERT_EQ(game->PaintPartCount(), 0);
    const std::string before = JsonWriter::Compact(&Model(*game));
    const std::size_t steps = game->ArticleModel().UndoCount();
    // True means that the click was handled, even though there was no part to change.
    EXPECT_TRUE(game->PaintControlClick("paintProtected"));
    EXPECT_EQ(JsonWriter::Compact(&Model(*game)), before);
    EXPECT_EQ(game->ArticleModel().UndoCount(), steps);
    EXPECT_TRUE(game->PaintControlClick("paintPart"));
    EXPECT_FALSE(game->Context().choiceDialog.IsOpen()) << "a chooser without rows stays closed";
    EXPECT_FALSE(game->PaintControlClick("metalness")) << "sliders are the caller's";
}

TEST_F(PaintControlWindowTest, ChoosingAPartIsolatesItWithoutAnEdit)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    UseMesh(*game, 2);
    ArticleWorkspace& articles = game->ArticleModel();
    // The count and the model's text are both kept, since a choice of part must touch neither.
    const std::size_t steps = articles.UndoCount();
    const std::string before = JsonWriter::Compact(&Model(*game));

    ASSERT_TRUE(game->PaintControlClick("paintPart"));
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    EXPECT_EQ(dialog.Title(), "MATERIAL A INSPECCIONAR");
    ASSERT_EQ(dialog.Options().size(), 2u);
    // Labels count from 1 and rows from 0, so row 1 reads as Material 2.
    EXPECT_EQ(dialog.Options()[1].Label, "Material 2");
    Choose(*game, 1);
    // Choosing a part also turns its isolation on; the next click on the isolate control turns it
    // off again.
    EXPECT_EQ(game->ArticleStudio().selectedPaintPart, 1);
    EXPECT_TRUE(game->ArticleStudio().isolatePaintPart);

    ASSERT_TRUE(game->PaintControlClick("paintIsolate"));
    EXPECT_FALSE(game->ArticleStudio().isolatePaintPart);
    EXPECT_EQ(articles.UndoCount(), steps);
    EXPECT_EQ(JsonWriter::Compact(&Model(*game)), before);
}

TEST_F(PaintControlWindowTest, ADraggedTintReachesThePreviewBeforeTheRebuild)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    UseMesh(*game, 1);
    ArticleWorkspace& articles = game->ArticleModel();
    articles.Edit(
        [](NativeArticle& article) {
            article.Model->Set("paintMode", std::int32_t{2});
            article.Model->Set("red", 0.25f);
        },
        false);
    // Only the address matters here: the same renderer before and after means that the paint was
    // changed in place and the model was not loaded again.
    const CatalogRenderer& before = *game->ArticleStudio().articleRenderer;
    game->ApplyArticlePaintPreview();
    const CatalogRenderer& renderer = *game->ArticleStudio().articleRenderer;
    EXPECT_EQ(&renderer, &before) << "no rebuild";
    // The preview keeps its paints by name. The entry for the cannon must carry the edited mode,
    // and the edited red as the first component of its tint.
    const auto paint = renderer.Data().Paints.find("cannon");
    ASSERT_NE(paint, renderer.Data().Paints.end());
    EXPECT_EQ(paint->second.Mode, 2);
    EXPECT_EQ(paint->second.Tint.X, 0.25f);
}

TEST_F(PaintControlWindowTest, TheSpecialRowsDrawTheirOwnControls)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Cannon);
    const NativeArticle& article = *game->ArticleModel().Current();
    EditorContext& c = game->Context();
    // A colour unlikely to be used by the interface, so that a pixel differing from it was drawn
    // by the control.
    constexpr Color clear{1, 2, 3, 255};
    constexpr int y = 300;
    // Whether anything was drawn inside the control's rectangle.
    const auto drawn = [&](const ArticleField& field, bool& handled) {
        c.surface->Begin(2, 4);
        game->GraphicsDevice().Clear(clear);
        game->BeginUi();
        handled = game->DrawPaintControl(field, y, article);
        // Ends the batch before the pixels are read, as sprites may wait in it until then.
        c.spriteBatch->End();
        const RenderTarget2D& target = *c.surface->UiTarget();
        std::vector<Color> pixels(static_cast<std::size_t>(target.Width()) * target.Height());
        target.GetData(pixels);
        // The scan is given in interface units and scaled to the target. At 1280 wide the scale is
        // 1, and with y at 300 it covers rows 320 to 351 and columns 936 to 1237.
        const float scale = static_cast<float>(target.Width()) / 1280.0f;
        for (int py = static_cast<int>((y + 20) * scale); py < static_cast<int>((y + 52) * scale); ++py)
            for (int px = static_cast<int>(936 * scale); px < static_cast<int>(1238 * scale); ++px)
                if (pixels[static_cast<std::size_t>(py) * target.Width() + px] != clear) return true;
        return false;
    };
    int special = 0;
    for (const ArticleField& field : Rules::PaintFields()) {
        // Names the field in a failure, since all rows share the same checks.
        SCOPED_TRACE(field.Key);
        bool handled = false;
        const bool painted = drawn(field, handled);
        // A row must draw something exactly when it reports itself handled. One that claimed the
        // row but drew nothing would leave a gap, and one that drew without claiming it would be
        // drawn over by the caller.
        EXPECT_EQ(painted, handled);
        if (handled) ++special;
    }
    // Guards the loop as well: if no row were handled, the comparison above would still hold.
    EXPECT_EQ(special, 5);
}

} // namespace
} // namespace kitmoor::testing
