/*
 * Turns an arena's JSON document into a PhysicsWorld and decides which map ids, modes and
 * revisions go together. The constructor refuses an unknown id before it touches the disk, checks
 * the id written in the document, copies the revision strings and then builds the world from the
 * three geometry lists. Validate later holds a match description against those stored strings,
 * while the static functions work on ids alone and need no loaded map.
 */
#include "shared/match/OnlineMap.h"

#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/match/OnlineModes.h"
#include "shared/ui/GameText.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Numbers.h"

#include <utility>
#include <vector>

namespace kitmoor {

namespace {

// Geometry is stored in floats, so the double from the document is narrowed here, with 0 as the
// fallback.
float F(const JsonNode* node, std::string_view name) { return static_cast<float>(WireProtocol::N(node, name, 0.0)); }

// The callers expect a whole map or an exception, so a missing list is not read as empty.
const JsonNode& RequiredArray(const JsonNode* document, std::string_view name)
{
    const JsonNode* array = document ? document->Get(name) : nullptr;
    if (!array || !array->IsArray()) {
        throw InvalidDataError("Map physics document has no \"" + std::string(name) + "\" array");
    }
    return *array;
}

PhysicsObstacle ReadObstacle(const JsonNode* node)
{
    PhysicsObstacle obstacle;
    const float minX = F(node, "minX");
    const float minY = F(node, "minY");
    const float minZ = F(node, "minZ");
    const float maxX = F(node, "maxX");
    const float maxY = F(node, "maxY");
    const float maxZ = F(node, "maxZ");
    obstacle.Bounds = BoundingBox(Vector3(minX, minY, minZ), Vector3(maxX, maxY, maxZ));
    // Box and circle fields are read whatever the shape is: ProjectileCollision::Obstacle takes a
    // circle's height from Bounds and its outline from X, Z and Radius.
    obstacle.IsCircle = WireProtocol::S(node, "shape", "") == "circle";
    obstacle.X = F(node, "x");
    obstacle.Z = F(node, "z");
    obstacle.Radius = F(node, "radius");
    // Absent means solid: only an explicit false lets cars through.
    const JsonNode* side = node ? node->Get("vehicleSideCollision") : nullptr;
    obstacle.Solid = side == nullptr || WireProtocol::B(node, "vehicleSideCollision");
    return obstacle;
}

Ramp ReadRamp(const JsonNode* node)
{
    Ramp ramp;
    ramp.X = F(node, "x");
    ramp.Z = F(node, "z");
    ramp.Width = F(node, "width");
    ramp.Depth = F(node, "depth");
    ramp.Height = F(node, "height");
    ramp.RotationY = F(node, "rotationY");
    return ramp;
}

Trampoline ReadTrampoline(const JsonNode* node)
{
    Trampoline trampoline;
    trampoline.X = F(node, "x");
    trampoline.Z = F(node, "z");
    trampoline.Radius = F(node, "radius");
    trampoline.Height = F(node, "height");
    trampoline.BounceVelocity = F(node, "bounceVelocity");
    return trampoline;
}

} // namespace

OnlineMap::OnlineMap(const std::string& mapId) : OnlineMap(mapId, CatalogData::DefaultPath()) {}

OnlineMap::OnlineMap(const std::string& mapId, const std::filesystem::path& folder)
{
    // This has to come before the path is built, so that only a known id becomes part of a file
    // name.
    if (!Supported(mapId)) throw InvalidDataError("MAPA NO DISPONIBLE: " + mapId);
    const JsonPtr document = JsonReader::Parse(Files::ReadAllText(folder / (mapId + ".json")));
    const JsonNode* root = document.get();
    // The document must name itself as the file does; a garden document stored as living.json is
    // refused.
    if (WireProtocol::S(root, "id", "") != mapId) throw InvalidDataError("MAPA FISICO INCORRECTO");

    Id = mapId;
    PhysicsRevision = WireProtocol::S(root, "physicsRevision", "");
    RuptureLayoutRevision = WireProtocol::S(root, "ruptureLayoutRevision", "");
    ArenaSha256 = WireProtocol::S(root, "arenaSha256", "");
    // The number arrives as a double and is saturated, because a plain cast of a value outside the
    // int range is undefined.
    ReleaseVersion = Numbers::SaturateToInt32(WireProtocol::N(root->Get("release"), "version", 0.0));

    const float width = F(root, "width");
    const float depth = F(root, "depth");
    const float groundHeight = F(root, "groundHeight");
    std::vector<PhysicsObstacle> obstacles;
    // An empty list is accepted and adds nothing, while a missing one throws out of the
    // constructor, so no half-read map is left behind.
    for (const JsonPtr& item : RequiredArray(root, "obstacles").Items()) obstacles.push_back(ReadObstacle(item.get()));
    std::vector<Ramp> ramps;
    for (const JsonPtr& item : RequiredArray(root, "ramps").Items()) ramps.push_back(ReadRamp(item.get()));
    std::vector<Trampoline> trampolines;
    for (const JsonPtr& item : RequiredArray(root, "trampolines").Items()) {
        trampolines.push_back(ReadTrampoline(item.get()));
    }
    // The six-field constructor validates, so an inverted box is refused here rather than mid-match.
    World = std::make_shared<PhysicsWorld>(width, depth, groundHeight, std::move(obstacles), std::move(ramps),
                                           std::move(trampolines));
}

bool OnlineMap::Supported(std::string_view mapId)
{
    return mapId == "living" || mapId == "bedroom" || mapId == "garden" || IsRupture(mapId);
}

bool OnlineMap::IsRupture(std::string_view mapId) { return mapId == "rupture-void" || mapId == "rupture-storm"; }

std::string OnlineMap::ForMode(std::string_view mapId, std::string_view mode)
{
    const bool rupture = mode == "rupture";
    // The map stays when map and mode agree on being rupture or not. Otherwise a default steps in:
    // "garden" with "rupture" gives "rupture-void", and "rupture-storm" with "ffa" gives "living".
    // The id itself is not checked, so an unknown one comes back unchanged for a mode other than
    // rupture.
    if (IsRupture(mapId) == rupture) return std::string(mapId);
    return rupture ? "rupture-void" : "living";
}

std::string OnlineMap::DisplayName(std::string_view mapId)
{
    if (mapId == "living") return "LIVING";
    if (mapId == "bedroom") return "DORMITORIO";
    if (mapId == "garden") return "JARDIN";
    if (mapId == "rupture-void") return GameText::Get("map.void", "VACIO");
    if (mapId == "rupture-storm") return "TORMENTA";
    throw InvalidArgumentError("Unknown map");
}

void OnlineMap::Validate(const JsonNode* match) const
{
    const std::string mode = WireProtocol::S(match, "mode", "");
    // The last test works both ways: a rupture map refuses "battle", and "living" refuses
    // "rupture".
    if (WireProtocol::S(match, "mapId", "") != Id || !OnlineModes::Supported(mode) ||
        IsRupture(Id) != (mode == "rupture")) {
        throw InvalidDataError("MAPA O MODO NO DISPONIBLE EN ESTA PRUEBA");
    }
    // The layout revision counts on rupture maps only; on the others a difference in it is
    // ignored.
    if (WireProtocol::S(match, "physicsRevision", "") != PhysicsRevision ||
        (IsRupture(Id) && WireProtocol::S(match, "ruptureLayoutRevision", "") != RuptureLayoutRevision)) {
        throw InvalidDataError("MAPA INCOMPATIBLE: ACTUALIZA CLIENTE Y SERVIDOR LOCAL");
    }
}

} // namespace kitmoor
