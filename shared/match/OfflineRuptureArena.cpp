/*
 * Drives the rupture floor through timed phases and answers where cars stand, start and fall out.
 * Step counts the phase down, drops the tiles that are due, lets Transition choose the next phase,
 * and then copies the result into Layout, rebuilding it when tiles or platforms changed. A
 * platform goes through combat, warning, transfer, collapse and settle; the last one goes from
 * combat to final-warning, final-collapse and void. The queries share the tiles' live state with
 * the collapse code, so their answers change as the floor breaks up.
 */
#include "shared/match/OfflineRuptureArena.h"

#include "shared/match/OnlineMap.h"
#include "shared/match/SharedRandom.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <set>

namespace kitmoor {

namespace {

constexpr double CombatLength = 10.0;
constexpr double WarningLength = 2.0;
constexpr double TransferLength = 2.0;
constexpr double CollapseLength = 1.8;
constexpr double SettleLength = 1.0;
constexpr double FinalWarningLength = 3.0;
constexpr double RingInterval = 1.45;
constexpr double FirstRingDelay = 0.35;
constexpr int LastStage = OnlineRupture::StageCount - 1;

struct Offset {
    double X;
    double Z;
};

// Where a slot would like to start, relative to the platform's centre on the ground plane. Slot 0
// takes the centre itself.
Offset SlotOffset(int slot)
{
    switch (slot) {
    case 1: return {-8.0, 0.0};
    case 2: return {8.0, 0.0};
    case 3: return {-4.0, 6.0};
    case 4: return {4.0, 6.0};
    case 5: return {0.0, -6.0};
    default: return {0.0, 0.0};
    }
}

// Square rings around grid cell (0, 0): the larger of the two distances counts, so cell (3, -1)
// lies in ring 3.
long long Ring(const RuptureTile& tile)
{
    return std::max(std::llabs(static_cast<long long>(tile.GridX)), std::llabs(static_cast<long long>(tile.GridZ)));
}

} // namespace

OfflineRuptureArena::OfflineRuptureArena(const OnlineMap& map, double timeScale, CollapseOrderProvider orderProvider)
    : Layout(map), OrderProvider(std::move(orderProvider)), TimeScale(timeScale)
{
    SetPhase("combat", CombatLength * TimeScale);
}

const RuptureStage& OfflineRuptureArena::StageAt(int stage) const
{
    if (stage < 0 || stage >= OnlineRupture::StageCount) throw InvalidArgumentError("Unknown rupture stage");
    return Layout.Stages[static_cast<std::size_t>(stage)];
}

// Reuses the range check of the const overload. Casting const away is valid because this overload
// runs only on a non-const object.
RuptureStage& OfflineRuptureArena::StageAt(int stage)
{
    return const_cast<RuptureStage&>(std::as_const(*this).StageAt(stage));
}

// Sets Remaining and Duration together, so Elapsed starts at zero. Time by which the last step
// overshot the old phase is not carried over.
void OfflineRuptureArena::SetPhase(const std::string& phase, double length)
{
    Phase = phase;
    Remaining = length;
    Duration = length;
}

// Works on the platform in play and ignores tiles that are already gone, so a tile may be named
// twice. The caller has to request the layout rebuild.
void OfflineRuptureArena::CollapseTile(int tile, double extraFallSpeed)
{
    RuptureStage& stage = StageAt(StageIndex);
    // A provider's order may name tiles the platform does not have.
    if (tile < 0 || static_cast<std::size_t>(tile) >= stage.Tiles.size() || !stage.IsLive(tile)) return;
    stage.Collapsed.insert(tile);
    Layout.Fragments.Add(StageIndex, stage.Tiles[static_cast<std::size_t>(tile)], extraFallSpeed);
}

void OfflineRuptureArena::BuildCollapseOrder()
{
    std::vector<int> live;
    for (const RuptureTile& tile : Tiles(StageIndex)) live.push_back(tile.Index);
    if (OrderProvider) {
        CollapseOrder = OrderProvider(StageIndex, live);
        return;
    }
    const int n = static_cast<int>(live.size());
    // Place i swaps with itself or a later place, so each tile lands in the order exactly once.
    for (int i = 0; i + 1 < n; ++i) std::swap(live[static_cast<std::size_t>(i)], live[static_cast<std::size_t>(i + SharedRandom::Next(n - i))]);
    CollapseOrder = std::move(live);
}

void OfflineRuptureArena::BuildRings()
{
    // Sorted by descending ring number, which puts the outermost ring at the front of the queue:
    // rings 2, 1 and 0 fall in that order.
    std::map<long long, std::vector<int>, std::greater<>> rings;
    for (const RuptureTile& tile : Tiles(StageIndex)) rings[Ring(tile)].push_back(tile.Index);
    RingQueue.clear();
    for (auto& [ring, tiles] : rings) RingQueue.push_back(std::move(tiles));
}

// Called when Remaining has reached zero. There is no branch for "final-collapse", which Step ends
// itself once the rings are gone, so an expired timer does nothing there.
void OfflineRuptureArena::Transition(bool& rebuild)
{
    const double s = TimeScale;
    if (Phase == "combat") {
        if (StageIndex == LastStage) {
            SetPhase("final-warning", FinalWarningLength * s);
            return;
        }
        NextPlatform = StageIndex + 1;
        StageAt(*NextPlatform).Active = true;
        PlatformOpened = true;
        SetPhase("warning", WarningLength * s);
        rebuild = true;
    } else if (Phase == "warning") {
        SetPhase("transfer", TransferLength * s);
    } else if (Phase == "transfer") {
        // Built only now, from the tiles still live when the collapse starts.
        BuildCollapseOrder();
        CollapsedCount = 0;
        SetPhase("collapse", CollapseLength * s);
    } else if (Phase == "collapse") {
        RuptureStage& stage = StageAt(StageIndex);
        // Drops whatever the collapse order left out. This must come before StageIndex moves on,
        // because CollapseTile acts on the platform in play.
        for (const RuptureTile& tile : stage.Tiles) CollapseTile(tile.Index, 0.35);
        stage.Active = false;
        StageIndex = NextPlatform.value_or(StageIndex);
        NextPlatform.reset();
        SetPhase("settle", SettleLength * s);
        rebuild = true;
    } else if (Phase == "settle") {
        SetPhase("combat", CombatLength * s);
    } else if (Phase == "final-warning") {
        BuildRings();
        RingTimer = FirstRingDelay;
        // Covers the first delay plus one interval per ring. Three rings at time scale 1 take 3 *
        // 1.45 + 0.35 = 4.7 seconds; the first delay is not scaled, here or in RingTimer.
        SetPhase("final-collapse", static_cast<double>(RingQueue.size()) * RingInterval * s + FirstRingDelay);
    }
}

void OfflineRuptureArena::Step(double dt)
{
    PlatformOpened = false;
    // Runs before the "void" exit so that fragments keep falling after the last platform is gone.
    Layout.Fragments.Step(dt);
    if (Phase == "void") return;
    Remaining = std::max(0.0, Remaining - dt);
    bool rebuild = false;

    if (Phase == "collapse") {
        const double p = 1.0 - Remaining / std::max(Duration, 0.001);
        const std::size_t n = CollapseOrder.size();
        // Tiles due by now, rounded up: with 40 tiles and half the time gone, 20 must have fallen.
        // At the end p is 1, so the whole order is used up before Transition runs. A long step
        // drops several tiles at once.
        const std::size_t target = std::min(n, static_cast<std::size_t>(std::max(0.0, std::ceil(static_cast<double>(n) * p))));
        while (static_cast<std::size_t>(CollapsedCount) < target) {
            const int tile = CollapseOrder[static_cast<std::size_t>(CollapsedCount)];
            // Counts entries of the order, including those CollapseTile skips, so the loop
            // advances past them.
            CollapsedCount += 1;
            CollapseTile(tile, 0.65 * p);
            rebuild = true;
        }
    } else if (Phase == "final-collapse") {
        RingTimer -= dt;
        if (RingTimer <= 0.0 && !RingQueue.empty()) {
            const std::vector<int> ring = std::move(RingQueue.front());
            RingQueue.pop_front();
            for (const int tile : ring) CollapseTile(tile, 0.9);
            RingTimer = RingInterval * TimeScale;
            rebuild = true;
        }
        // After the last ring the timer runs one more interval before the floor becomes "void",
        // which leaves cars time to fall.
        if (RingQueue.empty() && RingTimer <= 0.0) {
            StageAt(StageIndex).Active = false;
            SetPhase("void", 0.0);
            rebuild = true;
        }
    }

    if (Remaining <= 0.0) Transition(rebuild);

    // Copied after the transition and before Rebuild, so the layout holds the phase and platforms
    // just entered.
    Layout.PlatformIndex = StageIndex;
    Layout.HasNextPlatform = NextPlatform.has_value();
    Layout.NextPlatformIndex = NextPlatform.value_or(0);
    Layout.Phase = Phase;
    if (rebuild) Layout.Rebuild();
}

std::vector<RuptureTile> OfflineRuptureArena::Tiles(int stage) const
{
    const RuptureStage& platform = StageAt(stage);
    std::vector<RuptureTile> live;
    for (const RuptureTile& tile : platform.Tiles) {
        if (platform.IsLive(tile.Index)) live.push_back(tile);
    }
    return live;
}

bool OfflineRuptureArena::TileAt(int stage, Vector3 p, double margin) const
{
    const RuptureStage& platform = StageAt(stage);
    for (const RuptureTile& tile : platform.Tiles) {
        if (!platform.IsLive(tile.Index)) continue;
        const BoundingBox& box = tile.Bounds.Bounds;
        if (p.X >= box.Min.X - margin && p.X <= box.Max.X + margin && p.Z >= box.Min.Z - margin &&
            p.Z <= box.Max.Z + margin) {
            return true;
        }
    }
    return false;
}

// Tests the point and then eight more at 45 degree steps on the circle. One of them over a hole or
// past the edge is enough to fail.
bool OfflineRuptureArena::Safe(int stage, Vector3 p, double radius) const
{
    if (!TileAt(stage, p, 0.12)) return false;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4.0;
        const Vector3 around =
            p + Vector3(static_cast<float>(radius * std::cos(angle)), 0.0f, static_cast<float>(radius * std::sin(angle)));
        if (!TileAt(stage, around, 0.12)) return false;
    }
    return true;
}

