#include "editor/shell/CatalogEditorGame.h"

namespace kitmoor {

// Stand-ins until the render checks land.
void CatalogEditorGame::TransparencyGpuTests() {}

void CatalogEditorGame::ParticleVolumeGpuTests() {}

} // namespace kitmoor
