#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/replica/OnlineMatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// A match on the shipped "living" arena with the local player "me" and the rival "rival", driven
// by scripted snapshots and a clock the test moves by hand.
class ReplicaTest : public ::testing::Test {
public:
    // "id", "name", "teamId" and a spawn.
    static JsonPtr StartPlayer(const std::string& id, float x, const std::string& team = "");
    // A snapshot player standing at x with the car upright.
    static JsonPtr SnapshotPlayer(const std::string& id, float x, double ack = 0, bool disabled = false);
    // A snapshot of the match at tick with the given server time.
    static JsonPtr SnapshotAt(double tick, double serverTime, std::vector<JsonPtr> players,
                              std::vector<JsonPtr> projectiles = {}, std::vector<JsonPtr> events = {});

protected:
    ReplicaTest();
    ~ReplicaTest() override;

    JsonPtr Description(const std::string& mode = "ffa") const;
    std::unique_ptr<OnlineMatch> Start(const JsonNode& description, bool native = true);
    std::unique_ptr<OnlineMatch> Start() { return Start(*Description()); }

    std::shared_ptr<const OnlineMap> Map;
    double Now = 1000.0;
    // Server time at construction; the replica's clock offset starts at ServerStart − 1000.
    static constexpr double ServerStart = 50000.0;
};

// Items as one JSON array.
JsonPtr ArrayOf(std::vector<JsonPtr> items);

} // namespace kitmoor::testing
