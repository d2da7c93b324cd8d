/*
 * Follows the import of a GLB model into a nitro's particle layer, from the file arriving to the
 * layer being written. Beginning an import only opens a dialog on how to treat the textures; the
 * choice made there does the work, and it can fail because the layer has gone or a texture is too
 * large. The tests therefore take the draft, undo count or workspace files beforehand and compare
 * them afterwards, since a refused import must leave no trace.
 */
#include "editor/article/ParticleModelInfo.h"
#include "shared/catalog/ParticleModel.h"
#include "support/JsonWriter.h"
#include "tests/article_paint/ArticleStudioTest.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GlbWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Rules = ArticleStudioRules;

// Adds to the studio fixture what the import tests share: a nitro with a known selection, a model
// file to import, and two ways to see whether anything was changed.
class ParticleModelImportWindowTest : public ArticleStudioTest {
protected:
    // A nitro with three layers, the third selected.
    std::unique_ptr<CatalogEditorGame> OpenNitro()
    {
        // Null means no window could be opened; the macro below turns that into a skipped test.
        auto game = OpenStudio(Rules::Nitro);
        if (!game) return nullptr;
        game->ArticleModel().Edit(
            [](NativeArticle& article) {
                article.Emitters = JsonNode::Array();
                for (int i = 0; i < 3; ++i) article.Emitters->Push(ArticleWorkspace::Preset(0));
            },
            true);
        // Set after the layers are replaced, so index 2 already exists when it is selected.
        game->ArticleStudio().selectedLayer = 2;
        return game;
    }

    // A one-triangle model textured by the picture.
    fs::path WriteModel(const std::string& name, const CraftedImages::Bytes& picture)
    {
        const fs::path path = folder / name;
        GlbModel::TexturedTriangle(picture).Save(path);
        return path;
    }

    // Collects paths only, so a file added or removed shows up, but one rewritten in place does
    // not. Directories are left out, which means that an empty folder does not count as a change.
    std::set<std::string> WorkspaceFiles() const
    {
        std::set<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Workspace()))
            if (entry.is_regular_file()) files.insert(entry.path().string());
        return files;
    }

    // The whole draft as compact text, so one string comparison covers every serialized value.
    static std::string Draft(CatalogEditorGame& game) { return JsonWriter::Compact(game.ArticleModel().Current()->Json().get()); }
};

// Has to be a macro, because GTEST_SKIP returns from the function it is written in and must end
// the test itself. It also declares the game variable in the test's scope, so it cannot serve as
// the body of an if without braces.
#define OPEN_NITRO_OR_SKIP(game)                                                                                 \
    auto game = OpenNitro();                                                                                     \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(ParticleModelImportWindowTest, ALayerGoneWhileChoosingIsNotImportedInto)
{
    OPEN_NITRO_OR_SKIP(game);
    const fs::path glb = WriteModel("model.glb", CraftedImages::Png(64, 64));
    game->BeginParticleModelImport(glb.string());
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    ASSERT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Title(), "COLOR DEL MODELO · SIN MAPAS PBR");
    EXPECT_EQ(dialog.Help(), "Se omiten normales, metal/rugosidad y oclusión. El GLB original se conserva.");
    ASSERT_EQ(dialog.Options().size(), 3u);
    EXPECT_EQ(dialog.Options()[2].Label, "Conservar resolución del color");

    // Drops the third layer while the dialog is open. Two remain, so the index 2 that was selected
    // when the import began no longer names a layer. The kept ones are cloned before the
    // assignment lets go of the array that holds them.
    game->ArticleModel().Edit(
        [](NativeArticle& article) {
            JsonPtr kept = JsonNode::Array();
            for (std::size_t i = 0; i < 2; ++i) kept->Push(article.Emitters->At(i)->Clone());
            article.Emitters = std::move(kept);
        },
        true);
    // Counted after the removal, which is an edit too, so the comparison below sees only what the
    // choice does.
    const std::size_t steps = game->ArticleModel().UndoCount();
    Choose(*game, 0);
    EXPECT_EQ(game->ArticleStudio().studioError, ParticleModelInfo::ReselectMessage);
    EXPECT_EQ(game->ArticleModel().UndoCount(), steps);
}

