/*
 * Checks what an arena holds after it is set up, and the single actions of firing, placing
 * tombstones and testing a shot's segment against a box. Mode, BotsEnabled and BotDeck are inputs
 * that must be set before Reset or SelectMap, since those calls build the world, the cars and the
 * round from them. The tests then read the public state directly, and for actions also the
 * feedback queue. The player and the targets share their cars with the list of actors and share
 * one world among them.
 */
#include "ArenaStepFixture.h"

#include "shared/match/OfflineChase.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/ProjectileCollision.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace kitmoor {
namespace {

using testing::ArenaStepTest;

TEST_F(ArenaStepTest, ResetPracticeBuildsThePracticeWorld)
{
    Arena arena;
    arena.Reset();
    EXPECT_EQ(arena.World->Width, 50.0f);
    EXPECT_EQ(arena.World->Depth, 50.0f);
    // Fatal on purpose: the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(arena.World->Obstacles.size(), 5u);
    EXPECT_EQ(arena.World->Obstacles[0].Bounds.Min, Vector3(-9.0f, 0.0f, -0.5f));
    EXPECT_EQ(arena.World->Obstacles[0].Bounds.Max, Vector3(-5.0f, 1.5f, 2.5f));
    ASSERT_EQ(arena.World->Ramps.size(), 1u);
    EXPECT_EQ(arena.World->Ramps[0].Height, 1.8f);
    ASSERT_EQ(arena.World->Trampolines.size(), 1u);
    EXPECT_EQ(arena.World->Trampolines[0].BounceVelocity, 11.0f);
    EXPECT_EQ(arena.Targets.size(), 4u);
    // Practice has neither a round nor powerups, so both pointers stay empty and code that runs in
    // each mode has to test them.
    EXPECT_FALSE(arena.Round);
    EXPECT_FALSE(arena.Powerups);
    EXPECT_EQ(arena.MapId(), "practice");
    EXPECT_EQ(arena.NitroCratePosition(), Vector3(0.0f, 0.52f, 5.0f));
    EXPECT_EQ(arena.Player->Position, Vector3(0.0f, 0.0f, 12.0f));
    EXPECT_EQ(arena.Player->World, arena.World);
    EXPECT_EQ(arena.Targets[2]->Vehicle->Position, Vector3(14.0f, 0.0f, -14.0f));
    EXPECT_EQ(arena.Targets[2]->Phase, 2.7f);
    EXPECT_EQ(arena.Targets[2]->Health, 60);
    ASSERT_EQ(arena.Actors.size(), 5u);
    EXPECT_EQ(arena.Actors[0]->Id, "human");
    EXPECT_EQ(arena.Actors[4]->Id, "bot:3");
    // The actor list starts with the human, so target i is actor i + 1, and both entries hold the
    // same car and not a copy.
    EXPECT_EQ(arena.Actors[4]->Vehicle, arena.Targets[3]->Vehicle);
}

// Targets counts the cars besides the player, and Red counts those of them on the red team. Battle
// has 9 targets with 5 red, so the player and the other 4 make up the blue five.
struct ModeCase {
    const char* Mode;
    std::size_t Targets;
    int Red;
    bool Chase;
};

class ArenaModeTest : public ArenaStepTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ArenaModeTest, ResetBuildsTheRoundOfTheMode)
{
    const ModeCase& mode = GetParam();
    Arena arena;
    arena.Mode = mode.Mode;
    // Set before SelectMap, which already builds the round; the targets checked below get their
    // bots there.
    arena.BotsEnabled = true;
    arena.SelectMap("garden");
    ASSERT_EQ(arena.Targets.size(), mode.Targets);
    ASSERT_TRUE(arena.Round);
    ASSERT_TRUE(arena.Powerups);
    EXPECT_EQ(arena.Round->Players.size(), mode.Targets + 1);
    EXPECT_EQ(arena.Round->Players[0]->Name, "TU");
    EXPECT_EQ(arena.Round->Players[1]->Name, "TUERCA");
    EXPECT_EQ(arena.Round->Teams, std::string(mode.Mode) == "battle");
    EXPECT_EQ(static_cast<bool>(arena.Round->Chase), mode.Chase);
    int red = 0;
    for (const auto& target : arena.Targets) {
        red += target->Vehicle->Team == "red" ? 1 : 0;
        EXPECT_EQ(target->Health, 100);
        // With BotsEnabled set, every target has a bot.
        EXPECT_TRUE(target->Bot);
        EXPECT_EQ(target->Vehicle->World, arena.World);
    }
    EXPECT_EQ(red, mode.Red);
    // Red above 0 stands for a mode with teams; without teams the name is empty.
    EXPECT_EQ(arena.Player->Team, mode.Red > 0 ? "blue" : "");
    // Each car stands on its spawn of the mode, the player on the first.
    const std::vector<OfflineSpawn>& spawns =
        std::string(mode.Mode) == "battle" ? arena.MapLayout->BattleSpawns : arena.MapLayout->FfaSpawns;
    EXPECT_EQ(arena.Player->Position, spawns[0].Position);
    EXPECT_EQ(arena.Player->Yaw, spawns[0].Yaw);
    // The player has spawn 0, so target i has spawn i + 1 and the last of 5 targets stands on
    // spawn 5.
    EXPECT_EQ(arena.Targets.back()->Center, spawns[mode.Targets].Position);
    EXPECT_EQ(arena.Targets.back()->Vehicle->Position, spawns[mode.Targets].Position);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArenaModeTest,
                         ::testing::Values(ModeCase{"ffa", 5, 0, false}, ModeCase{"chase", 5, 0, true},
                                           ModeCase{"battle", 9, 5, false}));

