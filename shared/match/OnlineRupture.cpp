/*
 * Loads the platforms of a rupture map, follows which of them stand and which tiles have fallen,
 * and writes the remaining floor into the shared PhysicsWorld as boxes. The constructor checks
 * hash, identity and geometry, then activates the first stage and calls Rebuild. From then on
 * Apply takes each snapshot: it checks it, turns falling tiles into fragments, stores the new
 * stage state and calls Rebuild if that state differs. Stage and tile indexes equal their array
 * positions, and both the snapshots and the Collapsed sets depend on it. Debris moves separately,
 * through Step.
 */
#include "shared/match/OnlineRupture.h"

#include "framework/math/BoundingBox.h"
#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/match/OnlineMap.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Numbers.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace kitmoor {

namespace {

constexpr const char* HashMismatch = "Rupture layout hash mismatch";
constexpr const char* MapMismatch = "Rupture layout/map mismatch";
constexpr const char* BadGeometry = "Invalid rupture geometry";
constexpr const char* BadIndex = "Invalid rupture platform/tile";

// Marked noreturn so that a helper can dereference a pointer right after the check that guards it.
[[noreturn]] void Fail(const char* message) { throw InvalidDataError(message); }

int Integer(const JsonNode* node, std::string_view name) { return Numbers::SaturateToInt32(WireProtocol::N(node, name, 0.0)); }

float F(const JsonNode* node, std::string_view name) { return static_cast<float>(WireProtocol::N(node, name, 0.0)); }

// A string member, nullopt for anything else: a layout of another shape matches no map.
std::optional<std::string> Member(const JsonNode* node, std::string_view name)
{
    // The node must not be null; the constructor tests the root before it calls this.
    const JsonNode* member = node->Get(name);
    if (member == nullptr || !member->IsString()) return std::nullopt;
    return member->GetString();
}

const JsonNode& RequiredArray(const JsonNode* node, std::string_view name)
{
    const JsonNode* array = node != nullptr && node->IsObject() ? node->Get(name) : nullptr;
    if (array == nullptr || !array->IsArray()) Fail(BadGeometry);
    return *array;
}

const JsonNode* RequiredObject(const JsonNode* node)
{
    if (node == nullptr || !node->IsObject()) Fail(BadGeometry);
    return node;
}

// Array elements follow the member reader: null reads 0, and only numbers are numbers.
double Element(const JsonNode* item)
{
    if (item == nullptr) return 0.0;
    if (!item->IsNumber()) Fail(BadGeometry);
    const double value = item->GetDouble();
    // A non-finite number reads as 0 and does not refuse the file.
    return std::isfinite(value) ? value : 0.0;
}

Vector3 Triple(const JsonNode* node, std::string_view name)
{
    const JsonNode& array = RequiredArray(node, name);
    // Longer arrays pass, and the elements after the third are ignored.
    if (array.Count() < 3) Fail(BadGeometry);
    return {static_cast<float>(Element(array.At(0))), static_cast<float>(Element(array.At(1))),
            static_cast<float>(Element(array.At(2)))};
}

std::vector<Vector3> Triples(const JsonNode& array)
{
    std::vector<Vector3> vertices;
    vertices.reserve(array.Count() / 3);
    // Only whole triples are taken: seven numbers give two vertices and the last number is left
    // out.
    for (std::size_t i = 0; i + 2 < array.Count(); i += 3) {
        vertices.emplace_back(static_cast<float>(Element(array.At(i))), static_cast<float>(Element(array.At(i + 1))),
                              static_cast<float>(Element(array.At(i + 2))));
    }
    return vertices;
}

kitmoor::Color ReadColor(const JsonNode* tile)
{
    const std::string text = WireProtocol::S(tile, "color", "");
    if (text.size() < 2) Fail(BadGeometry);
    // The first character is skipped without a look and the rest is read as hexadecimal, so
    // "#FF8000" gives 255, 128, 0. A character that is no hex digit, or a value beyond 32 bits,
    // refuses the file; bits above the lowest 24 are dropped.
    const std::string_view digits = std::string_view(text).substr(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) Fail(BadGeometry);
    return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>(value & 0xFF)};
}

