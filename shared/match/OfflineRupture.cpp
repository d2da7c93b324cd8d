/*
 * Runs the rules of a rupture match on top of the combat round. Step advances the floor first,
 * then the hook, then the cars' timers, respawns, falls and landings, and last the checks that end
 * the match, so the rules read the floor state of the same step. Contacts and Projectile raise
 * RuptureDamage, which ImpactScale turns into stronger knock-back. The Pilots entries, keyed by
 * car address, hold the timers and flags that these methods share.
 */
#include "shared/match/OfflineRupture.h"

#include "core/PhysicsMath.h"
#include "core/Vehicle.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/SpanishText.h"
#include "support/Errors.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kitmoor {

namespace {

// In seconds: the first two are counted down by the dt given to Step, the other three are compared
// with Round.Elapsed.
constexpr double HitHoldTime = 1.35;
constexpr double RecoverTime = 1.25;
constexpr double EndDelay = 0.85;
constexpr double VoidGrace = 2.2;
constexpr double SurvivorGrace = 5.0;

} // namespace

// Pilots is filled just once, from the players the round has now. The round must therefore be
// complete first, and its Vehicle objects must stay the same ones, or PilotOf throws during Step.
OfflineRupture::OfflineRupture(OfflineCombatRound& round, std::shared_ptr<OfflineRuptureArena> floor,
                               CarCallback fallHandler, CarCallback fallCue)
    : Round(round), Floor(std::move(floor)), FallHandler(std::move(fallHandler)), FallCue(std::move(fallCue))
{
    for (const std::shared_ptr<OfflinePlayer>& player : Round.Players) {
        Pilots.try_emplace(player->Vehicle.get());
        player->Vehicle->RuptureMode = true;
        player->Vehicle->Lives = 2;
    }
}

OfflineRupture::Pilot& OfflineRupture::PilotOf(const Vehicle& car)
{
    const auto found = Pilots.find(&car);
    if (found == Pilots.end()) throw InvalidArgumentError("The car is not in this rupture match");
    return found->second;
}

// Grows linearly from 0.95 without damage to 2.7 at 100. Drifting on the ground cuts it to 62
// percent and being airborne to 90 percent, so at 100 damage a drifting car gets 1.674 and an
// airborne one 2.43.
double OfflineRupture::ImpactScale(const Vehicle& car) const
{
    return (std::clamp(car.RuptureDamage / 100.0, 0.0, 1.0) * 1.75 + 0.95) * (car.Drifting && car.Grounded ? 0.62 : 1.0) *
           (car.Grounded ? 1.0 : 0.9);
}

float OfflineRupture::Projectile(Vector3 direction, Vehicle& car)
{
    // Damage goes up before the scale is read, so a shot already benefits from its own 18 points:
    // an undamaged grounded car gets k = 0.18 * 1.75 + 0.95 = 1.265 and a push of about 2.13 along
    // the direction.
    car.RuptureDamage = std::min(car.RuptureDamage + 18.0, 100.0);
    PilotOf(car).HitHold = HitHoldTime;
    const double k = ImpactScale(car);
    car.Velocity += direction * static_cast<float>((car.RuptureDamage * 0.017 + 1.55) * k / 1.1);
    car.Velocity.Y += static_cast<float>(0.24 * k / 1.1);
    return static_cast<float>(std::clamp(0.88 * k, 0.5, 1.6));
}

