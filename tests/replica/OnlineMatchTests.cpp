/*
 * Checks the parts of OnlineMatch that follow the server: the clock estimate from pongs, the delay
 * at which remote cars are drawn, the intake of snapshots, and the refusal of bad match
 * descriptions. A test starts a match from the fixture, moves Now by hand, feeds pongs or
 * snapshots stamped relative to ServerNow, and reads the match's public state. Snapshots fill the
 * frame list, and Advance then places the remote cars from it.
 */
#include "tests/fixtures/ErrorMessage.h"
#include "tests/replica/ReplicaFixture.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor::testing {
namespace {

JsonPtr PongAt(double clientSentAt, double serverTime)
{
    JsonPtr pong = JsonNode::Object();
    pong->Set("type", "server:pong").Set("clientSentAt", clientSentAt).Set("serverTime", serverTime);
    return pong;
}

// The rival has to stay at index 1, because rivalAt further down changes that entry. The ack goes
// with the local player alone.
std::vector<JsonPtr> Both(float myX = 0.0f, double ack = 0)
{
    std::vector<JsonPtr> players;
    players.push_back(ReplicaTest::SnapshotPlayer("me", myX, ack));
    players.push_back(ReplicaTest::SnapshotPlayer("rival", 12.0f));
    return players;
}

using OnlineMatchClock = ReplicaTest;

// The round trip is Now minus the time sent: 2500 ms is too long, and -10 ms would be an answer
// before its question. Either would shift the estimates if it were used.
TEST_F(OnlineMatchClock, PongsOutsideTwoSecondsChangeNothing)
{
    auto match = Start();
    const double offset = match->ClockOffset;
    match->Pong(*PongAt(Now - 2500.0, Now + offset), Now);
    match->Pong(*PongAt(Now + 10.0, Now + offset), Now);
    EXPECT_EQ(match->SmoothedRoundTrip, 0.0);
    EXPECT_EQ(match->ClockOffset, offset);
}

TEST_F(OnlineMatchClock, AServerFarAheadMovesTheOffsetTenMillisecondsPerPong)
{
    auto match = Start();
    const double offset = match->ClockOffset;
    for (int i = 1; i <= 3; ++i) {
        // Half of the 100 ms round trip makes up for the 50 taken off, so every pong claims an
        // offset 400 ms above the present one. The step is held to 10 ms, and three pongs give 30.
        match->Pong(*PongAt(Now - 100.0, Now + match->ClockOffset + 400.0 - 50.0));
        EXPECT_DOUBLE_EQ(match->ClockOffset, offset + 10.0 * i);
    }
}

TEST_F(OnlineMatchClock, RoundTripIsSmoothedFromItsFirstValue)
{
    auto match = Start();
    const double offset = match->ClockOffset;
    double expected = 0.0;
    // The first value is taken whole and later ones weigh 0.2: 100, then 80 + 40 = 120, then 96 +
    // 10 = 106. The server stamp allows for half the round trip, so the clock offset does not
    // move.
    for (double roundTrip : {100.0, 200.0, 50.0}) {
        match->Pong(*PongAt(Now - roundTrip, Now + offset - roundTrip / 2.0), Now);
        expected = expected == 0.0 ? roundTrip : 0.8 * expected + 0.2 * roundTrip;
        EXPECT_DOUBLE_EQ(match->SmoothedRoundTrip, expected);
    }
    EXPECT_DOUBLE_EQ(match->ClockOffset, offset);
    EXPECT_EQ(match->Ping()->Get("id")->GetString(), "native-clock");
}

using OnlineMatchViewDelay = ReplicaTest;

TEST_F(OnlineMatchViewDelay, TargetFollowsThePeakLateness)
{
    // Lateness is added to a base of 133.3 ms: 40 gives 173.3, 200 would give 333.3 and is cut to
    // 250, and a snapshot stamped 300 ms ahead counts as not late.
    for (const auto& [lateness, target] : {std::pair{40.0, 173.33333333333334}, std::pair{200.0, 250.0},
                                           std::pair{0.0, 133.33333333333334}, std::pair{-300.0, 133.33333333333334}}) {
        SCOPED_TRACE(lateness);
        auto match = Start();
        for (int tick = 1; tick <= 20; ++tick) {
            Now += 50.0;
            match->Snapshot(*SnapshotAt(tick, match->ServerNow() - lateness, Both()));
        }
        EXPECT_NEAR(match->TargetDelay, target, 1e-9);
        EXPECT_GE(match->TargetDelay, 100.0);
    }
}

// A rise is taken at once, while a fall keeps 98 percent per snapshot: 300, 294, 288.12. One late
// burst therefore holds the peak up for a while.
TEST_F(OnlineMatchViewDelay, ALateBurstRaisesThePeakAtOnceThenItDecays)
{
    auto match = Start();
    match->Snapshot(*SnapshotAt(1, match->ServerNow() - 300.0, Both()));
    EXPECT_DOUBLE_EQ(match->PeakLateness, 300.0);
    match->Snapshot(*SnapshotAt(2, match->ServerNow(), Both()));
    EXPECT_DOUBLE_EQ(match->PeakLateness, 294.0);
    match->Snapshot(*SnapshotAt(3, match->ServerNow(), Both()));
    EXPECT_DOUBLE_EQ(match->PeakLateness, 0.98 * 294.0);
}

TEST_F(OnlineMatchViewDelay, DelayBeforePlaybackAndWithoutTheNativeProtocol)
{
    EXPECT_EQ(Start()->RemoteViewDelayMs(), 150.0);
    EXPECT_EQ(Start(*Description(), false)->RemoteViewDelayMs(), 100.0);
}

TEST_F(OnlineMatchViewDelay, WhenSnapshotsStopTheRenderClockHoldsAtTheNewest)
{
    auto match = Start();
    const Controls none;
    const auto send = [](const JsonNode&) { return true; };
    double newest = 0.0;
    for (int tick = 1; tick <= 5; ++tick) {
        newest = match->ServerNow();
        match->Snapshot(*SnapshotAt(tick, newest, Both()));
        Now += 33.0;
        match->Advance(none, send, 0, 0, -1, 0.033);
    }
    EXPECT_EQ(match->RenderClampCount, 0);
    // Forty frames of 16 ms are 640 ms, well past the 250 ms cap on the target delay, so the
    // render clock catches up with the last snapshot. It stops there, and the stop is counted
    // once, not once a frame.
    for (int frame = 0; frame < 40; ++frame) {
        Now += 16.0;
        match->Advance(none, send, 0, 0, -1, 0.016);
    }
    EXPECT_EQ(*match->RenderClock, newest);
    EXPECT_TRUE(match->RenderClamped);
    EXPECT_EQ(match->RenderClampCount, 1);
}

using OnlineMatchSnapshots = ReplicaTest;

// A repeated tick is dropped, so the car stays at 1. Suspend lifts that rule for the next
// snapshot: tick 3 is accepted after 5, moves the car to 2 and ends the suspension.
TEST_F(OnlineMatchSnapshots, OldTicksAreIgnoredUnlessSuspended)
{
    auto match = Start();
    match->Snapshot(*SnapshotAt(5, match->ServerNow(), Both(1.0f)));
    match->Snapshot(*SnapshotAt(5, match->ServerNow(), Both(2.0f)));
    EXPECT_EQ(match->SnapshotsApplied, 1);
    EXPECT_EQ(match->LocalVehicle.Position.X, 1.0f);
    match->Suspend();
    EXPECT_TRUE(match->Stale());
    match->Snapshot(*SnapshotAt(3, match->ServerNow(), Both(2.0f)));
    EXPECT_EQ(match->SnapshotsApplied, 2);
    EXPECT_FALSE(match->Suspended);
    EXPECT_EQ(match->LocalVehicle.Position.X, 2.0f);
}

// A snapshot of another match is skipped without an error and does not use up tick 1. The frame
// kept for remote cars holds neither the unknown player nor the local one.
TEST_F(OnlineMatchSnapshots, OtherMatchesAndUnknownPlayersAreIgnored)
{
    auto match = Start();
    JsonPtr other = SnapshotAt(1, match->ServerNow(), Both());
    other->Set("matchId", "m2");
    match->Snapshot(*other);
    EXPECT_EQ(match->SnapshotsApplied, 0);

    std::vector<JsonPtr> players = Both();
    players.push_back(SnapshotPlayer("stranger", 4.0f));
    match->Snapshot(*SnapshotAt(1, match->ServerNow(), std::move(players)));
    ASSERT_EQ(match->RemoteFrames.size(), 1u);
    EXPECT_EQ(match->RemoteFrames[0].Players.size(), 1u);
    EXPECT_TRUE(match->RemoteFrames[0].Players.contains("rival"));
}

TEST_F(OnlineMatchSnapshots, KeepsTheLastThirtyTwoFrames)
{
    auto match = Start();
    // Times are ServerStart + tick, so a front frame at ServerStart + 2 shows that the first of
    // the 33 made way.
    for (int tick = 1; tick <= 33; ++tick) match->Snapshot(*SnapshotAt(tick, ServerStart + tick, Both()));
    ASSERT_EQ(match->RemoteFrames.size(), OnlineMatch::MaxRemoteFrames);
    EXPECT_EQ(match->RemoteFrames.front().Time, ServerStart + 2);
}

// The view stands 100 ms back, halfway between the two frames. With no newer position to blend
// toward, the rival keeps x = 12 and is not removed.
TEST_F(OnlineMatchSnapshots, APlayerMissingFromTheNewerFrameIsDrawnWhereTheOlderHadIt)
{
    auto match = Start(*Description(), false);
    match->Snapshot(*SnapshotAt(1, match->ServerNow() - 200.0, Both()));
    std::vector<JsonPtr> onlyMe;
    onlyMe.push_back(SnapshotPlayer("me", 0.0f));
    match->Snapshot(*SnapshotAt(2, match->ServerNow(), std::move(onlyMe)));
    match->Advance(Controls(), [](const JsonNode&) { return true; }, 0, 0, -1, 0.016);
    ASSERT_TRUE(match->RemoteVehicles.contains("rival"));
    EXPECT_EQ(match->RemoteVehicles.at("rival").Position.X, 12.0f);
}

TEST_F(OnlineMatchSnapshots, ARemoteCarMovesFromTheOlderSnapshotTowardTheNewer)
{
    // Without the native protocol the view runs 100 ms behind the server clock: 10 ms after the
    // older snapshot of a 50 ms gap, then 40 ms after it.
    auto match = Start(*Description(), false);
    const double now = match->ServerNow();
    const auto rivalAt = [](float x, float z) {
        std::vector<JsonPtr> players = Both();
        players[1]->Set("x", x).Set("z", z);
        return players;
    };
    match->Snapshot(*SnapshotAt(1, now - 110.0, rivalAt(2.0f, -1.0f)));
    match->Snapshot(*SnapshotAt(2, now - 60.0, rivalAt(5.0f, 3.0f)));
    struct Step {
        double LaterMs;
        Vector3 Position;
    };
    // 10 of 50 ms is 0.2, so x = 2 + 0.2 * 3 = 2.6 and z = -1 + 0.2 * 4 = -0.2. After 30 ms more
    // the share is 0.8, giving 4.4 and 2.2.
    const Step steps[] = {{0.0, {2.6f, 0.0f, -0.2f}}, {30.0, {4.4f, 0.0f, 2.2f}}};
    for (const Step& step : steps) {
        Now += step.LaterMs;
        match->Advance(Controls(), [](const JsonNode&) { return true; }, 0, 0, -1, 0.016);
        ASSERT_TRUE(match->RemoteVehicles.contains("rival"));
        const Vector3 position = match->RemoteVehicles.at("rival").Position;
        EXPECT_NEAR(position.X, step.Position.X, 1e-4f) << step.LaterMs;
        EXPECT_NEAR(position.Z, step.Position.Z, 1e-4f) << step.LaterMs;
    }
}

TEST_F(OnlineMatchSnapshots, SnapshotsWithoutTheirArraysAreRefused)
{
    auto match = Start();
    for (const char* key : {"players", "projectiles"}) {
        JsonPtr snapshot = SnapshotAt(1, ServerStart, Both());
        snapshot->Remove(key);
        // The message names the missing array, and the throw must come before the snapshot is
        // counted as applied.
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { match->Snapshot(*snapshot); }), std::string("Expected array ") + key);
    }
    EXPECT_EQ(match->SnapshotsApplied, 0);
}

