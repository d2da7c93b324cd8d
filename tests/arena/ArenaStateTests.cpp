/*
 * Pins the starting values of an arena and of the small types around it, then the two clocks an
 * arena can follow, and finally the Spanish sort order. The arena tests set public fields directly
 * instead of stepping a match, so each one isolates a single rule of Remaining and Finished. Exact
 * comparison of floating-point values works here because the chosen numbers are exact in binary.
 */
#include "core/Vehicle.h"
#include "shared/match/Arena.h"
#include "shared/match/SpanishText.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

TEST(ArenaStateTest, NewArenaStartsInEndlessPractice)
{
    const Arena arena;
    EXPECT_EQ(arena.Mode, "practice");
    EXPECT_EQ(arena.Difficulty, "medium");
    EXPECT_FALSE(arena.BotsEnabled);
    EXPECT_TRUE(arena.Endless);
    EXPECT_EQ(arena.RoundLength, 180.0);
    EXPECT_EQ(arena.Countdown, 3.0);
    EXPECT_EQ(arena.KillTarget, 15);
    EXPECT_EQ(arena.RuptureTimeScale, 1.0);
    EXPECT_FALSE(arena.Round);
    EXPECT_FALSE(arena.Powerups);
    EXPECT_FALSE(arena.MapLayout);
    EXPECT_TRUE(arena.Targets.empty());
    EXPECT_TRUE(arena.Shots.empty());
    EXPECT_EQ(arena.Feedback.Count(), 0u);
    EXPECT_EQ(arena.Aim, (Vector3{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(arena.PlayerSound.NextImpact, 0.0);
    EXPECT_EQ(arena.Player->World, arena.World);
    EXPECT_EQ(arena.MapId(), "practice");
    EXPECT_EQ(arena.NitroCratePosition(), (Vector3{0.0f, 0.52f, 5.0f}));
    // Without a Round the clock counts down from 90, not from RoundLength, which is 180 here.
    EXPECT_EQ(arena.Remaining(), 90.0);
    EXPECT_FALSE(arena.Finished());
}

TEST(ArenaStateTest, PracticeClockEndsOnlyWhenNotEndless)
{
    Arena arena;
    // Five seconds past the 90: Remaining stops at zero instead of going negative, and Endless
    // still keeps the arena from finishing.
    arena.Elapsed = 95.0f;
    EXPECT_EQ(arena.Remaining(), 0.0);
    EXPECT_FALSE(arena.Finished());
    arena.Endless = false;
    EXPECT_TRUE(arena.Finished());
    arena.Elapsed = 89.5f;
    EXPECT_EQ(arena.Remaining(), 0.5);
    EXPECT_FALSE(arena.Finished());
}

TEST(ArenaStateTest, CombatClockComesFromTheRound)
{
    Arena arena;
    arena.Endless = false;
    // On the practice clock this would leave nothing. The expected 150 is 180 less the round's own
    // 30, which shows that the arena's Elapsed is ignored once a Round is set.
    arena.Elapsed = 200.0f;
    arena.Round = std::make_shared<OfflineCombatRound>(std::vector<std::shared_ptr<OfflinePlayer>>{}, 180.0, 15,
                                                       0.0, false);
    arena.Round->Elapsed = 30.0;
    EXPECT_EQ(arena.Remaining(), 150.0);
    EXPECT_FALSE(arena.Finished());
    // Ends the round with 150 seconds left, so Finished must follow the round's state and not just
    // its clock.
    arena.Round->Finish(nullptr, "");
    EXPECT_TRUE(arena.Finished());
}

TEST(ArenaStateTest, PracticeLayout)
{
    const Arena arena;
    const std::array<Obstacle, 5> expected = {
        Obstacle({-7.0f, 0.75f, 1.0f}, {4.0f, 1.5f, 3.0f}, Color(234, 151, 73)),
        Obstacle({8.0f, 0.6f, -3.0f}, {3.0f, 1.2f, 5.0f}, Color(80, 162, 165)),
        Obstacle({-14.0f, 1.0f, -17.0f}, {3.0f, 2.0f, 3.0f}, Color(230, 115, 99)),
        Obstacle({15.0f, 1.0f, 15.0f}, {3.0f, 2.0f, 3.0f}, Color(230, 115, 99)),
        Obstacle({-12.0f, 0.5f, 14.0f}, {5.0f, 1.0f, 2.0f}, Color(80, 162, 165)),
    };
    // Compares position by position, so the order of the obstacles is fixed as well as their
    // values.
    EXPECT_EQ(arena.PracticeObstacles, expected);
    // The colour was given without alpha, and the text shows it as 255.
    EXPECT_EQ(arena.PracticeObstacles[0].ToString(),
              "Obstacle { Center = {X:-7 Y:0.75 Z:1}, Size = {X:4 Y:1.5 Z:3}, Color = {R:234 G:151 B:73 A:255} }");
}

TEST(ArenaStateTest, ParticipantNames)
{
    EXPECT_EQ(Arena::PlayerNames.front(), "TU");
    EXPECT_EQ(Arena::PlayerNames[4], "VOKRA");
    EXPECT_EQ(Arena::PlayerNames.back(), "NITRO");
}

TEST(ArenaStateTest, TargetStartsAtItsCentre)
{
    const Target target({-15.0f, 0.0f, -5.0f}, 1.2f);
    EXPECT_EQ(target.Vehicle->Position, (Vector3{-15.0f, 0.0f, -5.0f}));
    EXPECT_EQ(target.Vehicle->SpawnPosition, target.Center);
    EXPECT_EQ(target.Phase, 1.2f);
    EXPECT_EQ(target.Health, 60);
    EXPECT_EQ(target.RespawnTime, 0.0f);
    EXPECT_FALSE(target.Stationary);
    EXPECT_FALSE(target.Bot);
    const BotActor actor("bot:0", target.Vehicle);
    EXPECT_TRUE(actor.Active);
    EXPECT_FALSE(actor.TargetId);
}

TEST(ArenaStateTest, TombstoneEqualityAndText)
{
    auto car = std::make_shared<Vehicle>();
    const Tombstone stone({1.0f, 0.5f, -2.0f}, 0.25f, car, "");
    EXPECT_EQ(stone, Tombstone({1.0f, 0.5f, -2.0f}, 0.25f, car, ""));
    // Owners are compared by identity: another car with the same default values makes the stones
    // differ.
    EXPECT_NE(stone, Tombstone({1.0f, 0.5f, -2.0f}, 0.25f, std::make_shared<Vehicle>(), ""));
    EXPECT_NE(stone, Tombstone({1.0f, 0.5f, -2.0f}, 0.25f, car, "player-1"));
    // NaN is unequal to itself under ==, yet two stones that both have a NaN yaw must be equal.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Tombstone({}, nan, nullptr, ""), Tombstone({}, nan, nullptr, ""));
    // An empty OwnerId still leaves its separating space, hence the two spaces before the brace.
    EXPECT_EQ(stone.ToString(), "Tombstone { Position = {X:1 Y:0.5 Z:-2}, Yaw = 0.25, Owner = Vehicle, OwnerId =  }");
    EXPECT_EQ(Tombstone({}, 0.0f, nullptr, "x").ToString(),
              "Tombstone { Position = {X:0 Y:0 Z:0}, Yaw = 0, Owner = , OwnerId = x }");
}

TEST(SpanishTextTest, AlphabetWithEnyeThenAccentsThenCase)
{
    // Case and accents matter only once the letters tie, so "Nube" follows "nada" and "árbol"
    // follows "Ab". Ñ is a letter of its own after N, which puts "ñandú" behind "Nube". A space
    // sorts before letters, so "a b" precedes "ab".
    const std::vector<std::string> ordered = {"1", "A", "a b", "ab", "Ab", "árbol", "BIELA", "EJE", "nada", "Nube",
                                              "ñandú", "Ñu", "oso", "TU", "TUERCA", "Zorro"};
    // Checks neighbours in both directions, so the sign must flip when the arguments are swapped.
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(SpanishText::Compare(ordered[i], ordered[i + 1]), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(SpanishText::Compare(ordered[i + 1], ordered[i]), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    EXPECT_EQ(SpanishText::Compare("PISTON", "PISTON"), 0);
    // Precomposed and decomposed forms are the same text.
    EXPECT_EQ(SpanishText::Compare("\xC3\xB1", "n\xCC\x83"), 0);
    // With the same letter, lower case comes first.
    EXPECT_LT(SpanishText::Compare("a", "A"), 0);
    EXPECT_LT(SpanishText::Compare("", "A"), 0);
}

} // namespace
} // namespace kitmoor
