/*
 * Builds an offline map by loading its physics and then, for maps that are not rupture floors, the
 * starting points and pickup from a JSON entry with the same id. The entry must carry the map's
 * physics revision, and its points must be walkable on a navigation grid built from that map's
 * world. Each failed check throws from the constructor, so later code can index the spawn lists by
 * their fixed sizes.
 */
#include "shared/match/OfflineMap.h"

#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/match/GridNavigator.h"
#include "shared/online/OnlineVehicleState.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"

#include <cmath>

namespace kitmoor {

namespace {

// Runs in the member initialiser, so an unsupported id is rejected before any map is built from
// the folder.
OnlineMap LoadMap(const std::string& mapId, const std::filesystem::path& folder)
{
    if (!OnlineMap::Supported(mapId)) throw InvalidArgumentError("Offline map: practice, living, bedroom or garden");
    return OnlineMap(mapId, folder);
}

std::vector<OfflineSpawn> ReadSpawns(const JsonNode* entry, std::string_view name)
{
    std::vector<OfflineSpawn> spawns;
    const JsonNode* array = entry->Get(name);
    // A missing or non-array list comes back empty and is then refused by the count check in Safe.
    if (!array || !array->IsArray()) return spawns;
    for (const JsonPtr& item : array->Items()) {
        spawns.push_back({OnlineVehicleState::Vector(item.get(), "x", "y", "z"),
                          static_cast<float>(WireProtocol::N(item.get(), "yaw", 0.0))});
    }
    return spawns;
}

bool Safe(const GridNavigator& grid, const std::vector<OfflineSpawn>& spawns, std::size_t count)
{
    // The count must match exactly; extra spawns are refused just like missing ones.
    if (spawns.size() != count) return false;
    for (const OfflineSpawn& spawn : spawns) {
        if (!grid.PointWalkable(spawn.Position.X, spawn.Position.Z, 0.0) || !std::isfinite(spawn.Yaw)) return false;
    }
    return true;
}

} // namespace

OfflineMap::OfflineMap(const std::string& mapId) : OfflineMap(mapId, CatalogData::DefaultPath()) {}

OfflineMap::OfflineMap(const std::string& mapId, const std::filesystem::path& folder) : Map(LoadMap(mapId, folder))
{
    // Rupture floors leave here with empty spawn lists and a default pickup position.
    if (OnlineMap::IsRupture(mapId)) return;

    const JsonPtr document = JsonReader::Parse(Files::ReadAllText(folder / "offline-maps.json"));
    // Each level is tested before use, so a document of the wrong shape ends in the missing-entry
    // error below.
    const JsonNode* maps = document && document->IsObject() ? document->Get("maps") : nullptr;
    const JsonNode* entry = nullptr;
    if (maps && maps->IsArray()) {
        for (const JsonPtr& item : maps->Items()) {
            if (WireProtocol::S(item.get(), "id", "") == mapId) {
                entry = item.get();
                break;
            }
        }
    }
    if (!entry) throw InvalidOperationError("No offline map entry for " + mapId);
    // Positions belong to one state of the map's geometry, so a differing revision is refused even
    // if the points might still be walkable.
    if (WireProtocol::S(entry, "physicsRevision", "") != Map.PhysicsRevision) {
        throw InvalidDataError("Offline spawns do not match map physics");
    }

    Spawns = ReadSpawns(entry, "spawns");
    FfaSpawns = ReadSpawns(entry, "ffaSpawns");
    BattleSpawns = ReadSpawns(entry, "battleSpawns");
    Pickup = OnlineVehicleState::Vector(entry->Get("pickup"), "x", "y", "z");

    // The bots' own grid, so a spawn that passes here is one they can leave.
    const GridNavigator grid(*Map.World, GridNavigator::ArenaCellSize, GridNavigator::ArenaClearance);
    // Five is the player plus four targets. The pickup is checked too, since a crate on blocked
    // ground could not be reached.
    if (!Safe(grid, Spawns, 5) || !grid.PointWalkable(Pickup.X, Pickup.Z, 0.0)) {
        throw InvalidDataError("Unsafe offline spawns");
    }
    if (!Safe(grid, FfaSpawns, 6)) throw InvalidDataError("Unsafe FFA spawns");
    if (!Safe(grid, BattleSpawns, 10)) throw InvalidDataError("Unsafe team spawns");
}

} // namespace kitmoor
