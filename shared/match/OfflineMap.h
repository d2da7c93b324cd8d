#pragma once

#include "framework/math/Vector3.h"
#include "shared/match/OnlineMap.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor {

// Where one car starts: its position and heading.
struct OfflineSpawn {
    Vector3 Position;
    float Yaw = 0.0f;

    bool operator==(const OfflineSpawn&) const = default;
};

// A plain arena map for offline play: its physics plus the starting points of each mode and the
// practice nitro crate, all checked to be drivable. A failed construction yields no map at all.
class OfflineMap {
public:
    OnlineMap Map;
    // Practice: the player, then the four targets.
    std::vector<OfflineSpawn> Spawns;
    // "ffa" and "chase": the player, then five bots.
    std::vector<OfflineSpawn> FfaSpawns;
    // "battle": the player, then nine bots.
    std::vector<OfflineSpawn> BattleSpawns;
    Vector3 Pickup;

    // Reads the map and its entry of "offline-maps.json" from the runtime data folder. Rupture floors
    // read no entry and have no spawns here.
    explicit OfflineMap(const std::string& mapId);
    // The same from a given folder.
    OfflineMap(const std::string& mapId, const std::filesystem::path& folder);
};

} // namespace kitmoor
