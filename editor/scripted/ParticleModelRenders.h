#pragma once

#include <optional>
#include <string>

namespace kitmoor {

class CatalogEffects;
class GraphicsDevice;

// The model particles' render check, over a pool that holds at least three particles of one
// imported model.
struct ParticleModelRenders {
    // Particles 0 to 2 side by side, one a cell, at rest: the middle one tinted pure blue, the last
    // a quarter opaque.
    static void Place(CatalogEffects& effects);
    // Raises "PARTICLE_MODEL_GPU: ..." on the first failed test: a cell without geometry, colours
    // that are not the model's, its tint or its opacity, more than one draw or texture. With a
    // capture path the image is written beside it and announced.
    static void Run(GraphicsDevice& device, const std::optional<std::string>& capturePath,
                    const CatalogEffects& effects);
};

} // namespace kitmoor
