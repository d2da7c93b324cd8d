/*
 * Exercises the feedback around a car: a queue that holds 32 cues, the sound source that turns a
 * car's jump and impact state into cues, and the rumble state that turns feedback kinds into a low
 * and a high level. The sound tests hand a car and a time to Emit and read the result back through
 * the queue. Rumble is tested apart from the queue, by starting pulses and asking for the level at
 * a later time. Times are plain numbers passed in, so no test waits on a clock.
 */
#include "core/Vehicle.h"
#include "shared/match/FeedbackCue.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/match/RumbleState.h"
#include "shared/match/VehicleSoundFeedback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor {
namespace {

// The x coordinate doubles as a serial number, so a dequeued cue shows which one it was.
FeedbackCue CueAt(float x) { return {FeedbackKind::Fire, {x, 0.0f, 0.0f}, false, nullptr, "", 1.0f}; }

TEST(FeedbackQueueTest, OverflowDropsTheOldestCue)
{
    FeedbackQueue queue;
    for (int i = 0; i < 40; ++i) {
        queue.Enqueue(CueAt(static_cast<float>(i)));
        // Checked after each Enqueue, so the limit holds during the overflow and not just at the
        // end.
        ASSERT_LE(queue.Count(), FeedbackQueue::Capacity);
    }
    EXPECT_EQ(queue.Count(), 32u);
    // Cues 0 to 7 were dropped; the rest come out oldest first.
    for (int i = 8; i < 40; ++i) {
        const std::optional<FeedbackCue> cue = queue.TryDequeue();
        ASSERT_TRUE(cue);
        EXPECT_EQ(cue->Position.X, static_cast<float>(i));
    }
    EXPECT_FALSE(queue.TryDequeue());
}

TEST(FeedbackQueueTest, TheThirtyThirdCueDropsOnlyTheFirst)
{
    FeedbackQueue queue;
    for (int i = 0; i < 33; ++i) queue.Enqueue(CueAt(static_cast<float>(i)));
    EXPECT_EQ(queue.Count(), 32u);
    EXPECT_EQ(queue.TryDequeue()->Position.X, 1.0f);
    // 31 cues are still waiting here, so Clear has something to remove.
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.TryDequeue());
}

TEST(FeedbackCueTest, ValueEqualityAndText)
{
    Vehicle car;
    const FeedbackCue a{FeedbackKind::BodyImpact, {1.0f, 2.0f, 3.0f}, true, &car, "", 0.5f};
    FeedbackCue b = a;
    EXPECT_EQ(a, b);
    b.Source = nullptr;
    EXPECT_NE(a, b);
    FeedbackCue nan = a;
    // Equality treats two NaN gains as equal, which a plain float comparison would not.
    nan.Gain = std::nanf("");
    EXPECT_EQ(nan, nan);
    // The source prints as its type and not as an address, and an empty SourceId leaves nothing
    // before the comma.
    EXPECT_EQ(a.ToString(),
              "FeedbackCue { Kind = BodyImpact, Position = {X:1 Y:2 Z:3}, Local = True, Source = Vehicle, SourceId = , "
              "Gain = 0.5 }");
    EXPECT_EQ(ToString(static_cast<FeedbackKind>(12)), "12");
}

struct ImpactCase {
    float Speed;
    bool Cue;
    float Gain;
};

class ImpactGainTest : public ::testing::TestWithParam<ImpactCase> {};

TEST_P(ImpactGainTest, GainFollowsImpactSpeed)
{
    const ImpactCase c = GetParam();
    Vehicle car;
    car.ImpactSpeed = c.Speed;
    FeedbackQueue queue;
    VehicleSoundFeedback sound;
    sound.Emit(car, queue, true, "car-1", 1.0);
    if (!c.Cue) {
        EXPECT_EQ(queue.Count(), 0u);
        // A hit too soft for a cue leaves the wait untouched, so it cannot hold back a harder hit
        // after it.
        EXPECT_EQ(sound.NextImpact, 0.0);
        return;
    }
    ASSERT_EQ(queue.Count(), 1u);
    const FeedbackCue cue = *queue.TryDequeue();
    EXPECT_EQ(cue.Kind, FeedbackKind::BodyImpact);
    EXPECT_FLOAT_EQ(cue.Gain, c.Gain);
    EXPECT_TRUE(cue.Local);
    EXPECT_EQ(cue.Source, &car);
    EXPECT_EQ(cue.SourceId, "car-1");
    // The cue came at 1.0 and the next impact may follow 0.22 s later.
    EXPECT_DOUBLE_EQ(sound.NextImpact, 1.22);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ImpactGainTest,
                         ::testing::Values(ImpactCase{2.4f, false, 0.0f}, ImpactCase{2.5f, true, 0.22f},
                                           ImpactCase{7.0f, true, 0.5f}, ImpactCase{20.0f, true, 1.0f}));

