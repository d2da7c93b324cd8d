#pragma once

#include "shared/render/CatalogEffects.h"

#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// "--particle-layer-test": how the game's particle system shares its budget of live particles
// among an effect's own layers, headless and in memory. Failures leave Run uncaught.
struct ParticleLayerTests {
    static int Run();
    // An IoError "PARTICLE_LAYERS: " + label when the condition is false.
    static void Check(bool condition, std::string_view label);
    // One layer per count, layer i offset to x = 0.25 × i, as the explosion's or the nitro's layers.
    static CatalogEffects Effect(std::span<const int> counts, bool explosion);
    // The live particles of each own layer, told apart by their x offset.
    static std::vector<int> Counts(const CatalogEffects& effects, int layers);
};

} // namespace kitmoor
