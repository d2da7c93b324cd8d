/*
 * Drives a practice Arena tick by tick and checks what its rules do to targets, shots, the nitro
 * crate, knock-outs and the clock. Each test builds its own Arena and calls Reset before anything
 * else touches the cars. It then plants state by hand, such as a shot next to a car or a car on
 * the crate, and lets Step act on it. Durations are measured by counting steps and multiplying by
 * the step length. Feedback cues are read through Drain, which removes them, so a later check sees
 * just the cues queued since the previous one.
 */
#include "ArenaStepFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kitmoor {
namespace {

using testing::ArenaStepTest;

constexpr float Dt = 1.0f / 60.0f;

// Kinds of the queued cues, oldest first; empties the queue.
std::vector<FeedbackKind> Drain(Arena& arena)
{
    std::vector<FeedbackKind> kinds;
    while (const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue()) kinds.push_back(cue->Kind);
    return kinds;
}

bool Contains(const std::vector<FeedbackKind>& kinds, FeedbackKind kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TEST_F(ArenaStepTest, ScriptedTargetsCircleTheirCentres)
{
    Arena arena;
    arena.Reset();
    const kitmoor::Target& target = *arena.Targets[1];
    float farthest = 0.0f;
    // 1800 ticks make 30 s, the value Elapsed is compared with at the end.
    for (int i = 0; i < 60 * 30; ++i) {
        arena.Step(Controls{}, Dt);
        // The first 300 ticks, 5 s, are left out so that the drive from the spawn to the loop does
        // not count towards the farthest distance.
        if (i < 60 * 5) continue;
        // Height is ignored; the distance is taken in the X and Z plane.
        const Vector3 offset = target.Vehicle->Position - target.Center;
        const float distance = std::sqrt(offset.X * offset.X + offset.Z * offset.Z);
        farthest = std::max(farthest, distance);
        ASSERT_TRUE(testing::AllSound(arena)) << i;
    }
    // It loops around the goal running on the circle of radius 3: bounded, never parked.
    EXPECT_LT(farthest, 14.0f);
    // The upper bound alone would also hold for a car standing at its centre, so the distance
    // driven has to show that it moved.
    EXPECT_GT(target.Vehicle->Distance, 10.0f);
    EXPECT_NEAR(arena.Elapsed, 30.0f, 0.001f);
}

TEST_F(ArenaStepTest, ThreePlayerHitsDestroyATargetForAHundredAndSixty)
{
    Arena arena;
    arena.Reset();
    kitmoor::Target& target = *arena.Targets[0];
    // A target that drove off between the shots would spoil the aim, which is set from its
    // position at each pass.
    target.Stationary = true;
    const Vector3 spawn = target.Vehicle->SpawnPosition;
    for (int hit = 0; hit < 3; ++hit) {
        Shot shot;
        shot.Owner = arena.Player;
        shot.Life = 2.2f;
        // The shot starts 0.9 away along Z and covers 28 / 60, about 0.47, in one tick towards the
        // car. It has to land within that single step, since Shots is expected to be empty right
        // after it.
        shot.Position = target.Vehicle->Position + Vector3(0.0f, 0.4f, 0.9f);
        shot.Velocity = Vector3(0.0f, 0.0f, -28.0f);
        arena.Shots.push_back(shot);
        arena.Step(Controls{}, Dt);
        EXPECT_TRUE(arena.Shots.empty());
    }
    EXPECT_EQ(arena.Score, 160);
    EXPECT_EQ(arena.PlayerHits, 3);
    EXPECT_EQ(arena.PlayerKos, 1);
    EXPECT_EQ(arena.HitMarker, 0.14f);
    EXPECT_TRUE(target.Vehicle->Disabled);
    // The exact match means the step that destroys the target sets the timer without counting it
    // down yet.
    EXPECT_EQ(target.RespawnTime, 2.5f);
    ASSERT_EQ(arena.Tombstones.size(), 1u);
    EXPECT_EQ(arena.Tombstones[0].Owner, target.Vehicle);

    // It stays down for 2.5 s, then comes back at its spawn with 60 health.
    target.Vehicle->Position += Vector3(3.0f, 0.0f, 0.0f);
    int steps = 0;
    // 2.5 s is 150 steps; the cap of 1000 turns a target that never returns into a failure instead
    // of an endless loop.
    while (target.RespawnTime > 0.0f && steps < 1000) {
        arena.Step(Controls{}, Dt);
        steps += 1;
    }
    EXPECT_NEAR(steps * Dt, 2.5f, 2.0f * Dt);
    EXPECT_FALSE(target.Vehicle->Disabled);
    EXPECT_EQ(target.Health, 60);
    EXPECT_NEAR(target.Vehicle->Position.X, spawn.X, 0.01f);
    EXPECT_NEAR(target.Vehicle->Position.Z, spawn.Z, 0.01f);
}

TEST_F(ArenaStepTest, ABotShotHurtsThePlayerButNotItsOwner)
{
    Arena arena;
    arena.Reset();
    const std::shared_ptr<Vehicle>& owner = arena.Targets[0]->Vehicle;
    Shot shot;
    shot.Owner = owner;
    shot.Life = 2.2f;
    // Mirrors the player's shot: it starts behind the car on Z and flies forward, so it reaches
    // the player within one step.
    shot.Position = arena.Player->Position + Vector3(0.0f, 0.4f, -0.9f);
    shot.Velocity = Vector3(0.0f, 0.0f, 28.0f);
    arena.Shots.push_back(shot);
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(arena.Player->Health, 80);
    EXPECT_EQ(arena.BotHits, 1);
    EXPECT_EQ(arena.Score, 0);
    const std::vector<FeedbackKind> cues = Drain(arena);
    EXPECT_TRUE(Contains(cues, FeedbackKind::Impact));
}

TEST_F(ArenaStepTest, TheNitroCrateGivesNitroAfterADelayAndRespawns)
{
    Arena arena;
    arena.Reset();
    for (auto& target : arena.Targets) target->Stationary = true;
    Vehicle& car = *arena.Player;
    // This spot lies within reach of the crate, so the next step collects it.
    car.Position = Vector3(0.0f, 0.0f, 5.0f);
    arena.Step(Controls{}, Dt);
    // Both timers still hold their full values because the pickup step sets them and does not
    // count them down.
    EXPECT_EQ(arena.CrateCooldown, 12.0f);
    EXPECT_EQ(arena.CrateDelay, 0.7f);
    EXPECT_TRUE(Contains(Drain(arena), FeedbackKind::Pickup));
    int steps = 0;
    while (!arena.NitroHeld && steps < 200) {
        arena.Step(Controls{}, Dt);
        steps += 1;
    }
    // 0.7 s is 42 ticks. The pickup step is not in the count, hence the tolerance of a tick and a
    // half.
    EXPECT_NEAR(steps * Dt, 0.7f, 1.5f * Dt);

    // Lowered first so that 100 after the activation proves a refill.
    car.Nitro = 10.0f;
    Controls use;
    use.Powerup = true;
    arena.Step(use, Dt);
    // The activation step is counted too, because steps goes on measuring the time since the
    // pickup.
    steps += 1;
    EXPECT_FALSE(arena.NitroHeld);
    EXPECT_EQ(car.OverchargeTime, 5.0f);
    EXPECT_EQ(car.Nitro, 100.0f);
    EXPECT_TRUE(Contains(Drain(arena), FeedbackKind::Activate));

    // Standing on it, the next pickup comes 12 s after the first.
    while (arena.CrateDelay <= 0.0f && steps < 2000) {
        // The car is put back each tick so that it is on the crate at the moment the cooldown of
        // 720 ticks ends. A CrateDelay above zero marks the new pickup.
        car.Position = Vector3(0.0f, 0.0f, 5.0f);
        arena.Step(Controls{}, Dt);
        steps += 1;
    }
    EXPECT_NEAR(steps * Dt, 12.0f, 2.0f * Dt);
}

TEST_F(ArenaStepTest, TestKoDisablesThePlayerAtOnceForThreeSeconds)
{
    Arena arena;
    arena.Reset();
    Controls ko;
    ko.TestKo = true;
    arena.Step(ko, Dt);
    EXPECT_TRUE(arena.Player->Disabled);
    EXPECT_EQ(arena.PlayerDeaths, 1);
    ASSERT_EQ(arena.Tombstones.size(), 1u);
    EXPECT_EQ(arena.Tombstones[0].Owner, arena.Player);
    int steps = 0;
    while (arena.Player->Disabled && steps < 1000) {
        arena.Step(Controls{}, Dt);
        steps += 1;
    }
    // The added one is the knock-out step itself, which ran before the counting loop.
    EXPECT_NEAR((steps + 1) * Dt, 3.0f, 2.0f * Dt);
    EXPECT_EQ(arena.PlayerRespawns, 1);
    EXPECT_EQ(arena.PlayerDeaths, 1);
}

TEST_F(ArenaStepTest, PracticeEndsAfterNinetySecondsWhenNotEndless)
{
    Arena arena;
    // Set before Reset, so that the session starts with its time limit on.
    arena.Endless = false;
    arena.Reset();
    int steps = 0;
    while (!arena.Finished() && steps < 10000) {
        // A coarser step than Dt: 90 s takes about 1800 steps, well under the cap of 10000.
        arena.Step(Controls{}, 0.05f);
        steps += 1;
    }
    EXPECT_NEAR(steps * 0.05f, 90.0f, 0.06f);
    const float elapsed = arena.Elapsed;
    // Once finished, a further step must leave the clock exactly where it stood.
    arena.Step(Controls{}, 0.05f);
    EXPECT_EQ(arena.Elapsed, elapsed);
}

} // namespace
} // namespace kitmoor
