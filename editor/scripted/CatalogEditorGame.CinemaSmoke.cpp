#include "editor/shell/CatalogEditorGame.h"

namespace kitmoor {

// Not built yet: the option says so before a window opens.
void CatalogEditorGame::CinemaSmokeStep() { Exit(); }

} // namespace kitmoor
