/*
 * Checks the shots a client draws before the server confirms them, from prediction through binding
 * to a server projectile to removal. Running gives a new match its first snapshot, Fire runs one
 * tick that predicts a shot, and Apply answers with a snapshot whose ack, projectiles and events
 * decide what becomes of it. Running has to come before Fire, and lifetimes are tested by moving
 * the fixture's Now.
 */
#include "tests/replica/ReplicaFixture.h"

#include "core/PhysicsWorld.h"
#include "tests/fixtures/Obstacles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor::testing {
namespace {

// The default velocity is that of a shot from a car at rest aiming along -z: (0, 0, -1) * 28 plus
// 0.45 of a zero car velocity.
JsonPtr Own(const std::string& id, Vector3 position, Vector3 velocity = Vector3(0, 0, -28))
{
    JsonPtr projectile = JsonNode::Object();
    projectile->Set("id", id).Set("ownerId", "me").Set("x", position.X).Set("y", position.Y).Set("z", position.Z);
    projectile->Set("vx", velocity.X).Set("vy", velocity.Y).Set("vz", velocity.Z);
    return projectile;
}

JsonPtr Impact(double id, double sourceSeq)
{
    JsonPtr event = JsonNode::Object();
    event->Set("type", "projectile-impact").Set("id", id).Set("ownerId", "me").Set("targetId", "rival");
    event->Set("sourceSeq", sourceSeq);
    return event;
}

class LocalShotTest : public ReplicaTest {
protected:
    std::unique_ptr<OnlineMatch> Running()
    {
        auto match = Start();
        match->Snapshot(*SnapshotAt(1, match->ServerNow(), Players(0)));
        return match;
    }
    static std::vector<JsonPtr> Players(double ack)
    {
        std::vector<JsonPtr> players;
        players.push_back(SnapshotPlayer("me", 0.0f, ack));
        players.push_back(SnapshotPlayer("rival", 12.0f));
        return players;
    }
    // One tick with Fire held along -z; the shot is predicted by that tick.
    void Fire(OnlineMatch& match)
    {
        Controls fire;
        fire.Fire = true;
        match.Advance(fire, [](const JsonNode&) { return true; }, 0, 0, -1, 1.0 / 30.0);
    }
    std::uint32_t tick_ = 1;
    void Apply(OnlineMatch& match, double ack, std::vector<JsonPtr> projectiles, std::vector<JsonPtr> events = {})
    {
        // Running used tick 1 and a tick already seen is ignored, so the counter rises before use
        // and the first Apply sends tick 2.
        match.Snapshot(*SnapshotAt(++tick_, match.ServerNow(), Players(ack), std::move(projectiles), std::move(events)));
    }
};

TEST_F(LocalShotTest, FiringPredictsAShotInFrontOfTheCar)
{
    auto match = Running();
    Fire(*match);
    ASSERT_EQ(match->LocalShots.size(), 1u);
    const Vehicle& car = match->LocalVehicle;
    const LocalShotVisual& shot = match->LocalShots[0];
    const Vector3 direction = Vector3::Normalize(car.AimDirection);
    EXPECT_EQ(shot.Velocity, direction * 28.0f + car.Velocity * 0.45f);
    EXPECT_EQ(shot.Seq, 1u);
    EXPECT_EQ(match->RenderShots.size(), 1u);
}

// The first shot has sequence 1. An ack of 1 with no projectile means the server handled that
// input and made no shot.
TEST_F(LocalShotTest, AnAcknowledgedShotWithoutProjectileIsRemoved)
{
    auto match = Running();
    Fire(*match);
    Apply(*match, 1, {});
    EXPECT_TRUE(match->LocalShots.empty());
}

TEST_F(LocalShotTest, UnconfirmedShotsLiveTwiceTheRoundTripWithinLimits)
{
    // Twice 40 ms is 80, which is raised to 250; twice 300 ms is 600. The loop's last check falls
    // exactly on the limit, where the shot still lives, and 1 ms more removes it.
    for (const auto& [roundTrip, life] : {std::pair{40.0, 250.0}, std::pair{300.0, 600.0}}) {
        SCOPED_TRACE(roundTrip);
        auto match = Running();
        match->SmoothedRoundTrip = roundTrip;
        Fire(*match);
        for (double at = 0; at < life; at += 50.0) {
            Now += 50.0;
            Apply(*match, 0, {});
            match->Advance(Controls(), [](const JsonNode&) { return false; }, 0, 0, -1, 0.0);
            EXPECT_EQ(match->LocalShots.size(), 1u);
        }
        Now += 1.0;
        match->Advance(Controls(), [](const JsonNode&) { return false; }, 0, 0, -1, 0.0);
        EXPECT_TRUE(match->LocalShots.empty());
    }
}

TEST_F(LocalShotTest, ConfirmedShotsFadeOntoTheServerPathOrJump)
{
    // The server's shot lies 2 or 4 units beside the drawn one. At 2 the shot keeps an offset of
    // -2, so it is still drawn where it was; at 4 the offset is zero and it jumps.
    for (const auto& [off, kept] : {std::pair{2.0f, true}, std::pair{4.0f, false}}) {
        SCOPED_TRACE(off);
        auto match = Running();
        Fire(*match);
        const Vector3 drawn = match->LocalShots[0].Position;
        std::vector<JsonPtr> projectiles;
        projectiles.push_back(Own("7", drawn + Vector3(off, 0, 0), match->LocalShots[0].Velocity));
        Apply(*match, 1, std::move(projectiles));
        ASSERT_EQ(match->LocalShots.size(), 1u);
        const LocalShotVisual& shot = match->LocalShots[0];
        EXPECT_EQ(shot.ProjectileId, "7");
        if (kept) {
            EXPECT_NEAR(shot.CorrectionOffset.X, -off, 1e-3);
        } else {
            EXPECT_EQ(shot.CorrectionOffset, Vector3());
        }
    }
}

// An ack with a projectile would leave the shot bound, so the empty list shows that the impact
// removed it.
TEST_F(LocalShotTest, AnImpactAndItsProjectileInOneSnapshotBindAndRemove)
{
    auto match = Running();
    Fire(*match);
    std::vector<JsonPtr> projectiles;
    projectiles.push_back(Own("5", Vector3(0, 1, -2)));
    std::vector<JsonPtr> events;
    events.push_back(Impact(1, 5));
    Apply(*match, 1, std::move(projectiles), std::move(events));
    EXPECT_TRUE(match->LocalShots.empty());
    // The combat replica was told of projectile 5 and sounds it no more.
    while (match->Combat->Feedback.TryDequeue()) {}
    match->Combat->Shot("me", "5", true, Vector3());
    EXPECT_EQ(match->Combat->Feedback.Count(), 0u);
}

TEST_F(LocalShotTest, EachIdBindsOnceAndSmallerIdsGoToOlderShots)
{
    auto match = Running();
    Fire(*match);
    match->LocalVehicle.FireCharges = 2;
    Fire(*match);
    ASSERT_EQ(match->LocalShots.size(), 2u);
    std::vector<JsonPtr> projectiles;
    // The larger id is listed first, and as text "12" sorts before "9", so neither list order nor
    // string order would pass: the older shot must get the numerically smaller id.
    projectiles.push_back(Own("12", Vector3(0, 1, -3)));
    projectiles.push_back(Own("9", Vector3(0, 1, -2)));
    Apply(*match, 2, std::move(projectiles));
    ASSERT_EQ(match->LocalShots.size(), 2u);
    EXPECT_EQ(match->LocalShots[0].ProjectileId, "9");
    EXPECT_EQ(match->LocalShots[1].ProjectileId, "12");

    std::vector<JsonPtr> again;
    again.push_back(Own("12", Vector3(0, 1, -4)));
    again.push_back(Own("9", Vector3(0, 1, -3)));
    Apply(*match, 2, std::move(again));
    EXPECT_EQ(match->LocalShots.size(), 2u);
}

TEST_F(LocalShotTest, AShotThroughAnObstacleIsBlocked)
{
    auto match = Running();
    Fire(*match);
    ASSERT_EQ(match->LocalShots.size(), 1u);
    LocalShotVisual& shot = match->LocalShots[0];
    const PhysicsWorld& world = *match->Map().World;
    ASSERT_FALSE(world.Obstacles.empty());
    const BoundingBox box = world.Obstacles.front().Bounds;
    const Vector3 centre = (box.Min + box.Max) * 0.5f;
    // From 20 in front of the centre, 600 per second for 0.05 s covers 30 and ends 10 behind it,
    // so the path between both points has to be tested.
    shot.Position = centre + Vector3(0, 0, 20);
    shot.Velocity = Vector3(0, 0, -600);
    match->Advance(Controls(), [](const JsonNode&) { return false; }, 0, 0, -1, 0.05);
    // Read afresh from the list, because Advance may have changed the vector behind the earlier
    // reference. A blocked shot stays in LocalShots but is not drawn.
    EXPECT_TRUE(match->LocalShots[0].Blocked);
    EXPECT_TRUE(match->RenderShots.empty());
}

} // namespace
} // namespace kitmoor::testing
