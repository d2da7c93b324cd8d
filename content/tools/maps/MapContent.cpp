/*
 * Turns authored map files into the runtime data of the game. For each map the source is read into
 * a world and a style, the world is hashed into a revision, and then the map document, the art and
 * either a spawn entry or a rupture layout are written. The hashes run one way: the layout names
 * the physics revision, and the document names the layout's hash, so the steps cannot be
 * reordered. Bad data throws an error naming the map, and files written up to then stay. At the
 * end the results are loaded again through the classes for offline and online play.
 */
#include "content/tools/maps/MapContent.h"

#include "content/tools/maps/MapArtBuilder.h"
#include "shared/match/GridNavigator.h"
#include "shared/match/OfflineMap.h"
#include "shared/match/OnlineMap.h"
#include "shared/match/OnlineRupture.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

namespace kitmoor {

namespace {

// Spawns keep this much more room than the check needs, so a car can turn away from a wall.
constexpr double SpawnMargin = 0.6;
// Smallest distance between two cars of the same spawn list, centre to centre.
constexpr double SpawnSpacing = 3.5;
// Cars start slightly above the ground instead of exactly on it.
constexpr float SpawnLift = 0.02f;
constexpr float PickupLift = 0.52f;
// Counts the vertices of all six stages together. They are not indexed, so each quad counts as
// six.
constexpr std::size_t MaxLayoutVertices = 10000;

using Rgb = MapArtStyle::Rgb;

// Marked as not returning, so the helpers below can use a value straight after their check.
[[noreturn]] void Fail(const std::string& mapId, const std::string& what)
{
    throw InvalidDataError("Map source " + mapId + ": " + what);
}

// The reference points into the parsed document and is valid only while that document lives.
const JsonNode& Member(const JsonNode& node, std::string_view name, const std::string& mapId)
{
    const JsonNode* member = node.Get(name);
    if (!member) Fail(mapId, "missing \"" + std::string(name) + "\"");
    return *member;
}

float Num(const JsonNode& node, std::string_view name, const std::string& mapId)
{
    const JsonNode& member = Member(node, name, mapId);
    if (!member.IsNumber()) Fail(mapId, "\"" + std::string(name) + "\" is not a number");
    return member.GetFloat();
}

// For optional members. A member of the wrong type also gives the fallback, without an error:
// "bottom": "2" counts as 0 because it is a string.
float NumOr(const JsonNode& node, std::string_view name, float fallback)
{
    const JsonNode* member = node.Get(name);
    return member && member->IsNumber() ? member->GetFloat() : fallback;
}

std::vector<float> Numbers(const JsonNode& node, std::string_view name, std::size_t count, const std::string& mapId)
{
    const JsonNode& member = Member(node, name, mapId);
    // The count must match exactly, which lets callers index the result without further checks.
    if (!member.IsArray() || member.Count() != count) Fail(mapId, "\"" + std::string(name) + "\" needs " + std::to_string(count) + " numbers");
    std::vector<float> values;
    for (const JsonPtr& item : member.Items()) {
        if (!item || !item->IsNumber()) Fail(mapId, "\"" + std::string(name) + "\" needs numbers");
        values.push_back(item->GetFloat());
    }
    return values;
}

const std::vector<JsonPtr>& Items(const JsonNode& node, std::string_view name, const std::string& mapId)
{
    const JsonNode& member = Member(node, name, mapId);
    if (!member.IsArray()) Fail(mapId, "\"" + std::string(name) + "\" is not an array");
    return member.Items();
}

Rgb Color(const JsonNode& node, std::string_view name, const std::string& mapId)
{
    const JsonNode& member = Member(node, name, mapId);
    // Anything but a string becomes an empty text, which the length check then refuses with the
    // same message.
    const std::string text = member.IsString() ? member.GetString() : "";
    unsigned value = 0;
    char tail = 0;
    // The extra %c catches text after the digits. "#12g456" has the right length, but sscanf stops
    // at the g and stores it in tail, which gives 2 matches instead of 1.
    if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x%c", &value, &tail) != 1) {
        Fail(mapId, "\"" + std::string(name) + "\" is not a #rrggbb colour");
    }
    // The casts keep the lowest byte of each shift: #ff8000 gives 255, 128 and 0.
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::string ColorText(Rgb color)
{
    // Seven characters and the closing zero fill the buffer exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color[0], color[1], color[2]);
    return text;
}

JsonPtr Triple(float x, float y, float z)
{
    JsonPtr array = JsonNode::Array();
    array->Push(x);
    array->Push(y);
    array->Push(z);
    return array;
}

JsonPtr ObstacleJson(const PhysicsObstacle& obstacle)
{
    // Both shapes write the same set of fields, and "shape" tells a reader which of them matter.
    // This is part of the hashed physics, so a renamed or added field changes the revision of each
    // map with obstacles.
    JsonPtr node = JsonNode::Object();
    node->Set("shape", obstacle.IsCircle ? "circle" : "box");
    node->Set("minX", obstacle.Bounds.Min.X);
    node->Set("minY", obstacle.Bounds.Min.Y);
    node->Set("minZ", obstacle.Bounds.Min.Z);
    node->Set("maxX", obstacle.Bounds.Max.X);
    node->Set("maxY", obstacle.Bounds.Max.Y);
    node->Set("maxZ", obstacle.Bounds.Max.Z);
    node->Set("x", obstacle.X);
    node->Set("z", obstacle.Z);
    node->Set("radius", obstacle.Radius);
    // The collision flag takes part in the hash, so switching "solid" in a source gives a new
    // physics revision even though no size changed.
    node->Set("vehicleSideCollision", obstacle.Solid);
    return node;
}

JsonPtr BoxJson(const BoundingBox& box)
{
    JsonPtr node = JsonNode::Object();
    node->Set("minX", box.Min.X);
    node->Set("minY", box.Min.Y);
    node->Set("minZ", box.Min.Z);
    node->Set("maxX", box.Max.X);
    node->Set("maxY", box.Max.Y);
    node->Set("maxZ", box.Max.Z);
    return node;
}

// The authored map: its world and what the art and the spawn placement need.
struct MapSource {
    std::string Id;
    int Release = 0;
    PhysicsWorld World;
    MapArtStyle Style;
    // Borrowed from Document and valid as long as it. Moving the struct is fine, since the node
    // itself stays where it is on the heap.
    const JsonNode* Root = nullptr;
    JsonPtr Document;
};

MapSource ReadSource(const std::filesystem::path& sources, const std::string& mapId)
{
    MapSource map;
    map.Document = JsonReader::Parse(Files::ReadAllText(sources / (mapId + ".json")));
    if (!map.Document || !map.Document->IsObject()) Fail(mapId, "not a JSON object");
    const JsonNode& root = *map.Document;
    map.Root = map.Document.get();
    const JsonNode& id = Member(root, "id", mapId);
    // The id names the output files and drives the choice between the kinds of map, so a source
    // copied under a new name without a new id is refused.
    if (!id.IsString() || id.GetString() != mapId) Fail(mapId, "\"id\" differs from the file name");
    map.Id = mapId;
    map.Release = static_cast<int>(Num(root, "release", mapId));

    std::vector<PhysicsObstacle> obstacles;
    std::vector<Ramp> ramps;
    std::vector<Trampoline> trampolines;
    const float ground = Num(root, "groundHeight", mapId);
    // Only maps that are not rupture maps have obstacles, ramps and trampolines read. For a
    // rupture map the three lists stay empty and its floor comes from RuptureLayout.
    if (!OnlineMap::IsRupture(mapId)) {
        const JsonNode& floor = Member(root, "floor", mapId);
        map.Style.FloorTexture = Member(floor, "texture", mapId).GetString();
        map.Style.FloorBase = Color(floor, "base", mapId);
        map.Style.FloorLine = Color(floor, "line", mapId);
        map.Style.Trim = Color(root, "trim", mapId);
        for (const JsonPtr& item : Items(root, "obstacles", mapId)) {
            const JsonNode& source = *item;
            const std::vector<float> centre = Numbers(source, "center", 2, mapId);
            PhysicsObstacle obstacle;
            const std::string shape = Member(source, "shape", mapId).GetString();
            if (shape == "circle") {
                const float radius = Num(source, "radius", mapId);
                const float height = Num(source, "height", mapId);
                obstacle.IsCircle = true;
                obstacle.X = centre[0];
                obstacle.Z = centre[1];
                obstacle.Radius = radius;
                // Round obstacles carry a box around the circle as well, because the art takes
                // their height from it and the baked light measures its distance to it.
                obstacle.Bounds = BoundingBox(Vector3(centre[0] - radius, ground, centre[1] - radius),
                                              Vector3(centre[0] + radius, ground + height, centre[1] + radius));
            } else if (shape == "box") {
                const std::vector<float> size = Numbers(source, "size", 3, mapId);
                // "bottom" lifts a box off the ground and may be left out. With ground 0, bottom 2
                // and a height of 0.5 the box spans 2 to 2.5. The size is given as X, height, Z,
                // and only the height starts at the bottom instead of being centred.
                const float bottom = ground + NumOr(source, "bottom", 0.0f);
                obstacle.X = centre[0];
                obstacle.Z = centre[1];
                obstacle.Bounds = BoundingBox(Vector3(centre[0] - size[0] / 2.0f, bottom, centre[1] - size[2] / 2.0f),
                                              Vector3(centre[0] + size[0] / 2.0f, bottom + size[1], centre[1] + size[2] / 2.0f));
            } else {
                Fail(mapId, "unknown obstacle shape \"" + shape + "\"");
            }
            const JsonNode* solid = source.Get("solid");
            // Obstacles are solid by default; only an explicit false switches it off. A value of
            // another type, such as 0, leaves the obstacle solid.
            obstacle.Solid = !solid || !solid->IsBoolean() || solid->GetBoolean();
            obstacles.push_back(obstacle);
            // Pushed in the same pass as the obstacle, which keeps all three lists in step. The
            // art builder pairs them by position.
            map.Style.ObstacleNames.push_back(Member(source, "name", mapId).GetString());
            map.Style.ObstacleColors.push_back(Color(source, "color", mapId));
        }
        for (const JsonPtr& item : Items(root, "ramps", mapId)) {
            const JsonNode& source = *item;
            const float degrees = Num(source, "rotationDegrees", mapId);
            // The values are given in the order of the struct's fields, with the angle turned from
            // degrees into radians, so 90 becomes about 1.5708.
            ramps.push_back({Num(source, "x", mapId), Num(source, "z", mapId), Num(source, "width", mapId),
                             Num(source, "depth", mapId), Num(source, "height", mapId),
                             static_cast<float>(degrees * std::numbers::pi / 180.0)});
        }
        for (const JsonPtr& item : Items(root, "trampolines", mapId)) {
            const JsonNode& source = *item;
            trampolines.push_back({Num(source, "x", mapId), Num(source, "z", mapId), Num(source, "radius", mapId),
                                   Num(source, "height", mapId), Num(source, "bounceVelocity", mapId)});
        }
    } else {
        map.Style.Void = true;
        map.Style.FloorTexture = "rock";
        map.Style.FloorBase = Color(root, "rock", mapId);
        // With equal base and line colours the blend in the texture has no effect, and the rock
        // varies by shade alone.
        map.Style.FloorLine = map.Style.FloorBase;
        map.Style.Trim = map.Style.FloorBase;
    }
    map.World = PhysicsWorld(Num(root, "width", mapId), Num(root, "depth", mapId), ground, std::move(obstacles),
                             std::move(ramps), std::move(trampolines));
    return map;
}

// The physics part of a map document, in document order; the revision is its hash.
JsonPtr PhysicsJson(const PhysicsWorld& world)
{
    // The numbers here are the ones the game will load, after ground height, centre and size were
    // combined. Two sources that are written differently but give the same world therefore share
    // the same hash.
    JsonPtr node = JsonNode::Object();
    node->Set("width", world.Width);
    node->Set("depth", world.Depth);
    node->Set("groundHeight", world.GroundHeight);
    JsonPtr obstacles = JsonNode::Array();
    for (const PhysicsObstacle& obstacle : world.Obstacles) obstacles->Push(ObstacleJson(obstacle));
    node->Set("obstacles", std::move(obstacles));
    JsonPtr ramps = JsonNode::Array();
    for (const Ramp& ramp : world.Ramps) {
        JsonPtr item = JsonNode::Object();
        item->Set("x", ramp.X);
        item->Set("z", ramp.Z);
        item->Set("width", ramp.Width);
        item->Set("depth", ramp.Depth);
        item->Set("height", ramp.Height);
        item->Set("rotationY", ramp.RotationY);
        ramps->Push(std::move(item));
    }
    node->Set("ramps", std::move(ramps));
    JsonPtr trampolines = JsonNode::Array();
    for (const Trampoline& trampoline : world.Trampolines) {
        JsonPtr item = JsonNode::Object();
        item->Set("x", trampoline.X);
        item->Set("z", trampoline.Z);
        item->Set("radius", trampoline.Radius);
        item->Set("height", trampoline.Height);
        item->Set("bounceVelocity", trampoline.BounceVelocity);
        trampolines->Push(std::move(item));
    }
    node->Set("trampolines", std::move(trampolines));
    return node;
}

// The first 12 characters of the hash are enough to tell versions apart. A hash starting
// 0123456789ab gives "living-0123456789ab".
std::string Revision(const std::string& prefix, const std::string& hash) { return prefix + "-" + hash.substr(0, 12); }

JsonPtr MapDocument(const MapSource& map, const std::string& physicsRevision, const std::string& layoutRevision,
                    const std::string& layoutHash)
{
    JsonPtr document = JsonNode::Object();
    document->Set("id", map.Id);
    document->Set("physicsRevision", physicsRevision);
    // Only rupture maps get a layout hash, so for the others both members are absent rather than
    // blank.
    if (!layoutHash.empty()) {
        document->Set("ruptureLayoutRevision", layoutRevision);
        document->Set("arenaSha256", layoutHash);
    }
    JsonPtr release = JsonNode::Object();
    release->Set("version", map.Release);
    document->Set("release", std::move(release));
    const JsonPtr physics = PhysicsJson(map.World);
    // The physics members are copied to the top level of the document, next to the id. They are
    // cloned because the temporary object still owns them.
    for (const JsonMember& member : physics->Members()) document->Set(member.Name, JsonNode::Clone(member.Value.get()));
    return document;
}

// Spawn placement: a point is usable when the offline check passes with room to spare and it is
// off the ramps and bounce pads, away from the other cars of its list.
class SpawnPlacer {
public:
    // Keeps a reference to the map, which must outlive the placer. The grid is built once here and
    // then answers the walkable question for each point tried.
    SpawnPlacer(const MapSource& map)
        : map_(map), grid_(map.World, GridNavigator::ArenaCellSize, GridNavigator::ArenaClearance)
    {
    }

