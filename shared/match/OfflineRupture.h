#pragma once

#include "core/VehicleContact.h"
#include "framework/math/Vector3.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

class OfflineCombatRound;
class OfflinePlayer;
class OfflineRuptureArena;
class Vehicle;

// The rules of a rupture match for its cars: rupture damage and knock-back instead of health,
// falls with two lives, respawns on the platform in play, landings, and the end of the match.
// Attached to the combat round, which owns it; the round must outlive it.
class OfflineRupture {
public:
    // Per car.
    struct Pilot {
        // While positive, rupture damage does not decay.
        double HitHold = 0.0;
        // While positive, car contacts do not hurt the car.
        double ContactCooldown = 0.0;
        // The platform the car last landed on.
        int Platform = 0;
        // Between a fall and its respawn.
        bool Falling = false;
    };

    using CarCallback = std::function<void(Vehicle& car)>;

    OfflineCombatRound& Round;
    std::shared_ptr<OfflineRuptureArena> Floor;
    std::map<const Vehicle*, Pilot> Pilots;
    // The arena resets the fallen car's powerups here.
    CarCallback FallHandler;
    // The arena queues the fall's explosion cue here.
    CarCallback FallCue;
    // "", "last-survivor", "all-eliminated" or "arena-exhausted".
    std::string Reason;
    OfflinePlayer* Winner = nullptr;
    int Falls = 0;
    int Respawns = 0;
    int Landings = 0;
    // Round times.
    std::optional<double> ScheduledEnd;
    std::optional<double> VoidStart;

    // Every participant's car gets rupture mode and two lives.
    OfflineRupture(OfflineCombatRound& round, std::shared_ptr<OfflineRuptureArena> floor, CarCallback fallHandler = {},
                   CarCallback fallCue = {});

    // One step of the floor and the rules; the hook runs right after the floor's step.
    void Step(double dt, const std::function<void()>& hook = {});
    // Damage and knock-back from this step's car contacts.
    void Contacts(const std::vector<VehicleContact>& contacts);
    // Damage and knock-back from a shot along the direction; returns the strength of the hit's spin.
    float Projectile(Vector3 direction, Vehicle& car);
    void Fall(Vehicle& car);
    // How far the car is knocked back.
    double ImpactScale(const Vehicle& car) const;
    // Survivors first, then furthest platform, most lives, least damage, and Spanish name order.
    std::vector<OfflinePlayer*> Ranked() const;

    // The pilot of a participant's car; any other car is an InvalidArgumentError.
    Pilot& PilotOf(const Vehicle& car);

private:
    void ScheduleEnd(OfflinePlayer* winner, const std::string& reason);
};

} // namespace kitmoor