// Accepts heights from 0.22 below to 0.4 above the platform's centre, so a car flying over or
// dropping past it is not on it. Where both platforms match, the one in play wins.
RupturePlatform OfflineRuptureArena::PlatformAt(Vector3 p) const
{
    const auto matches = [&](int stage) {
        const RuptureStage& platform = StageAt(stage);
        return platform.Active && p.Y >= platform.Center.Y - 0.22 && p.Y <= platform.Center.Y + 0.4 &&
               TileAt(stage, p, 0.12);
    };
    if (matches(StageIndex)) return {true, StageIndex};
    if (NextPlatform && matches(*NextPlatform)) return {true, *NextPlatform};
    return {};
}

// Lies 16 below the lower of the active platforms, so driving down to a lower next platform is not
// a fall: centres at 10 and 4 give -12. With no active platform the current centre still serves.
double OfflineRuptureArena::KillHeight() const
{
    const RuptureStage& current = StageAt(StageIndex);
    std::optional<double> lowest;
    if (current.Active) lowest = current.Center.Y;
    if (NextPlatform) {
        const RuptureStage& next = StageAt(*NextPlatform);
        if (next.Active) lowest = std::min<double>(lowest.value_or(next.Center.Y), next.Center.Y);
    }
    return lowest.value_or(current.Center.Y) - 16.0;
}