    bool Usable(double x, double z, const std::vector<OfflineSpawn>& taken) const
    {
        if (!grid_.PointWalkable(x, z, SpawnMargin)) return false;
        for (const Ramp& ramp : map_.World.Ramps) {
            // A ramp is treated as a circle through its corners, so its rotation does not matter.
            // One of 6 by 8 has a half diagonal of 5 and keeps cars 6.5 metres from its centre.
            const double reach = std::hypot(ramp.Width, ramp.Depth) / 2.0 + 1.5;
            if (std::hypot(x - ramp.X, z - ramp.Z) < reach) return false;
        }
        for (const Trampoline& trampoline : map_.World.Trampolines) {
            if (std::hypot(x - trampoline.X, z - trampoline.Z) < trampoline.Radius + 1.8) return false;
        }
        for (const OfflineSpawn& other : taken) {
            // Only cars already placed in the same list count, so the result depends on the order
            // of placing.
            if (std::hypot(x - other.Position.X, z - other.Position.Z) < SpawnSpacing) return false;
        }
        return true;
    }

    // Evenly round an ellipse, each facing the centre; a blocked point slides along the ellipse.
    std::vector<OfflineSpawn> Ring(const JsonNode& layout, int count, const std::string& list) const
    {
        const std::vector<float> radii = Numbers(layout, "ring", 2, map_.Id);
        const double turn = Num(layout, "turn", map_.Id);
        std::vector<OfflineSpawn> spawns;
        for (int i = 0; i < count; ++i) {
            // Spreads the cars by equal angles: five of them are 72 degrees apart, and "turn"
            // rotates the whole ring in radians.
            const double base = 2.0 * std::numbers::pi * i / count + turn;
            bool placed = false;
            for (int step = 0; step <= 48 && !placed; ++step) {
                // The integer division makes the offsets alternate and grow: 0, +0.03, -0.03,
                // +0.06, -0.06 and so on up to 0.72 either way. The nearest free point on either
                // side wins.
                const double angle = base + 0.03 * ((step + 1) / 2) * (step % 2 == 1 ? 1.0 : -1.0);
                // Sine goes to X and cosine to Z, so angle 0 lies on the positive Z axis.
                const float x = static_cast<float>(radii[0] * std::sin(angle));
                const float z = static_cast<float>(radii[1] * std::cos(angle));
                if (!Usable(x, z, spawns)) continue;
                // With yaw 0 a car looks toward smaller Z, so atan2(x, z) turns it to the origin
                // from any point. A car at (3, 4) gets about 0.64. The heading comes from the
                // final place, so a car that slid still faces the centre.
                spawns.push_back({Vector3(x, map_.World.GroundHeight + SpawnLift, z), std::atan2(x, z)});
                placed = true;
            }
            // A list is never shortened; a map with too little room stops the whole run.
            if (!placed) Fail(map_.Id, "no drivable place for " + list + " spawn " + std::to_string(i));
        }
        return spawns;
    }