TEST_F(ArenaStepTest, BattleWithoutAMapLinesTheTeamsUpAtTheEdges)
{
    Arena arena;
    arena.Mode = "battle";
    arena.Reset();
    ASSERT_EQ(arena.Targets.size(), 9u);
    EXPECT_EQ(arena.Player->Position, Vector3(-8.0f, 0.02f, 19.5f));
    EXPECT_EQ(arena.Player->Yaw, 0.0f);
    EXPECT_EQ(arena.Targets[0]->Vehicle->Position, Vector3(-8.0f, 0.02f, -19.5f));
    // Yaw 0 heads along −z and π along +z, so the player at z 19.5 and this car at z −19.5 face
    // each other.
    EXPECT_EQ(arena.Targets[0]->Vehicle->SpawnYaw, std::numbers::pi_v<float>);
    // Targets 0 and 8 stand at x −8 and 8 on the edge opposite the player.
    EXPECT_EQ(arena.Targets[8]->Vehicle->Position, Vector3(8.0f, 0.02f, -19.5f));
    EXPECT_EQ(arena.Targets[8]->Center, Vector3(8.0f, 0.02f, -19.5f));
    // Written as a product of floats so that it rounds as 1.3 × index does in float; this is 6.5
    // for target 5.
    EXPECT_EQ(arena.Targets[5]->Phase, 1.3f * 5.0f);
}

TEST_F(ArenaStepTest, RuptureMapsBelongToTheRuptureMode)
{
    Arena arena;
    try {
        // A new arena is in practice mode, so the mode has to change before this map can be
        // chosen.
        arena.SelectMap("rupture-void");
        FAIL() << "a rupture map was selected in practice";
    } catch (const InvalidArgumentError& error) {
        EXPECT_STREQ(error.what(), "Select rupture mode before its map");
    }
    arena.Mode = "rupture";
    arena.BotsEnabled = true;
    // In rupture mode the requested name gives way: asking for garden still ends on rupture-void.
    arena.SelectMap("garden");
    EXPECT_EQ(arena.MapId(), "rupture-void");
    ASSERT_TRUE(arena.RuptureFloor);
    ASSERT_TRUE(arena.Round->Rupture);
    // The arena uses the floor's own world object, so what changes in one is seen in the other.
    EXPECT_EQ(arena.World, arena.RuptureFloor->Layout.World);
    EXPECT_TRUE(arena.Powerups->Crates.size() == 4u);
    // Six cars, each on its own spawn of the first platform.
    ASSERT_EQ(arena.Targets.size(), 5u);
    for (int i = 0; i < 6; ++i) {
        const RuptureSpawn spawn = arena.RuptureFloor->Spawn(i);
        // Both branches name an existing car, so the reference binds to it without a copy. Car 0
        // is the player and car i is target i − 1.
        const Vehicle& car = i == 0 ? *arena.Player : *arena.Targets[static_cast<std::size_t>(i - 1)]->Vehicle;
        EXPECT_EQ(car.Position, Vector3(spawn.X, spawn.Y, spawn.Z)) << i;
        EXPECT_EQ(car.Lives, 2);
        EXPECT_TRUE(car.RuptureMode);
    }
}

