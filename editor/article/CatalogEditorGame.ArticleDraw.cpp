#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"

namespace kitmoor {

void CatalogEditorGame::DrawArticleStudio()
{
    DrawWholeFramePanel(
        EditorPalette::StudioDark,
        [this] {
            const ArticleWorkspace* articles = OpenArticleModel();
            if (articles) Text(articles->Notice(), 18.0f, 760.0f, 12.0f);
            if (!article_.studioError.empty()) Text(article_.studioError, 18.0f, 740.0f, 12.0f, EditorPalette::Error);
            DrawLoopEditor();
            context_.choiceDialog.Draw(*context_.ui);
        },
        true);
}

} // namespace kitmoor