    // Two facing lines: even slots on the far side, odd ones on the near side; a blocked point moves
    // toward the middle.
    std::vector<OfflineSpawn> Lines(const JsonNode& layout, int count) const
    {
        const double lineZ = Num(layout, "lineZ", map_.Id);
        const double spacing = Num(layout, "spacing", map_.Id);
        std::vector<OfflineSpawn> spawns;
        for (int i = 0; i < count; ++i) {
            const bool even = i % 2 == 0;
            // Slots i and i + 1 of a pair share the same X and face each other. The shift of two
            // spacings centres the line only for ten cars: a spacing of 4 gives -8, -4, 0, 4 and
            // 8.
            const double x = spacing * (i / 2) - 2.0 * spacing;
            bool placed = false;
            for (int step = 0; step <= 24 && !placed; ++step) {
                // Tries 25 depths in steps of 0.25, so a car moves in by 6 metres at most: a line
                // at 20 is followed down to 14. X stays fixed, which keeps the columns straight.
                const double z = (lineZ - 0.25 * step) * (even ? 1.0 : -1.0);
                if (!Usable(x, z, spawns)) continue;
                spawns.push_back({Vector3(static_cast<float>(x), map_.World.GroundHeight + SpawnLift, static_cast<float>(z)),
                                  even ? 0.0f : std::numbers::pi_v<float>});
                placed = true;
            }
            if (!placed) Fail(map_.Id, "no drivable place for battle spawn " + std::to_string(i));
        }
        return spawns;
    }

