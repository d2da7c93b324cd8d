#pragma once

#include "core/PhysicsObstacle.h"
#include "core/PhysicsWorld.h"
#include "framework/math/Color.h"
#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class OnlineMap;

// One square tile of a rupture platform.
struct RuptureTile {
    // Position in its stage.
    int Index = 0;
    // Relative to the stage centre, whose tile is (0, 0).
    int GridX = 0;
    int GridZ = 0;
    // The tile centre.
    Vector3 Position;
    kitmoor::Color Color;
    // The tile's box; not solid.
    PhysicsObstacle Bounds;

    bool operator==(const RuptureTile& other) const;
    // "Tile { Index = 0, GridX = 0, GridZ = 0, Position = {X:0 Y:0 Z:0}, Color = {R:0 G:0 B:0 A:255},
    // Bounds = PhysicsObstacle }".
    std::string ToString() const;
};

// One platform of a rupture floor.
struct RuptureStage {
    std::string Name;
    // In file order: a tile's index is its position.
    std::vector<RuptureTile> Tiles;
    std::set<int> Collapsed;
    int Index = 0;
    // Its live tiles are floor.
    bool Active = false;
    Vector3 Center;

    bool IsLive(int tile) const { return !Collapsed.contains(tile); }
};

// The falling debris of collapsed tiles, at most 32 pieces; its randomness is seeded, so it repeats.
class RuptureFragments {
public:
    static constexpr std::size_t Cap = 32;

    struct Fragment {
        int StageIndex = 0;
        int TileIndex = 0;
        float VerticalVelocity = 0.0f;
        kitmoor::Color Color;
        Vector3 Position;
        // Three angles.
        Vector3 Rotation;
        // Three angular speeds.
        Vector3 Spin;
    };

    // The oldest first.
    std::vector<Fragment> Items;
    // Fragments ever added.
    int AddedCount = 0;

    RuptureFragments();

    // Replaces any fragment of the same stage and tile.
    void Add(int stageIndex, const RuptureTile& tile, double extraFallSpeed);
    void Step(double dt);
    void Clear() { Items.clear(); }

private:
    double Next();
    void Trim();

    std::uint32_t state_;
};

// A map's rupture floor: the six platforms of its layout file, checked against the map document,
// and the live state of which platforms stand and which tiles fell. It owns the map world's
// obstacle list and keeps it equal to the live tiles, merged into row runs.
class OnlineRupture {
public:
    using Tile = RuptureTile;
    using Stage = RuptureStage;

    static constexpr std::string_view Schema = "vokra-spyre-rupture@1";
    static constexpr int StageCount = 6;
    static constexpr std::size_t MaxVertices = 10000;

    // Shared with the map and its cars.
    std::shared_ptr<PhysicsWorld> World;
    std::array<Stage, StageCount> Stages;
    // The floor mesh, three vertices per triangle.
    std::vector<Vector3> Positions;
    std::vector<Vector3> Normals;
    RuptureFragments Fragments;
    std::string Phase = "combat";
    // Counts rebuilds, so users can cache per floor state.
    int Revision = 0;
    int PlatformIndex = 0;
    bool HasNextPlatform = false;
    int NextPlatformIndex = 0;

    // Reads "<map id>-arena.json" from the runtime data folder. The file must hash to the map's
    // arena hash before it is parsed; every refusal is an InvalidDataError.
    explicit OnlineRupture(const OnlineMap& map);
    OnlineRupture(const OnlineMap& map, const std::filesystem::path& folder);

    // Takes over the live state of a match snapshot's "rupture" object. Without spawn fragments
    // (a full resynchronisation) the debris is emptied and none is made. A bad snapshot is an
    // InvalidDataError and changes nothing.
    void Apply(const JsonNode* rupture, bool spawnFragments);
    // The world's obstacles from the active stages' live tiles; the revision goes up.
    void Rebuild();

    // The banner of a phase id; "ESPERANDO" for any other.
    static std::string PhaseName(std::string_view phaseId);
};

} // namespace kitmoor
