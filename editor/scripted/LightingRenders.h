#pragma once

#include "framework/math/Color.h"

#include <vector>

namespace kitmoor {

class CatalogEditorGame;

// The 240 x 240 renders of the car preview and of the calibration course under both lights, in the
// order the check reads them.
struct LightingImages {
    // The studio preview under the game light, then under the studio light.
    std::vector<Color> Game;
    std::vector<Color> Studio;
    // The garage's picture of the car.
    std::vector<Color> Garage;
    // A picture forced to the game light while the studio light is selected.
    std::vector<Color> Thumbnail;
    // The course under the game light, then under the studio light.
    std::vector<Color> CourseGame;
    std::vector<Color> CourseStudio;
};

// Renders the selected car's preview and compares; the first failed comparison is an IoError with
// its "LIGHTING_GPU: " text. However it ends, the game light is selected again and the device is
// as it was.
LightingImages LightingRenders(CatalogEditorGame& game);

} // namespace kitmoor
