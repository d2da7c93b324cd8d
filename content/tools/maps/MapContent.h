#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor {

// Writes the arena maps of the runtime data folder from their sources: one physics document per
// map, "offline-maps.json", the rupture layouts and each map's art folder. Revisions, hashes, counts
// and bounds are all derived here, so the same sources always give the same bytes.
struct MapContent {
    // The map ids, in the order they are written.
    static const std::vector<std::string>& MapIds();

    // Reads "<map id>.json" of every map from the sources folder and writes the runtime folder's
    // documents; each written map is loaded back and a spawn that is not drivable fails the run.
    static void Generate(const std::filesystem::path& sources, const std::filesystem::path& runtime);
};

} // namespace kitmoor
