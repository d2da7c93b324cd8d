/*
 * Runs the clock and score of a combat match until Finish freezes the cars and records the result.
 * Advance spends the countdown first, then match time, ages the assist records and settles a
 * time-out by kills. Hit and Eliminated feed those records and the kill counts, and an elimination
 * can itself end the match. With Chase set the time-out moves to EndStep, which takes the winner
 * from Ranked, and with Rupture set the ranking is delegated.
 */
#include "shared/match/OfflineCombatRound.h"

#include "core/Vehicle.h"
#include "framework/math/Vector3.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/SpanishText.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

OfflinePlayer::OfflinePlayer(std::string id, std::string name, std::shared_ptr<kitmoor::Vehicle> vehicle)
    : Id(std::move(id)), Name(std::move(name)), Vehicle(std::move(vehicle))
{
}

OfflineCombatRound::OfflineCombatRound(std::vector<std::shared_ptr<OfflinePlayer>> players, double length,
                                       int killTarget, double countdown, bool teams)
    : Players(std::move(players)), Length(length), Countdown(countdown), KillTarget(killTarget), Teams(teams)
{
}

double OfflineCombatRound::Remaining() const { return std::max(Length - Elapsed, 0.0); }

bool OfflineCombatRound::SameTeam(const OfflinePlayer& a, const OfflinePlayer& b) const
{
    // Without team play nobody shares a team, whatever the vehicles' Team values are.
    return Teams && a.Vehicle->Team == b.Vehicle->Team;
}

bool OfflineCombatRound::Advance(double dt)
{
    // False tells the caller that play does not go on, both here and during the countdown below.
    if (Finished) return false;
    if (Countdown > 0.0) {
        // The whole step belongs to the countdown, even when it ends inside it.
        Countdown = std::max(Countdown - dt, 0.0);
        return false;
    }
    Elapsed += dt;
    for (const std::shared_ptr<OfflinePlayer>& player : Players) {
        for (auto it = player->Attackers.begin(); it != player->Attackers.end();) {
            it->second -= dt;
            // Erasing yields the next iterator, which keeps the loop valid while expired records
            // are removed.
            it = it->second <= 0.0 ? player->Attackers.erase(it) : std::next(it);
        }
    }
    // Overtime is excluded because the remaining time stays at zero from then on; otherwise each
    // further step would settle the time-out again.
    if (!Chase && !Rupture && !Overtime && Remaining() <= 0.0) {
        if (Teams) {
            const int blue = TeamScore("blue");
            const int red = TeamScore("red");
            // Equal team scores finish with no winner and an empty reason, which is how a draw is
            // told apart from a team win.
            Finish(nullptr, blue == red ? "" : (blue > red ? "blue" : "red"));
        } else {
            int best = 0;
            std::vector<OfflinePlayer*> leaders;
            for (const std::shared_ptr<OfflinePlayer>& player : Players) {
                // The empty test lets the first player set the mark even with zero kills. With
                // kills 2, 3, 3 the list holds the first player, is cleared for the second and
                // then gains the third, so two leaders go to overtime.
                if (leaders.empty() || player->Kills > best) {
                    best = player->Kills;
                    leaders.clear();
                }
                if (player->Kills == best) leaders.push_back(player.get());
            }
            if (leaders.size() == 1) {
                Finish(leaders.front(), "");
            } else if (!leaders.empty()) {
                Overtime = true;
                // Only the players tied at this moment can win by a single kill in overtime.
                SuddenDeath.insert(leaders.begin(), leaders.end());
            }
        }
    }
    return !Finished;
}

void OfflineCombatRound::Hit(OfflinePlayer& victim, OfflinePlayer* shooter)
{
    if (Finished || shooter == nullptr || shooter == &victim || SameTeam(victim, *shooter)) return;
    // Another hit by the same shooter restarts the window at 8 seconds; it does not add to it.
    victim.Attackers[shooter] = AssistWindow;
}

void OfflineCombatRound::Eliminated(OfflinePlayer& victim, OfflinePlayer* killer)
{
    if (Finished) return;
    victim.Deaths += 1;
    // Self-inflicted, friendly and killerless eliminations count as a death but earn no kill or
    // assist.
    if (killer != nullptr && killer != &victim && !SameTeam(victim, *killer)) {
        killer->Kills += 1;
        for (const auto& [attacker, seconds] : victim.Attackers) {
            if (seconds <= 0.0 || attacker == killer || attacker == &victim) continue;
            // An attacker from another team than the killer's gets no assist.
            if (Teams && attacker->Vehicle->Team != killer->Vehicle->Team) continue;
            attacker->Assists += 1;
        }
        if (!Teams) {
            // In overtime the next kill of a tied leader wins at once. A kill by someone else
            // still counts, but ends the match only by reaching KillTarget.
            if (killer->Kills >= KillTarget || (Overtime && SuddenDeath.contains(killer))) Finish(killer, "");
        } else if (TeamScore(killer->Vehicle->Team) >= KillTarget) {
            Finish(nullptr, killer->Vehicle->Team);
        }
    }
    // Old hits must not earn assists on the victim's next elimination. The callback comes last, so
    // it sees updated scores and, after a deciding kill, a finished round.
    victim.Attackers.clear();
    if (OnEliminated) OnEliminated(victim, killer);
}

int OfflineCombatRound::TeamScore(const std::string& team) const
{
    int score = 0;
    for (const std::shared_ptr<OfflinePlayer>& player : Players) {
        if (player->Vehicle->Team == team) score += player->Kills;
    }
    return score;
}

std::vector<OfflinePlayer*> OfflineCombatRound::Ranked() const
{
    if (Rupture) return Rupture->Ranked();
    std::vector<OfflinePlayer*> ranked;
    ranked.reserve(Players.size());
    for (const std::shared_ptr<OfflinePlayer>& player : Players) ranked.push_back(player.get());
    if (Chase) {
        // Longest chase time comes first, and EndStep relies on that when it takes the front entry
        // as winner.
        std::stable_sort(ranked.begin(), ranked.end(), [](const OfflinePlayer* a, const OfflinePlayer* b) {
            if (a->ChaseTime != b->ChaseTime) return a->ChaseTime > b->ChaseTime;
            return SpanishText::Less(a->Name, b->Name);
        });
    } else {
        // More kills win, then more assists, then fewer deaths. With 5 kills each, 2 assists rank
        // above 1 regardless of deaths.
        std::stable_sort(ranked.begin(), ranked.end(), [](const OfflinePlayer* a, const OfflinePlayer* b) {
            if (a->Kills != b->Kills) return a->Kills > b->Kills;
            if (a->Assists != b->Assists) return a->Assists > b->Assists;
            if (a->Deaths != b->Deaths) return a->Deaths < b->Deaths;
            return SpanishText::Less(a->Name, b->Name);
        });
    }
    return ranked;
}

void OfflineCombatRound::EndStep()
{
    if (!Chase || Remaining() > 0.0) return;
    const std::vector<OfflinePlayer*> ranked = Ranked();
    Finish(ranked.empty() ? nullptr : ranked.front(), "");
}

void OfflineCombatRound::Finish(OfflinePlayer* winner, const std::string& reason)
{
    Winner = winner;
    Reason = reason;
    Finished = true;
    for (const std::shared_ptr<OfflinePlayer>& player : Players) {
        player->Vehicle->Velocity = Vector3::Zero;
        player->Vehicle->Boosting = false;
        player->Vehicle->OverchargeTime = 0.0f;
    }
}

} // namespace kitmoor
