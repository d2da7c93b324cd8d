/*
 * Hands the engine thumbnail a callback that draws through this editor's own primitives. The
 * callback captures this, so it must not outlive the editor.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EngineThumbnail.h"

namespace kitmoor {

void CatalogEditorGame::DrawEngineThumbnail(float aspect) { EngineThumbnail::Draw(*context_.primitives, aspect); }

void CatalogEditorGame::CreateEngineThumbnail()
{
    engineThumbnail_ = EngineThumbnail::Create(GraphicsDevice(), *context_.primitives,
                                               [this](float aspect) { DrawEngineThumbnail(aspect); });
}

} // namespace kitmoor
