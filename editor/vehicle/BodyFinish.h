#pragma once

#include "shared/catalog/BodyCalibration.h"
#include "shared/ui/UiChoice.h"

#include <vector>

namespace kitmoor {

// The three paint finishes a car body or an article's model can take: the imported materials,
// the game's common finish, or a custom one.
struct BodyFinish {
    enum : int { Original = 0, Game = 1, Custom = 2 };
    static constexpr float GameMetalness = 0.15f;
    static constexpr float GameRoughness = 0.45f;

    static const std::vector<UiChoice>& Choices();
    // The row of the finish in effect.
    static int Current(const BodyCalibration& body);
    // The body with the chosen finish; the game's finish also brings its material values, the
    // others keep the stored ones.
    static BodyCalibration Chosen(const BodyCalibration& body, int index);
};

} // namespace kitmoor
