/*
 * Checks the rules of an offline rupture match: damage and knock-back, falls and respawns,
 * landings, ranking and how a match ends. Start builds a floor, cars and a round that owns the
 * rules; a test then writes car or floor state by hand and lets Run advance the round's clock and
 * the rules together. No car physics is stepped here, so positions and the Grounded flag stay as
 * the test sets them until the rules change them.
 */
#include "core/Vehicle.h"
#include "core/VehicleContact.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OfflineRupture.h"
#include "support/JsonWriter.h"
#include "tests/rupture/RuptureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

constexpr double Dt = 0.01;

// A rupture match of a few cars standing on stage 0, with the round's clock running.
class OfflineRuptureTest : public testing::RuptureTest {
protected:
    std::shared_ptr<OfflineRuptureArena> Arena;
    std::shared_ptr<OfflineCombatRound> Round;
    std::vector<Vehicle*> Fallen;
    int Cues = 0;

    // Replaces the floor and the round, which frees the rules returned by an earlier call, so
    // references from before must not be used again. Fallen and Cues are not reset.
    OfflineRupture& Start(const std::vector<std::string>& names)
    {
        Arena = Floor();
        std::vector<std::shared_ptr<OfflinePlayer>> players;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto car = std::make_shared<Vehicle>();
            car->World = Arena->Layout.World;
            // Cars stand in a row two units apart, starting at x −2. The first is "human" and the
            // next are "bot:0", "bot:1" and so on.
            car->Position = {static_cast<float>(i) * 2.0f - 2.0f, 0.0f, 0.0f};
            car->Grounded = true;
            players.push_back(std::make_shared<OfflinePlayer>(i == 0 ? "human" : "bot:" + std::to_string(i - 1),
                                                              names[i], car));
        }
        Round = std::make_shared<OfflineCombatRound>(std::move(players), 180.0, 15, 0.0, false);
        // The rules take a reference to the round, so they are created after it and then stored in
        // it. The two callbacks write to the fixture, which has to outlive the round.
        Round->Rupture = std::make_shared<OfflineRupture>(
            *Round, Arena, [this](Vehicle& car) { Fallen.push_back(&car); }, [this](Vehicle&) { Cues += 1; });
        return *Round->Rupture;
    }

    Vehicle& Car(std::size_t i) { return *Round->Players[i]->Vehicle; }

    void Run(double seconds)
    {
        // Rounded to the nearest whole step, because a quotient such as 0.03 / 0.01 may come out
        // just under 3 and lose a step if cut off.
        for (long long step = std::llround(seconds / Dt); step > 0; --step) {
            // The clock moves first, so the rules see the Elapsed value of the step they are
            // judging.
            Round->Advance(Dt);
            Round->Rupture->Step(Dt);
        }
    }
};

TEST_F(OfflineRuptureTest, EveryCarPlaysInRuptureModeWithTwoLives)
{
    OfflineRupture& rules = Start({"TU", "TUERCA", "CHISPA"});
    EXPECT_EQ(rules.Pilots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Car(i).RuptureMode);
        EXPECT_EQ(Car(i).Lives, 2);
        EXPECT_EQ(rules.PilotOf(Car(i)).Platform, 0);
    }
    EXPECT_EQ(rules.Reason, "");
    EXPECT_EQ(rules.Winner, nullptr);
    // A car that is not in the round has no pilot, and asking for one is an error.
    Vehicle stranger;
    EXPECT_THROW(rules.PilotOf(stranger), InvalidArgumentError);
}

TEST_F(OfflineRuptureTest, KnockBackGrowsWithDamage)
{
    OfflineRupture& rules = Start({"TU"});
    struct Case {
        double Damage;
        bool Drifting;
        bool Grounded;
        double Expected;
    };
    // The scale is 0.95 + 1.75 × damage / 100, with damage held between 0 and 100: 40 gives 0.95 +
    // 0.7 = 1.65. Drifting on the ground multiplies it by 0.62. In the air the factor is 0.9,
    // whether drifting or not.
    const Case cases[] = {
        {0.0, false, true, 0.95},          {100.0, false, true, 2.7},          {140.0, false, true, 2.7},
        {-20.0, false, true, 0.95},        {40.0, true, true, 1.65 * 0.62},    {40.0, true, false, 1.65 * 0.9},
        {40.0, false, false, 1.65 * 0.9},
    };
    Vehicle& car = Car(0);
    for (const Case& c : cases) {
        car.RuptureDamage = c.Damage;
        car.Drifting = c.Drifting;
        car.Grounded = c.Grounded;
        EXPECT_NEAR(rules.ImpactScale(car), c.Expected, 1e-12) << c.Damage;
    }
}

