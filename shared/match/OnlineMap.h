#pragma once

#include "core/PhysicsWorld.h"
#include "support/JsonNode.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kitmoor {

// One arena map: its physics document read into a world, with the revision strings that online play
// compares with the match server. Also the static knowledge of which maps exist.
class OnlineMap {
public:
    std::string Id;
    std::string PhysicsRevision;
    std::string RuptureLayoutRevision;
    std::string ArenaSha256;
    int ReleaseVersion = 0;
    // Shared with the cars that drive on it.
    std::shared_ptr<PhysicsWorld> World;

    // Reads "<mapId>.json" from the runtime data folder; nothing is cached, each call reads the file.
    explicit OnlineMap(const std::string& mapId);
    // The same from a given folder.
    OnlineMap(const std::string& mapId, const std::filesystem::path& folder);

    // "living", "bedroom", "garden", "rupture-void" or "rupture-storm".
    static bool Supported(std::string_view mapId);
    static bool IsRupture(std::string_view mapId);
    // The map to play a mode on: rupture floors only for "rupture", and "rupture" only on one.
    static std::string ForMode(std::string_view mapId, std::string_view mode);
    // The name shown to players; an unknown id is an InvalidArgumentError "Unknown map".
    static std::string DisplayName(std::string_view mapId);

    // Returns normally when the server's match description fits this map and its revisions.
    void Validate(const JsonNode* match) const;
};

} // namespace kitmoor
