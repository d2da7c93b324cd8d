/*
 * Checks the arena's powerups by calling their methods directly rather than stepping whole
 * matches. Advance runs pickups, crate countdowns and waves; Collect puts a kind into a car's slot
 * as pending, the slot's Tick turns it into a held one, and Activate spends it on the car's timers
 * or on a shock wave. Other tests cover homing shots and the crates of the rupture floor, which
 * follow its phase and stage. The fixture's counting generator lets a test see how many random
 * numbers were drawn.
 */
#include "ArenaStepFixture.h"

#include "core/PhysicsWorld.h"
#include "shared/match/OfflineChase.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/OfflineRuptureArena.h"
#include "tests/fixtures/Obstacles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::ArenaStepTest;

constexpr float Dt = 1.0f / 60.0f;

// An ffa arena on "garden" with every car idle and no countdown.
class PowerupTest : public ArenaStepTest {
protected:
    // SelectMap comes last, with mode, countdown and driver already in place. Tests that change
    // the mode call SelectMap again, and do so before they take references to cars.
    PowerupTest()
    {
        arena.Mode = "ffa";
        arena.Countdown = 0.0;
        Idle(arena);
        arena.SelectMap("garden");
    }

    OfflinePowerups& Powerups() { return *arena.Powerups; }
    Vehicle& Car(std::size_t target) { return *arena.Targets[target]->Vehicle; }

    Arena arena;
};

// Excluded is the kind left out, 0 for none; R is the random number. With 2 excluded the choice is
// 1, 3, 4, and R = 0.34 gives 0.34 × 3 = 1.02, the entry at index 1, so kind 3.
struct KindCase {
    int Excluded;
    double R;
    int Kind;
};

class RandomKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(RandomKindTest, PicksAmongTheOtherKinds)
{
    EXPECT_EQ(OfflinePowerups::RandomKind(GetParam().Excluded, GetParam().R), GetParam().Kind);
}

// The cases sit at the edges: 0.2499 and 0.25 lie on either side of the first quarter, and an R
// outside 0 to 1 falls to the nearest end, 1.5 to kind 4 and −1 to kind 1.
INSTANTIATE_TEST_SUITE_P(Kinds, RandomKindTest,
                         ::testing::Values(KindCase{0, 0.0, 1}, KindCase{0, 0.2499, 1}, KindCase{0, 0.25, 2},
                                           KindCase{0, 0.99, 4}, KindCase{0, 1.5, 4}, KindCase{0, -1.0, 1},
                                           KindCase{1, 0.0, 2}, KindCase{2, 0.34, 3}, KindCase{4, 0.999, 3},
                                           KindCase{3, 0.5, 2}, KindCase{3, 0.67, 4}));

TEST_F(PowerupTest, ArenaCratesStandOnFreeSpots)
{
    const std::vector<PowerupCrate>& crates = Powerups().Crates;
    ASSERT_EQ(crates.size(), 5u);
    EXPECT_EQ(crates[0].Id, "powerup-1");
    // Spots are fractions of the map size, here (−16.2, −15), with the crate 0.52 above the
    // ground.
    EXPECT_EQ(crates[0].Position, Vector3(-0.27f * 60.0f, 0.52f, -0.25f * 60.0f));
    // (0, 0) is free too; its neighbours at 10 from the centre are not in the list.
    EXPECT_EQ(crates[4].Position, Vector3(0.0f, 0.52f, 0.0f));
    EXPECT_EQ(crates[4].Id, "powerup-5");
    for (const PowerupCrate& crate : crates) EXPECT_TRUE(crate.Active);
}

TEST(PowerupCratesTest, ACoveredWorldGetsOneCrateAtTheSpawn)
{
    // The box is 0.5 high over x and z from −30 to 30 and blocks the usual spots, so the fallback
    // puts a single crate 0.52 above the spawn.
    std::vector<PhysicsObstacle> cover{testing::Box(-30.0f, -30.0f, 30.0f, 30.0f, 0.0f, 0.5f)};
    const PhysicsWorld world(40.0f, 40.0f, 0.0f, std::move(cover), {}, {});
    const std::vector<PowerupCrate> crates = OfflinePowerups::CreateCrates(world, Vector3(3.0f, 0.0f, 4.0f));
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(crates[0].Id, "powerup-1");
    EXPECT_EQ(crates[0].Position, Vector3(3.0f, 0.52f, 4.0f));

    // A floating slab above 0.9 and a pit below −0.1 cover nothing.
    std::vector<PhysicsObstacle> high{testing::Box(-30.0f, -30.0f, 30.0f, 30.0f, 1.0f, 2.0f),
                                      testing::Box(-30.0f, -30.0f, 30.0f, 30.0f, -3.0f, -0.2f)};
    const PhysicsWorld open(40.0f, 40.0f, 0.0f, std::move(high), {}, {});
    EXPECT_EQ(OfflinePowerups::CreateCrates(open, Vector3::Zero).size(), 5u);
}

TEST_F(PowerupTest, ABusySlotLeavesTheCrateButDrawsANumber)
{
    PowerupCrate& crate = Powerups().Crates[0];
    Vehicle& car = Car(0);
    car.Position = crate.Position - Vector3(0.0f, 0.52f, 0.0f);
    Powerups().Slot(car)->Held = 2;
    const int before = Draws();
    Powerups().Advance(Dt);
    // The number is drawn even though the pickup is refused, so a busy car standing at a crate
    // still moves the shared random sequence on. Skipping the draw would change the kinds that
    // follow.
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_TRUE(crate.Active);
    EXPECT_EQ(Powerups().Pickups, 0);

    Powerups().Slot(car)->Held = 0;
    Powerups().Advance(Dt);
    EXPECT_FALSE(crate.Active);
    // Exact values: the tick that makes the pickup takes nothing off the crate's 12 s or the
    // slot's 0.7 s. The kind goes to Pending, not to Held.
    EXPECT_EQ(crate.Respawn, 12.0f);
    EXPECT_EQ(Powerups().Slot(car)->Pending, crate.LastKind);
    EXPECT_EQ(Powerups().Slot(car)->Delay, 0.7f);
    EXPECT_EQ(Powerups().Pickups, 1);
    const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue();
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->Kind, FeedbackKind::Pickup);
    EXPECT_EQ(cue->Position, crate.Position);
    EXPECT_EQ(cue->Source, nullptr);
    EXPECT_FALSE(cue->Local);
}

TEST_F(PowerupTest, CollectRefusesWhatItCannotTake)
{
    // A copy, so the changes below leave the arena's own crate alone. Each obstacle is undone
    // before the next, which leaves one reason for each refusal: a kind outside 1 to 4, a car
    // without a slot, a disabled car, an inactive crate, a finished round.
    PowerupCrate crate = Powerups().Crates[0];
    Vehicle& car = Car(1);
    EXPECT_FALSE(Powerups().Collect(car, 0, crate));
    EXPECT_FALSE(Powerups().Collect(car, 5, crate));
    Vehicle stranger;
    EXPECT_FALSE(Powerups().Collect(stranger, 1, crate));
    car.Disabled = true;
    EXPECT_FALSE(Powerups().Collect(car, 1, crate));
    car.Disabled = false;
    crate.Active = false;
    EXPECT_FALSE(Powerups().Collect(car, 1, crate));
    crate.Active = true;
    arena.Round->Finished = true;
    EXPECT_FALSE(Powerups().Collect(car, 1, crate));
    arena.Round->Finished = false;
    EXPECT_TRUE(Powerups().Collect(car, 1, crate));
    EXPECT_FALSE(Powerups().Collect(car, 2, crate));
}

TEST_F(PowerupTest, ACrateNeverRepeatsItsLastKindAndRespawnsAfterTwelveSeconds)
{
    PowerupCrate& crate = Powerups().Crates[2];
    Vehicle& car = Car(2);
    int last = 0;
    for (int round = 0; round < 12; ++round) {
        car.Position = crate.Position - Vector3(0.0f, 0.52f, 0.0f);
        // Empties the slot of the previous round's powerup; with it the car would be refused and
        // the crate would stay.
        Powerups().Slot(car)->Clear();
        int steps = 0;
        while (crate.Active && steps < 2000) {
            Powerups().Advance(Dt);
            steps += 1;
        }
        ASSERT_FALSE(crate.Active);
        EXPECT_NE(crate.LastKind, last);
        last = crate.LastKind;
        // Away from it, the crate counts its 12 s down.
        car.Position = Vector3(25.0f, 0.0f, 25.0f);
        steps = 0;
        while (!crate.Active && steps < 2000) {
            Powerups().Advance(Dt);
            steps += 1;
        }
        // 12 s are 720 steps; the tolerance of one and a half steps takes up the rounding of a
        // countdown in steps of Dt.
        EXPECT_NEAR(steps * Dt, 12.0f, 1.5f * Dt);
    }
}

TEST_F(PowerupTest, APendingPowerupWaitsSevenTenthsOfASecond)
{
    Vehicle& car = *arena.Player;
    PowerupCrate crate = Powerups().Crates[0];
    ASSERT_TRUE(Powerups().Collect(car, 2, crate));
    EXPECT_FALSE(Powerups().Activate(car));
    PowerupSlot& slot = *Powerups().Slot(car);
    // 0.69 s is just short of the 0.7 s delay and 0.02 s more passes it, so Activate is refused on
    // one side and works on the other.
    slot.Tick(0.69f);
    EXPECT_EQ(slot.Held, 0);
    EXPECT_FALSE(Powerups().Activate(car));
    slot.Tick(0.02f);
    EXPECT_EQ(slot.Held, 2);
    EXPECT_EQ(slot.Pending, 0);
    arena.Feedback.Clear();
    ASSERT_TRUE(Powerups().Activate(car));
    EXPECT_EQ(car.ShieldTime, 5.0f);
    EXPECT_EQ(slot.Held, 0);
    // Activations is indexed by kind, here 2, the shield. OtherActivations counts cars other than
    // the player, so it stays 0.
    EXPECT_EQ(Powerups().Activations[2], 1);
    EXPECT_EQ(Powerups().OtherActivations, 0);
    const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue();
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->Kind, FeedbackKind::Activate);
    EXPECT_TRUE(cue->Local);
}

TEST_F(PowerupTest, EffectsSetTheCarsTimersAndResetClearsThem)
{
    Vehicle& car = Car(0);
    PowerupSlot& slot = *Powerups().Slot(car);
    slot.Held = 1;
    car.Nitro = 20.0f;
    ASSERT_TRUE(Powerups().Activate(car));
    EXPECT_EQ(car.Nitro, 100.0f);
    EXPECT_EQ(car.OverchargeTime, 5.0f);
    slot.Held = 4;
    ASSERT_TRUE(Powerups().Activate(car));
    EXPECT_EQ(car.HomingTime, 5.0f);
    EXPECT_EQ(Powerups().OtherActivations, 2);
    slot.Pending = 3;
    Powerups().Reset(car);
    EXPECT_EQ(slot.Pending, 0);
    EXPECT_EQ(car.OverchargeTime, 0.0f);
    EXPECT_EQ(car.HomingTime, 0.0f);
}

TEST_F(PowerupTest, BotsUseNitroWhenLowAndTheRestNearAnEnemy)
{
    Vehicle& car = Car(0);
    Vehicle& other = Car(1);
    PowerupSlot& slot = *Powerups().Slot(car);
    EXPECT_FALSE(Powerups().BotShouldActivate(car));
    slot.Held = 1;
    car.Nitro = 60.0f;
    EXPECT_FALSE(Powerups().BotShouldActivate(car));
    car.Nitro = 59.0f;
    EXPECT_TRUE(Powerups().BotShouldActivate(car));
    slot.Held = 3;
    // Moves the other cars out of range, about 28 from the origin, so that the distance to one
    // enemy decides. The limit of 7.5 is exclusive, and a disabled car does not count.
    for (auto& target : arena.Targets) target->Vehicle->Position = Vector3(-20.0f, 0.0f, 20.0f);
    arena.Player->Position = Vector3(20.0f, 0.0f, 20.0f);
    car.Position = Vector3::Zero;
    other.Position = Vector3(7.5f, 0.0f, 0.0f);
    EXPECT_FALSE(Powerups().BotShouldActivate(car));
    other.Position = Vector3(7.4f, 0.0f, 0.0f);
    EXPECT_TRUE(Powerups().BotShouldActivate(car));
    other.Disabled = true;
    EXPECT_FALSE(Powerups().BotShouldActivate(car));
}

TEST(PowerupWaveTest, ImpulseFallsOffWithDistance)
{
    EXPECT_FALSE(OfflinePowerups::WaveImpulse(Vector3::Zero, Vector3(0.005f, 0.0f, 0.0f), 1.1f));
    EXPECT_FALSE(OfflinePowerups::WaveImpulse(Vector3::Zero, Vector3(8.01f, 0.0f, 0.0f), 1.1f));
    const std::optional<Vector3> near = OfflinePowerups::WaveImpulse(Vector3::Zero, Vector3(0.0f, 0.0f, 4.0f), 1.0f);
    ASSERT_TRUE(near);
    // The strength is (1 − distance / 8) to the power 0.58: at 4 of 8 that is 0.5^0.58, about
    // 0.67. At mass 1 the push is then about 15 × 0.67 + 8 = 18 outward and 4.3 × 0.67 + 4.2 = 7.1
    // upward.
    const float f = std::pow(0.5f, 0.58f);
    EXPECT_NEAR(near->X, 0.0f, 1e-6f);
    EXPECT_NEAR(near->Z, 15.0f * f + 8.0f, 1e-4f);
    EXPECT_NEAR(near->Y, 4.3f * f + 4.2f, 1e-4f);
    // Straight above: pushed along +x; a heavy car less, a mass of 0 as 1.
    const std::optional<Vector3> above = OfflinePowerups::WaveImpulse(Vector3::Zero, Vector3(0.0f, 2.0f, 0.0f), 0.0f);
    ASSERT_TRUE(above);
    EXPECT_GT(above->X, 0.0f);
    EXPECT_EQ(above->Z, 0.0f);
    const std::optional<Vector3> heavy = OfflinePowerups::WaveImpulse(Vector3::Zero, Vector3(0.0f, 0.0f, 4.0f), 4.0f);
    EXPECT_NEAR(heavy->Z, near->Z / 2.0f, 1e-4f);
}

TEST_F(PowerupTest, AShockWavePushesEnemiesAndClearsShots)
{
    arena.Mode = "battle";
    arena.SelectMap("garden");
    Vehicle& car = *arena.Player;
    // Parks the bots beyond the wave's reach of 8; three are then placed by hand, and the one at
    // 8.5 must stay unmoved although it is just outside.
    for (auto& target : arena.Targets) target->Vehicle->Position = Vector3(0.0f, 0.0f, 25.0f);
    car.Position = Vector3::Zero;
    Vehicle& enemy = Car(0);
    Vehicle& ally = Car(1);
    Vehicle& far = Car(2);
    ASSERT_EQ(enemy.Team, "red");
    ASSERT_EQ(ally.Team, "blue");
    enemy.Position = Vector3(3.0f, 0.0f, 0.0f);
    ally.Position = Vector3(-3.0f, 0.0f, 0.0f);
    far.Position = Vector3(0.0f, 0.0f, 8.5f);

    const auto shot = [&](Vector3 position, bool homing) {
        Shot s;
        s.Owner = arena.Targets[0]->Vehicle;
        s.Life = 2.0f;
        s.Position = position;
        s.Velocity = Vector3(0.0f, 0.0f, -5.0f);
        if (homing) s.HomingTarget = arena.Player;
        arena.Shots.push_back(s);
    };
    shot(Vector3(1.0f, 0.0f, 1.0f), true);    // homing and close: removed
    shot(Vector3(0.0f, 0.0f, 1.5f), false);   // close but plain: deflected
    shot(Vector3(-5.0f, 0.0f, 0.0f), true);   // homing beyond 2.1: deflected, homing cleared
    shot(Vector3(0.0f, 0.0f, 9.0f), false);   // beyond 8: untouched
    Powerups().Slot(car)->Held = 3;
    ASSERT_TRUE(Powerups().Activate(car));

    EXPECT_GT(enemy.Velocity.X, 8.0f);
    EXPECT_GT(enemy.Velocity.Y, 4.0f);
    EXPECT_FALSE(enemy.Grounded);
    EXPECT_EQ(enemy.Position.Y, 0.16f);
    EXPECT_EQ(ally.Velocity, Vector3::Zero);
    EXPECT_EQ(far.Velocity, Vector3::Zero);

    // The first shot is gone, so the indices shift by one: 0 is the plain shot, now flying out at
    // 12 instead of in at 5, 1 is the distant homing one and 2 the untouched one.
    ASSERT_EQ(arena.Shots.size(), 3u);
    EXPECT_NEAR(arena.Shots[0].Velocity.Z, 12.0f, 1e-5f);
    EXPECT_NEAR(arena.Shots[1].Velocity.X, -12.0f, 1e-5f);
    EXPECT_FALSE(arena.Shots[1].HomingTarget);
    EXPECT_EQ(arena.Shots[2].Velocity, Vector3(0.0f, 0.0f, -5.0f));
    ASSERT_EQ(Powerups().Waves.size(), 1u);
    EXPECT_EQ(Powerups().Waves[0].Remaining, 0.45f);

    std::vector<FeedbackKind> kinds;
    while (const std::optional<FeedbackCue> cue = arena.Feedback.TryDequeue()) kinds.push_back(cue->Kind);
    EXPECT_EQ(kinds, (std::vector<FeedbackKind>{FeedbackKind::Shockwave, FeedbackKind::Activate}));
    // 0.45 s are 27 steps; one more leaves room for rounding.
    for (int i = 0; i < 28; ++i) Powerups().Advance(Dt);
    EXPECT_TRUE(Powerups().Waves.empty());
}

TEST_F(PowerupTest, HomingPicksTheBestVisibleTargetInTheCone)
{
    Vehicle& shooter = *arena.Player;
    for (auto& target : arena.Targets) target->Vehicle->Position = Vector3(0.0f, 0.0f, 28.0f);
    shooter.Position = Vector3(20.0f, 0.0f, 20.0f);
    shooter.AimDirection = Vector3(0.0f, 0.0f, -1.0f);
    Vehicle& ahead = Car(0);
    ahead.Position = Vector3(20.0f, 0.0f, 12.0f);
    EXPECT_FALSE(Powerups().Target(shooter));
    shooter.HomingTime = 5.0f;
    EXPECT_EQ(Powerups().Target(shooter).get(), &ahead);

    // A better-aligned one wins; one outside 25° never does.
    Vehicle& straighter = Car(1);
    // Alignment counts for more than distance: this car is 15 away but dead ahead, the other about
    // 8.5 away but some 21° off. Later, at offsets of (6, 10) and (5, 8), both are over 30° off
    // and so outside the cone.
    straighter.Position = Vector3(20.0f, 0.0f, 5.0f);
    ahead.Position = Vector3(23.0f, 0.0f, 12.0f);
    EXPECT_EQ(Powerups().Target(shooter).get(), &straighter);
    straighter.Position = Vector3(26.0f, 0.0f, 10.0f);
    ahead.Position = Vector3(25.0f, 0.0f, 12.0f);
    EXPECT_FALSE(Powerups().Target(shooter));

    // Behind a pillar (at (10, 0)), nothing.
    shooter.Position = Vector3(16.0f, 0.0f, 0.0f);
    shooter.AimDirection = Vector3(-1.0f, 0.0f, 0.0f);
    ahead.Position = Vector3(4.0f, 0.0f, 0.0f);
    straighter.Position = Vector3(0.0f, 0.0f, 28.0f);
    EXPECT_FALSE(Powerups().Target(shooter));
    // Moving 4 sideways keeps the car about 18° off the aim, inside the cone, while the line of
    // sight passes the pillar's centre at a z of 2 instead of running through it.
    ahead.Position = Vector3(4.0f, 0.0f, 4.0f);
    EXPECT_EQ(Powerups().Target(shooter).get(), &ahead);
}

TEST_F(PowerupTest, HomingInTheChaseOnlyTargetsWhatTheRulesAllow)
{
    arena.Mode = "chase";
    arena.SelectMap("garden");
    for (auto& target : arena.Targets) target->Vehicle->Position = Vector3(0.0f, 0.0f, 28.0f);
    ASSERT_EQ(arena.Round->Chase->Pursued->Vehicle, arena.Targets[0]->Vehicle);
    Vehicle& shooter = *arena.Player;
    shooter.Position = Vector3(20.0f, 0.0f, 20.0f);
    shooter.AimDirection = Vector3(0.0f, 0.0f, -1.0f);
    shooter.HomingTime = 5.0f;
    // Dead ahead but not the pursued car, so it is no target. It does not keep the pursued one
    // from being chosen later, though that stands about 5° off the aim.
    Car(1).Position = Vector3(20.0f, 0.0f, 10.0f);
    EXPECT_FALSE(Powerups().Target(shooter));
    Car(0).Position = Vector3(21.0f, 0.0f, 8.0f);
    EXPECT_EQ(Powerups().Target(shooter).get(), &Car(0));
}

TEST(PowerupSteerTest, TurnsAtMostNinetyTwoDegreesASecond)
{
    const Vector3 velocity(0.0f, 0.0f, -20.0f);
    // 92° a second for 0.1 s is 9.2°, about 0.1606 rad, the upper limit below. The target lies 90°
    // off the heading, so the turn stops well short of it.
    const Vector3 turned = OfflinePowerups::Steer(velocity, Vector3::Zero, Vector3(10.0f, 0.0f, 0.0f), 0.1f);
    EXPECT_NEAR(turned.Length(), 20.0f, 1e-4f);
    EXPECT_GT(turned.X, 0.0f);
    const float angle = std::acos(Vector3::Dot(Vector3::Normalize(turned), Vector3(0.0f, 0.0f, -1.0f)));
    // The chord step turns a little less than the full rate.
    EXPECT_LE(angle, 0.1606f);
    EXPECT_GT(angle, 0.1f);
    // A long step reaches the target direction; a zero velocity stays.
    const Vector3 reached = OfflinePowerups::Steer(velocity, Vector3::Zero, Vector3(10.0f, 0.0f, 0.0f), 5.0f);
    // 5 s would allow 460°, so the turn ends at the target's direction instead of going past it.
    EXPECT_NEAR(reached.X, 20.0f, 1e-4f);
    EXPECT_EQ(OfflinePowerups::Steer(Vector3::Zero, Vector3::Zero, Vector3::UnitX, 1.0f), Vector3::Zero);
}

TEST_F(PowerupTest, GuideDropsADisabledTarget)
{
    Shot shot;
    shot.Position = Vector3::Zero;
    shot.Velocity = Vector3(0.0f, 0.0f, -20.0f);
    shot.HomingTarget = arena.Targets[0]->Vehicle;
    Car(0).Position = Vector3(10.0f, 0.0f, 0.0f);
    Powerups().Guide(shot, 0.1f);
    EXPECT_GT(shot.Velocity.X, 0.0f);
    // A target disabled in flight is dropped from the shot itself, so the shot does not turn to it
    // again if the car comes back.
    Car(0).Disabled = true;
    Powerups().Guide(shot, 0.1f);
    EXPECT_FALSE(shot.HomingTarget);
}

TEST_F(PowerupTest, ClearEndsEveryCarsEffects)
{
    Car(0).ShieldTime = 3.0f;
    arena.Player->OverchargeTime = 2.0f;
    Powerups().Slot(Car(3))->Held = 4;
    Powerups().Waves.push_back({0.3f, Vector3::Zero});
    Powerups().Clear();
    EXPECT_EQ(Car(0).ShieldTime, 0.0f);
    EXPECT_EQ(arena.Player->OverchargeTime, 0.0f);
    EXPECT_EQ(Powerups().Slot(Car(3))->Held, 0);
    EXPECT_TRUE(Powerups().Waves.empty());
}

TEST_F(ArenaStepTest, RuptureCratesFollowTheFloor)
{
    Arena arena;
    arena.Mode = "rupture";
    Idle(arena);
    arena.SelectMap("rupture-void");
    OfflinePowerups& powerups = *arena.Powerups;
    OfflineRuptureArena& floor = *arena.RuptureFloor;
    ASSERT_EQ(powerups.Crates.size(), 4u);
    // +x, +z, −x, −z of platform 0 (centre (0, 14, 0), tiles to ±4).
    const float high = testing::RuptureFloorHeight + 2.1f;
    EXPECT_EQ(powerups.Crates[0].Id, "rupture-0-platform-0");
    // The crate is 2.45 beyond the centre of the outermost tile, which ends 1 out, so it hangs
    // 1.45 past the platform's edge and 2.1 above its top.
    EXPECT_EQ(powerups.Crates[0].Position, Vector3(4.0f + 2.45f, high, 0.0f));
    EXPECT_EQ(powerups.Crates[1].Position, Vector3(0.0f, high, 4.0f + 2.45f));
    EXPECT_EQ(powerups.Crates[2].Position, Vector3(-4.0f - 2.45f, high, 0.0f));
    EXPECT_EQ(powerups.Crates[3].Id, "rupture-0-platform-3");
    EXPECT_EQ(powerups.Crates[3].Position, Vector3(0.0f, high, -4.0f - 2.45f));

    powerups.Crates[0].Active = false;
    // Time into the stage is Duration − Remaining: a taken crate is still gone after 4.9 s and
    // back at 5.0 s.
    floor.Remaining = floor.Duration - 4.9;
    powerups.UpdateRuptureCrates();
    EXPECT_FALSE(powerups.Crates[0].Active);
    floor.Remaining = floor.Duration - 5.0;
    powerups.UpdateRuptureCrates();
    EXPECT_TRUE(powerups.Crates[0].Active);

    // The warning adds the route crates once, however many ticks it lasts.
    floor.SetPhase("warning", 2.0);
    // Names the route's end, from stage 0 to platform 1. The three route crates are appended
    // behind the platform's four, and repeated calls must not add them again.
    floor.NextPlatform = 1;
    for (int i = 0; i < 30; ++i) powerups.UpdateRuptureCrates();
    ASSERT_EQ(powerups.Crates.size(), 7u);
    EXPECT_EQ(powerups.Crates[4].Id, "rupture-0-1-route-1");
    EXPECT_EQ(powerups.Crates[6].Id, "rupture-0-1-route-3");
    // Platform 1 lies 10 along −z: the route runs sideways along +x, then −x, then +x.
    EXPECT_NEAR(powerups.Crates[4].Position.Z, -2.8f, 1e-5f);
    EXPECT_NEAR(powerups.Crates[4].Position.X, 3.2f, 1e-5f);
    EXPECT_NEAR(powerups.Crates[5].Position.X, -4.4f, 1e-5f);
    EXPECT_NEAR(powerups.Crates[6].Position.X, 3.35f, 1e-5f);
    EXPECT_NEAR(powerups.Crates[5].Position.Y, testing::RuptureFloorHeight + 3.15f, 1e-5f);

    // A new combat stage replaces them with the next platform's four; they never respawn by time.
    floor.SetPhase("combat", 10.0);
    floor.StageIndex = 1;
    floor.NextPlatform.reset();
    powerups.UpdateRuptureCrates();
    ASSERT_EQ(powerups.Crates.size(), 4u);
    EXPECT_EQ(powerups.Crates[0].Id, "rupture-1-platform-0");
    powerups.Crates[1].Active = false;
    // For a crate on "garden" a finished countdown brings it back; here Advance must leave it
    // gone.
    powerups.Crates[1].Respawn = 0.0f;
    powerups.Advance(Dt);
    EXPECT_FALSE(powerups.Crates[1].Active);
}

struct RouteCase {
    int From;
    int To;
    // Sideways offsets of the three crates along +x (the platforms lie along −z).
    float Side[3];
};

// An odd from-stage flips every side, and the middle crate always goes the other way.
TEST_F(ArenaStepTest, RouteCratesAlternateSidesByStageAndIndex)
{
    Arena arena;
    arena.Mode = "rupture";
    Idle(arena);
    arena.SelectMap("rupture-void");
    const RouteCase cases[] = {{0, 1, {3.2f, -4.4f, 3.35f}}, {1, 2, {-3.2f, 4.4f, -3.35f}},
                               {3, 4, {-3.2f, 4.4f, -3.35f}}, {4, 5, {3.2f, -4.4f, 3.35f}}};
    // Shares of the way between two platform centres, which lie 10 apart: from stage 3, a share of
    // 0.52 gives z = −10 × 3.52 = −35.2.
    const float fractions[3] = {0.28f, 0.52f, 0.76f};
    for (const RouteCase& route : cases) {
        const std::vector<PowerupCrate> crates = arena.Powerups->RuptureRouteCrates(route.From, route.To);
        ASSERT_EQ(crates.size(), 3u) << route.From;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(crates[i].Id, "rupture-" + std::to_string(route.From) + "-" + std::to_string(route.To) +
                                        "-route-" + std::to_string(i + 1));
            EXPECT_NEAR(crates[i].Position.X, route.Side[i], 1e-5f) << route.From << " " << i;
            EXPECT_NEAR(crates[i].Position.Z, -10.0f * (static_cast<float>(route.From) + fractions[i]), 1e-4f);
            EXPECT_TRUE(crates[i].Active);
        }
    }
    // Two stages with the same centre give no route.
    EXPECT_TRUE(arena.Powerups->RuptureRouteCrates(2, 2).empty());
}

} // namespace
} // namespace kitmoor