TEST_F(ArenaStepTest, AFailedMapLoadLeavesTheArenaAsItWas)
{
    Arena arena;
    arena.Mode = "ffa";
    arena.SelectMap("garden");
    const std::shared_ptr<Vehicle> player = arena.Player;
    // The load has to fail before anything is replaced. The same player object afterwards shows
    // that no reset took place, as a reset would be free to build a new one.
    EXPECT_ANY_THROW(arena.SelectMap("bedroom"));
    EXPECT_EQ(arena.MapId(), "garden");
    EXPECT_EQ(arena.Player, player);
}

TEST_F(ArenaStepTest, AShortBotDeckIsRefused)
{
    Arena arena;
    arena.Mode = "ffa";
    int asked = 0;
    arena.BotDeck = [&asked](int count) {
        asked = count;
        // Free-for-all has five targets, so five entries are asked for and this deck returns one
        // too few.
        return std::vector<std::shared_ptr<CatalogData>>(4);
    };
    try {
        arena.Reset();
        FAIL() << "a short deck was accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Incomplete bot catalog deck");
    }
    // Read after the exception, so the deck was asked for the full number before it was refused.
    EXPECT_EQ(asked, 5);
}

TEST_F(ArenaStepTest, FireLaunchesAShotFromTheMuzzle)
{
    Arena arena;
    arena.Reset();
    Vehicle& car = *arena.Player;
    car.Velocity = Vector3(0.0f, 0.0f, -2.0f);
    // The aim has length 3 but gives a direction only; the shot's speed does not grow with it.
    ASSERT_TRUE(arena.Fire(arena.Player, Vector3(0.0f, 0.0f, -3.0f)));
    ASSERT_EQ(arena.Shots.size(), 1u);
    const Shot& shot = arena.Shots[0];
    // The muzzle is 0.42 above the car's position and 0.18 beyond its front end, along the heading
    // of −z.
    EXPECT_EQ(shot.Position, car.Position + Vector3(0.0f, 0.42f, -(car.ColliderLength / 2.0f + 0.18f)));
    // The shot flies at 28 along the aim and also takes 0.45 of the car's own −2, which adds −0.9.
    EXPECT_EQ(shot.Velocity, Vector3(0.0f, 0.0f, -28.0f - 0.9f));
    EXPECT_EQ(shot.Life, 2.2f);
    EXPECT_EQ(shot.Owner, arena.Player);
    EXPECT_FALSE(shot.HomingTarget);
    EXPECT_TRUE(shot.LaunchGrounded);
    EXPECT_EQ(car.FireCharges, 1);
    const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue();
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->Kind, FeedbackKind::Fire);
    EXPECT_TRUE(cue->Local);
    EXPECT_EQ(cue->Source, &car);
    // The id is present but empty, which is not the same as having none.
    EXPECT_EQ(cue->SourceId, std::optional<std::string>(""));
}