// Results are kept until Layout.Revision changes, since collapsed tiles can make a start point
// useless. Slots repeat after six, so slot 7 shares the entry of slot 1.
RuptureSpawn OfflineRuptureArena::Spawn(int slot, std::optional<int> stage) const
{
    if (spawnRevision_ != Layout.Revision) {
        spawns_.clear();
        spawnRevision_ = Layout.Revision;
    }
    const std::pair<int, int> key{slot % 6, stage.value_or(Destination())};
    const auto found = spawns_.find(key);
    if (found != spawns_.end()) return found->second;
    return spawns_.emplace(key, ComputeSpawn(key.first, key.second)).first->second;
}

// Picks the live tile that best combines closeness to the slot's offset with live neighbours
// around it. With no live tile it falls back to the platform's centre.
RuptureSpawn OfflineRuptureArena::ComputeSpawn(int slot, int stage) const
{
    const RuptureStage& platform = StageAt(stage);
    const Vector3 c = platform.Center;
    const std::vector<RuptureTile> live = Tiles(stage);
    std::set<std::pair<long long, long long>> cells;
    for (const RuptureTile& tile : live) cells.emplace(tile.GridX, tile.GridZ);
    const auto support = [&](const RuptureTile& tile) {
        int count = 0;
        for (long long dz = -1; dz <= 1; ++dz) {
            for (long long dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dz != 0) && cells.contains({tile.GridX + dx, tile.GridZ + dz})) count += 1;
            }
        }
        return count;
    };

    // Holds pointers into live, which must not change while the pool is in use.
    std::vector<std::pair<const RuptureTile*, int>> pool;
    for (const RuptureTile& tile : live) {
        const int around = support(tile);
        // Prefers tiles with at least 5 of 8 neighbours and firm ground 1.4 around; only if none
        // qualifies are all live tiles considered.
        if (around >= 5 && Safe(stage, tile.Position, 1.4)) pool.emplace_back(&tile, around);
    }
    if (pool.empty()) {
        for (const RuptureTile& tile : live) pool.emplace_back(&tile, support(tile));
    }

    const Offset offset = SlotOffset(slot);
    double x = c.X;
    double z = c.Z;
    double best = 0.0;
    bool picked = false;
    for (const auto& [tile, around] : pool) {
        const double ex = tile->Position.X - c.X - offset.X;
        const double ez = tile->Position.Z - c.Z - offset.Z;
        // Lowest score wins, and each neighbour is worth 1.6 of squared distance. An inner tile 2
        // units off with 8 neighbours scores 4 - 12.8 = -8.8 and beats an edge tile right on the
        // spot with 5, at -8.
        const double score = ex * ex + ez * ez - 1.6 * around;
        if (!picked || score < best) {
            best = score;
            x = tile->Position.X;
            z = tile->Position.Z;
            picked = true;
        }
    }

    double yaw = std::numbers::pi;
    if (stage < LastStage) {
        const Vector3 n = StageAt(stage + 1).Center;
        // Faces the next platform's centre. Yaw 0 looks along negative Z, hence the negated
        // differences; a centre straight toward negative X gives pi / 2.
        yaw = std::atan2(-(n.X - x), -(n.Z - z));
    }
    return {static_cast<float>(yaw), static_cast<float>(x), static_cast<float>(c.Y + 0.025), static_cast<float>(z)};
}

} // namespace kitmoor
