#include "editor/shell/CatalogEditorGame.h"

namespace kitmoor {

void CatalogEditorGame::RebuildArticle() {}

void CatalogEditorGame::ArticleEdit(const ArticleWorkspace::Change& change)
{
    ArticleModel().Edit(change, true);
    RebuildArticle();
}

void CatalogEditorGame::StopArticleAudio()
{
    StopLoopPreview();
}

void CatalogEditorGame::ToggleArticleAudio() {}

void CatalogEditorGame::ToggleArticlePlayback() { article_.previewPlaying = !article_.previewPlaying; }

BoundingBox CatalogEditorGame::ParticleBounds() const { return BoundingBox(); }

void CatalogEditorGame::LiveLayerUpdate(const JsonNode& emitter) { static_cast<void>(emitter); }

} // namespace kitmoor