RuptureTile ReadTile(const JsonNode* node)
{
    RequiredObject(node);
    RuptureTile tile;
    tile.Index = Integer(node, "index");
    tile.GridX = Integer(node, "gridX");
    tile.GridZ = Integer(node, "gridZ");
    tile.Color = ReadColor(node);
    tile.Position = Triple(node, "position");
    const JsonNode* box = RequiredObject(node->Get("obstacle"));
    tile.Bounds.Solid = false;
    tile.Bounds.Bounds = BoundingBox(Vector3(F(box, "minX"), F(box, "minY"), F(box, "minZ")),
                                     Vector3(F(box, "maxX"), F(box, "maxY"), F(box, "maxZ")));
    return tile;
}

PhysicsObstacle FloorBox(Vector3 min, Vector3 max)
{
    PhysicsObstacle box;
    box.Solid = false;
    box.Bounds = BoundingBox(min, max);
    return box;
}

// An integral finite number from 0 to below the count; nullopt when the member is missing or null.
std::optional<int> Index(const JsonNode* node, std::string_view name, std::size_t count)
{
    if (node == nullptr || !node->IsObject()) Fail(BadIndex);
    if (node->Get(name) == nullptr) return std::nullopt;
    // With NAN as the fallback, a member that yields no number fails the finite test below and
    // cannot pass for index 0.
    const double value = WireProtocol::N(node, name, NAN);
    // The range is tested on the double, since casting an out-of-range one to int is undefined.
    // With a count of 6, 5 passes while 6, -1 and 2.5 are refused.
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0.0 || value >= static_cast<double>(count)) {
        Fail(BadIndex);
    }
    return static_cast<int>(value);
}

int RequiredIndex(const JsonNode* node, std::string_view name, std::size_t count)
{
    const std::optional<int> index = Index(node, name, count);
    if (!index) Fail(BadIndex);
    return *index;
}

int ElementIndex(const JsonNode* item, std::size_t count)
{
    // Unlike Element, this refuses null: read as 0 it would make the first tile fall.
    if (item == nullptr || !item->IsNumber()) Fail(BadIndex);
    const double value = item->GetDouble();
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0.0 || value >= static_cast<double>(count)) {
        Fail(BadIndex);
    }
    return static_cast<int>(value);
}

} // namespace

bool RuptureTile::operator==(const RuptureTile& other) const
{
    // The obstacle is compared field by field and its floats exactly, so the slightest shift makes
    // two tiles differ.
    return Index == other.Index && GridX == other.GridX && GridZ == other.GridZ && Position == other.Position &&
           Color == other.Color && Bounds.X == other.Bounds.X && Bounds.Z == other.Bounds.Z &&
           Bounds.Radius == other.Bounds.Radius && Bounds.IsCircle == other.Bounds.IsCircle &&
           Bounds.Solid == other.Bounds.Solid && Bounds.Bounds == other.Bounds.Bounds;
}

std::string RuptureTile::ToString() const
{
    return "Tile { Index = " + std::to_string(Index) + ", GridX = " + std::to_string(GridX) +
           ", GridZ = " + std::to_string(GridZ) + ", Position = " + Position.ToString() +
           ", Color = " + Color.ToString() + ", Bounds = PhysicsObstacle }";
}

// Clear empties the list but does not return to this seed, so the sequence carries on after a
// resynchronisation.
RuptureFragments::RuptureFragments() : state_(7741u) {}

double RuptureFragments::Next()
{
    // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits; the
    // division then gives a value from 0 to below 1. The first call turns 7741 into 1014090360 and
    // returns about 0.236.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ / 4294967296.0;
}