void OfflineRupture::Contacts(const std::vector<VehicleContact>& contacts)
{
    for (const VehicleContact& contact : contacts) {
        const double c = contact.ClosingSpeed;
        // Written as a negated comparison so that a NaN closing speed is skipped too.
        if (!(c >= 1.8) || contact.A == nullptr || contact.B == nullptr) continue;
        // One contact is judged once from each side, so both cars can be hurt by it. Each side
        // uses the other car's boost and dodge and its own cooldown.
        const std::pair<Vehicle*, Vehicle*> directions[] = {{contact.A, contact.B}, {contact.B, contact.A}};
        for (const auto& [victim, attacker] : directions) {
            const auto pilot = Pilots.find(victim);
            if (pilot == Pilots.end() || victim->Eliminated || pilot->second.ContactCooldown > 0.0) continue;
            // Keeps a lasting touch from hurting on every step; Step counts it down.
            pilot->second.ContactCooldown = 0.16;
            const bool dodging = attacker->DodgeTime > 0.0;
            const double f = (attacker->Boosting ? 2.15 : 1.0) * (dodging ? 1.35 : 1.0);
            const double cap = attacker->Boosting || dodging ? 18.0 : 11.0;
            // At closing speed 10 a plain hit gives 8.8 * 0.92 = 8.1 damage, and a boosting
            // attacker 17.4, just under the cap of 18. The slowest contacts are lifted to 2.
            const double gain = std::clamp((c - 1.2) * 0.92 * f, 2.0, cap);
            victim->RuptureDamage = std::min(victim->RuptureDamage + gain, 100.0);
            pilot->second.HitHold = HitHoldTime;
            // Height difference is ignored in favour of a small fixed lift, which also keeps the
            // vector non-zero when one car is exactly above the other.
            const Vector3 u = PhysicsMath::Unit(
                Vector3(victim->Position.X - attacker->Position.X, 0.12f, victim->Position.Z - attacker->Position.Z));
            const double k = ImpactScale(*victim) * f;
            victim->Velocity += u * static_cast<float>((c * 0.075 + 0.3) * k / 1.1);
            victim->ProjectileImpact(u, contact.Position, static_cast<float>(std::clamp(c * 0.05 + 0.3, 0.3, 1.1) * k));
        }
    }
}

// Takes one life, or all of them in sudden death. The Falling flag makes repeated calls harmless
// until the respawn, and a car without lives left is eliminated instead of falling, so Step does
// not bring it back.
void OfflineRupture::Fall(Vehicle& car)
{
    Pilot& pilot = PilotOf(car);
    if (car.Eliminated || pilot.Falling) return;
    car.Lives = Floor->SuddenDeath() ? 0 : std::max(0, car.Lives - 1);
    car.Eliminated = car.Lives == 0;
    pilot.Falling = !car.Eliminated;
    car.RuptureRecoverTime = RecoverTime;
    if (FallHandler) FallHandler(car);
    car.Disabled = true;
    // The rules respawn the car themselves; its own respawn must never fire.
    car.RespawnTime = std::numeric_limits<float>::infinity();
    car.Velocity = Vector3::Zero;
    car.Boosting = false;
    Falls += 1;
    if (FallCue) FallCue(car);
}

