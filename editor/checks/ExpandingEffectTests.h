#pragma once

#include "shared/render/CatalogEffects.h"
#include "support/JsonNode.h"

#include <span>
#include <string_view>

namespace kitmoor {

// "--expanding-effect-test": the growing tube and bubble shapes of explosion layers, from the
// particle system through a saved article to the game's catalog. Failures leave Run uncaught.
struct ExpandingEffectTests {
    static int Run();
    // An IoError "EXPANDING_EFFECT: " + label when the condition is false.
    static void Check(bool condition, std::string_view label);
    // Copies of the layers as the explosion's own layers of the shipped data, seeded 17.
    static CatalogEffects Effect(std::span<const JsonNode* const> layers);
};

} // namespace kitmoor
