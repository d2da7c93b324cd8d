#pragma once

#include "framework/math/Vector3.h"

#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

class OfflineCombatRound;
class OfflinePlayer;
class Vehicle;
struct VehicleContact;

// The offline chase: one car is pursued and scores its time; touching it passes the role on, and
// shots between it and its chasers push and penalise instead of damaging.
class OfflineChase {
public:
    static constexpr double InitialSwapCooldown = 1.4;
    static constexpr double SwapCooldownTime = 1.05;
    static constexpr double HitCooldown = 0.16;

    OfflineCombatRound& Round;
    OfflinePlayer* Pursued = nullptr;
    // The car pair whose contact last passed the role; cleared once they separate.
    std::optional<std::string> LastPair;
    double SwapCooldown = 0.0;
    int Passes = 0;
    int Breaks = 0;

    // The first computer car (index 1, or 0 alone) starts pursued. A round without participants is an
    // InvalidArgumentError.
    explicit OfflineChase(OfflineCombatRound& round);

    void SetPursued(OfflinePlayer& player, bool initial);
    void Tick(double dt);
    void Progress(double dt, const std::vector<VehicleContact>& contacts);
    // The two participants' ids in ordinal order joined by ":"; a car outside the round is an
    // InvalidOperationError.
    std::string Pair(const VehicleContact& contact) const;
    // Shots count only between the pursued car and a chaser.
    bool CanHit(const Vehicle* shooter, const Vehicle* target) const;
    // A push and a penalty; false while the car's hit cooldown runs.
    bool Hit(Vehicle& car, Vector3 direction);

private:
    bool IsPursued(const Vehicle* car) const;
    OfflinePlayer& PlayerOf(const Vehicle* car) const;
};

} // namespace kitmoor