    Vector3 Pickup() const
    {
        const std::vector<float> point = Numbers(*map_.Root, "pickup", 2, map_.Id);
        // The empty list means the distance to spawn points is not tested here, only walls, ramps
        // and trampolines. The point is authored and never moved, so a bad one has to be corrected
        // in the source.
        if (!Usable(point[0], point[1], {})) Fail(map_.Id, "the pickup is not on a drivable place");
        return {point[0], map_.World.GroundHeight + PickupLift, point[1]};
    }

private:
    const MapSource& map_;
    GridNavigator grid_;
};

JsonPtr SpawnsJson(const std::vector<OfflineSpawn>& spawns)
{
    JsonPtr list = JsonNode::Array();
    for (const OfflineSpawn& spawn : spawns) {
        JsonPtr item = JsonNode::Object();
        item->Set("x", spawn.Position.X);
        item->Set("y", spawn.Position.Y);
        item->Set("z", spawn.Position.Z);
        item->Set("yaw", spawn.Yaw);
        list->Push(std::move(item));
    }
    return list;
}

JsonPtr OfflineEntry(const MapSource& map, const std::string& physicsRevision)
{
    // The three lists are placed independently of each other, so a practice spawn and an FFA spawn
    // may share a place. Five, six and ten are the lengths of the lists, and Lines relies on the
    // ten for its centring.
    const SpawnPlacer placer(map);
    JsonPtr entry = JsonNode::Object();
    entry->Set("id", map.Id);
    entry->Set("physicsRevision", physicsRevision);
    entry->Set("spawns", SpawnsJson(placer.Ring(Member(*map.Root, "spawns", map.Id), 5, "practice")));
    entry->Set("ffaSpawns", SpawnsJson(placer.Ring(Member(*map.Root, "ffaSpawns", map.Id), 6, "FFA")));
    entry->Set("battleSpawns", SpawnsJson(placer.Lines(Member(*map.Root, "battleSpawns", map.Id), 10)));
    const Vector3 pickup = placer.Pickup();
    JsonPtr point = JsonNode::Object();
    point->Set("x", pickup.X);
    point->Set("y", pickup.Y);
    point->Set("z", pickup.Z);
    entry->Set("pickup", std::move(point));
    return entry;
}

// Appends to both lists at once, so the normal of a vertex is found at the same offset as its
// position.
void PushVertex(JsonNode& positions, JsonNode& normals, Vector3 p, Vector3 n)
{
    positions.Push(p.X);
    positions.Push(p.Y);
    positions.Push(p.Z);
    normals.Push(n.X);
    normals.Push(n.Y);
    normals.Push(n.Z);
}

// Two triangles a-b-c and a-c-d with one normal.
void PushQuad(JsonNode& positions, JsonNode& normals, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n)
{
    // Writes six vertices, 18 numbers to each list, because the geometry has no index list and the
    // two shared corners must be repeated.
    for (const Vector3 p : {a, b, c, a, c, d}) PushVertex(positions, normals, p, n);
}

// The layout of a rupture map: six square platforms of square tiles, with a tile mesh for drawing.
JsonPtr RuptureLayout(const MapSource& map, const std::string& physicsRevision, MapArtStyle& style)
{
    // Besides returning the layout, this fills in the style's platform centres and half size,
    // which the art builder needs later. The caller passes the map's own style, so reading it from
    // the map afterwards gives the updated one.
    const JsonNode& root = *map.Root;
    const float size = Num(root, "tileSize", map.Id);
    const float thickness = Num(root, "tileThickness", map.Id);
    const int radius = static_cast<int>(Num(root, "radius", map.Id));
    const float half = size / 2.0f;
    // The seams between tiles show in the mesh only; the boxes meet.
    const float inset = 0.05f;

    JsonPtr layout = JsonNode::Object();
    layout->Set("schema", std::string(OnlineRupture::Schema));
    layout->Set("id", map.Id);
    layout->Set("physicsRevision", physicsRevision);
    JsonPtr stages = JsonNode::Array();
    JsonPtr positions = JsonNode::Array();
    JsonPtr normals = JsonNode::Array();
    const std::vector<JsonPtr>& sources = Items(root, "stages", map.Id);
    if (sources.size() != static_cast<std::size_t>(OnlineRupture::StageCount)) Fail(map.Id, "a rupture floor has six stages");
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const JsonNode& source = *sources[s];
        const std::vector<float> c = Numbers(source, "center", 3, map.Id);
        const Rgb color = Color(source, "color", map.Id);
        const Rgb accent = Color(source, "accent", map.Id);
        style.StageCenters.push_back({c[0], c[1], c[2]});
        JsonPtr stage = JsonNode::Object();
        stage->Set("index", static_cast<int>(s));
        stage->Set("name", Member(source, "name", map.Id).GetString());
        stage->Set("center", Triple(c[0], c[1], c[2]));
        JsonPtr tiles = JsonNode::Array();
        int index = 0;
        // The grid runs from -radius to radius, so a side always has an odd number of tiles with
        // one in the middle. Radius 3 gives 7 by 7 = 49 tiles, numbered row by row along X, with
        // the centre tile at index 24.
        for (int gz = -radius; gz <= radius; ++gz) {
            for (int gx = -radius; gx <= radius; ++gx) {
                const float x = c[0] + static_cast<float>(gx) * size;
                const float z = c[2] + static_cast<float>(gz) * size;
                const float top = c[1];
                // The stage's centre gives the height of the driving surface, and the tile hangs
                // below it.
                const float bottom = top - thickness;
                JsonPtr tile = JsonNode::Object();
                tile->Set("index", index++);
                tile->Set("gridX", gx);
                tile->Set("gridZ", gz);
                // A chessboard pattern with the main colour on the centre tile. In C++ an odd
                // negative sum leaves -1, so comparing with 0 works on both sides of the centre.
                tile->Set("color", ColorText((gx + gz) % 2 == 0 ? color : accent));
                tile->Set("position", Triple(x, top, z));
                tile->Set("obstacle", BoxJson(BoundingBox(Vector3(x - half, bottom, z - half), Vector3(x + half, top, z + half))));
                tiles->Push(std::move(tile));

                // Each tile is drawn 0.05 smaller on every side, which shows as a gap of 0.1
                // between neighbours. The collision box above keeps the full size, so there is
                // nothing for a wheel to catch on.
                const float x0 = x - half + inset;
                const float x1 = x + half - inset;
                const float z0 = z - half + inset;
                const float z1 = z + half - inset;
                // Each tile has a top, while undersides are never drawn. With radius 3 a stage has
                // 49 tops and 28 rim sides, or 462 vertices, and six stages have 2772.
                PushQuad(*positions, *normals, {x0, top, z0}, {x0, top, z1}, {x1, top, z1}, {x1, top, z0}, {0, 1, 0});
                // Only the platform's rim shows its sides; inside, the neighbours hide them.
                if (gz == radius) PushQuad(*positions, *normals, {x0, bottom, z1}, {x1, bottom, z1}, {x1, top, z1}, {x0, top, z1}, {0, 0, 1});
                if (gz == -radius) PushQuad(*positions, *normals, {x1, bottom, z0}, {x0, bottom, z0}, {x0, top, z0}, {x1, top, z0}, {0, 0, -1});
                if (gx == radius) PushQuad(*positions, *normals, {x1, bottom, z1}, {x1, bottom, z0}, {x1, top, z0}, {x1, top, z1}, {1, 0, 0});
                if (gx == -radius) PushQuad(*positions, *normals, {x0, bottom, z0}, {x0, bottom, z1}, {x0, top, z1}, {x0, top, z0}, {-1, 0, 0});
            }
        }
        stage->Set("tiles", std::move(tiles));
        stages->Push(std::move(stage));
    }
    // Three numbers make one vertex. Radius 6 gives 7956 vertices and passes, radius 7 gives 10260
    // and fails. The count has to be taken before the list is moved into the layout below.
    if (positions->Count() / 3 > MaxLayoutVertices) Fail(map.Id, "the floor mesh has more than 10000 vertices");
    // Distance from the centre to the outer edge of the last tile, half a tile beyond its middle:
    // radius 3 with tiles of 4 gives 14.
    style.StageHalfSize = (static_cast<float>(radius) + 0.5f) * size;
    layout->Set("stages", std::move(stages));
    JsonPtr geometry = JsonNode::Object();
    geometry->Set("position", std::move(positions));
    geometry->Set("normal", std::move(normals));
    layout->Set("geometry", std::move(geometry));
    return layout;
}

void WriteJson(const std::filesystem::path& path, const JsonNode& node)
{
    Files::WriteAllText(path, JsonWriter::Indented(&node));
}

} // namespace