TEST(VehicleSoundFeedbackTest, ImpactsAreSpacedAndJumpComesFirst)
{
    Vehicle car;
    car.Position = {4.0f, 0.0f, 2.0f};
    car.ImpactSpeed = 5.0f;
    FeedbackQueue queue;
    VehicleSoundFeedback sound;
    sound.Emit(car, queue, false, std::nullopt, 0.0);
    sound.Emit(car, queue, false, std::nullopt, 0.1);
    EXPECT_EQ(queue.Count(), 1u);
    // The bound is inclusive: 0.1 is too early, exactly 0.22 is enough.
    sound.Emit(car, queue, false, std::nullopt, 0.22);
    EXPECT_EQ(queue.Count(), 2u);
    queue.Clear();

    car.Jumped = true;
    sound.Emit(car, queue, false, std::nullopt, 1.0);
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.TryDequeue()->Kind, FeedbackKind::Jump);
    const FeedbackCue impact = *queue.TryDequeue();
    EXPECT_EQ(impact.Kind, FeedbackKind::BodyImpact);
    EXPECT_EQ(impact.Position, car.Position);

    car.Disabled = true;
    // The last impact cue was at 1.0, so at 5.0 the spacing is over and cannot be what keeps the
    // queue empty.
    sound.Emit(car, queue, false, std::nullopt, 5.0);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(RumbleStateTest, StrongerPulsesWinAndWeakerOnesWait)
{
    RumbleState rumble;
    rumble.Pulse(FeedbackKind::Explosion, 0.0);
    rumble.Pulse(FeedbackKind::Impact, 0.1);
    EXPECT_EQ(rumble.Value(0.2, true, false, 0.0f, 0.0f), (RumbleLevel{1.0f, 0.9f}));
    // 0.56 is still the explosion's own end; the refused impact has not extended it.
    EXPECT_DOUBLE_EQ(rumble.Until, 0.56);
    // Once the explosion has ended, the impact may start.
    rumble.Pulse(FeedbackKind::Impact, 0.6);
    EXPECT_EQ(rumble.Value(0.7, true, false, 0.0f, 0.0f), (RumbleLevel{0.84f, 0.62f}));
    // An explosion replaces a running impact at once; an equal priority replaces too.
    rumble.Pulse(FeedbackKind::Explosion, 0.65);
    EXPECT_EQ(rumble.Value(0.7, true, false, 0.0f, 0.0f), (RumbleLevel{1.0f, 0.9f}));
    rumble.Pulse(FeedbackKind::Shockwave, 0.66);
    // The shockwave takes over although its levels are lower, because priority decides and not
    // strength.
    EXPECT_EQ(rumble.Value(0.7, true, false, 0.0f, 0.0f), (RumbleLevel{0.95f, 0.72f}));
    // Kinds without a pulse change nothing.
    const RumbleState before = rumble;
    for (FeedbackKind kind : {FeedbackKind::Tombstone, FeedbackKind::Pickup, FeedbackKind::Activate,
                              FeedbackKind::BodyImpact}) {
        // A pulse started at 5.0 would have to end after 5.0, so an unchanged Until shows that
        // none began.
        rumble.Pulse(kind, 5.0);
    }
    EXPECT_EQ(rumble.Until, before.Until);
    EXPECT_EQ(rumble.Priority, before.Priority);
}

TEST(RumbleStateTest, FrameValueBetweenPulses)
{
    RumbleState rumble;
    const RumbleLevel hum = rumble.Value(1.0, true, true, 38.0f, 0.0f);
    EXPECT_FLOAT_EQ(hum.Low, 0.182f);
    EXPECT_FLOAT_EQ(hum.High, 0.424f);
    const RumbleLevel slow = rumble.Value(1.0, true, true, -9.5f, 0.0f);
    // Speed counts by its size: 9.5 backwards gives the factor 0.5. The 0.182 above is 0.07 + 0.08
    // × 1.4, so 38 gives 1.4 and not the 2.0 of the same slope.
    EXPECT_FLOAT_EQ(slow.Low, 0.07f + 0.08f * 0.5f);
    const RumbleLevel skid = rumble.Value(1.0, true, false, 30.0f, 2.0f);
    EXPECT_FLOAT_EQ(skid.Low, 0.06f);
    EXPECT_FLOAT_EQ(skid.High, 0.12f);
    // A negative last argument gives zero levels, not negative ones.
    EXPECT_EQ(rumble.Value(1.0, true, false, 0.0f, -1.0f), (RumbleLevel{0.0f, 0.0f}));

    rumble.Pulse(FeedbackKind::Jump, 1.0);
    // Passing false as the second argument silences the running jump pulse and also erases it, so
    // a later call with true cannot resume it.
    EXPECT_EQ(rumble.Value(1.05, false, true, 38.0f, 1.0f), (RumbleLevel{0.0f, 0.0f}));
    EXPECT_EQ(rumble.Until, 0.0);
    EXPECT_EQ(rumble.Priority, 0.0f);
    EXPECT_EQ(rumble.Low, 0.0f);
    EXPECT_EQ(rumble.High, 0.0f);
}

} // namespace
} // namespace kitmoor
