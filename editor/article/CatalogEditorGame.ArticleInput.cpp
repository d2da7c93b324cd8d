#include "editor/shell/CatalogEditorGame.h"

namespace kitmoor {

void CatalogEditorGame::UpdateArticleStudio()
{
    ArticleStudioStep(context_.dt);
    if (context_.Pressed(Keys::Escape)) LeaveArticleStudio();
}

} // namespace kitmoor