void RuptureFragments::Trim()
{
    // New pieces go to the back, so the front holds the oldest: of 35 items the first three go.
    if (Items.size() > Cap) Items.erase(Items.begin(), Items.end() - static_cast<std::ptrdiff_t>(Cap));
}

void RuptureFragments::Add(int stageIndex, const RuptureTile& tile, double extraFallSpeed)
{
    std::erase_if(Items, [&](const Fragment& f) { return f.StageIndex == stageIndex && f.TileIndex == tile.Index; });
    // Four draws are made for each fragment, in this order. Another number or order of draws would
    // change this piece and the ones that follow.
    const double r1 = Next();
    const double r2 = Next();
    const double r3 = Next();
    const double r4 = Next();
    Fragment fragment;
    fragment.StageIndex = stageIndex;
    fragment.TileIndex = tile.Index;
    // Negative is downwards: the start speed lies between -0.5 and -1.3, or between -1.0 and -1.8
    // with an extra 0.5.
    fragment.VerticalVelocity = static_cast<float>(-0.5 - 0.8 * r1 - extraFallSpeed);
    fragment.Color = tile.Color;
    fragment.Position = tile.Position;
    // Subtracting 0.5 centres the draw on zero, so pieces turn either way, up to 1.4 about X and Z
    // and 1.1 about Y.
    fragment.Spin = {static_cast<float>((r2 - 0.5) * 2.8), static_cast<float>((r3 - 0.5) * 2.2),
                     static_cast<float>((r4 - 0.5) * 2.8)};
    Items.push_back(fragment);
    AddedCount += 1;
    Trim();
}

void RuptureFragments::Step(double dt)
{
    // Items is public and may have grown without Add, so the cap is applied here as well.
    Trim();
    const float step = static_cast<float>(dt);
    for (Fragment& fragment : Items) {
        // Speed changes before position, so the new speed already counts in this step: from -0.5
        // with dt 0.1 it becomes -1.65 and the piece sinks by 0.165.
        fragment.VerticalVelocity = static_cast<float>(fragment.VerticalVelocity - 11.5 * dt);
        fragment.Position.Y += fragment.VerticalVelocity * step;
        fragment.Rotation += fragment.Spin * step;
    }
    // The limit is a world height, not a distance fallen, so debris from a higher platform lives
    // longer.
    std::erase_if(Items, [](const Fragment& f) { return f.Position.Y <= -8.0f; });
}

OnlineRupture::OnlineRupture(const OnlineMap& map) : OnlineRupture(map, CatalogData::DefaultPath()) {}

OnlineRupture::OnlineRupture(const OnlineMap& map, const std::filesystem::path& folder) : World(map.World)
{
    // Rebuild writes through this pointer without a test, so a map that has no world gets a
    // private one here.
    if (!World) World = std::make_shared<PhysicsWorld>();
    // One read serves both the hash and the parser, so the bytes that were checked are the bytes
    // that get used.
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(folder / (map.Id + "-arena.json"));
    if (!Text::EqualsOrdinalIgnoreCase(Sha256::Hash(bytes), map.ArenaSha256)) Fail(HashMismatch);

    const JsonPtr document =
        JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const JsonNode* root = document.get();
    if (root == nullptr || !root->IsObject()) Fail(MapMismatch);
    // A missing or non-string member is nullopt, which equals no string, and so counts as a
    // mismatch.
    if (Member(root, "schema") != Schema || Member(root, "id") != map.Id ||
        Member(root, "physicsRevision") != map.PhysicsRevision) {
        Fail(MapMismatch);
    }

    const JsonNode& stages = RequiredArray(root, "stages");
    if (stages.Count() != StageCount) Fail(BadGeometry);
    for (std::size_t s = 0; s < stages.Count(); ++s) {
        const JsonNode* node = RequiredObject(stages.At(s));
        Stage& stage = Stages[s];
        stage.Index = Integer(node, "index");
        // Apply finds a stage by array position and also by its Index, so the two must agree.
        if (stage.Index != static_cast<int>(s)) Fail(BadGeometry);
        stage.Name = WireProtocol::S(node, "name", "");
        stage.Center = Triple(node, "center");
        const JsonNode& tiles = RequiredArray(node, "tiles");
        stage.Tiles.reserve(tiles.Count());
        for (std::size_t t = 0; t < tiles.Count(); ++t) {
            stage.Tiles.push_back(ReadTile(tiles.At(t)));
            // Snapshots name tiles by number and are checked against the tile count, so a gap or a
            // swap here would drop the wrong tile.
            if (stage.Tiles.back().Index != static_cast<int>(t)) Fail(BadGeometry);
        }
    }
    const JsonNode* geometry = RequiredObject(root->Get("geometry"));
    Positions = Triples(RequiredArray(geometry, "position"));
    Normals = Triples(RequiredArray(geometry, "normal"));
    // The mesh needs whole triangles and one normal for each vertex. As 10000 is not divisible by
    // three, the largest mesh accepted has 9999 vertices.
    if (Positions.empty() || Positions.size() % 3 != 0 || Positions.size() != Normals.size() ||
        Positions.size() > MaxVertices) {
        Fail(BadGeometry);
    }

    // Until a snapshot arrives only the first platform is floor.
    Stages[0].Active = true;
    Rebuild();
}

