/*
 * Checks how a combat round counts time, kills, deaths and assists, and how it ends: at the kill
 * target, at time-out, in sudden death or through a chase. Tests drive it as a match would, with
 * Hit to record attackers, Eliminated (through the Kill helper) to score, and Advance to move the
 * clock. Advance returns whether play goes on, so false can mean either the countdown or a
 * finished round. Rounds here last 180 seconds with a target of 15, and kill counts are chosen
 * around that number.
 */
#include "shared/match/OfflineChase.h"
#include "shared/match/OfflineCombatRound.h"
#include "tests/arena/ArenaFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {
namespace {

using testing::Participants;

class CombatRoundTest : public ::testing::Test {
protected:
    // A round past its countdown.
    static OfflineCombatRound Started(int count, bool teams = false, std::vector<std::string> sides = {})
    {
        // The zero before teams is the countdown, so the first Advance already counts as play.
        OfflineCombatRound round(Participants(count, sides), 180.0, 15, 0.0, teams);
        return round;
    }

    // A negative killer stands for none. Kill records no Hit, so assists arise only where a test
    // adds hits itself.
    static void Kill(OfflineCombatRound& round, int killer, int victim, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            round.Eliminated(*round.Players[static_cast<std::size_t>(victim)],
                             killer < 0 ? nullptr : round.Players[static_cast<std::size_t>(killer)].get());
        }
    }
};

TEST_F(CombatRoundTest, CountdownStepsCountOnlyTheCountdown)
{
    OfflineCombatRound round(Participants(3), 180.0, 15, 3.0, false);
    // The third step brings the countdown to exactly zero, yet it still returns false; play begins
    // with the step after it.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(round.Advance(1.0));
    EXPECT_EQ(round.Countdown, 0.0);
    EXPECT_EQ(round.Elapsed, 0.0);
    // A step that overshoots the countdown still belongs to it entirely.
    OfflineCombatRound late(Participants(3), 180.0, 15, 0.5, false);
    // The 1.5 s beyond the countdown are dropped, not credited to Elapsed.
    EXPECT_FALSE(late.Advance(2.0));
    EXPECT_EQ(late.Elapsed, 0.0);
    EXPECT_TRUE(late.Advance(0.25));
    EXPECT_EQ(late.Elapsed, 0.25);
    EXPECT_DOUBLE_EQ(late.Remaining(), 179.75);
    EXPECT_EQ(round.Reason, "");
    EXPECT_FALSE(round.Finished);
}

TEST_F(CombatRoundTest, FifteenthKillWinsAtOnceAndStopsEveryCar)
{
    OfflineCombatRound round = Started(4);
    // Player 3 is the last victim and gets a moving, boosting car, so the checks below show that
    // the finish clears its motion.
    round.Players[3]->Vehicle->Velocity = {3.0f, 1.0f, 2.0f};
    round.Players[3]->Vehicle->Boosting = true;
    round.Players[3]->Vehicle->OverchargeTime = 2.0f;
    std::vector<std::pair<std::string, std::string>> told;
    round.OnEliminated = [&](OfflinePlayer& victim, OfflinePlayer* killer) {
        told.emplace_back(victim.Id, killer ? killer->Id : "");
    };
    // One short of the target, all on the same victim.
    Kill(round, 2, 1, 14);
    EXPECT_FALSE(round.Finished);
    Kill(round, 2, 3);
    EXPECT_TRUE(round.Finished);
    EXPECT_EQ(round.Winner, round.Players[2].get());
    // Reason stays empty when a single player wins; a team win puts the team's name there.
    EXPECT_EQ(round.Reason, "");
    EXPECT_EQ(round.Players[2]->Kills, 15);
    EXPECT_EQ(round.Players[3]->Vehicle->Velocity, Vector3::Zero);
    EXPECT_FALSE(round.Players[3]->Vehicle->Boosting);
    EXPECT_EQ(round.Players[3]->Vehicle->OverchargeTime, 0.0f);
    // The finishing elimination is told; later ones are ignored entirely.
    EXPECT_EQ(told.size(), 15u);
    Kill(round, 1, 0);
    // A hit after the end must leave no attacker behind, just as the elimination above adds no
    // death.
    round.Hit(*round.Players[0], round.Players[1].get());
    EXPECT_EQ(told.size(), 15u);
    EXPECT_EQ(round.Players[0]->Deaths, 0);
    EXPECT_TRUE(round.Players[0]->Attackers.empty());
    EXPECT_FALSE(round.Advance(1.0));
}

