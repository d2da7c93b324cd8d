#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kitmoor {

// The particle-model checks' shared pieces: the glTF body fixture that the car suites import too,
// and the one-pixel PNG they use as texture and thumbnail.
struct ParticleModelTests {
    // 68 bytes, 1 × 1 pixels.
    static const std::vector<std::uint8_t>& Png();

    // Writes "model-<groups>-<True|False>.glb" into the folder (created when missing): one
    // octahedron of 8 triangles per group with texture coordinates and a base-colour image (the
    // PNG fixture unless given). With pbr, a 3 MiB second image serves as normal, occlusion and
    // metallic-roughness map (the first one with sharedMaps), and the primitive appears twice;
    // emissive moves the colour into an emissive map. Returns the file's path.
    static std::filesystem::path Fixture(const std::filesystem::path& folder, int groups, bool animated,
                                         const std::optional<std::vector<std::uint8_t>>& png = std::nullopt,
                                         std::string_view mimeType = "image/png", bool pbr = false,
                                         bool sharedMaps = false, bool emissive = false);
};

} // namespace kitmoor