void OnlineRupture::Rebuild()
{
    // This removes the obstacles read from the map document too, and does it in the world the cars
    // share. References into the list do not survive a rebuild.
    World->Obstacles.clear();
    for (const Stage& stage : Stages) {
        if (!stage.Active) continue;
        // Rows by GridZ in order of first appearance.
        std::vector<std::vector<const Tile*>> rows;
        std::map<int, std::size_t> rowOf;
        for (const Tile& tile : stage.Tiles) {
            if (!stage.IsLive(tile.Index)) continue;
            // The map stores a position in rows and not a pointer, because rows may move its
            // elements as it grows. For a new GridZ, the size before growing is the position of
            // the row added next.
            const auto [it, added] = rowOf.try_emplace(tile.GridZ, rows.size());
            if (added) rows.emplace_back();
            rows[it->second].push_back(&tile);
        }
        for (std::vector<const Tile*>& row : rows) {
            // The run search below compares neighbours only, so the row must be in GridX order,
            // whatever the file order was.
            std::stable_sort(row.begin(), row.end(), [](const Tile* a, const Tile* b) { return a->GridX < b->GridX; });
            std::size_t first = 0;
            // The loop goes one past the end to close the last run. GridX values 0, 1, 2, 4 give
            // two boxes, one over the first three tiles and one for the last.
            for (std::size_t i = 1; i <= row.size(); ++i) {
                // The sum is made in long long because a GridX saturated to the largest int would
                // overflow when 1 is added.
                if (i < row.size() && static_cast<long long>(row[i]->GridX) == row[i - 1]->GridX + 1LL) continue;
                const BoundingBox& start = row[first]->Bounds.Bounds;
                const BoundingBox& end = row[i - 1]->Bounds.Bounds;
                // Only the far X comes from the last tile; height and depth are the first tile's,
                // so tiles in a run are expected to share them.
                World->Obstacles.push_back(FloorBox(start.Min, Vector3(end.Max.X, start.Max.Y, start.Max.Z)));
                first = i;
            }
        }
    }
    // The constructor's own call leaves this at 1.
    Revision += 1;
}

