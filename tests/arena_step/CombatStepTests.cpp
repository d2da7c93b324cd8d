/*
 * Runs whole arena steps and checks what shots, shields, respawns, the end of a round and a fall
 * do to the cars. A test picks mode and map, then edits cars and shots directly, steps the arena
 * at a fixed rate and reads counters, slots and queued cues. Cars are looked up after SelectMap,
 * and they get neutral input, so a shot placed beside one meets it where the test left it.
 */
#include "ArenaStepFixture.h"

#include "shared/match/OfflineChase.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/OfflineRuptureArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kitmoor {
namespace {

using testing::ArenaStepTest;

constexpr float Dt = 1.0f / 60.0f;

// A combat arena on "garden" with every car idle.
class CombatStepTest : public ArenaStepTest {
protected:
    // Mode, countdown and driver are set before SelectMap, so they are in place when the map is
    // loaded. A test that needs another KillTarget sets it before calling this.
    void Start(const char* mode, double countdown = 0.0)
    {
        arena.Mode = mode;
        arena.Countdown = countdown;
        Idle(arena);
        arena.SelectMap("garden");
    }

    Vehicle& Car(std::size_t target) { return *arena.Targets[target]->Vehicle; }

    // A shot of the owner beside the car's middle, flying at it: it hits within one step.
    void ShootAt(const std::shared_ptr<Vehicle>& owner, const Vehicle& car)
    {
        Shot shot;
        shot.Owner = owner;
        shot.Life = 2.2f;
        shot.LaunchGrounded = true;
        shot.LaunchHeight = car.GroundHeight;
        // At 28 a second the shot covers about 0.47 in one step, from 0.8 beside the car's centre
        // to about 0.33.
        shot.Position = car.Position + Vector3(0.8f, 0.4f, 0.0f);
        shot.Velocity = Vector3(-28.0f, 0.0f, 0.0f);
        arena.Shots.push_back(shot);
    }

    std::vector<FeedbackKind> Drain()
    {
        std::vector<FeedbackKind> kinds;
        while (const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue()) kinds.push_back(cue->Kind);
        return kinds;
    }

    Arena arena;
};

TEST_F(CombatStepTest, NothingMovesDuringTheCountdown)
{
    Start("ffa", 3.0);
    arena.Player->Velocity = Vector3(5.0f, 0.0f, 0.0f);
    const Vector3 player = arena.Player->Position;
    ShootAt(arena.Player, Car(0));
    const Vector3 shot = arena.Shots[0].Position;
    for (int i = 0; i < 60; ++i) arena.Step(Controls{}, Dt);
    EXPECT_EQ(arena.Player->Position, player);
    EXPECT_EQ(arena.Shots[0].Position, shot);
    EXPECT_EQ(arena.Elapsed, 0.0f);
    // With 130 more steps the total is 190, about 3.17 s, so the 3 s countdown is over and the car
    // has been free to move for roughly ten steps.
    for (int i = 0; i < 130; ++i) arena.Step(Controls{}, Dt);
    EXPECT_GT(arena.Elapsed, 0.0f);
    EXPECT_NE(arena.Player->Position, player);
}

TEST_F(CombatStepTest, ShotsPassThroughTeamMates)
{
    Start("battle");
    ASSERT_EQ(Car(1).Team, "blue");
    ShootAt(arena.Player, Car(1));
    // Two steps carry the shot about 0.93, past the car's middle, so the missing hit is not a
    // matter of one step too few.
    arena.Step(Controls{}, Dt);
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(Car(1).Health, 100);
    EXPECT_EQ(arena.PlayerHits, 0);

    arena.Shots.clear();
    ShootAt(arena.Player, Car(0));
    std::vector<bool> damaging;
    arena.OnShotHit = [&](const Shot&, Vehicle* hit, bool d) {
        EXPECT_EQ(hit, &Car(0));
        damaging.push_back(d);
    };
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(Car(0).Health, 80);
    EXPECT_EQ(arena.Targets[0]->Health, 80);
    EXPECT_EQ(arena.PlayerHits, 1);
    EXPECT_EQ(arena.HitMarker, 0.14f);
    EXPECT_EQ(damaging, std::vector<bool>{true});
    EXPECT_TRUE(arena.Shots.empty());
    EXPECT_EQ(arena.Round->Players[1]->Attackers.count(arena.Round->Players[0].get()), 1u);
}

TEST_F(CombatStepTest, ChaseShotsCountOnlyAgainstThePursued)
{
    Start("chase");
    ASSERT_EQ(arena.Round->Chase->Pursued->Vehicle.get(), &Car(0));
    ShootAt(arena.Targets[1]->Vehicle, Car(2));
    arena.Step(Controls{}, Dt);
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(arena.BotHits, 0);

    arena.Shots.clear();
    ShootAt(arena.Targets[1]->Vehicle, Car(0));
    arena.Step(Controls{}, Dt);
    // Against the pursued car the same bot's hit counts, but it raises ChaseHeat and leaves Health
    // at 100.
    EXPECT_EQ(arena.BotHits, 1);
    EXPECT_EQ(Car(0).Health, 100);
    EXPECT_GT(Car(0).ChaseHeat, 0.0);
}

TEST_F(CombatStepTest, AShieldedCarTakesNoDamage)
{
    Start("ffa");
    Car(2).ShieldTime = 5.0f;
    // Starts as true, so the false expected below also proves that the callback ran.
    bool damaging = true;
    arena.OnShotHit = [&](const Shot&, Vehicle*, bool d) { damaging = d; };
    ShootAt(arena.Player, Car(2));
    arena.Feedback.Clear();
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(Car(2).Health, 100);
    EXPECT_FALSE(damaging);
    const std::vector<FeedbackKind> kinds = Drain();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), FeedbackKind::Shield), kinds.end());
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), FeedbackKind::Impact), kinds.end());
}

TEST_F(CombatStepTest, ARespawnedCarIsImmuneForAWhile)
{
    Start("ffa");
    Vehicle& car = Car(3);
    car.Damage(999);
    ASSERT_TRUE(car.Disabled);
    arena.Powerups->Slot(car)->Held = 2;
    int steps = 0;
    while (car.Disabled && steps < 1000) {
        arena.Step(Controls{}, Dt);
        steps += 1;
        if (car.Disabled) {
            EXPECT_GT(arena.Targets[3]->RespawnTime, 0.0f);
        }
    }
    // The loop stops right after the step that revived the car, so the immunity still has its full
    // 1.4 s and covers the shot fired next.
    EXPECT_EQ(car.DamageImmunityTime, 1.4f);
    EXPECT_EQ(arena.Targets[3]->RespawnTime, 0.0f);
    EXPECT_EQ(arena.Powerups->Slot(car)->Held, 0);
    ShootAt(arena.Player, car);
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(car.Health, 100);
}

TEST_F(CombatStepTest, TheShotThatEndsTheRoundClearsEveryShot)
{
    arena.KillTarget = 1;
    Start("ffa");
    // A plain hit takes 20, so the next shot is a knockout, and with a KillTarget of 1 that
    // knockout ends the round.
    Car(0).Health = 20;
    Shot stray;
    stray.Owner = arena.Targets[4]->Vehicle;
    // Flies upward with 2 s to live, so it would outlast the step by itself; its absence
    // afterwards comes from the end of the round.
    stray.Life = 2.0f;
    stray.Position = Vector3(0.0f, 5.0f, 0.0f);
    stray.Velocity = Vector3(0.0f, 1.0f, 0.0f);
    arena.Shots.push_back(stray);
    ShootAt(arena.Player, Car(0));
    arena.Player->ShieldTime = 3.0f;
    arena.Step(Controls{}, Dt);
    EXPECT_TRUE(arena.Round->Finished);
    EXPECT_EQ(arena.Round->Winner, arena.Round->Players[0].get());
    EXPECT_TRUE(arena.Shots.empty());
    EXPECT_EQ(arena.PlayerKos, 1);
    EXPECT_EQ(arena.Tombstones.size(), 1u);
    EXPECT_EQ(arena.Player->ShieldTime, 0.0f);
    EXPECT_TRUE(arena.Finished());
    // A finished match no longer steps.
    const Vector3 position = arena.Player->Position;
    arena.Player->Velocity = Vector3(3.0f, 0.0f, 0.0f);
    arena.Step(Controls{}, Dt);
    EXPECT_EQ(arena.Player->Position, position);
}

TEST_F(CombatStepTest, ACarThatFallsOffTheFloorLosesALifeAndItsPowerup)
{
    // The kill height is 14 − 16 = −2, so a ground at −40 cannot catch the car first. The map must
    // be on disk before SelectMap asks for it.
    testing::RuptureFloor("rupture-storm", -40.0f).Write(Folder().Path());
    arena.Mode = "rupture";
    arena.Countdown = 0.0;
    Idle(arena);
    arena.SelectMap("rupture-storm");
    Vehicle& car = *arena.Player;
    arena.Powerups->Slot(car)->Held = 2;
    // The platforms run along −z with their tile edges at x = ±5, so at x = 20 there is no floor
    // below the car.
    car.Position = Vector3(20.0f, testing::RuptureFloorHeight + 0.5f, 0.0f);
    car.Grounded = false;
    int steps = 0;
    while (!car.Disabled && steps < 600) {
        arena.Step(Controls{}, Dt);
        steps += 1;
    }
    ASSERT_TRUE(car.Disabled);
    EXPECT_EQ(car.Lives, 1);
    EXPECT_EQ(arena.Powerups->Slot(car)->Held, 0);
    bool explosion = false;
    while (const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue()) {
        explosion = explosion || (cue->Kind == FeedbackKind::Explosion && cue->Local && cue->Source == &car);
    }
    EXPECT_TRUE(explosion);
    // Back on the platform in play 1.25 s later.
    for (int i = 0; i < 80 && car.Disabled; ++i) arena.Step(Controls{}, Dt);
    // 80 steps are about 1.33 s, just over the wait.
    EXPECT_FALSE(car.Disabled);
    EXPECT_GT(car.Position.Y, testing::RuptureFloorHeight - 1.0f);
}

} // namespace
} // namespace kitmoor