TEST_F(ParticleModelImportWindowTest, ALargeTextureNeedsTheOptimizer)
{
    OPEN_NITRO_OR_SKIP(game);
    const fs::path glb = WriteModel("big.glb", CraftedImages::Png(2048, 1024));
    // These snapshots are taken before the import begins, so they cover opening the dialog as well
    // as the refused choice.
    const std::string draft = Draft(*game);
    const std::size_t steps = game->ArticleModel().UndoCount();
    const std::set<std::string> files = WorkspaceFiles();

    // The import's own texture check comes first and names the particle limit.
    game->BeginParticleModelImport(glb.string());
    // Option 2 keeps the resolution, and a width of 2048 is over the limit of 1024. Option 0,
    // tried further down on the same file, succeeds.
    Choose(*game, 2);
    EXPECT_EQ(game->ArticleStudio().studioError, "Texturas de partículas: PNG/JPG hasta 1024 × 1024.");
    EXPECT_EQ(Draft(*game), draft);
    EXPECT_EQ(game->ArticleModel().UndoCount(), steps);
    EXPECT_EQ(WorkspaceFiles(), files);

    // Emptied by hand so that the next attempt is judged by its own outcome and not by this
    // message.
    game->ArticleStudio().studioError.clear();
    game->BeginParticleModelImport(glb.string());
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 2) << "the choice reopens on the last row";
    Choose(*game, 0);
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    // The whole import is a single undo step, although it brings in both a mesh and a texture.
    EXPECT_EQ(game->ArticleModel().UndoCount(), steps + 1);
    EXPECT_EQ(game->ArticleStudio().articleTab, ArticleTab::Effects);
    EXPECT_EQ(game->ArticleStudio().selectedLayer, 2);
    const std::optional<ParticleModel> model =
        ParticleModel::Parse(game->ArticleModel().Current()->Emitters->At(2)->Get("model"));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->Textures.size(), 1u);
    // A result of 0 from rfind with position 0 means the text starts with the prefix. The sizes in
    // between are left open, since they depend on how the picture is encoded.
    EXPECT_EQ(game->ArticleModel().Notice().rfind("COLOR: ", 0), 0u) << game->ArticleModel().Notice();
    EXPECT_NE(game->ArticleModel().Notice().find(" KiB · 0 MAPAS PBR OMITIDOS · ORIGINAL CONSERVADO"),
              std::string::npos);
    // The row chosen last is remembered: it was 2 after the refusal and is 0 after the successful
    // import.
    game->BeginParticleModelImport(glb.string());
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 0);
}

TEST_F(ParticleModelImportWindowTest, AGlbDroppedOnANitroAsksHowToPrepareItsTextures)
{
    OPEN_NITRO_OR_SKIP(game);
    const fs::path glb = WriteModel("dropped.glb", CraftedImages::Png(16, 16));
    const std::string draft = Draft(*game);
    // A drop leads to the same dialog as the import command, and the draft stays as it was until a
    // row is chosen.
    game->ArticleDrop(glb.string());
    EXPECT_TRUE(game->Context().choiceDialog.IsOpen());
    EXPECT_EQ(game->Context().choiceDialog.Title(), "COLOR DEL MODELO · SIN MAPAS PBR");
    EXPECT_EQ(Draft(*game), draft) << "nothing is imported before the choice";
    EXPECT_EQ(game->ArticleStudio().studioError, "");
}

TEST_F(ParticleModelImportWindowTest, TexturesAbove1024AreRefusedByTheirHeader)
{
    OPEN_NITRO_OR_SKIP(game);
    ImportedBody body;
    // Sizes of 16 and exactly 1024 pass, so the limit is inclusive and 1025 is the first width
    // refused.
    body.Textures.push_back({"a.png", CraftedImages::Png(16, 16)});
    EXPECT_NO_THROW(game->ValidateParticleModelTextures(body));
    body.Textures.push_back({"b.png", CraftedImages::Png(1024, 1024)});
    EXPECT_NO_THROW(game->ValidateParticleModelTextures(body));
    // Only the header: decoding it would fail with another message.
    CraftedImages::Bytes header = CraftedImages::Png(1025, 8, 0, 0);
    // The PNG signature takes 8 bytes and the IHDR chunk 25, so 33 bytes hold the dimensions and
    // no pixel data.
    header.resize(33);
    body.Textures.push_back({"c.png", header});
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { game->ValidateParticleModelTextures(body); }),
              ParticleModelInfo::TextureRefusal);
}

} // namespace
} // namespace kitmoor::testing