void OnlineRupture::Apply(const JsonNode* rupture, bool spawnFragments)
{
    // Without a rupture object or a platform list the current state simply stays; only malformed
    // content inside them throws.
    if (rupture == nullptr || !rupture->IsObject()) return;
    const JsonNode* platforms = rupture->Get("activePlatforms");
    if (platforms == nullptr || !platforms->IsArray()) return;

    // Everything is read and checked before anything changes.
    const int platformIndex = RequiredIndex(rupture, "platformIndex", StageCount);
    const std::optional<int> nextPlatform = Index(rupture, "nextPlatformIndex", StageCount);
    std::map<int, std::set<int>> listed;
    for (const JsonPtr& item : platforms->Items()) {
        const int stageIndex = RequiredIndex(item.get(), "index", StageCount);
        // The entry is made even if no collapsed list follows. An empty set means the platform
        // stands whole, while a stage with no entry is not standing at all.
        const auto [entry, added] = listed.try_emplace(stageIndex);
        if (!added) throw InvalidDataError("Duplicate rupture stage");
        const JsonNode* collapsed = item->Get("collapsed");
        if (collapsed == nullptr) continue;
        if (!collapsed->IsArray()) Fail(BadIndex);
        const std::size_t tileCount = Stages[static_cast<std::size_t>(stageIndex)].Tiles.size();
        for (const JsonPtr& tile : collapsed->Items()) {
            if (!entry->second.insert(ElementIndex(tile.get(), tileCount)).second) {
                throw InvalidDataError("Duplicate rupture tile");
            }
        }
    }
    const JsonNode* phase = rupture->Get("phase");
    const std::string phaseId = phase != nullptr && phase->IsObject() ? WireProtocol::S(phase, "id", "") : "";

    if (!spawnFragments) Fragments.Clear();
    const std::set<int> none;
    bool changed = false;
    for (Stage& stage : Stages) {
        const auto found = listed.find(stage.Index);
        const bool isListed = found != listed.end();
        // An unlisted stage is given the empty set, so its Collapsed is wiped when it is switched
        // off.
        const std::set<int>& next = isListed ? found->second : none;
        // This reads the stage as it was before the snapshot, so it must run before Active and
        // Collapsed are overwritten below. Tiles already in Collapsed are skipped and shed no
        // second piece.
        if (spawnFragments && stage.Active) {
            // With platformIndex 2, stages 0 and 1 shed all their live tiles if they were still
            // active, each piece starting 0.5 faster.
            const bool lower = stage.Index < platformIndex;
            const bool voidHere = stage.Index == platformIndex && phaseId == "void";
            for (const Tile& tile : stage.Tiles) {
                if (!stage.IsLive(tile.Index)) continue;
                if (lower || voidHere || (isListed && next.contains(tile.Index))) {
                    Fragments.Add(stage.Index, tile, lower ? 0.5 : 0.0);
                }
            }
        }
        // A tile that stands again loses its debris. Coming after the spawning, this also removes
        // pieces just made for tiles the snapshot still lists as standing. An unlisted stage keeps
        // its pieces, which go on falling.
        if (isListed) {
            std::erase_if(Fragments.Items, [&](const RuptureFragments::Fragment& f) {
                return f.StageIndex == stage.Index && !next.contains(f.TileIndex);
            });
        }
        // Comparing first means that a repeated snapshot neither rebuilds the floor nor raises
        // Revision.
        if (stage.Active != isListed || stage.Collapsed != next) {
            stage.Active = isListed;
            stage.Collapsed = next;
            changed = true;
        }
    }
    PlatformIndex = platformIndex;
    HasNextPlatform = nextPlatform.has_value();
    // The 0 stored for an absent platform looks like a real index, so HasNextPlatform has to be
    // read first.
    NextPlatformIndex = nextPlatform.value_or(0);
    Phase = phaseId;
    if (changed) Rebuild();
}

std::string OnlineRupture::PhaseName(std::string_view phaseId)
{
    static const std::pair<std::string_view, const char*> Names[] = {
        {"combat", "PELEA"},          {"warning", "NUEVO PISO"},      {"transfer", "SALTA AHORA"},
        {"collapse", "SE DERRUMBA"},  {"settle", "ATERRIZAJE"},       {"final-warning", "ULTIMO PISO"},
        {"final-collapse", "COLAPSO FINAL"}, {"void", "SIN PISO"},
    };
    for (const auto& [id, name] : Names) {
        if (id == phaseId) return name;
    }
    return "ESPERANDO";
}

} // namespace kitmoor
