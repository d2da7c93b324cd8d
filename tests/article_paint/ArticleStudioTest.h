#pragma once

#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/GarageThumbnails.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// The article studio of a real window, open on a new article of one kind.
class ArticleStudioTest : public EditorGameTest {
protected:
    // Null when there is no display.
    std::unique_ptr<CatalogEditorGame> OpenStudio(int kind)
    {
        auto game = Open(false);
        if (!game) return nullptr;
        game->EnterArticleStudio();
        game->SelectArticleKind(kind);
        ArticleWorkspace& articles = game->ArticleModel();
        const std::string_view name = ArticleStudioRules::Kind(kind);
        if (const std::optional<std::string> id = articles.Catalog().Id(ArticleKinds::Row(name), 0))
            articles.Create(name, *id);
        else articles.Create(name);
        return game;
    }

    // A preview renderer whose model mesh for the kind has the given number of parts.
    static void UsePreview(CatalogEditorGame& game, int parts)
    {
        const GarageSelection& selection = game.Context().carModel->Selection();
        auto data = std::make_shared<CatalogData>(game.ArticleModel().Catalog().Compose(selection));
        const std::string key = GarageThumbnails::Mesh(*data, ArticleKinds::Row(game.ArticleKind()));
        CatalogRenderer::PreloadedParts preloaded;
        for (int i = 0; i < parts; ++i)
            preloaded[key].push_back({"", Vector3(1, 1, 1), 1, 0.5f, 0, true, std::vector<CatalogVertex>(3)});
        game.ArticleStudio().articleRenderer =
            std::make_unique<CatalogRenderer>(game.GraphicsDevice(), data, std::nullopt, &preloaded);
    }

    static void Choose(CatalogEditorGame& game, int row)
    {
        NativeChoiceDialog& dialog = game.Context().choiceDialog;
        ASSERT_TRUE(dialog.IsOpen());
        while (dialog.SelectedIndex() != row) dialog.Update(Move(dialog.SelectedIndex() < row ? 1 : -1), 0);
        dialog.Update(Confirm(), 0);
    }

    static const JsonNode& Model(CatalogEditorGame& game) { return *game.ArticleModel().Current()->Model; }
};

#define OPEN_STUDIO_OR_SKIP(game, kind)                                                                          \
    auto game = OpenStudio(kind);                                                                                \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing
