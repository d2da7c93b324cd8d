// One frame of a 10-car online match on the shipped "living" arena: a snapshot applied with 60
// unacknowledged inputs (60 replayed steps of the local car, 9 remote cars built), then one Advance
// with its remote view. "frame_percent" is the share of a 16.7 ms frame it takes (budget: 10).
#include "shared/catalog/CatalogData.h"
#include "shared/replica/OnlineMatch.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using kitmoor::JsonNode;
using kitmoor::JsonPtr;

constexpr int Cars = 10;

// Builds either of two shapes: a snapshot entry has flat position, velocity and ack fields, while
// a match description nests the position in "spawn". Both use the same place, so the first
// snapshot finds each car where it spawned. Cars stand 4 apart, from x = -20 for index 0 to x = 16
// for index 9.
JsonPtr Player(int index, bool snapshot)
{
    JsonPtr player = JsonNode::Object();
    player->Set("id", "p" + std::to_string(index)).Set("name", "P" + std::to_string(index));
    const float x = -20.0f + 4.0f * static_cast<float>(index);
    if (snapshot) {
        player->Set("x", x).Set("y", 0.0f).Set("z", 5.0f).Set("qw", 1.0f).Set("vz", -3.0f).Set("ack", 0);
    } else {
        JsonPtr spawn = JsonNode::Object();
        spawn->Set("x", x).Set("y", 0.0f).Set("z", 5.0f).Set("yaw", 0.0f);
        player->Set("spawn", std::move(spawn));
    }
    return player;
}

JsonPtr Players(bool snapshot)
{
    JsonPtr players = JsonNode::Array();
    for (int i = 0; i < Cars; ++i) players->Push(Player(i, snapshot));
    return players;
}

void SnapshotAndFrame(benchmark::State& state)
{
    // A setting shared by the whole process, so it is made before the map is loaded and cleared
    // again at the end.
    kitmoor::CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_REPLICA_RUNTIME_DIR));
    const auto map = std::make_shared<const kitmoor::OnlineMap>("living");
    double now = 1000.0;
    JsonPtr description = JsonNode::Object();
    description->Set("id", "bench").Set("mode", "ffa").Set("mapId", map->Id).Set("physicsRevision", map->PhysicsRevision);
    description->Set("nativeProtocol", 1).Set("serverTime", 50000.0).Set("startsAt", 50000.0);
    description->Set("players", Players(false));
    // The match reads its clock through this reference, so raising now in the loop is what moves
    // its time. now is in milliseconds.
    kitmoor::OnlineMatch match(*description, "p0", map, [&now] { return now; });

    JsonPtr snapshot = JsonNode::Object();
    snapshot->Set("matchId", "bench").Set("tick", 1.0).Set("serverTime", match.ServerNow());
    snapshot->Set("players", Players(true)).Set("projectiles", JsonNode::Array()).Set("matchState", JsonNode::Object());
    match.Snapshot(*snapshot);

    kitmoor::Controls drive;
    drive.Throttle = 1.0f;
    drive.Steer = 0.2f;
    const auto accept = [](const JsonNode&) { return true; };
    const auto refuse = [](const JsonNode&) { return false; };
    // Fills the queue of inputs before timing starts. The loop ends only because Advance adds to
    // Unacknowledged when accept returns true.
    while (match.Unacknowledged.size() < kitmoor::OnlineMatch::MaxUnacknowledged)
        match.Advance(drive, accept, 0.0f, 0.0f, -1.0f, 0.1);
    const auto waiting = match.Unacknowledged;

    double tick = 1.0;
    for (auto _ : state) {
        // Puts the full queue back, so that each iteration replays the same inputs whatever the
        // previous one left behind.
        match.Unacknowledged = waiting;
        now += 1000.0 / 60.0;
        // The tick rises from 2, above the 1 of the snapshot applied before the loop, so each
        // snapshot is newer than the last. Its time is 40 ms behind the match's server clock.
        snapshot->Set("tick", ++tick).Set("serverTime", match.ServerNow() - 40.0);
        match.Snapshot(*snapshot);
        match.Advance(drive, refuse, 0.0f, 0.0f, -1.0f, 1.0 / 60.0);
        benchmark::DoNotOptimize(match.RenderVehicle.Position);
    }
    // The rate divides by the elapsed seconds and the inversion turns that over, leaving seconds
    // per iteration / 0.000167. An iteration of 1 ms gives 0.001 / 0.000167, about 6 percent.
    state.counters["frame_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.0167 / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["remote_cars"] = static_cast<double>(match.RemoteVehicles.size());
    kitmoor::CatalogData::SetDefaultPathForTesting(std::nullopt);
}

} // namespace

BENCHMARK(SnapshotAndFrame)->MinTime(1.0);
