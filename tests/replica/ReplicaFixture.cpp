/*
 * Builds the JSON documents that drive an OnlineMatch in tests without a server: a description to
 * start from and snapshots to feed it afterwards. Both carry the match id "m1", so a snapshot
 * refers to the match that Start created. The map is loaded once per fixture, and its id and
 * physics revision are copied into each description.
 */
#include "tests/replica/ReplicaFixture.h"

namespace kitmoor::testing {

JsonPtr ArrayOf(std::vector<JsonPtr> items)
{
    JsonPtr array = JsonNode::Array();
    for (JsonPtr& item : items) array->Push(std::move(item));
    return array;
}

ReplicaTest::ReplicaTest()
{
    // Set before the map below is constructed. The path is static state, so the destructor clears
    // it and later tests do not inherit it.
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_REPLICA_RUNTIME_DIR));
    Map = std::make_shared<const OnlineMap>("living");
}

ReplicaTest::~ReplicaTest() { CatalogData::SetDefaultPathForTesting(std::nullopt); }

JsonPtr ReplicaTest::StartPlayer(const std::string& id, float x, const std::string& team)
{
    JsonPtr spawn = JsonNode::Object();
    spawn->Set("x", x).Set("y", 0.0f).Set("z", 0.0f).Set("yaw", 0.0f);
    JsonPtr player = JsonNode::Object();
    player->Set("id", id).Set("name", id == "me" ? "YO" : "RIVAL").Set("teamId", team).Set("spawn", std::move(spawn));
    return player;
}

JsonPtr ReplicaTest::Description(const std::string& mode) const
{
    JsonPtr match = JsonNode::Object();
    // Any mode other than "battle" leaves both team ids empty.
    const bool battle = mode == "battle";
    std::vector<JsonPtr> players;
    players.push_back(StartPlayer("me", 0.0f, battle ? "blue" : ""));
    players.push_back(StartPlayer("rival", 12.0f, battle ? "red" : ""));
    match->Set("id", "m1").Set("mode", mode).Set("mapId", Map->Id).Set("physicsRevision", Map->PhysicsRevision);
    match->Set("nativeProtocol", 1).Set("serverTime", ServerStart).Set("startsAt", ServerStart);
    match->Set("players", ArrayOf(std::move(players)));
    return match;
}

std::unique_ptr<OnlineMatch> ReplicaTest::Start(const JsonNode& description, bool native)
{
    // The caller's description stays untouched, so one document can start both a native and a
    // non-native match.
    JsonPtr copy = description.Clone();
    if (!native) copy->Set("nativeProtocol", 0);
    // The clock reads Now through this on each call, so a test moves time by assigning Now. The
    // match must not outlive the fixture.
    return std::make_unique<OnlineMatch>(*copy, "me", Map, [this] { return Now; });
}

JsonPtr ReplicaTest::SnapshotPlayer(const std::string& id, float x, double ack, bool disabled)
{
    JsonPtr player = JsonNode::Object();
    player->Set("id", id).Set("x", x).Set("y", 0.0f).Set("z", 0.0f).Set("qw", 1.0f).Set("ack", ack);
    player->Set("disabled", disabled);
    return player;
}

JsonPtr ReplicaTest::SnapshotAt(double tick, double serverTime, std::vector<JsonPtr> players,
                                std::vector<JsonPtr> projectiles, std::vector<JsonPtr> events)
{
    JsonPtr snapshot = JsonNode::Object();
    snapshot->Set("type", "match:snapshot").Set("matchId", "m1").Set("tick", tick).Set("serverTime", serverTime);
    snapshot->Set("players", ArrayOf(std::move(players)));
    snapshot->Set("projectiles", ArrayOf(std::move(projectiles)));
    snapshot->Set("events", ArrayOf(std::move(events)));
    snapshot->Set("matchState", JsonNode::Object());
    return snapshot;
}

} // namespace kitmoor::testing
