#pragma once

#include "framework/math/Color.h"

#include <string_view>
#include <vector>

namespace kitmoor {

class CatalogEditorGame;
class CatalogRenderer;
class RenderCheck;

// What the paint checks share with their tests.
struct PaintRenders {
    static constexpr int Side = 320;

    // Field index of the selected car's calibration becomes value as one undo step of its document,
    // and the preview follows.
    static void Set(CatalogEditorGame& game, int index, float value);
    // The mesh alone under the studio light, framed from the front left at margin times its
    // diagonal, read back from the check's target.
    static std::vector<Color> Mesh(RenderCheck& check, CatalogRenderer& renderer, std::string_view key, float margin,
                                   float nearPlane);
    // The car preview's body as the body check renders it.
    static std::vector<Color> Body(CatalogEditorGame& game, RenderCheck& check);
};

} // namespace kitmoor