TEST_F(ArenaStepTest, FireRefusesWithoutChargesRoomOrAim)
{
    Arena arena;
    arena.Reset();
    const std::shared_ptr<Vehicle>& car = arena.Targets[0]->Vehicle;
    EXPECT_FALSE(arena.Fire(car, Vector3::Zero));
    car->FireCharges = 0;
    EXPECT_FALSE(arena.Fire(car, Vector3::Forward));
    // Restored so that the full list of shots is the only reason left for the next refusal.
    car->FireCharges = 2;
    arena.Shots.resize(Arena::MaxShots);
    EXPECT_FALSE(arena.Fire(car, Vector3::Forward));
    // Emptied again, so that the last refusal can come only from the disabled car.
    arena.Shots.clear();
    car->Disabled = true;
    EXPECT_FALSE(arena.Fire(car, Vector3::Forward));
    EXPECT_EQ(arena.Feedback.Count(), 0u);
    // A refused shot costs nothing: no cue is queued and both charges remain.
    EXPECT_EQ(car->FireCharges, 2);
}

TEST_F(ArenaStepTest, TombstonesStandOnLowTopsAndTheOldestGoes)
{
    Arena arena;
    arena.Reset();
    const std::shared_ptr<Vehicle>& car = arena.Targets[0]->Vehicle;
    // On top of the first practice box (top 1.5), then beside it under its top.
    car->Position = Vector3(-7.0f, 1.45f, 1.0f);
    // The box spans x −9 to −5 and z −0.5 to 2.5. The car at 1.45 is only 0.05 below the top and
    // the stone is set on it at 1.5; from 1.0 the top is too high and the stone goes to the
    // ground.
    arena.PlaceTombstone(car);
    car->Position = Vector3(-7.0f, 1.0f, 1.0f);
    arena.PlaceTombstone(car);
    ASSERT_EQ(arena.Tombstones.size(), 2u);
    EXPECT_EQ(arena.Tombstones[0].Position, Vector3(-7.0f, 1.5f, 1.0f));
    EXPECT_EQ(arena.Tombstones[1].Position, Vector3(-7.0f, 0.0f, 1.0f));
    EXPECT_EQ(arena.Tombstones[0].OwnerId, "");
    // Each tombstone queues two cues, the explosion first and then the stone.
    EXPECT_EQ(arena.Feedback.TryDequeue()->Kind, FeedbackKind::Explosion);
    EXPECT_EQ(arena.Feedback.TryDequeue()->Kind, FeedbackKind::Tombstone);
    // Adds 23 stones to the first 2. The 25th passes the limit of 24 and removes the oldest, so
    // the one beside the box moves up to index 0.
    for (int i = 2; i < 25; ++i) {
        car->Position = Vector3(static_cast<float>(i), 0.0f, 20.0f);
        arena.PlaceTombstone(car);
    }
    ASSERT_EQ(arena.Tombstones.size(), 24u);
    EXPECT_EQ(arena.Tombstones[0].Position, Vector3(-7.0f, 0.0f, 1.0f));
    // Two cues were left and 23 stones add 46, so 48 would be waiting if the queue did not stop at
    // 32.
    EXPECT_EQ(arena.Feedback.Count(), FeedbackQueue::Capacity);
}

TEST_F(ArenaStepTest, SegmentBoxIsTheShotTest)
{
    const Vector3 min(-1.0f, -1.0f, -1.0f);
    const Vector3 max(1.0f, 1.0f, 1.0f);
    // The result is a fraction of the segment: from x −3 to 1 is 4 units, and the box begins after
    // 2 of them.
    EXPECT_EQ(Arena::SegmentBox(Vector3(-3.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), min, max), 0.5f);
    // A segment that starts inside the box hits at once, at fraction 0.
    EXPECT_EQ(Arena::SegmentBox(Vector3::Zero, Vector3(5.0f, 0.0f, 0.0f), min, max), 0.0f);
    // A miss gives infinity, which is greater than any real fraction, so it loses when the nearest
    // hit is sought.
    EXPECT_EQ(Arena::SegmentBox(Vector3(-3.0f, 2.0f, 0.0f), Vector3(3.0f, 2.0f, 0.0f), min, max),
              std::numeric_limits<float>::infinity());
}

} // namespace
} // namespace kitmoor