TEST_F(CombatRoundTest, TeamReachingTheTargetWinsWithItsName)
{
    OfflineCombatRound round = Started(4, true, {"blue", "red", "blue", "red"});
    // Eight kills by one blue player and six by the other make 14: the score is the team's sum,
    // and neither player is near 15 alone.
    Kill(round, 0, 1, 8);
    Kill(round, 2, 3, 6);
    EXPECT_FALSE(round.Finished);
    EXPECT_EQ(round.TeamScore("blue"), 14);
    EXPECT_EQ(round.TeamScore("red"), 0);
    // Friendly eliminations count a death and no kill.
    Kill(round, 2, 0);
    // Player 2 eliminates its own teammate, so blue must stay at 14; if it counted, the round
    // would end here.
    EXPECT_EQ(round.TeamScore("blue"), 14);
    EXPECT_EQ(round.Players[0]->Deaths, 1);
    Kill(round, 2, 1);
    EXPECT_TRUE(round.Finished);
    // No single winner is named for a team; the result is carried by Reason alone.
    EXPECT_EQ(round.Winner, nullptr);
    EXPECT_EQ(round.Reason, "blue");
}

struct TimeoutCase {
    int BlueKills;
    int RedKills;
    const char* Reason;
};

// Takes Started and Kill from the fixture and a score line from the parameter, so one test body
// covers a tie and a win for either side.
class TeamTimeoutTest : public CombatRoundTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TeamTimeoutTest, TimeOutComparesTeamScores)
{
    OfflineCombatRound round = Started(4, true, {"blue", "red", "blue", "red"});
    // Player 0 is blue and player 1 red, so each kills the other the given number of times.
    Kill(round, 0, 1, GetParam().BlueKills);
    Kill(round, 1, 0, GetParam().RedKills);
    EXPECT_TRUE(round.Advance(179.0));
    // This step reaches 180 exactly, which already counts as time-out.
    EXPECT_FALSE(round.Advance(1.0));
    EXPECT_TRUE(round.Finished);
    // Even the 3-3 case ends at once with an empty reason: sudden death is for rounds without
    // teams.
    EXPECT_FALSE(round.Overtime);
    EXPECT_EQ(round.Winner, nullptr);
    EXPECT_EQ(round.Reason, GetParam().Reason);
}

// The scores stay far below 15, so time-out and not the target ends each round.
INSTANTIATE_TEST_SUITE_P(Scores, TeamTimeoutTest,
                         ::testing::Values(TimeoutCase{3, 3, ""}, TimeoutCase{4, 2, "blue"}, TimeoutCase{1, 5, "red"}));

TEST_F(CombatRoundTest, TimeOutWithOneLeaderGivesTheWin)
{
    OfflineCombatRound round = Started(3);
    // Three kills against two leave a single leader, so no overtime is needed.
    Kill(round, 1, 0, 3);
    Kill(round, 2, 0, 2);
    round.Advance(180.0);
    EXPECT_TRUE(round.Finished);
    EXPECT_EQ(round.Winner, round.Players[1].get());
}

