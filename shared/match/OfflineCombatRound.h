#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kitmoor {

class OfflineChase;
class OfflineRupture;
class Vehicle;

// One participant of an offline combat round.
class OfflinePlayer {
public:
    std::string Id;
    std::string Name;
    std::shared_ptr<kitmoor::Vehicle> Vehicle;
    // Who hit this participant recently, with the seconds left for an assist.
    std::map<OfflinePlayer*, double> Attackers;
    // Seconds spent as the pursued car.
    double ChaseTime = 0.0;
    int Kills = 0;
    int Deaths = 0;
    int Assists = 0;

    OfflinePlayer(std::string id, std::string name, std::shared_ptr<kitmoor::Vehicle> vehicle);
};

// The score and clock of one offline combat match. Chase and rupture rules attach to it and take
// over its time-out and ranking in their modes.
class OfflineCombatRound {
public:
    static constexpr double AssistWindow = 8.0;

    std::vector<std::shared_ptr<OfflinePlayer>> Players;
    double Length = 0.0;
    double Countdown = 0.0;
    double Elapsed = 0.0;
    int KillTarget = 0;
    bool Teams = false;
    std::shared_ptr<OfflineChase> Chase;
    std::shared_ptr<OfflineRupture> Rupture;
    bool Overtime = false;
    std::set<const OfflinePlayer*> SuddenDeath;
    bool Finished = false;
    // None for team results and draws.
    OfflinePlayer* Winner = nullptr;
    // The winning team's name in team play, else "".
    std::string Reason;
    // Every elimination before the finish, the finishing one included, also those that earn no kill.
    std::function<void(OfflinePlayer& victim, OfflinePlayer* killer)> OnEliminated;

    OfflineCombatRound(std::vector<std::shared_ptr<OfflinePlayer>> players, double length, int killTarget,
                       double countdown, bool teams);

    double Remaining() const;

    // Runs the clock; true when play goes on this step.
    bool Advance(double dt);
    // A damaging hit, remembered for assists.
    void Hit(OfflinePlayer& victim, OfflinePlayer* shooter);
    void Eliminated(OfflinePlayer& victim, OfflinePlayer* killer);
    int TeamScore(const std::string& team) const;
    // Stable; names break ties in Spanish order. A rupture round ranks by its rupture rules.
    std::vector<OfflinePlayer*> Ranked() const;
    // The chase time-out, once at the end of each combat step.
    void EndStep();
    // Stops every car.
    void Finish(OfflinePlayer* winner, const std::string& reason);

private:
    bool SameTeam(const OfflinePlayer& a, const OfflinePlayer& b) const;
};

} // namespace kitmoor
