#pragma once

#include <string>

namespace kitmoor {

// The particle-model import's own state: the texture handling last chosen, which the next choice
// opens on, and what the last preparation did to the textures.
struct ParticleModelImportState {
    // 0 up to 512 px, 1 up to 1024 px, 2 as read.
    int particleTextureChoice = 0;
    std::string summary;
};

} // namespace kitmoor