void OfflineRupture::Step(double dt, const std::function<void()>& hook)
{
    if (Round.Finished) return;
    Floor->Step(dt);
    if (hook) hook();

    // PlatformOpened holds for a single floor step, so this runs once per opening. It lifts low
    // nitro to 70 and leaves fuller tanks alone.
    if (Floor->PlatformOpened) {
        for (const std::shared_ptr<OfflinePlayer>& player : Round.Players) {
            Vehicle& car = *player->Vehicle;
            if (!car.Eliminated) car.Nitro = std::max(car.Nitro, 70.0f);
        }
    }

    for (std::size_t i = 0; i < Round.Players.size(); ++i) {
        Vehicle& car = *Round.Players[i]->Vehicle;
        Pilot& pilot = PilotOf(car);
        pilot.ContactCooldown = std::max(0.0, pilot.ContactCooldown - dt);
        pilot.HitHold = std::max(0.0, pilot.HitHold - dt);
        // Decays by 6 points a second once the hold has run out; a disabled car keeps its damage.
        if (pilot.HitHold <= 0.0 && !car.Disabled) car.RuptureDamage = std::max(0.0, car.RuptureDamage - 6.0 * dt);

        if (pilot.Falling) {
            car.RuptureRecoverTime = std::max(0.0, car.RuptureRecoverTime - dt);
            // The exact comparison works because the line above clamps at zero.
            if (car.RuptureRecoverTime == 0.0) {
                // Read before Reset and written back after it, so a respawn carries over lives and
                // stage, and the damage less 24: 60 becomes 36.
                const double damage = car.RuptureDamage;
                const int lives = car.Lives;
                const int stage = car.RuptureStage;
                const RuptureSpawn spawn = Floor->Spawn(static_cast<int>(i));
                car.SpawnPosition = {spawn.X, spawn.Y, spawn.Z};
                car.SpawnYaw = spawn.Yaw;
                car.Reset();
                car.Lives = lives;
                car.RuptureDamage = std::max(0.0, damage - 24.0);
                car.RuptureStage = std::max(stage, Floor->Destination());
                pilot.Falling = false;
                pilot.HitHold = 0.0;
                // Counts the respawn platform as already reached, so touching down on it earns no
                // landing bonus.
                pilot.Platform = Floor->Destination();
                Respawns += 1;
            }
        } else if (!car.Disabled && !car.Eliminated) {
            if (car.Position.Y < Floor->KillHeight()) {
                Fall(car);
            } else if (car.Grounded) {
                const RupturePlatform platform = Floor->PlatformAt(car.Position);
                // A car that stays on its platform gets nothing; the bonus comes with the change
                // of platform. RuptureStage can only rise here, since Ranked uses it as the
                // furthest platform.
                if (platform.Found && platform.Stage != pilot.Platform) {
                    pilot.Platform = platform.Stage;
                    car.RuptureStage = std::max(car.RuptureStage, platform.Stage);
                    car.RuptureDamage = std::max(0.0, car.RuptureDamage - 22.0);
                    car.Nitro = std::min(car.Nitro + 28.0f, 100.0f);
                    car.DamageImmunityTime = 0.0f;
                    car.GhostTime = 0.0f;
                    Landings += 1;
                }
            }
        }
    }

    std::vector<OfflinePlayer*> alive;
    for (const std::shared_ptr<OfflinePlayer>& player : Round.Players) {
        const Vehicle& car = *player->Vehicle;
        const bool falling = PilotOf(car).Falling;
        // A car waiting for its respawn is disabled but still in the match, so it must count as
        // alive.
        if (!car.Eliminated && (car.Lives > 0 || falling) && (!car.Disabled || falling)) alive.push_back(player.get());
    }
    if (alive.size() <= 1 && Round.Elapsed > SurvivorGrace) {
        ScheduleEnd(alive.empty() ? nullptr : alive.front(), alive.size() == 1 ? "last-survivor" : "all-eliminated");
    }

    // With no floor left, the best-ranked car wins after the grace period, unless the survivor
    // check above has already scheduled an end.
    if (Floor->Phase == "void") {
        if (!VoidStart) VoidStart = Round.Elapsed;
        if (Round.Elapsed >= *VoidStart + VoidGrace) ScheduleEnd(nullptr, "arena-exhausted");
    } else {
        VoidStart.reset();
    }

    if (ScheduledEnd && Round.Elapsed >= *ScheduledEnd) Round.Finish(Winner, "");
}

// The first call settles winner and reason; later ones are ignored, so what happens during the
// delay cannot change the result. Without a given winner the top of Ranked is taken.
void OfflineRupture::ScheduleEnd(OfflinePlayer* winner, const std::string& reason)
{
    if (ScheduledEnd) return;
    if (winner == nullptr) {
        const std::vector<OfflinePlayer*> ranked = Ranked();
        winner = ranked.empty() ? nullptr : ranked.front();
    }
    Winner = winner;
    ScheduledEnd = Round.Elapsed + EndDelay;
    Reason = reason;
}

// Sorts a separate list, leaving Round.Players in its order, on which the spawn slots depend. Full
// ties keep that order because the sort is stable.
std::vector<OfflinePlayer*> OfflineRupture::Ranked() const
{
    std::vector<OfflinePlayer*> ranked;
    ranked.reserve(Round.Players.size());
    for (const std::shared_ptr<OfflinePlayer>& player : Round.Players) ranked.push_back(player.get());
    std::stable_sort(ranked.begin(), ranked.end(), [](const OfflinePlayer* a, const OfflinePlayer* b) {
        const Vehicle& x = *a->Vehicle;
        const Vehicle& y = *b->Vehicle;
        if (x.Eliminated != y.Eliminated) return !x.Eliminated;
        if (x.RuptureStage != y.RuptureStage) return x.RuptureStage > y.RuptureStage;
        if (x.Lives != y.Lives) return x.Lives > y.Lives;
        if (x.RuptureDamage != y.RuptureDamage) return x.RuptureDamage < y.RuptureDamage;
        return SpanishText::Less(a->Name, b->Name);
    });
    return ranked;
}

} // namespace kitmoor
