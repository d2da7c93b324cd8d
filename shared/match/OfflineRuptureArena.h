#pragma once

#include "framework/math/Vector3.h"
#include "shared/match/OnlineRupture.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

class OnlineMap;

// Where a car starts on a platform.
struct RuptureSpawn {
    float Yaw = 0.0f;
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;

    bool operator==(const RuptureSpawn&) const = default;
};

// The platform under a point, when there is one.
struct RupturePlatform {
    bool Found = false;
    int Stage = 0;

    bool operator==(const RupturePlatform&) const = default;
};

// The offline rupture floor: the phase machine that opens the next platform, collapses the old one
// tile by tile and the last one ring by ring, over the layout's live state, with the queries the
// rules and the bots ask of it.
class OfflineRuptureArena {
public:
    // The collapse order of a platform from its live tile indices.
    using CollapseOrderProvider = std::function<std::vector<int>(int stage, const std::vector<int>& liveTiles)>;

    OnlineRupture Layout;
    std::string Phase = "combat";
    // Empty: a uniform shuffle by the process-wide generator.
    CollapseOrderProvider OrderProvider;
    std::vector<int> CollapseOrder;
    // Rings of the last platform still to fall, outermost first.
    std::deque<std::vector<int>> RingQueue;
    double Remaining = 0.0;
    double Duration = 0.0;
    double TimeScale = 1.0;
    double RingTimer = 0.0;
    int StageIndex = 0;
    int CollapsedCount = 0;
    // Only for the step that opened the next platform.
    bool PlatformOpened = false;
    // From "warning" until the end of "collapse".
    std::optional<int> NextPlatform;

    // Loads the layout from the runtime data folder (its failures pass through) and starts in "combat".
    OfflineRuptureArena(const OnlineMap& map, double timeScale, CollapseOrderProvider orderProvider = {});

    void Step(double dt);
    void SetPhase(const std::string& phase, double length);

    // Queries take a stage index from 0 to 5; any other is an InvalidArgumentError.
    // The live tiles of the stage, in tile order.
    std::vector<RuptureTile> Tiles(int stage) const;
    // Some live tile's box, grown by the margin, holds p on the ground plane (bounds inclusive).
    bool TileAt(int stage, Vector3 p, double margin) const;
    // p and eight points around it at the radius all stand on live tiles.
    bool Safe(int stage, Vector3 p, double radius) const;
    // The platform in play, then the next one: active, at the height of its centre and under p.
    RupturePlatform PlatformAt(Vector3 p) const;
    // The start point of a slot on a platform, Destination when none is given; cached per floor state.
    RuptureSpawn Spawn(int slot, std::optional<int> stage = std::nullopt) const;

    // Where players belong: the next platform when there is one, else the one in play.
    int Destination() const { return NextPlatform.value_or(StageIndex); }
    bool SuddenDeath() const { return Phase == "final-collapse" || Phase == "void"; }
    double KillHeight() const;
    // Seconds spent in the phase.
    double Elapsed() const { return Duration - Remaining; }

private:
    const RuptureStage& StageAt(int stage) const;
    RuptureStage& StageAt(int stage);
    void Transition(bool& rebuild);
    void CollapseTile(int tile, double extraFallSpeed);
    void BuildCollapseOrder();
    void BuildRings();
    RuptureSpawn ComputeSpawn(int slot, int stage) const;

    mutable std::map<std::pair<int, int>, RuptureSpawn> spawns_;
    mutable int spawnRevision_ = -1;
};

} // namespace kitmoor
