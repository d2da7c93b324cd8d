/*
 * Drives the choice dialogs through a real editor window: open the studio on a kind with a fresh
 * article, call one of the game's choose methods, then feed the dialog key presses. The tests look
 * at the title, at the row marked as current, and at what a confirmed row changes in the article,
 * the studio state and the undo history. The marked row and the row under the cursor are separate
 * things, which matters when the stored value has no row. Without a display the tests are skipped.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/ArticleKinds.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Rules = ArticleStudioRules;

// Reads what the open dialog holds, so it must be called after the choose method has filled it.
std::vector<std::string> Labels(const NativeChoiceDialog& dialog)
{
    std::vector<std::string> labels;
    for (const UiChoice& row : dialog.Options()) labels.push_back(row.Label);
    return labels;
}

// One dialog object, kept in the game's context, serves all the lists. A reference taken once
// therefore shows whichever list was opened last.
class ArticleChoicesWindowTest : public EditorGameTest {
protected:
    // The studio open on the kind with a new article of it.
    std::unique_ptr<CatalogEditorGame> OpenStudio(int kind)
    {
        // Gives null when no window could be opened; the null is passed on and OPEN_STUDIO_OR_SKIP
        // turns it into a skipped test.
        auto game = Open(true);
        if (!game) return nullptr;
        game->EnterArticleStudio();
        game->SelectArticleKind(kind);
        game->ArticleModel().Create(Rules::Kind(kind));
        return game;
    }

    static NativeChoiceDialog& Dialog(CatalogEditorGame& game) { return game.Context().choiceDialog; }

    // Needs a current article, which OpenStudio has created.
    static const NativeArticle& Article(CatalogEditorGame& game) { return *game.ArticleModel().Current(); }

    // Moves the open dialog to the row and confirms it.
    static void Choose(CatalogEditorGame& game, int row)
    {
        // Moves one row at a time towards the target, as a user would. The loop ends only on the
        // exact row, so `row` must exist in the list that is open. A failed assertion here returns
        // from this helper alone, not from the test that called it.
        NativeChoiceDialog& dialog = Dialog(game);
        ASSERT_TRUE(dialog.IsOpen());
        while (dialog.SelectedIndex() != row) dialog.Update(Move(dialog.SelectedIndex() < row ? 1 : -1), 0);
        dialog.Update(Confirm(), 0);
        ASSERT_FALSE(dialog.IsOpen());
    }

    // Searches the emitter, audio and model tables in that order and returns a copy of the first
    // field with the key. The open tab plays no part, so a test can ask for a field that does not
    // belong to the tab it is on.
    static ArticleField Field(std::string_view key)
    {
        for (const std::vector<ArticleField>* table :
             {&ArticleKinds::EmitterFields(), &ArticleKinds::AudioFields(), &ArticleKinds::ModelFields()})
            for (const ArticleField& field : *table)
                if (field.Key == key) return field;
        // A misspelled key stops the test at once instead of passing as a parameter without
        // options.
        throw InvalidOperationError("no field " + std::string(key));
    }

    // The fallback of -1 tells an absent member apart from a stored 0, which is a real choice.
    static float LayerValue(CatalogEditorGame& game, std::string_view key)
    {
        return ArticleKinds::F(game.SelectedArticleLayer(), key, -1.0f);
    }
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave the test running with a null game. It also declares `game` for the lines that
// follow, and since it expands to two statements it cannot be the body of an unbraced loop or
// condition.
#define OPEN_STUDIO_OR_SKIP(game, kind)                                                                          \
    auto game = OpenStudio(kind);                                                                                \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(ArticleChoicesWindowTest, TemplateIsForgottenOnAKindChange)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Wheel);
    game->ChooseTemplate();
    NativeChoiceDialog& dialog = Dialog(*game);
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "BASE PARA UN NUEVO ARTÍCULO");
    EXPECT_EQ(dialog.Help(), "Elegir una base no modifica el artículo que estás editando.");
    EXPECT_EQ(Labels(dialog), (std::vector<std::string>{"Rueda A", "Rueda B"}));
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    // Copies the identifier before the choice, so the later comparison does not depend on the
    // article object staying the same.
    const std::string opened = *Article(*game).Id;
    Choose(*game, 1);
    EXPECT_EQ(game->ArticleStudio().templateIndex, 1);
    // The open article is not the base's business.
    EXPECT_EQ(*Article(*game).Id, opened);
    // Opened again, the list marks the row remembered from the last choice; cancelling then leaves
    // that memory alone.
    game->ChooseTemplate();
    EXPECT_EQ(dialog.CurrentIndex(), 1);
    dialog.Update(Cancel(), 0);

    game->SelectArticleKind(Rules::Tombstone);
    // The stored index is tested directly, because the dialog alone proves little here: with a
    // single row, a leftover 1 wrapped around the count would show row 0 as well.
    EXPECT_EQ(game->ArticleStudio().templateIndex, 0);
    game->ChooseTemplate();
    EXPECT_EQ(Labels(dialog), std::vector<std::string>{"Lápida A"});
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    dialog.Update(Cancel(), 0);

    // Sounds have no catalog base: nothing opens.
    game->SelectArticleKind(Rules::Sound);
    game->ChooseTemplate();
    EXPECT_FALSE(dialog.IsOpen());
}

TEST_F(ArticleChoicesWindowTest, UnknownRarityOpensWithNoRow)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Wheel);
    // Works on a clone, so the unknown rarity never enters the workspace and only the dialog gets
    // to see it.
    NativeArticle article = Article(*game).Clone();
    article.Rarity = "mitico";
    game->ChooseArticleRarity(article);
    const NativeChoiceDialog& dialog = Dialog(*game);
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "RAREZA");
    EXPECT_EQ(dialog.Help(), "Cómo se identifica este artículo en la colección.");
    // No row is marked as the present value, yet the cursor rests on row 0, so confirming at once
    // would choose the first rarity.
    EXPECT_EQ(dialog.CurrentIndex(), -1);
    EXPECT_EQ(dialog.SelectedIndex(), 0);

    article.Rarity = "epico";
    // The dialog is still open from the call above; opening it again replaces its state, and
    // "epico" is marked in row 2.
    game->ChooseArticleRarity(article);
    EXPECT_EQ(dialog.CurrentIndex(), 2);
}

TEST_F(ArticleChoicesWindowTest, ChoosingTheSameRarityAddsNoUndoStep)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Wheel);
    ArticleWorkspace& articles = game->ArticleModel();
    // The rest of the test depends on this: row 0 is "no change" only while the article is still
    // "comun".
    ASSERT_EQ(Article(*game).Rarity, "comun");
    const std::size_t before = articles.UndoCount();
    game->ChooseArticleRarity(Article(*game));
    Choose(*game, 0);
    EXPECT_EQ(articles.UndoCount(), before);

    game->ChooseArticleRarity(Article(*game));
    Choose(*game, 3);
    EXPECT_EQ(Article(*game).Rarity, "legendario");
    // Exactly one step for a real change. Confirming row 3 again below must leave the count at
    // this value.
    EXPECT_EQ(articles.UndoCount(), before + 1);
    game->ChooseArticleRarity(Article(*game));
    EXPECT_EQ(Dialog(*game).CurrentIndex(), 3);
    Choose(*game, 3);
    EXPECT_EQ(articles.UndoCount(), before + 1);
}

TEST_F(ArticleChoicesWindowTest, LayerDesignOpensWithNoRowAndReplacesTheSelectedLayer)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Nitro);
    game->SetArticleTab(ArticleTab::Effects);
    ArticleWorkspace& articles = game->ArticleModel();
    const std::size_t before = articles.UndoCount();
    game->ChooseEffectPreset();
    NativeChoiceDialog& dialog = Dialog(*game);
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "DISEÑO DE LA CAPA");
    // A layer does not show which design it came from, so the list opens without a marked row,
    // unlike the other lists.
    EXPECT_EQ(dialog.CurrentIndex(), -1);
    EXPECT_EQ(dialog.Options().size(), 6u);
    // Row 4 is the expanding tube, whose layer has shape 4. The whole layer is replaced, but this
    // counts as one undo step.
    Choose(*game, 4);
    EXPECT_EQ(game->ArticleStudio().presetIndex, 4);
    EXPECT_EQ(LayerValue(*game, "shape"), 4.0f);
    EXPECT_EQ(articles.UndoCount(), before + 1);

    // The same design chosen again still marks no row.
    game->ChooseEffectPreset();
    EXPECT_EQ(dialog.CurrentIndex(), -1);
    dialog.Update(Cancel(), 0);
}

// Takes four lists in a row on one article, each opened after the one before it was closed.
TEST_F(ArticleChoicesWindowTest, StatusAcquisitionLayerAndSpeed)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Explosion);
    NativeChoiceDialog& dialog = Dialog(*game);

    game->ChooseArticleStatus(Article(*game));
    EXPECT_EQ(dialog.Title(), "ESTADO DEL ARTÍCULO");
    // A new article is a draft, which is row 0.
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    Choose(*game, 1);
    EXPECT_EQ(Article(*game).Status, "ready");

    game->ChooseAcquisition(Article(*game));
    EXPECT_EQ(dialog.Title(), "FORMA DE OBTENERLO");
    EXPECT_EQ(dialog.Options().size(), 6u);
    // Row 1 is GRATUITO, stored as "free"; reopening must find the same row from the stored value.
    Choose(*game, 1);
    EXPECT_EQ(Article(*game).Acquisition, "free");
    game->ChooseAcquisition(Article(*game));
    EXPECT_EQ(dialog.CurrentIndex(), 1);
    dialog.Update(Cancel(), 0);

    // The new explosion already has one layer, so adding one makes two rows and gives the choice
    // something to change.
    game->ArticleEdit([](NativeArticle& article) { article.Emitters->Push(ArticleWorkspace::Preset(0)); });
    game->ChooseEffectLayer();
    EXPECT_EQ(Labels(dialog), (std::vector<std::string>{"Capa 1", "Capa 2"}));
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    Choose(*game, 1);
    EXPECT_EQ(game->ArticleStudio().selectedLayer, 1);

    game->ChoosePreviewSpeed();
    EXPECT_EQ(dialog.Title(), "VELOCIDAD DE VISTA PREVIA");
    // The preview starts at normal speed, the last of the three rows.
    EXPECT_EQ(dialog.CurrentIndex(), 2);
    Choose(*game, 0);
    EXPECT_EQ(game->ArticleStudio().previewSpeed, 0.25f);
}

TEST_F(ArticleChoicesWindowTest, SoundsAreNotSoldForMoney)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Sound);
    game->ChooseAcquisition(Article(*game));
    // Money is the last of the six rows for other kinds, so five rows with a different last label
    // show that it was the one left out.
    EXPECT_EQ(Labels(Dialog(*game)).size(), 5u);
    EXPECT_NE(Labels(Dialog(*game)).back(), "DINERO");
}

TEST_F(ArticleChoicesWindowTest, ParametersWithoutOptionsOpenNothing)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Projectile);
    game->SetArticleTab(ArticleTab::Effects);
    // The return value tells the caller whether a list was opened, so on false it can handle the
    // parameter in another way.
    EXPECT_FALSE(game->ChooseArticleParameter(Field("size")));
    EXPECT_FALSE(Dialog(*game).IsOpen());
    // The wave is chosen on the audio tab only.
    EXPECT_FALSE(game->ChooseArticleParameter(Field("wave")));
    // The shape does have options, but not on this tab.
    game->SetArticleTab(ArticleTab::Model);
    EXPECT_FALSE(game->ChooseArticleParameter(Field("shape")));
    EXPECT_FALSE(Dialog(*game).IsOpen());
}

TEST_F(ArticleChoicesWindowTest, ShapeOffersTheModelToNitroAndExplosionOnly)
{
    // `game` belongs to the loop body, so each editor is destroyed before the next one is opened.
    // A skip in the first pass ends the whole test.
    for (const int kind : {Rules::Projectile, Rules::Nitro, Rules::Explosion}) {
        OPEN_STUDIO_OR_SKIP(game, kind);
        game->SetArticleTab(ArticleTab::Effects);
        ASSERT_TRUE(game->ChooseArticleParameter(Field("shape"))) << kind;
        const NativeChoiceDialog& dialog = Dialog(*game);
        EXPECT_EQ(dialog.Title(), "FORMA DE PARTÍCULA");
        EXPECT_EQ(dialog.Help(), "La vista previa se actualiza al elegir.");
        const bool model = kind != Rules::Projectile;
        EXPECT_EQ(dialog.Options().size(), model ? 7u : 6u) << kind;
        EXPECT_EQ(Labels(dialog).back(), model ? "Modelo GLB" : "Burbuja") << kind;
        // The marked row is the layer's shape number itself, so the order of the labels must
        // follow the stored numbers.
        EXPECT_EQ(dialog.CurrentIndex(), static_cast<int>(LayerValue(*game, "shape")));
    }
}

TEST_F(ArticleChoicesWindowTest, ChosenParametersAreWrittenAsIntegers)
{
    OPEN_STUDIO_OR_SKIP(game, Rules::Projectile);
    game->SetArticleTab(ArticleTab::Effects);
    ArticleWorkspace& articles = game->ArticleModel();
    const std::size_t before = articles.UndoCount();

    ASSERT_TRUE(game->ChooseArticleParameter(Field("shape")));
    // The row number is what gets stored: row 4, "Aro tubular", becomes shape 4.
    Choose(*game, 4);
    EXPECT_EQ(LayerValue(*game, "shape"), 4.0f);
    EXPECT_EQ(articles.UndoCount(), before + 1);

    ASSERT_TRUE(game->ChooseArticleParameter(Field("thicknessMode")));
    EXPECT_EQ(Dialog(*game).Title(), "GROSOR DEL TUBO");
    Choose(*game, 2);
    // Fetched after the choice, so the node belongs to the layer as it is now. It must be a number
    // and not the label, because ParameterRow later turns it back into a row.
    const JsonNode* mode = game->SelectedArticleLayer()->Get("thicknessMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->IsNumber());
    EXPECT_EQ(mode->GetFloat(), 2.0f);
    // Each chosen parameter is one undo step, so two choices make two.
    EXPECT_EQ(articles.UndoCount(), before + 2);

    // The tab has to change first, since the wave has no options on the effects tab.
    game->SetArticleTab(ArticleTab::Audio);
    ASSERT_TRUE(game->ChooseArticleParameter(Field("wave")));
    EXPECT_EQ(Labels(Dialog(*game)), (std::vector<std::string>{"Seno", "Sierra", "Cuadrada"}));
    Choose(*game, 1);
    // The wave is kept in the article's audio object and not in the selected layer, so LayerValue
    // would not find it.
    EXPECT_EQ(ArticleKinds::F(Article(*game).Audio.get(), "wave", -1.0f), 1.0f);
}

} // namespace
} // namespace kitmoor::testing