TEST_F(OfflineRuptureTest, ShotsAddDamageAndKnockBack)
{
    OfflineRupture& rules = Start({"TU"});
    Vehicle& car = Car(0);
    car.RuptureDamage = 10.0;
    const float spin = rules.Projectile({1.0f, 0.0f, 0.0f}, car);
    // A shot adds 18, and the push below is computed from the new total of 28, not from the 10
    // before the hit.
    EXPECT_DOUBLE_EQ(car.RuptureDamage, 28.0);
    EXPECT_DOUBLE_EQ(rules.PilotOf(car).HitHold, 1.35);
    // 0.28 × 1.75 + 0.95 = 1.44, the same scale as in the knock-back test for a grounded car.
    const double k = 0.28 * 1.75 + 0.95;
    EXPECT_FLOAT_EQ(car.Velocity.X, static_cast<float>((28.0 * 0.017 + 1.55) * k / 1.1));
    EXPECT_FLOAT_EQ(car.Velocity.Y, static_cast<float>(0.24 * k / 1.1));
    EXPECT_FLOAT_EQ(spin, static_cast<float>(0.88 * k));

    car.RuptureDamage = 95.0;
    // Damage 95 + 18 is capped at 100, which gives a scale of 2.7. The spin would be 0.88 × 2.7 =
    // 2.376 but is limited to 1.6.
    EXPECT_FLOAT_EQ(rules.Projectile({0.0f, 0.0f, 1.0f}, car), 1.6f);
    EXPECT_DOUBLE_EQ(car.RuptureDamage, 100.0);
}

TEST_F(OfflineRuptureTest, CarContactsHurtBothWaysAboveTheThreshold)
{
    struct Case {
        const char* Name;
        float Closing;
        bool Boosting;
        double DodgeTime;
        double VictimGain;
        double AttackerGain;
    };
    // Car 1 attacks car 0; in the reverse direction car 0 is the plain attacker.
    const Case cases[] = {
        {"below threshold", 1.7f, false, 0.0, 0.0, 0.0},
        {"minimum gain", 2.0f, false, 0.0, 2.0, 2.0},
        {"plain cap", 20.0f, false, 0.0, 11.0, 11.0},
        {"boosting cap", 20.0f, true, 0.0, 18.0, 11.0},
        {"dodging", 5.0f, false, 0.5, (5.0 - 1.2) * 0.92 * 1.35, (5.0 - 1.2) * 0.92},
    };
    for (const Case& c : cases) {
        // A new match for each case, so neither damage nor a contact cooldown carries over from
        // the one before.
        OfflineRupture& rules = Start({"TU", "TUERCA"});
        Car(1).Boosting = c.Boosting;
        Car(1).DodgeTime = c.DodgeTime;
        // The normal points along −x, which is the way car 0 is pushed; car 1 goes the other way.
        const VehicleContact contact{&Car(0), &Car(1), c.Closing, {-1.0f, 0.4f, 0.0f}};
        rules.Contacts({contact});
        EXPECT_NEAR(Car(0).RuptureDamage, c.VictimGain, 1e-9) << c.Name;
        EXPECT_NEAR(Car(1).RuptureDamage, c.AttackerGain, 1e-9) << c.Name;
        if (c.VictimGain == 0.0) {
            EXPECT_EQ(Car(0).Velocity, Vector3::Zero) << c.Name;
            continue;
        }
        // Pushed apart along x, and a little up.
        EXPECT_LT(Car(0).Velocity.X, 0.0f) << c.Name;
        EXPECT_GT(Car(1).Velocity.X, 0.0f) << c.Name;
        EXPECT_GT(Car(0).Velocity.Y, 0.0f) << c.Name;
        EXPECT_DOUBLE_EQ(rules.PilotOf(Car(0)).ContactCooldown, 0.16) << c.Name;
        // The cooldown shields both cars from a second contact right away.
        rules.Contacts({contact});
        EXPECT_NEAR(Car(0).RuptureDamage, c.VictimGain, 1e-9) << c.Name;
    }
}

TEST_F(OfflineRuptureTest, FallenCarRespawnsOnThePlatformInPlayWithALifeLess)
{
    OfflineRupture& rules = Start({"TU", "TUERCA"});
    Vehicle& car = Car(1);
    car.RuptureDamage = 50.0;
    // Just under the kill height of −16 for platform 0.
    car.Position.Y = -16.5f;
    Run(Dt);
    EXPECT_EQ(car.Lives, 1);
    EXPECT_TRUE(car.Disabled);
    EXPECT_FALSE(car.Eliminated);
    EXPECT_TRUE(rules.PilotOf(car).Falling);
    // An endless time can't run out by counting down, so the car stays disabled until the rules
    // themselves bring it back.
    EXPECT_EQ(car.RespawnTime, std::numeric_limits<float>::infinity());
    EXPECT_EQ(rules.Falls, 1);
    EXPECT_EQ(Fallen, std::vector<Vehicle*>{&car});
    EXPECT_EQ(Cues, 1);
    // Nothing may write the endless respawn into a document.
    JsonPtr state = JsonNode::Object();
    state->Set("respawnTime", car.RespawnTime);
    EXPECT_THROW(JsonWriter::Compact(state.get()), InvalidOperationError);

    // Read after the fall, so the check below measures the 24 points that the respawn takes off.
    // The exact match also shows that nothing decays while the car waits.
    const double damage = car.RuptureDamage;
    Run(1.2);
    EXPECT_TRUE(car.Disabled);
    double waited = 1.2;
    // Single steps locate the respawn near 1.25 seconds; the limit of 2 ends the loop if it does
    // not come.
    while (car.Disabled && waited < 2.0) {
        Run(Dt);
        waited += Dt;
    }
    EXPECT_NEAR(waited, 1.25, 1.5 * Dt);
    EXPECT_FALSE(car.Disabled);
    EXPECT_FALSE(rules.PilotOf(car).Falling);
    EXPECT_EQ(car.Lives, 1);
    EXPECT_NEAR(car.RuptureDamage, damage - 24.0, 1e-9);
    EXPECT_EQ(rules.Respawns, 1);
    // Car 1 returns on slot 1, so the slot follows the order of the participants.
    const RuptureSpawn spawn = Arena->Spawn(1);
    EXPECT_EQ(car.Position, Vector3(spawn.X, spawn.Y, spawn.Z));
    EXPECT_EQ(car.SpawnYaw, spawn.Yaw);

    // This uses up the last life: the car is eliminated at once, without falling and waiting for a
    // respawn.
    car.Position.Y = -20.0f;
    Run(Dt);
    EXPECT_TRUE(car.Eliminated);
    EXPECT_EQ(car.Lives, 0);
    EXPECT_FALSE(rules.PilotOf(car).Falling);
    // An eliminated car cannot fall again.
    rules.Fall(car);
    // Two falls in all, although the car lay below the kill height during the whole first wait: a
    // falling car is not counted again.
    EXPECT_EQ(rules.Falls, 2);
}

TEST_F(OfflineRuptureTest, SuddenDeathFallsEliminateAtOnce)
{
    // Both cars still have two lives, so it is the phase that makes the fall final.
    for (const char* phase : {"final-collapse", "void"}) {
        OfflineRupture& rules = Start({"TU", "TUERCA"});
        Arena->SetPhase(phase, 5.0);
        rules.Fall(Car(0));
        EXPECT_TRUE(Car(0).Eliminated) << phase;
        EXPECT_EQ(Car(0).Lives, 0) << phase;
        EXPECT_FALSE(rules.PilotOf(Car(0)).Falling) << phase;
    }
}

TEST_F(OfflineRuptureTest, LandingOnANewPlatformRewardsOnce)
{
    OfflineRupture& rules = Start({"TU"});
    Vehicle& car = Car(0);
    // Opens platform 1 by hand; it lies at z −12, where the car is put down.
    Arena->NextPlatform = 1;
    Arena->Layout.Stages[1].Active = true;
    car.Position = {0.0f, 0.0f, -12.0f};
    car.RuptureDamage = 30.0;
    car.Nitro = 90.0f;
    car.DamageImmunityTime = 2.0f;
    car.GhostTime = 2.0f;
    // A long hit hold keeps decay out of the numbers, so the drop from 30 to 8 is the landing
    // reward alone.
    rules.PilotOf(car).HitHold = 5.0;
    Run(Dt);
    EXPECT_EQ(rules.PilotOf(car).Platform, 1);
    EXPECT_EQ(car.RuptureStage, 1);
    EXPECT_DOUBLE_EQ(car.RuptureDamage, 8.0);
    // The reward would take nitro past the limit, so it stops at 100.
    EXPECT_EQ(car.Nitro, 100.0f);
    EXPECT_EQ(car.DamageImmunityTime, 0.0f);
    EXPECT_EQ(car.GhostTime, 0.0f);
    EXPECT_EQ(rules.Landings, 1);
    // The pilot now has platform 1 on record, so staying there earns nothing more.
    Run(Dt);
    EXPECT_DOUBLE_EQ(car.RuptureDamage, 8.0);
    EXPECT_EQ(rules.Landings, 1);

    // In the air nothing is counted.
    car.Position = {0.0f, 0.0f, 0.0f};
    // The car is placed over platform 0, but without ground contact its recorded platform does not
    // change.
    car.Grounded = false;
    Run(Dt);
    EXPECT_EQ(rules.PilotOf(car).Platform, 1);
}

TEST_F(OfflineRuptureTest, DamageDecaysOnlyAfterTheHitHold)
{
    OfflineRupture& rules = Start({"TU"});
    Vehicle& car = Car(0);
    car.RuptureDamage = 40.0;
    rules.PilotOf(car).HitHold = 0.5;
    // 49 steps leave one hundredth of the hold, so no decay has started.
    Run(0.49);
    EXPECT_NEAR(car.RuptureDamage, 40.0, 1e-9);
    // The step that ends the hold already decays.
    Run(1.0);
    // All 100 steps of that second decay, the first one included, and at 6 points per second 40
    // becomes 34.
    EXPECT_NEAR(car.RuptureDamage, 34.0, 1e-6);
}

TEST_F(OfflineRuptureTest, OpeningAPlatformTopsUpNitro)
{
    Start({"TU", "TUERCA"});
    Car(0).Nitro = 10.0f;
    Car(1).Nitro = 10.0f;
    Car(1).Eliminated = true;
    // Less than one step of combat is left, so the next step opens platform 1.
    Arena->SetPhase("combat", 0.005);
    Run(Dt);
    // The opening adds 60 to cars still playing; the eliminated one keeps its 10.
    EXPECT_EQ(Car(0).Nitro, 70.0f);
    EXPECT_EQ(Car(1).Nitro, 10.0f);
}

TEST_F(OfflineRuptureTest, LastSurvivorWinsOnlyAfterTheFirstFiveSeconds)
{
    OfflineRupture& rules = Start({"TU", "TUERCA"});
    // With one life left, the first fall eliminates the car.
    Car(1).Lives = 1;
    Car(1).Position.Y = -30.0f;
    Run(1.0);
    EXPECT_TRUE(Car(1).Eliminated);
    EXPECT_FALSE(rules.ScheduledEnd);
    Run(4.0);
    EXPECT_FALSE(rules.ScheduledEnd);
    // Five seconds have passed with a single survivor and nothing scheduled; the step after that
    // sets the end 0.85 seconds ahead.
    Run(Dt);
    ASSERT_TRUE(rules.ScheduledEnd);
    EXPECT_NEAR(*rules.ScheduledEnd, Round->Elapsed + 0.85, 1e-9);
    EXPECT_EQ(rules.Reason, "last-survivor");
    EXPECT_EQ(rules.Winner, Round->Players[0].get());
    Run(0.8);
    EXPECT_FALSE(Round->Finished);
    // Now 0.86 seconds after the request, just past the delay.
    Run(0.06);
    EXPECT_TRUE(Round->Finished);
    EXPECT_EQ(Round->Winner, Round->Players[0].get());
    // The cause is kept in the rules; the round's own Reason stays empty.
    EXPECT_EQ(Round->Reason, "");
    // Only the first request counts.
    EXPECT_EQ(rules.Reason, "last-survivor");
}

TEST_F(OfflineRuptureTest, NobodyLeftEndsWithTheFirstRanked)
{
    OfflineRupture& rules = Start({"TU", "TUERCA"});
    // Gets past the opening five seconds, in which a lack of survivors does not end the match.
    Run(5.5);
    // Both cars go out in the same step, so the stage reached decides who ranks first.
    Car(0).RuptureStage = 1;
    // In "void" a fall costs all lives, so both cars are eliminated despite having two.
    Arena->SetPhase("void", 0.0);
    Car(0).Position.Y = -30.0f;
    Car(1).Position.Y = -30.0f;
    Run(Dt);
    EXPECT_EQ(rules.Reason, "all-eliminated");
    EXPECT_EQ(rules.Winner, Round->Players[0].get());
}

TEST_F(OfflineRuptureTest, AnExhaustedFloorEndsTheMatch)
{
    OfflineRupture& rules = Start({"TU", "TUERCA"});
    Car(1).RuptureStage = 2;
    Arena->SetPhase("void", 0.0);
    // The end is requested after about 2.2 seconds of "void": not yet at 2.19, but by 2.22. The
    // five-second rule for survivors does not hold it back.
    Run(2.19);
    EXPECT_FALSE(rules.ScheduledEnd);
    Run(0.03);
    EXPECT_EQ(rules.Reason, "arena-exhausted");
    // Both cars are still in play, and car 1 wins on its higher stage.
    EXPECT_EQ(rules.Winner, Round->Players[1].get());
    Run(0.9);
    EXPECT_TRUE(Round->Finished);
    // A finished round ignores the rules.
    const double elapsed = Round->Elapsed;
    Car(0).Position.Y = -30.0f;
    rules.Step(Dt);
    EXPECT_EQ(Car(0).Lives, 2);
    EXPECT_EQ(Round->Elapsed, elapsed);
}

TEST_F(OfflineRuptureTest, RankingPutsSurvivorsAndProgressFirst)
{
    OfflineRupture& rules = Start({"CHISPA", "biela", "Biela", "ÑANDU", "NITRO", "EJE"});
    // Stage 5 does not help an eliminated car: it ranks behind all survivors. Among those the
    // order is higher stage, more lives, less damage, then name, so NITRO with 10 damage and two
    // lives comes before ÑANDU with one.
    Car(0).Eliminated = true;
    Car(0).RuptureStage = 5;
    Car(1).RuptureStage = 2;
    Car(2).RuptureStage = 2;
    Car(3).RuptureStage = 2;
    Car(3).Lives = 1;
    Car(4).RuptureStage = 2;
    Car(4).RuptureDamage = 10.0;
    Car(5).RuptureStage = 3;
    const std::vector<OfflinePlayer*> ranked = rules.Ranked();
    std::vector<std::string> names;
    for (const OfflinePlayer* player : ranked) names.push_back(player->Name);
    // Lower case before upper case among equal letters.
    EXPECT_EQ(names, (std::vector<std::string>{"EJE", "biela", "Biela", "NITRO", "ÑANDU", "CHISPA"}));
    // The round hands out the same order as its rules.
    EXPECT_EQ(Round->Ranked(), ranked);

    // Full ties keep the participants' order.
    OfflineRupture& tied = Start({"EJE", "BIELA", "EJE"});
    const std::vector<OfflinePlayer*> order = tied.Ranked();
    EXPECT_EQ(order, (std::vector<OfflinePlayer*>{Round->Players[1].get(), Round->Players[0].get(),
                                                  Round->Players[2].get()}));
}

TEST_F(OfflineRuptureTest, AMatchWithoutParticipantsEndsWithNoWinner)
{
    OfflineRupture& rules = Start({});
    Arena->SetPhase("void", 0.0);
    // 2.2 seconds until the floor counts as exhausted plus 0.85 of delay make 3.05, so 3.2 is
    // enough to finish.
    Run(3.2);
    EXPECT_EQ(rules.Reason, "arena-exhausted");
    EXPECT_TRUE(Round->Finished);
    // With an empty ranking there is no first place, and the winner stays null.
    EXPECT_EQ(Round->Winner, nullptr);
}

} // namespace
} // namespace kitmoor
