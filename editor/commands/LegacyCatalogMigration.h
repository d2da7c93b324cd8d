#pragma once

#include "support/JsonNode.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kitmoor {

// The one-time move of a prepared legacy release into a new, empty workspace: every item becomes a
// local car or article of the workspace's catalog. All or nothing: the workspace is built and
// verified in a staging folder beside the destination and moved into place with one rename; a
// failure leaves neither behind.
struct LegacyCatalogMigration {
    static constexpr std::string_view ValidatedLine =
        "MIGRATION_VALIDATED: 23 vehicles, 105 articles; references, calibration, meshes, textures, audio, native "
        "particles and source hashes.";
    static constexpr std::string_view UnchangedLine = "MIGRATION_UNCHANGED: existing workspace preserved";
    static constexpr std::string_view ReportFile = "migration-report.json";
    static constexpr int EffectsNeedingVisualReview = 24;
    // Items per garage category of a migrated catalog, in category order.
    static constexpr std::array<std::size_t, 8> ExpectedItems = {23, 35, 10, 12, 12, 12, 12, 12};
    static constexpr std::size_t ExpectedVehicles = 23;
    static constexpr std::size_t ExpectedArticles = 105;

    // The exit status: 0 when Import returns; any failure is one "MIGRATION_ERROR: " line on
    // standard error and 1.
    static int Run(const std::filesystem::path& prepared, const std::filesystem::path& workspace);
    // The whole migration, its report lines on standard output; the first problem throws.
    static void Import(const std::filesystem::path& prepared, const std::filesystem::path& workspace);
    // Checks a migrated workspace (or a staging folder) and prints the validation line.
    static void Verify(const std::filesystem::path& workspace);

    // "local-" for a car, else "article-"; then "migrated-" and 24 hex digits of the SHA-256 of
    // "<legacy type>:<legacy id>".
    static std::string Id(const JsonNode& source);
    // "common", "rare", "epic", "legendary" exactly; anything else is "Rareza desconocida".
    static std::string Rarity(const JsonNode* rarity);
    static float F(const JsonNode* design, std::string_view key, float fallback);
    // The particle layers of a nitro, explosion or projectile design.
    static JsonPtr Layers(std::string_view kind, const JsonNode& design);

    // Runs after the staging folder is verified, right before it is moved to the destination.
    using BeforeMoveHook = std::function<void(const std::filesystem::path& destination)>;
    static void SetBeforeMoveHookForTesting(BeforeMoveHook hook);
};

} // namespace kitmoor
