/*
 * Shared base for tests of the article studio's paint controls. OpenStudio gives a window with one
 * new article, UseMesh swaps its model for a generated one with a known number of paintable parts,
 * and Choose answers an open choice dialog. Tests start with OPEN_STUDIO_OR_SKIP, because
 * everything else needs the window.
 */
#pragma once

#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/GarageThumbnails.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/fixtures/GlbWriter.h"
#include "tests/editor_shell/ReadableEffects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// The article studio of a real window, open on a new article of one kind, over cars whose
// effects the particle system reads.
class ArticleStudioTest : public EditorGameTest {
protected:
    ArticleStudioTest() { UseReadableEffects(garage); }

    // Null when there is no display.
    std::unique_ptr<CatalogEditorGame> OpenStudio(int kind)
    {
        auto game = Open(false);
        if (!game) return nullptr;
        game->EnterArticleStudio();
        game->SelectArticleKind(kind);
        ArticleWorkspace& articles = game->ArticleModel();
        const std::string_view name = ArticleStudioRules::Kind(kind);
        // Starts from the first catalog entry of the kind when there is one, otherwise from the
        // kind's defaults.
        if (const std::optional<std::string> id = articles.Catalog().Id(ArticleKinds::Row(name), 0))
            articles.Create(name, *id);
        else articles.Create(name);
        game->RebuildArticle();
        EXPECT_EQ(game->ArticleStudio().studioError, "");
        return game;
    }

    // The article's model becomes an imported mesh of that many parts, and the preview shows it.
    void UseMesh(CatalogEditorGame& game, int parts)
    {
        GlbModel model;
        for (int part = 0; part < parts; ++part) {
            // Each part is one triangle on its own node, shifted by one along x so that the parts
            // do not coincide.
            const float x = static_cast<float>(part);
            const float positions[] = {x, 0, 0, x + 1, 0, 0.5f, x, 1, 1};
            JsonPtr node = JsonNode::Object();
            node->Set("mesh", std::int32_t{model.Mesh(model.Floats(positions, "VEC3"))});
            model.Scene(model.Node(std::move(node)));
        }
        const std::filesystem::path path = folder / ("parts-" + std::to_string(parts) + ".glb");
        model.Save(path);
        game.ArticleModel().ImportMesh(path);
        game.RebuildArticle();
        ASSERT_EQ(game.ArticleStudio().studioError, "");
        // Part numbers used by the tests are valid only if the preview kept every part separate.
        ASSERT_EQ(game.PaintPartCount(), parts);
    }

    // Steps the selection one row per update, then confirms. From row 0, row 2 takes two moves
    // down. The row must exist, since the loop ends only on reaching it.
    static void Choose(CatalogEditorGame& game, int row)
    {
        NativeChoiceDialog& dialog = game.Context().choiceDialog;
        ASSERT_TRUE(dialog.IsOpen());
        while (dialog.SelectedIndex() != row) dialog.Update(Move(dialog.SelectedIndex() < row ? 1 : -1), 0);
        dialog.Update(Confirm(), 0);
    }

    static const JsonNode& Model(CatalogEditorGame& game) { return *game.ArticleModel().Current()->Model; }
};

// Skips from within the test body and leaves the window in a variable there.
#define OPEN_STUDIO_OR_SKIP(game, kind)                                                                          \
    auto game = OpenStudio(kind);                                                                                \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing
