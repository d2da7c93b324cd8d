/*
 * Plays whole matches with an idle player and bots, then checks how each mode ends. A test first
 * writes the mode, bots and limits, then calls SelectMap, or Reset for practice, which prepares
 * the match from them. Play steps the arena and passes every tick to a Watch, which checks that
 * the state is sound and collects crate downtimes and floor phases for the assertions that follow.
 */
#include "ArenaStepFixture.h"

#include "shared/match/OfflineChase.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/OfflineRuptureArena.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::ArenaStepTest;

constexpr float Dt = 1.0f / 60.0f;

// Watches a match tick by tick: sound state everywhere, and how long collected crates stay down.
struct Watch {
    // Tick at which each crate was first seen inactive, or -1 while it is active.
    std::vector<int> DownSince;
    std::vector<int> Downtimes;
    std::set<std::string> Phases;
    int Ticks = 0;

    void Tick(const Arena& arena)
    {
        Ticks += 1;
        // ASSERT_TRUE returns from Tick alone, so Play has to ask for a fatal failure itself to
        // stop the match.
        ASSERT_TRUE(testing::AllSound(arena)) << "tick " << Ticks;
        if (!arena.Powerups) return;
        const std::vector<PowerupCrate>& crates = arena.Powerups->Crates;
        // Fills new entries with -1 and keeps existing ones, so a running downtime survives from
        // tick to tick.
        DownSince.resize(crates.size(), -1);
        for (std::size_t i = 0; i < crates.size(); ++i) {
            if (!crates[i].Active && DownSince[i] < 0) DownSince[i] = Ticks;
            if (crates[i].Active && DownSince[i] >= 0) {
                // A crate first seen down at tick 100 and up again at tick 820 gives 720 ticks, or
                // 12 s. One still down when the match ends adds nothing.
                Downtimes.push_back(Ticks - DownSince[i]);
                DownSince[i] = -1;
            }
        }
        if (arena.RuptureFloor) Phases.insert(arena.RuptureFloor->Phase);
    }
};

// Steps the match with the player idle until it is finished or the time is up.
void Play(Arena& arena, Watch& watch, double seconds)
{
    // The time limit guards against a match that never finishes: 400 s allows about 24000 steps.
    // Callers therefore assert Finished afterwards when they need a result.
    for (int i = 0; i < static_cast<int>(seconds / Dt) && !arena.Finished(); ++i) {
        arena.Step(Controls{}, Dt);
        watch.Tick(arena);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(ArenaStepTest, AnFfaRoundRunsItsClockToAResult)
{
    Arena arena;
    arena.Mode = "ffa";
    arena.BotsEnabled = true;
    // Set far out of reach so that the clock of 180 s ends the round and not the kills.
    arena.KillTarget = 1000;
    arena.SelectMap("garden");
    Watch watch;
    Play(arena, watch, 400.0);
    ASSERT_TRUE(arena.Finished());
    EXPECT_GE(arena.Round->Elapsed, 180.0 - 1e-6);
    ASSERT_NE(arena.Round->Winner, nullptr);
    EXPECT_GT(arena.BotShots, 0);
    EXPECT_GT(arena.BotHits, 0);
    EXPECT_GT(arena.Powerups->Pickups, 0);
    EXPECT_TRUE(arena.Shots.empty());
    // Every crate that came back did so 12 s after it was taken.
    ASSERT_FALSE(watch.Downtimes.empty());
    for (const int ticks : watch.Downtimes) EXPECT_NEAR(ticks * Dt, 12.0f, 2.0f * Dt);
}

TEST_F(ArenaStepTest, ATenCarBattleFinishes)
{
    Arena arena;
    arena.Mode = "battle";
    arena.BotsEnabled = true;
    arena.RoundLength = 60.0;
    arena.SelectMap("garden");
    ASSERT_EQ(arena.Round->Players.size(), 10u);
    Watch watch;
    Play(arena, watch, 200.0);
    ASSERT_TRUE(arena.Finished());
    // A battle is won by a side, so no single player is the winner; Reason carries the side's
    // name, and an empty one is accepted as well.
    EXPECT_EQ(arena.Round->Winner, nullptr);
    EXPECT_TRUE(arena.Round->Reason == "blue" || arena.Round->Reason == "red" || arena.Round->Reason.empty());
    EXPECT_GT(arena.BotShots, 0);
    EXPECT_GT(arena.BotHits, 0);
}

TEST_F(ArenaStepTest, ARuptureMatchRunsOutOfFloor)
{
    Arena arena;
    arena.Mode = "rupture";
    arena.BotsEnabled = true;
    arena.SelectMap("rupture-void");
    Watch watch;
    Play(arena, watch, 200.0);
    ASSERT_TRUE(arena.Finished());
    // The phases are collected during play because the floor itself shows just its latest one at
    // the end.
    EXPECT_TRUE(watch.Phases.contains("void"));
    EXPECT_TRUE(watch.Phases.contains("collapse"));
    EXPECT_EQ(arena.Round->Rupture->Reason, "arena-exhausted");
    EXPECT_EQ(arena.RuptureFloor->Phase, "void");
    EXPECT_EQ(arena.RuptureFloor->StageIndex, 5);
}

TEST_F(ArenaStepTest, TheChasePassesTheRoleAround)
{
    Arena arena;
    arena.Mode = "chase";
    arena.BotsEnabled = true;
    arena.RoundLength = 90.0;
    arena.SelectMap("garden");
    Watch watch;
    Play(arena, watch, 120.0);
    ASSERT_TRUE(arena.Finished());
    EXPECT_GT(arena.Round->Chase->Passes, 0);
    // The chase times of all players must add up to the round length of 90 s. A gap when the role
    // is passed, or two holders at once, would shift the sum.
    double total = 0.0;
    for (const auto& player : arena.Round->Players) total += player->ChaseTime;
    EXPECT_NEAR(total, 90.0, 0.05);
    EXPECT_EQ(arena.Round->Winner, arena.Round->Ranked().front());
}

TEST_F(ArenaStepTest, PracticeWithBotsStaysSound)
{
    Arena arena;
    arena.BotsEnabled = true;
    arena.Reset();
    Watch watch;
    // Practice is not expected to finish here; the minute of play serves the soundness check at
    // every tick.
    Play(arena, watch, 60.0);
    EXPECT_GT(arena.BotShots, 0);
}

} // namespace
} // namespace kitmoor