TEST_F(CombatRoundTest, TiedLeadersPlaySuddenDeath)
{
    OfflineCombatRound round = Started(4);
    Kill(round, 1, 0, 7);
    Kill(round, 2, 0, 7);
    Kill(round, 3, 0, 2);
    EXPECT_TRUE(round.Advance(179.5));
    // Time is up here, but Advance still returns true because the tie at seven keeps the round
    // going.
    EXPECT_TRUE(round.Advance(0.5));
    EXPECT_TRUE(round.Overtime);
    EXPECT_FALSE(round.Finished);
    // Only the tied leaders enter; player 3, with two kills, stays in the round but cannot win it.
    EXPECT_EQ(round.SuddenDeath, (std::set<const OfflinePlayer*>{round.Players[1].get(), round.Players[2].get()}));
    // Time keeps running without a second time-out.
    EXPECT_TRUE(round.Advance(10.0));
    // At 190 s the remaining time is held at zero rather than going negative.
    EXPECT_EQ(round.Remaining(), 0.0);
    // A third player's kill is not enough.
    Kill(round, 3, 0);
    EXPECT_FALSE(round.Finished);
    // The next kill by one of the tied players decides the round, although its total is just
    // eight.
    Kill(round, 2, 3);
    EXPECT_TRUE(round.Finished);
    EXPECT_EQ(round.Winner, round.Players[2].get());
}

TEST_F(CombatRoundTest, AssistsNeedARecentHitByAnotherParticipant)
{
    OfflineCombatRound round = Started(4);
    OfflinePlayer& victim = *round.Players[0];
    round.Hit(victim, round.Players[1].get());
    round.Hit(victim, round.Players[2].get());
    // A hit on oneself or from nobody is not recorded, which leaves the two entries checked below.
    round.Hit(victim, &victim);
    round.Hit(victim, nullptr);
    EXPECT_EQ(victim.Attackers.size(), 2u);
    round.Advance(5.0);
    round.Hit(victim, round.Players[2].get());  // refreshed to 8 s
    round.Advance(3.5);                          // the first hit is 8.5 s old and gone
    EXPECT_FALSE(victim.Attackers.contains(round.Players[1].get()));
    Kill(round, 3, 0);
    EXPECT_EQ(round.Players[1]->Assists, 0);
    EXPECT_EQ(round.Players[2]->Assists, 1);
    // The killer never hit the victim first, and its kill does not count as an assist.
    EXPECT_EQ(round.Players[3]->Assists, 0);
    // An elimination empties the list, so old hits cannot earn assists on the victim's next death.
    EXPECT_TRUE(victim.Attackers.empty());
}

TEST_F(CombatRoundTest, AssistWindowIsEightSeconds)
{
    struct Case {
        double SinceHit;
        int Assists;
    };
    // One value on each side of the 8 s limit; the exact limit is left open.
    for (const Case c : {Case{7.9, 1}, Case{8.1, 0}}) {
        SCOPED_TRACE(c.SinceHit);
        // A fresh round for each case, so the clock and the counts of one do not reach the other.
        OfflineCombatRound round = Started(3);
        round.Hit(*round.Players[0], round.Players[1].get());
        round.Advance(c.SinceHit);
        Kill(round, 2, 0);
        EXPECT_EQ(round.Players[1]->Assists, c.Assists);
    }
}

TEST_F(CombatRoundTest, KillerGetsNoAssistForItsOwnHit)
{
    OfflineCombatRound round = Started(3);
    round.Hit(*round.Players[0], round.Players[1].get());
    // Player 1 is in the victim's list when it scores, so it must be skipped when assists are
    // handed out.
    Kill(round, 1, 0);
    EXPECT_EQ(round.Players[1]->Kills, 1);
    EXPECT_EQ(round.Players[1]->Assists, 0);
}

TEST_F(CombatRoundTest, TeammatesNeverCountAsAttackers)
{
    OfflineCombatRound round = Started(4, true, {"blue", "red", "blue", "red"});
    // Player 2 is on the same side as the victim, so its hit must not be recorded at all.
    round.Hit(*round.Players[0], round.Players[2].get());
    EXPECT_TRUE(round.Players[0]->Attackers.empty());
    round.Hit(*round.Players[0], round.Players[1].get());
    round.Hit(*round.Players[0], round.Players[3].get());
    Kill(round, 3, 0);
    // Both red players hit the victim: the one who did not make the kill gets the assist.
    EXPECT_EQ(round.Players[1]->Assists, 1);
    EXPECT_EQ(round.Players[3]->Assists, 0);
}

TEST_F(CombatRoundTest, SelfEliminationAndNoKillerCountOnlyADeath)
{
    OfflineCombatRound round = Started(3);
    int told = 0;
    round.OnEliminated = [&](OfflinePlayer&, OfflinePlayer*) { ++told; };
    // A recent enemy hit would earn an assist on a normal kill; here it must not, because no one
    // else made the elimination.
    round.Hit(*round.Players[1], round.Players[2].get());
    Kill(round, 1, 1);
    Kill(round, -1, 1);
    EXPECT_EQ(round.Players[1]->Deaths, 2);
    EXPECT_EQ(round.Players[1]->Kills, 0);
    EXPECT_EQ(round.Players[2]->Assists, 0);
    // The callback still runs for both deaths, even without a scoring killer.
    EXPECT_EQ(told, 2);
}

TEST_F(CombatRoundTest, RankingByKillsAssistsDeathsThenName)
{
    OfflineCombatRound round = Started(5);
    // TU 2 kills; TUERCA 2 kills 1 assist; CHISPA and PISTON tie on everything; VOKRA 0.
    round.Players[0]->Kills = 2;
    round.Players[1]->Kills = 2;
    // Breaks the tie at two kills, putting TUERCA ahead of TU.
    round.Players[1]->Assists = 1;
    round.Players[2]->Kills = 1;
    round.Players[2]->Deaths = 1;
    round.Players[3]->Kills = 1;
    round.Players[3]->Deaths = 1;
    // VOKRA also has one kill, and its three deaths against one place it behind the other two.
    round.Players[4]->Kills = 1;
    round.Players[4]->Deaths = 3;
    std::vector<std::string> names;
    for (const OfflinePlayer* player : round.Ranked()) names.push_back(player->Name);
    // CHISPA and PISTON are equal in every count, so the name decides.
    EXPECT_EQ(names, (std::vector<std::string>{"TUERCA", "TU", "CHISPA", "PISTON", "VOKRA"}));
}

TEST_F(CombatRoundTest, ChaseRoundRanksByPursuedTimeAndEndsAtTimeOut)
{
    OfflineCombatRound round = Started(3);
    round.Chase = std::make_shared<OfflineChase>(round);
    round.Players[0]->ChaseTime = 4.0;
    round.Players[1]->ChaseTime = 9.0;
    round.Players[2]->ChaseTime = 4.0;
    // Ten kills do not lift CHISPA above the 9 s of TUERCA: pursued time comes first. CHISPA and
    // TU tie at 4 s.
    round.Players[2]->Kills = 10;
    std::vector<std::string> names;
    for (const OfflinePlayer* player : round.Ranked()) names.push_back(player->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"TUERCA", "CHISPA", "TU"}));
    // The plain time-out does not apply to a chase; EndStep ends it.
    EXPECT_TRUE(round.Advance(200.0));
    EXPECT_FALSE(round.Finished);
    round.EndStep();
    EXPECT_TRUE(round.Finished);
    EXPECT_EQ(round.Winner, round.Players[1].get());
}

TEST_F(CombatRoundTest, EndStepWaitsForTheChaseTimeOut)
{
    OfflineCombatRound round = Started(3);
    // Without a chase, and with time left, EndStep changes nothing.
    round.EndStep();
    EXPECT_FALSE(round.Finished);
    round.Chase = std::make_shared<OfflineChase>(round);
    // With a chase but only 100 of 180 s played, EndStep must still hold back.
    round.Advance(100.0);
    round.EndStep();
    EXPECT_FALSE(round.Finished);
}

} // namespace
} // namespace kitmoor
