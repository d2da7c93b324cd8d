#pragma once

#include <filesystem>

namespace kitmoor {

class GraphicsDevice;

// The particle texture checks: the preparation of generated fixture models' textures for 512 and
// 1024 px, JPEG input, a small texture passed through, the 2 MiB fallback and the refusal of an
// oversized header. Prints nothing; raises "PARTICLE_TEXTURE_CHECK: ..." on the first failure.
struct ParticleTextureFixtures {
    // Writes the fixtures below the folder; returns the main fixture's path.
    static std::filesystem::path Run(GraphicsDevice& device, const std::filesystem::path& folder);
};

} // namespace kitmoor
