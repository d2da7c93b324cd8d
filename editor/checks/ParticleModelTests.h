#pragma once

#include "shared/render/CatalogEffects.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kitmoor {

class ArticleWorkspace;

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

    // "large-source.glb" in the folder: a one-group fixture grown to exactly 10 MiB by a trailing
    // chunk of a type no reader knows, which the importer must skip.
    static std::filesystem::path LargeSource(const std::filesystem::path& folder);

    // An IoError "PARTICLE_MODEL: " + label when the condition is false.
    static void Check(bool condition, std::string_view label);
    // The action must fail with invalid data; a normal return is an IoError
    // "PARTICLE_MODEL accepted " + label.
    static void Reject(const std::function<void()>& action, std::string_view label);
    // One recorded edit of the open article's first layer: the count and fixed motion values.
    static void Configure(ArticleWorkspace& workspace, std::int32_t count);
    // The game's particle system, seeded 17, over a fresh catalog with the open article equipped.
    static CatalogEffects Runtime(const ArticleWorkspace& workspace);
    // The three PBR fixtures: only the base colour survives the import, into the runtime model and
    // the public assets.
    static void PbrChecks(const std::filesystem::path& folder);
    // PbrChecks, then sizes, limits, editing history, persistence, the runtime's use of the models
    // and their budgets, in folders below the given one. Raises on the first failure.
    static void Cpu(const std::filesystem::path& folder);
};

} // namespace kitmoor
