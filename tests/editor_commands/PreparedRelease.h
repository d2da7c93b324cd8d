#pragma once

#include "shared/catalog/GarageCatalog.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor::testing {

// A prepared legacy release folder as the preparation step leaves it: "prepared.json", the
// snapshot "source-release.json", and the content-addressed files of "originals" and "prepared".
class PreparedRelease {
public:
    explicit PreparedRelease(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return folder_; }
    JsonNode& Items() { return *items_; }
    std::int32_t Release = 14;
    std::string Snapshot = "{\"legacyRelease\":14,\"items\":\"…\"}";

    // Stores the bytes in "originals" or "prepared" under their content address.
    std::string Original(std::span<const std::uint8_t> bytes, std::string_view extension) const;
    std::string Prepared(std::span<const std::uint8_t> bytes, std::string_view extension) const;
    // The 68-byte PNG in "prepared".
    std::string Thumbnail() const;
    // A tone of that length in "prepared".
    std::string Wave(double seconds = 0.25) const;
    // A small GLB of its own in "originals", told apart by the text.
    std::string Glb(std::string_view text) const;
    // A mesh of the parts' textures in "prepared".
    std::string Mesh(const std::vector<std::string>& partTextures) const;

    // A legacy entry: version 1, "common", an empty design and no factory equipment.
    static JsonPtr Source(std::string_view id, std::string_view type, std::string_view name);
    // Appends an item of the source with the thumbnail and empty "originals" and "sounds".
    JsonNode& Add(JsonPtr source);
    void Remove(std::size_t index);

    // The items of a whole shipped garage: its cars, wheels, cannons and tombstones under their
    // ids and source hashes, and 12 projectiles, nitros, explosions and engine sounds, the first
    // of each under the shipped item's id. Every mesh item has a GLB original; some sounds are
    // left out so they are synthesized.
    void AddShippedGarage(const GarageCatalog& shipped);

    // "prepared.json" with "sourceHash" of the snapshot, and the snapshot.
    void Write() const;

private:
    std::filesystem::path folder_;
    JsonPtr items_;
};

// Every regular file below the folder by its relative path, with its bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Tree(const std::filesystem::path& folder);
// The entries beside the path whose names start with its name and ".staging-".
std::vector<std::filesystem::path> StagingFolders(const std::filesystem::path& destination);

} // namespace kitmoor::testing