// Each id is at once the name of the source file and the stem of the output files. A new map needs
// its source in place before it is listed here, or generation stops.
const std::vector<std::string>& MapContent::MapIds()
{
    static const std::vector<std::string> ids{"living", "bedroom", "garden", "rupture-void", "rupture-storm"};
    return ids;
}

void MapContent::Generate(const std::filesystem::path& sources, const std::filesystem::path& runtime)
{
    // Existing files in this folder are overwritten but not removed, so the output of a map
    // dropped from the list stays. Only the art folders are cleared.
    std::filesystem::create_directories(runtime);
    JsonPtr offlineMaps = JsonNode::Array();
    for (const std::string& mapId : MapIds()) {
        MapSource map = ReadSource(sources, mapId);
        // The hash is taken over the compact text, so the indentation of the written files has no
        // influence on the revision. Colours, names and spawns are not part of it either.
        const std::string physicsRevision = Revision(mapId, Sha256::Hash(JsonWriter::Compact(PhysicsJson(map.World).get())));
        std::string layoutHash;
        std::string layoutRevision;
        if (OnlineMap::IsRupture(mapId)) {
            // Must come before the art is written, as it completes the style. The same string is
            // written and hashed, so the hash matches the text handed to the file.
            const std::string text = JsonWriter::Indented(RuptureLayout(map, physicsRevision, map.Style).get());
            Files::WriteAllText(runtime / (mapId + "-arena.json"), text);
            layoutHash = Sha256::Hash(text);
            layoutRevision = Revision("layout", layoutHash);
        } else {
            // Rupture maps get no spawn entry here; they are described by their layout file
            // instead.
            offlineMaps->Push(OfflineEntry(map, physicsRevision));
        }
        // Written after the layout because it records the layout's revision and hash, which are
        // still empty for the other maps.
        WriteJson(runtime / (mapId + ".json"), *MapDocument(map, physicsRevision, layoutRevision, layoutHash));
        MapArtBuilder::Write(runtime / (mapId + "-art"), mapId, physicsRevision, map.Release, map.World, map.Style);
    }
    JsonPtr document = JsonNode::Object();
    document->Set("maps", std::move(offlineMaps));
    // Complete only after the loop, since it gathers the entries of several maps in one file.
    WriteJson(runtime / "offline-maps.json", *document);

    // Read back the way the game does, so a map that would be refused never ships.
    for (const std::string& mapId : MapIds()) {
        // A separate loop, as loading can only work once the shared offline file and all the maps
        // are on disk. The objects are built just for the checks in their constructors and then
        // dropped; an exception from one ends the run with an error.
        const OfflineMap offline(mapId, runtime);
        if (OnlineMap::IsRupture(mapId)) OnlineRupture rupture(offline.Map, runtime);
    }
}

} // namespace kitmoor
