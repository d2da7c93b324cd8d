/*
 * Keeps one pursued participant for a combat round and moves that role through car contacts. The
 * constructor picks the first pursued player; after that Progress adds chase time and looks for a
 * contact that hands the role on through SetPursued. The swap cooldown, which Tick runs down, and
 * LastPair together stop two touching cars from trading the role back and forth. Hit reads the
 * same Pursued pointer to choose between heat for the pursued car and a slowdown for a chaser.
 */
#include "shared/match/OfflineChase.h"

#include "core/Vehicle.h"
#include "core/VehicleContact.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OnlineChase.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <memory>

namespace kitmoor {

namespace {

void ClearPenalties(Vehicle& car)
{
    car.ChaseHeat = 0.0;
    car.ChaseHeatHold = 0.0;
    car.ChaseSlowTime = 0.0;
    car.ChaseNitroLockTime = 0.0;
}

} // namespace

OfflineChase::OfflineChase(OfflineCombatRound& round) : Round(round)
{
    // Progress dereferences Pursued without a check, so construction must end with a participant
    // chosen.
    if (round.Players.empty()) throw InvalidArgumentError("A chase needs at least one participant");
    SetPursued(*round.Players[round.Players.size() > 1 ? 1 : 0], true);
}

void OfflineChase::SetPursued(OfflinePlayer& player, bool initial)
{
    // Passing the role to its present holder changes nothing, so neither the cooldown restarts nor
    // Passes grows.
    if (Pursued == &player && !initial) return;
    if (Pursued != nullptr) ClearPenalties(*Pursued->Vehicle);
    ClearPenalties(*player.Vehicle);
    Pursued = &player;
    SwapCooldown = initial ? InitialSwapCooldown : SwapCooldownTime;
    if (!initial) Passes += 1;
}

void OfflineChase::Tick(double dt)
{
    SwapCooldown = std::max(SwapCooldown - dt, 0.0);
    for (const std::shared_ptr<OfflinePlayer>& player : Round.Players) OnlineChase::Tick(*player->Vehicle, dt);
}

void OfflineChase::Progress(double dt, const std::vector<VehicleContact>& contacts)
{
    Pursued->ChaseTime += dt;
    // Chase time is credited before this return: a shielded pursued car still scores but cannot
    // hand on the role.
    if (Pursued->Vehicle->ShieldTime > 0.0f) return;
    // The pair stays barred until a step in which its cars do not touch, however long the cooldown
    // has been over.
    if (LastPair) {
        const bool together = std::any_of(contacts.begin(), contacts.end(),
                                          [&](const VehicleContact& contact) { return Pair(contact) == *LastPair; });
        if (!together) LastPair.reset();
    }
    if (SwapCooldown > 0.0) return;
    const Vehicle* pursuedCar = Pursued->Vehicle.get();
    const VehicleContact* best = nullptr;
    std::string bestKey;
    for (const VehicleContact& contact : contacts) {
        if (contact.A != pursuedCar && contact.B != pursuedCar) continue;
        std::string key = Pair(contact);
        if (LastPair && key == *LastPair) continue;
        // The strict comparison keeps the earlier contact when closing speeds are equal.
        if (best == nullptr || contact.ClosingSpeed > best->ClosingSpeed) {
            best = &contact;
            bestKey = std::move(key);
        }
    }
    if (best == nullptr) return;
    LastPair = bestKey;
    const Vehicle* other = best->A == pursuedCar ? best->B : best->A;
    SetPursued(PlayerOf(other), false);
}

OfflinePlayer& OfflineChase::PlayerOf(const Vehicle* car) const
{
    for (const std::shared_ptr<OfflinePlayer>& player : Round.Players) {
        if (player->Vehicle.get() == car) return *player;
    }
    throw InvalidOperationError("The contact involves a car outside the chase");
}

std::string OfflineChase::Pair(const VehicleContact& contact) const
{
    const std::string& a = PlayerOf(contact.A).Id;
    const std::string& b = PlayerOf(contact.B).Id;
    // Ordering the ids makes the key independent of which car is A: "p1" and "p2" give "p1:p2"
    // both ways round.
    return Text::LessOrdinal(b, a) ? b + ":" + a : a + ":" + b;
}

bool OfflineChase::IsPursued(const Vehicle* car) const
{
    // Null counts as not pursued, so CanHit accepts a missing car on either side.
    return car != nullptr && Pursued != nullptr && Pursued->Vehicle.get() == car;
}

bool OfflineChase::CanHit(const Vehicle* shooter, const Vehicle* target) const
{
    return IsPursued(shooter) || IsPursued(target);
}

bool OfflineChase::Hit(Vehicle& car, Vector3 direction)
{
    if (car.ChaseHitCooldown > 0.0) return false;
    car.ChaseHitCooldown = HitCooldown;
    const bool pursued = IsPursued(&car);
    // The pursued car is pushed less: about 1.59 times the direction, against 2.82 for a chaser.
    car.Velocity += direction * ((pursued ? 1.75f : 3.1f) / 1.1f);
    car.Velocity.Y += (pursued ? 0.28f : 0.48f) / 1.1f;
    if (!pursued) {
        // Taking the maximum means a new hit cannot shorten a longer slowdown.
        car.ChaseSlowTime = std::max(car.ChaseSlowTime, 1.2);
        return true;
    }
    // From zero, and with no cooling between hits, heat goes 28, 56, 84 and then 100, so the
    // fourth hit causes a break that resets it and locks nitro.
    car.ChaseHeat = std::min(car.ChaseHeat + 28.0, 100.0);
    car.ChaseHeatHold = 1.05;
    if (car.ChaseHeat >= 100.0) {
        car.ChaseHeat = 0.0;
        car.ChaseNitroLockTime = 1.35;
        car.ChaseSlowTime = std::max(car.ChaseSlowTime, 0.85);
        Breaks += 1;
    }
    return true;
}

} // namespace kitmoor
