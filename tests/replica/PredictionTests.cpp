/*
 * Checks how the local car is predicted: frames are cut into fixed ticks, inputs are numbered,
 * sent and kept until acknowledged, and a snapshot resets the car and replays the rest. Advance
 * passes inputs to the Sender, which records or refuses them, and Snapshot supplies the ack and
 * the server's state. Most tests need Running first, since no input goes out before the match
 * starts.
 */
#include "tests/replica/ReplicaFixture.h"

#include "core/WeaponAim.h"
#include "shared/online/OnlineVehicleState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kitmoor::testing {
namespace {

// Records every input the replica hands over; refuses while Accept is false.
struct Sender {
    bool Accept = true;
    std::vector<JsonPtr> Sent;
    OnlineMatch::Send Function()
    {
        // The lambda holds a pointer to this Sender, which must outlive its use. The message comes
        // by reference, so a copy is stored for the later checks.
        return [this](const JsonNode& message) {
            if (Accept) Sent.push_back(message.Clone());
            return Accept;
        };
    }
};

class PredictionTest : public ReplicaTest {
protected:
    // A running match: one snapshot applied and the server past "startsAt".
    std::unique_ptr<OnlineMatch> Running()
    {
        auto match = Start();
        match->Snapshot(*SnapshotAt(1, match->ServerNow(), Players(0.0f)));
        return match;
    }
    static std::vector<JsonPtr> Players(float myX, double ack = 0, bool disabled = false)
    {
        std::vector<JsonPtr> players;
        players.push_back(SnapshotPlayer("me", myX, ack, disabled));
        players.push_back(SnapshotPlayer("rival", 12.0f));
        return players;
    }
    Sender Out;
};

Controls Driving()
{
    Controls controls;
    controls.Throttle = 1.0f;
    controls.Steer = 0.3f;
    return controls;
}

// 0.25 s would be seven whole ticks of 1/30 s, but one Advance runs at most three. Sequence
// numbers start at 1, so the third input carries 3.
TEST_F(PredictionTest, ALongFrameRunsThreeTicks)
{
    auto match = Running();
    match->Advance(Driving(), Out.Function(), 0, 0, -1, 0.25);
    ASSERT_EQ(Out.Sent.size(), 3u);
    EXPECT_EQ(match->Unacknowledged.size(), 3u);
    EXPECT_EQ(match->LastSent, 3u);
    EXPECT_EQ(Out.Sent[2]->Get("seq")->GetDouble(), 3.0);
    EXPECT_EQ(Out.Sent[0]->Get("type")->GetString(), "match:input");
}

TEST_F(PredictionTest, HeldFireQueuesTwoAimsUsedOldestFirst)
{
    auto match = Running();
    Controls fire;
    fire.Fire = true;
    match->Advance(fire, Out.Function(), 1, 0, 0, 0.01);
    match->Advance(fire, Out.Function(), 0, 0, 1, 0.01);
    // Three frames of 0.01 s stay short of a tick, and the queue is full at two, so this aim is
    // lost. The next 0.004 s reaches 0.034 and runs one tick, which fires with the first aim
    // although Fire is no longer held.
    match->Advance(fire, Out.Function(), -1, 0, 0, 0.01);
    EXPECT_EQ(match->FireAims.size(), 2u);
    match->Advance(Controls(), Out.Function(), 0, 0, -1, 0.004);
    ASSERT_EQ(Out.Sent.size(), 1u);
    EXPECT_EQ(match->Unacknowledged.back().Aim, Vector3(1, 0, 0));
    EXPECT_TRUE(match->Unacknowledged.back().Controls.Fire);
    match->Advance(Controls(), Out.Function(), 0, 0, -1, 1.0 / 30.0);
    EXPECT_EQ(match->Unacknowledged.back().Aim, Vector3(0, 0, 1));
    EXPECT_TRUE(match->FireAims.empty());
}

TEST_F(PredictionTest, AJumpBetweenTicksReachesTheNextTick)
{
    auto match = Running();
    Controls jump;
    jump.Jump = true;
    // 0.01 s runs no tick, so the press has to be kept until the next frame brings the sum to
    // 0.04. It is used once: the second tick has no jump.
    match->Advance(jump, Out.Function(), 0, 0, -1, 0.01);
    match->Advance(Controls(), Out.Function(), 0, 0, -1, 0.03);
    ASSERT_EQ(match->Unacknowledged.size(), 1u);
    EXPECT_TRUE(match->Unacknowledged[0].Controls.Jump);
    match->Advance(Controls(), Out.Function(), 0, 0, -1, 1.0 / 30.0);
    EXPECT_FALSE(match->Unacknowledged[1].Controls.Jump);
}

TEST_F(PredictionTest, RefusedSendsUseNoSequenceAndKeepOneTick)
{
    auto match = Running();
    Out.Accept = false;
    match->Advance(Driving(), Out.Function(), 0, 0, -1, 0.1);
    EXPECT_EQ(match->LastSent, 0u);
    EXPECT_TRUE(match->Unacknowledged.empty());
    // Three ticks were due, but the first refusal ends the run and the backlog is cut to one tick.
    // That one goes out on the next call, even with no time added, and takes sequence 1.
    EXPECT_DOUBLE_EQ(match->InputAccumulator, OnlineMatch::TickSeconds);
    Out.Accept = true;
    match->Advance(Driving(), Out.Function(), 0, 0, -1, 0.0);
    EXPECT_EQ(match->LastSent, 1u);
}

TEST_F(PredictionTest, SixtyWaitingInputsStopSending)
{
    auto match = Running();
    // Thirty frames of three ticks could send 90, yet sending stops at 60 waiting inputs. An ack
    // of 10 leaves 50, and the next frame sends three more, 63 in all.
    for (int frame = 0; frame < 30; ++frame) match->Advance(Driving(), Out.Function(), 0, 0, -1, 0.1);
    EXPECT_EQ(match->Unacknowledged.size(), OnlineMatch::MaxUnacknowledged);
    EXPECT_EQ(Out.Sent.size(), 60u);
    match->Snapshot(*SnapshotAt(2, match->ServerNow(), Players(0.0f, 10)));
    EXPECT_EQ(match->Unacknowledged.size(), 50u);
    match->Advance(Driving(), Out.Function(), 0, 0, -1, 0.1);
    EXPECT_EQ(Out.Sent.size(), 63u);
}

TEST_F(PredictionTest, AckIsReadAsAnUnsignedNumber)
{
    // Fractions are cut off, and values outside the range go to its nearest end. Converting such a
    // double to unsigned directly is undefined in C++, so the limits must be applied first.
    for (const auto& [ack, expected] : {std::pair{-5.0, 0u}, std::pair{7.9, 7u}, std::pair{1e12, 4294967295u}}) {
        JsonPtr player = SnapshotPlayer("me", 0.0f, ack);
        EXPECT_EQ(OnlineMatch::AckOf(player.get()), expected);
    }
}

TEST_F(PredictionTest, SmallCorrectionsFadeAndLargeOnesSnap)
{
    // An error below 3 is hidden by an offset that shrinks by exp(-14 * dt); 3 or more snaps. For
    // 2.9, one 16 ms frame leaves 2.9 * 0.799 = 2.318, so the drawn car moves 0.582 toward the
    // server's position.
    for (const auto& [error, smooth] : {std::pair{2.9f, true}, std::pair{3.0f, false}}) {
        SCOPED_TRACE(error);
        auto match = Running();
        const Vector3 drawn = match->LocalVehicle.Position;
        match->Snapshot(*SnapshotAt(2, match->ServerNow(), Players(error)));
        EXPECT_NEAR(match->CorrectionError, error, 1e-5);
        if (smooth) {
            EXPECT_NEAR(match->CorrectionOffset.X, -error, 1e-5);
            Now += 16.0;
            match->Advance(Controls(), Out.Function(), 0, 0, -1, 0.016);
            EXPECT_NEAR(match->CorrectionOffset.X, -error * std::exp(-14.0 * 0.016), 1e-5);
            EXPECT_NEAR(match->RenderVehicle.Position.X, drawn.X + error * (1 - std::exp(-14.0 * 0.016)), 1e-3);
        } else {
            EXPECT_EQ(match->CorrectionOffset, Vector3());
        }
    }
    auto match = Running();
    // 0.5 would fade for a driving car; a disabled one snaps at any such small error.
    match->Snapshot(*SnapshotAt(2, match->ServerNow(), Players(0.5f, 0, true)));
    EXPECT_EQ(match->CorrectionOffset, Vector3());
    EXPECT_TRUE(match->LocalVehicle.Disabled);
}

// Three ticks still go out, so sequences and acks continue while the car is disabled, but their
// controls are emptied and the car does not move.
TEST_F(PredictionTest, ADisabledCarSendsNeutralControlsAndStaysPut)
{
    auto match = Start();
    match->Snapshot(*SnapshotAt(1, match->ServerNow(), Players(2.0f, 0, true)));
    const Vector3 before = match->LocalVehicle.Position;
    Controls fire = Driving();
    fire.Fire = true;
    fire.Jump = true;
    match->Advance(fire, Out.Function(), 0, 0, -1, 0.1);
    ASSERT_EQ(match->Unacknowledged.size(), 3u);
    for (const InputFrame& input : match->Unacknowledged) EXPECT_EQ(input.Controls, Controls());
    EXPECT_EQ(match->LocalVehicle.Position, before);
}

TEST_F(PredictionTest, BeforeTheStartTheCarStandsWhereTheSnapshotPutIt)
{
    JsonPtr description = Description();
    description->Set("startsAt", ServerStart + 5000.0);
    auto match = Start(*description);
    match->Snapshot(*SnapshotAt(1, match->ServerNow(), Players(3.0f)));
    match->Advance(Driving(), Out.Function(), 0, 0, -1, 0.1);
    EXPECT_TRUE(Out.Sent.empty());
    EXPECT_EQ(match->RenderVehicle.Position, Vector3(3.0f, 0.0f, 0.0f));
}

bool SameBits(const Vehicle& a, const Vehicle& b)
{
    // Comparing bytes is stricter than ==, which treats 0 and -0 as equal; the replay has to match
    // to the last bit.
    const auto same = [](Vector3 x, Vector3 y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.Position, b.Position) && same(a.Velocity, b.Velocity) && same(a.AngularVelocity, b.AngularVelocity) &&
           std::memcmp(&a.Orientation, &b.Orientation, sizeof a.Orientation) == 0 && same(a.AimDirection, b.AimDirection);
}

TEST_F(PredictionTest, ReplayEqualsTheSnapshotStateSteppedTheSameWay)
{
    auto match = Running();
    for (int frame = 0; frame < 6; ++frame) match->Advance(Driving(), Out.Function(), 0.2f, 0, -1, 0.05);
    ASSERT_GE(match->Unacknowledged.size(), 4u);
    JsonPtr snapshot = SnapshotAt(2, match->ServerNow(), Players(0.4f, 2));
    // Copied before the snapshot is applied, so fields that the server state does not overwrite
    // start out the same on both sides.
    Vehicle reference = match->LocalVehicle;
    match->Snapshot(*snapshot);

    OnlineVehicleState::Apply(reference, snapshot->Get("players")->At(0));
    for (const InputFrame& input : match->Unacknowledged) {
        Controls step = input.Controls;
        // A replay repeats movement alone. Fire, Powerup and TestKo are cleared, or old inputs
        // would act a second time with every snapshot.
        step.Fire = step.Powerup = step.TestKo = false;
        reference.Step(step, OnlineMatch::TickSeconds);
        // The aim turns after the step, from the car's new state; the other order could change the
        // bits compared below.
        reference.AimDirection = WeaponAim::Slew(reference, reference.AimDirection, input.Aim, 1.0f / 30.0f);
    }
    EXPECT_TRUE(SameBits(match->LocalVehicle, reference));
}

} // namespace
} // namespace kitmoor::testing