using OnlineMatchRefusals = ReplicaTest;

TEST_F(OnlineMatchRefusals, BadDescriptionsAreRefusedWithTheirSentence)
{
    struct Case {
        const char* Expected;
        std::function<void(JsonNode&)> Spoil;
        bool Battle = false;
    };
    const std::vector<Case> cases = {
        {"EQUIPOS INVALIDOS", [](JsonNode& m) { m.Get("players")->At(1)->Set("teamId", "green"); }, true},
        {"JUGADOR AUSENTE EN LA PARTIDA", [](JsonNode& m) { m.Get("players")->At(0)->Set("id", "nobody"); }},
        {"JUGADOR REPETIDO EN LA PARTIDA", [](JsonNode& m) { m.Get("players")->At(1)->Set("id", "me"); }},
        {"Expected array players", [](JsonNode& m) { m.Remove("players"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Expected);
        JsonPtr description = Description(test.Battle ? "battle" : "ffa");
        // One field of a good description is changed per case, so the sentence thrown by Start can
        // come from that field alone.
        test.Spoil(*description);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { Start(*description); }), test.Expected);
    }
}

TEST_F(OnlineMatchRefusals, ResumeChecksModeTeamsAndMatch)
{
    struct Case {
        const char* Expected;
        std::function<void(JsonNode&)> Spoil;
    };
    const std::vector<Case> cases = {
        {"EQUIPOS RECUPERADOS INCORRECTOS", [](JsonNode& m) { m.Get("players")->At(0)->Set("teamId", "red"); }},
        {"PARTIDA RECUPERADA INCORRECTA", [](JsonNode& m) { m.Set("id", "m2"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Expected);
        auto match = Start(*Description("battle"));
        JsonPtr description = Description("battle");
        test.Spoil(*description);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { match->Resume(*description); }), test.Expected);
        // A refused Resume must not suspend the running match, so the checks have to come before
        // that change.
        EXPECT_FALSE(match->Suspended);
    }
    auto match = Start(*Description("battle"));
    EXPECT_EQ(match->Team("rival"), "red");
    Now += 500.0;
    match->Resume(*Description("battle"));
    EXPECT_TRUE(match->Suspended);
    // A good Resume leaves the match suspended and takes the offset straight from the description,
    // so the 500 ms that passed count at once instead of in the 10 ms steps of a pong.
    EXPECT_EQ(match->ClockOffset, ServerStart - Now);
}

} // namespace
} // namespace kitmoor::testing
