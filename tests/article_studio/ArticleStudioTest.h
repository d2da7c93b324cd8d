#pragma once

#include "editor/article/ArticleStudioRules.h"
#include "tests/editor_drive/DriveTest.h"

#include <string>

namespace kitmoor::testing {

// The editor window over the shipped catalog, whose pieces have the effects and sounds a preview
// needs, with an empty local catalog.
class ArticleStudioTest : public DriveTest {
protected:
    using Rules = ArticleStudioRules;

    // The studio on the kind with a new article of it, as the catalog home's "new" leaves it.
    static void NewArticle(CatalogEditorGame& game, int kind)
    {
        game.EnterArticleStudio();
        game.SelectArticleKind(kind);
        game.ArticleModel().Create(Rules::Kind(kind));
        game.Modes().catalogHomeOn = false;
        game.RebuildArticle();
    }

    static std::string CurrentId(CatalogEditorGame& game)
    {
        return game.ArticleModel().Current() ? game.ArticleModel().Current()->Id.value_or("") : "";
    }
};

#define STUDIO_OR_SKIP(game)                                                                                     \
    auto game = OpenShipped();                                                                                   \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing
