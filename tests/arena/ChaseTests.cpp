/*
 * Checks the chase mode, in which one car is pursued and gathers time until contact hands the role
 * to another. ChaseTest holds a six-player round and a chase built on it; Run steps time with a
 * fixed set of contacts, while the hit tests call Hit directly and age a car's penalties with
 * OnlineChase::Tick. Player 0 is "human" and player 1 is "bot:0", the car pursued at the start.
 * Many durations are picked to fall just inside or outside a cooldown, so changing a cooldown
 * means revisiting them.
 */
#include "core/Controls.h"
#include "core/Vehicle.h"
#include "core/VehicleContact.h"
#include "shared/match/OfflineChase.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OnlineChase.h"
#include "support/Errors.h"
#include "tests/arena/ArenaFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kitmoor {
namespace {

class ChaseTest : public ::testing::Test {
protected:
    ChaseTest() : round(testing::Participants(6), 180.0, 15, 0.0, false), chase(round) {}

    Vehicle& Car(int i) { return *round.Players[static_cast<std::size_t>(i)]->Vehicle; }
    OfflinePlayer& Player(int i) { return *round.Players[static_cast<std::size_t>(i)]; }
    // Contacts hold raw pointers to cars owned by the round, so they must not outlive the fixture.
    VehicleContact Touch(int a, int b, float closing = 1.0f) { return {&Car(a), &Car(b), closing, {}}; }

    // Steps the chase as the arena does, with the same contacts each step.
    void Run(double seconds, const std::vector<VehicleContact>& contacts, double dt = 0.05)
    {
        // The small margin keeps rounding in the summed t from adding an extra step.
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            // Tick comes before Progress in each step, so cooldowns have already moved on when
            // contacts are judged.
            chase.Tick(dt);
            chase.Progress(dt, contacts);
        }
    }

    // Must be declared before chase: members are built in this order, and chase is constructed
    // from round.
    OfflineCombatRound round;
    OfflineChase chase;
};

TEST_F(ChaseTest, FirstComputerCarStartsPursued)
{
    EXPECT_EQ(chase.Pursued, &Player(1));
    EXPECT_EQ(chase.Pursued->Id, "bot:0");
    EXPECT_EQ(chase.SwapCooldown, 1.4);
    EXPECT_EQ(chase.Passes, 0);
    // With no bot in the round the role falls to the human, and with no players at all the
    // constructor throws.
    OfflineCombatRound alone(testing::Participants(1), 180.0, 15, 0.0, false);
    EXPECT_EQ(OfflineChase(alone).Pursued, alone.Players[0].get());
    OfflineCombatRound empty({}, 180.0, 15, 0.0, false);
    EXPECT_THROW(OfflineChase{empty}, InvalidArgumentError);
}

TEST_F(ChaseTest, PursuedScoresItsTimeEvenDuringTheCooldown)
{
    // One second of contact lies inside the opening cooldown of 1.4, so the role stays put while
    // its time still counts.
    Run(1.0, {Touch(0, 1)});
    EXPECT_NEAR(Player(1).ChaseTime, 1.0, 1e-9);
    EXPECT_EQ(chase.Pursued, &Player(1));
    EXPECT_EQ(Player(0).ChaseTime, 0.0);
}

TEST_F(ChaseTest, StayingInContactPassesTheRoleOnce)
{
    // Contact for 1.5 s outlasts the opening 1.4 s, so the role passes once near the end.
    Run(1.5, {Touch(0, 1)});
    EXPECT_EQ(chase.Pursued, &Player(0));
    EXPECT_EQ(chase.Passes, 1);
    EXPECT_EQ(chase.LastPair, "bot:0:human");
    // Long enough for the cooldown to run out, so what stops a pass back here is LastPair: the
    // same two cars have not separated since.
    Run(3.0, {Touch(0, 1)});
    EXPECT_EQ(chase.Pursued, &Player(0));
    EXPECT_EQ(chase.Passes, 1);
    // Apart, then together again: the role can go back.
    Run(0.1, {});
    // A step without contact forgets the pair, which is what makes the next touch count as new.
    EXPECT_FALSE(chase.LastPair);
    Run(0.1, {Touch(1, 0)});
    EXPECT_EQ(chase.Pursued, &Player(1));
    EXPECT_EQ(chase.Passes, 2);
}

TEST_F(ChaseTest, NoPassBackBeforeTheCooldownRunsOut)
{
    Run(1.5, {Touch(0, 1)});
    ASSERT_EQ(chase.Pursued, &Player(0));
    // Separating the cars clears LastPair, so the cooldown alone holds the role in the next run.
    Run(0.1, {});
    Run(0.5, {Touch(0, 1)});  // 0.6 s after the pass
    EXPECT_EQ(chase.Pursued, &Player(0));
    // Brings the time since the pass to more than 1.05 s, the cooldown a role change sets.
    Run(0.6, {Touch(0, 1)});
    EXPECT_EQ(chase.Pursued, &Player(1));
}

TEST_F(ChaseTest, FastestContactTakesTheRole)
{
    // Uses up the opening cooldown without any contact.
    Run(1.5, {});
    // The 9.0 contact is fastest but does not involve the pursued car 1. Of the rest, cars 4 and 5
    // tie at 5.0 and the one listed first wins. Player 4 has the id "bot:3".
    Run(0.05, {Touch(2, 3, 9.0f), Touch(1, 2, 2.0f), Touch(4, 1, 5.0f), Touch(1, 5, 5.0f)});
    EXPECT_EQ(chase.Pursued, &Player(4));
    EXPECT_EQ(chase.LastPair, "bot:0:bot:3");
}

TEST_F(ChaseTest, ShieldedPursuedCarKeepsTheRole)
{
    Car(1).ShieldTime = 5.0f;
    // Two seconds is well past the opening cooldown, so only the shield can be holding the role.
    Run(2.0, {Touch(0, 1, 4.0f)});
    EXPECT_EQ(chase.Pursued, &Player(1));
    EXPECT_NEAR(Player(1).ChaseTime, 2.0, 1e-9);
}

TEST_F(ChaseTest, RoleChangeClearsPenaltiesButNotTheHitCooldown)
{
    // Both the old and the new pursued car get penalties, since a role change must clear them on
    // each side.
    for (int i : {0, 1}) {
        Car(i).ChaseHeat = 50.0;
        Car(i).ChaseHeatHold = 1.0;
        Car(i).ChaseSlowTime = 1.0;
        Car(i).ChaseNitroLockTime = 1.0;
        Car(i).ChaseHitCooldown = 0.1;
    }
    chase.SetPursued(Player(0), false);
    for (int i : {0, 1}) {
        EXPECT_EQ(Car(i).ChaseHeat, 0.0);
        EXPECT_EQ(Car(i).ChaseHeatHold, 0.0);
        EXPECT_EQ(Car(i).ChaseSlowTime, 0.0);
        EXPECT_EQ(Car(i).ChaseNitroLockTime, 0.0);
        EXPECT_EQ(Car(i).ChaseHitCooldown, 0.1);
    }
    EXPECT_EQ(chase.SwapCooldown, 1.05);
    // Naming the car that is already pursued is not a pass, so the count stays at 1.
    chase.SetPursued(Player(0), false);
    EXPECT_EQ(chase.Passes, 1);
}

TEST_F(ChaseTest, PairKeysAreOrdinalAndRejectOutsiders)
{
    // The key does not depend on which car comes first in the contact: players 3 and 2 give the
    // lower id "bot:1" first. Ids starting with "bot" sort before "human".
    EXPECT_EQ(chase.Pair(Touch(3, 2)), "bot:1:bot:2");
    EXPECT_EQ(chase.Pair(Touch(0, 4)), "bot:3:human");
    Vehicle stranger;
    // A car that belongs to no player of the round has no id to build a key from.
    EXPECT_THROW(chase.Pair({&Car(0), &stranger, 1.0f, {}}), InvalidOperationError);
}

TEST_F(ChaseTest, OnlyShotsInvolvingThePursuedCarCount)
{
    EXPECT_TRUE(chase.CanHit(&Car(1), &Car(0)));
    EXPECT_TRUE(chase.CanHit(&Car(0), &Car(1)));
    EXPECT_FALSE(chase.CanHit(&Car(0), &Car(2)));
    EXPECT_FALSE(chase.CanHit(nullptr, &Car(2)));
}

TEST_F(ChaseTest, ChaserHitPushesSlowsAndHasACooldown)
{
    const Vector3 direction{0.0f, 0.0f, -1.0f};
    EXPECT_TRUE(chase.Hit(Car(0), direction));
    EXPECT_FLOAT_EQ(Car(0).Velocity.Z, -3.1f / 1.1f);
    EXPECT_FLOAT_EQ(Car(0).Velocity.Y, 0.48f / 1.1f);
    EXPECT_EQ(Car(0).ChaseSlowTime, 1.2);
    EXPECT_EQ(Car(0).ChaseHeat, 0.0);
    // A second hit within 0.16 s is refused.
    OnlineChase::Tick(Car(0), 0.1);
    EXPECT_FALSE(chase.Hit(Car(0), direction));
    EXPECT_FLOAT_EQ(Car(0).Velocity.Z, -3.1f / 1.1f);
    // Makes 0.17 s since the accepted hit, just past the 0.16 s limit; the refused hit did not
    // restart the wait.
    OnlineChase::Tick(Car(0), 0.07);
    EXPECT_TRUE(chase.Hit(Car(0), direction));
    // The slow penalty never shrinks through a hit.
    Car(2).ChaseSlowTime = 3.0;
    // A hit would set 1.2 s, but the longer 3.0 already running is kept.
    chase.Hit(Car(2), direction);
    EXPECT_EQ(Car(2).ChaseSlowTime, 3.0);
}

TEST_F(ChaseTest, FourthHitOnThePursuedCarBreaksIt)
{
    const Vector3 direction{1.0f, 0.0f, 0.0f};
    for (int hit = 1; hit <= 3; ++hit) {
        ASSERT_TRUE(chase.Hit(Car(1), direction));
        // Heat grows by 28 a hit, to 28, 56 and 84; the fourth hit breaks the car and heat returns
        // to zero.
        EXPECT_EQ(Car(1).ChaseHeat, 28.0 * hit);
        EXPECT_EQ(Car(1).ChaseHeatHold, 1.05);
        EXPECT_EQ(Car(1).ChaseNitroLockTime, 0.0);
        // Longer than the 0.16 s hit cooldown, yet shorter than the 1.05 s hold, so the next hit
        // lands and no heat is lost in between.
        OnlineChase::Tick(Car(1), 0.2);
    }
    // The three pushes add up, as Tick leaves velocity alone.
    EXPECT_FLOAT_EQ(Car(1).Velocity.X, 3.0f * (1.75f / 1.1f));
    EXPECT_EQ(Car(1).ChaseSlowTime, 0.0);
    ASSERT_TRUE(chase.Hit(Car(1), direction));
    EXPECT_EQ(Car(1).ChaseHeat, 0.0);
    // The nitro lock and the slow penalty arrive with the break; the three hits before it caused
    // neither.
    EXPECT_EQ(Car(1).ChaseNitroLockTime, 1.35);
    EXPECT_EQ(Car(1).ChaseSlowTime, 0.85);
    EXPECT_EQ(chase.Breaks, 1);
}

TEST_F(ChaseTest, HeatDecaysOnceTheHoldHasPassed)
{
    chase.Hit(Car(1), {1.0f, 0.0f, 0.0f});
    // Still 0.05 s short of the end of the hold, so no heat is lost.
    OnlineChase::Tick(Car(1), 1.0);
    EXPECT_EQ(Car(1).ChaseHeat, 28.0);
    OnlineChase::Tick(Car(1), 0.06);  // the hold runs out in this tick
    // Decay covers the full 0.06 s of this tick, although the hold still had 0.05 s to run.
    EXPECT_NEAR(Car(1).ChaseHeat, 28.0 - 9.0 * 0.06, 1e-9);
    OnlineChase::Tick(Car(1), 1.0);
    EXPECT_NEAR(Car(1).ChaseHeat, 28.0 - 9.0 * 1.06, 1e-9);
    // At 9 a second this would take far more than what is left, so heat must stop at zero.
    OnlineChase::Tick(Car(1), 10.0);
    EXPECT_EQ(Car(1).ChaseHeat, 0.0);
    EXPECT_EQ(Car(1).ChaseHitCooldown, 0.0);
}

TEST(OnlineChaseTest, PenaltiesShapeACopyOfTheControls)
{
    Vehicle car;
    Controls controls;
    controls.Steer = 1.0f;
    controls.Throttle = 1.0f;
    // With no penalty running, the controls come back equal to the input.
    EXPECT_EQ(OnlineChase::Adjust(car, controls), controls);

    car.ChaseSlowTime = 0.5;
    const Controls slowed = OnlineChase::Adjust(car, controls);
    EXPECT_FLOAT_EQ(slowed.Steer, 0.88f);
    EXPECT_FLOAT_EQ(slowed.AccelerationScale, 0.78f);
    EXPECT_FLOAT_EQ(slowed.SpeedScale, 0.9f);
    EXPECT_FALSE(slowed.NitroDisabled);
    // Slowing scales acceleration and top speed but leaves the throttle itself alone.
    EXPECT_EQ(slowed.Throttle, 1.0f);
    EXPECT_EQ(controls.Steer, 1.0f);

    car.ChaseSlowTime = 0.0;
    car.ChaseNitroLockTime = 0.2;
    const Controls locked = OnlineChase::Adjust(car, controls);
    EXPECT_TRUE(locked.NitroDisabled);
    // The nitro lock acts separately from the slow penalty and does not touch steering.
    EXPECT_EQ(locked.Steer, 1.0f);
}

} // namespace
} // namespace kitmoor
