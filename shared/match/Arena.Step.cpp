/*
 * Advances the match by one time step, through CombatStep when there is a round and PracticeStep
 * when there is none. Each drives the cars, pushes touching cars apart and only then moves the
 * shots, so hits are tested against settled positions. A shot is tested along its whole path in
 * the step, and the smallest fraction among obstacles and cars decides what it strikes. Practice
 * keeps health and respawn times on the targets, while combat keeps them on the cars and copies
 * them to the targets at the end.
 */
#include "core/PhysicsMath.h"
#include "core/VehicleCollider.h"
#include "core/WeaponAim.h"
#include "shared/match/Arena.h"
#include "shared/match/OfflineChase.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/OnlineChase.h"
#include "shared/match/ProjectileCollision.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kitmoor {

namespace {

// Larger than any fraction of a step, so a path that meets nothing fails the later test for best
// at or below 1.
constexpr float NoHit = std::numeric_limits<float>::infinity();
constexpr float ShotDamage = 20.0f;
constexpr float HitMarkerTime = 0.14f;
constexpr float TargetRespawn = 2.5f;
constexpr float RespawnImmunity = 1.4f;

bool Outside(const PhysicsWorld& world, Vector3 p)
{
    // The world is centred on the origin and height is ignored. With a width of 50, an X of 25 is
    // still inside.
    return std::fabs(p.X) > world.Width / 2.0f || std::fabs(p.Z) > world.Depth / 2.0f;
}

// The nearest obstacle along the step, as a fraction.
float NearestObstacle(const PhysicsWorld& world, Vector3 start, Vector3 end)
{
    float best = NoHit;
    for (const PhysicsObstacle& obstacle : world.Obstacles) {
        best = std::min(best, ProjectileCollision::Obstacle(obstacle, start, end, ProjectileCollision::ShotRadius));
    }
    return best;
}

// The practice test: the shot in the car's own frame against its collider box grown by the shot radius.
float BodyHit(const Vehicle& car, Vector3 start, Vector3 end)
{
    // Turning the path into the car's frame makes the tilted collider an axis-aligned box. Moving
    // and rotating do not change fractions along the path, so the result can be compared with the
    // obstacle fractions.
    const Quaternion inverse = Quaternion::Inverse(car.Orientation);
    const Vector3 a = Vector3::Transform(start - car.Position, inverse);
    const Vector3 b = Vector3::Transform(end - car.Position, inverse);
    const float r = ProjectileCollision::ShotRadius;
    // Growing the box by the shot radius lets the shot itself be tested as a point.
    const Vector3 half(car.ColliderWidth / 2.0f + r, car.ColliderHeight / 2.0f + r, car.ColliderLength / 2.0f + r);
    return Arena::SegmentBox(a, b, car.ColliderOffset - half, car.ColliderOffset + half);
}

// Beyond this horizontal distance from its position no part of the car's footprint can reach, so two
// cars farther apart than their reaches cannot touch. Generous: it only spares the full test.
float Reach(const Vehicle& car)
{
    return 1.4142136f * (car.ColliderWidth + car.ColliderLength + car.ColliderHeight + 0.08f) +
           car.ColliderOffset.Length();
}

bool FarApart(const Vehicle& a, const Vehicle& b)
{
    // Only the horizontal distance counts, so cars above one another still get the full test.
    // Comparing squares avoids a square root for each pair.
    const float dx = a.Position.X - b.Position.X;
    const float dz = a.Position.Z - b.Position.Z;
    const float reach = Reach(a) + Reach(b);
    return dx * dx + dz * dz > reach * reach;
}

Vector3 AimOrForward(const Vehicle& car, Vector3 aim)
{
    // An aim shorter than about 0.001 gives no direction, so the weapon falls back to the car's
    // heading.
    return aim.LengthSquared() > 0.000001f ? aim : car.BodyForward();
}

} // namespace

void Arena::Step(const Controls& c, float dt)
{
    // A finished match stays frozen: no car, shot or timer moves until a reset.
    if (Finished()) return;
    if (Round) {
        CombatStep(c, dt);
    } else {
        PracticeStep(c, dt);
    }
}

// Empties Shots, so a caller that is looping over them must stop at once. It can run twice in one
// step, when CombatShots ends the round and CombatStep then finds it finished.
void Arena::EndRound()
{
    Shots.clear();
    if (Powerups) Powerups->Clear();
}

kitmoor::Target& Arena::TargetOf(const Vehicle& car)
{
    // Matches by identity. The player's car is not in Targets, so asking for it throws.
    for (const std::shared_ptr<kitmoor::Target>& target : Targets) {
        if (target->Vehicle.get() == &car) return *target;
    }
    throw InvalidOperationError("The car is not a target of this arena");
}

// Runs a step without a round: first the player and the nitro crate, then each target, then
// contacts and shots. Knock-outs and respawns are counted by comparing the Disabled flag before
// and after the calls that can change it.
void Arena::PracticeStep(const Controls& c, float dt)
{
    const double step = dt;
    Elapsed += dt;
    HitMarker = std::max(HitMarker - dt, 0.0f);

    // Read before the test knock-out, so the tombstone and the death are recorded once, on the
    // change, and not in each step the car stays down.
    const bool wasDisabled = Player->Disabled;
    if (c.TestKo) Player->Damage(999);
    if (!wasDisabled && Player->Disabled) {
        PlaceTombstone(Player);
        PlayerDeaths += 1;
    }
    // A knock-out loses both a held nitro and one still on its way from the crate.
    if (Player->Disabled) {
        NitroHeld = false;
        CrateDelay = 0.0f;
    }
    Player->Step(c, step);
    if (wasDisabled && !Player->Disabled) PlayerRespawns += 1;

    CrateCooldown = std::max(CrateCooldown - dt, 0.0f);
    // A pickup does not fill the slot at once: the nitro is held only after the 0.7 second delay
    // has run out.
    if (CrateDelay > 0.0f) {
        CrateDelay = std::max(CrateDelay - dt, 0.0f);
        if (CrateDelay <= 0.0f) NitroHeld = true;
    }
    // The reach is 1.15, since 1.3225 is its square. A crate is refused while one is held, on its
    // way or cooling down, so the 12 seconds count from the last pickup.
    if (!Player->Disabled && CrateCooldown <= 0.0f && !NitroHeld && CrateDelay <= 0.0f &&
        Vector3::DistanceSquared(Player->Position, NitroCratePosition()) <= 1.3225f) {
        CrateCooldown = 12.0f;
        CrateDelay = 0.7f;
        Cue(FeedbackKind::Pickup, Player->Position, true, nullptr);
    }
    if (c.Powerup && NitroHeld && !Player->Disabled) {
        NitroHeld = false;
        Player->Nitro = 100.0f;
        Player->OverchargeTime = 5.0f;
        Cue(FeedbackKind::Activate, Player->Position, true, nullptr);
    }

    for (const std::shared_ptr<kitmoor::Target>& target : Targets) {
        Vehicle& car = *target->Vehicle;
        if (target->RespawnTime > 0.0f) {
            target->RespawnTime -= dt;
            // Reached in the one step where the timer runs out. A health of 60 lasts three shots
            // of 20.
            if (target->RespawnTime <= 0.0f) {
                target->Health = 60;
                car.Reset();
            }
        }
        // The goal goes round the target's centre at 0.45 radians a second, about 14 seconds a
        // lap, and the phase keeps the targets apart in their laps.
        const float a = Elapsed * 0.45f + target->Phase;
        // A target waiting to respawn neither drives nor collides with the player.
        if (target->RespawnTime > 0.0f) continue;
        if (target->Stationary) {
            car.Step(Controls{}, step);
        } else if (BotsEnabled && target->Bot) {
            const DriverCommand command = target->Bot->Step(step);
            car.Step(command.Controls, step);
            // The shot leaves along the car's own aim direction after it has been moved towards
            // the wanted aim, not along the wanted aim itself.
            car.AimDirection = WeaponAim::Slew(car, car.AimDirection, AimOrForward(car, command.Aim), dt);
            if (command.Controls.Fire && Fire(target->Vehicle, car.AimDirection)) BotShots += 1;
        } else {
            const float goalX = target->Center.X + 3.0f * std::sin(a);
            const float goalZ = target->Center.Z + 3.0f * std::cos(a);
            // Yaw 0 faces negative Z, hence both minus signs: a goal straight towards negative Z
            // gives 0.
            const float wanted = std::atan2(-(goalX - car.Position.X), -(goalZ - car.Position.Z));
            const float error = wanted - car.Yaw;
            // Brings the error into the range from -pi to pi so the car turns the short way. An
            // error of 6.0 becomes about -0.28 instead of nearly a full turn.
            const float wrapped = std::atan2(std::sin(error), std::cos(error));
            Controls circle;
            circle.Throttle = 0.24f;
            // Steering is proportional and reaches its limit at an error of half a radian.
            circle.Steer = std::clamp(-2.0f * wrapped, -1.0f, 1.0f);
            circle.Stabilize = true;
            car.Step(circle, step);
        }
        VehicleCollider::ResolveVehicles(*Player, car);
    }
    if (BotsEnabled) {
        for (std::size_t i = 0; i < Targets.size(); ++i) {
            if (Targets[i]->RespawnTime > 0.0f) continue;
            // Starting at i + 1 visits each pair once and never pairs a car with itself.
            for (std::size_t j = i + 1; j < Targets.size(); ++j) {
                if (Targets[j]->RespawnTime > 0.0f) continue;
                Vehicle& a = *Targets[i]->Vehicle;
                Vehicle& b = *Targets[j]->Vehicle;
                if (!FarApart(a, b)) VehicleCollider::ResolveVehicles(a, b);
            }
        }
    }

    PlayerSound.Emit(*Player, Feedback, true, std::string(), Elapsed);
    // In practice the player's shot follows Aim directly, without the gradual turn the bots get.
    // Fire itself refuses when the car is disabled or has no charges.
    if (c.Fire) Fire(Player, Aim);
    PracticeShots(dt);
}

void Arena::PracticeShots(float dt)
{
    // Going backwards lets a shot be erased in place: only shots already handled move down.
    for (std::size_t i = Shots.size(); i-- > 0;) {
        Shot& shot = Shots[i];
        const Vector3 start = shot.Position;
        shot.Position += shot.Velocity * dt;
        shot.Life -= dt;
        // Ending its life here does not skip the tests below, so a shot can still hit something on
        // its way out of the world.
        if (Outside(*World, shot.Position)) shot.Life = 0.0f;

        // The obstacle sets the distance to beat, so a car behind a wall is not hit, and at equal
        // fractions the obstacle wins.
        float best = NearestObstacle(*World, start, shot.Position);
        kitmoor::Target* hitTarget = nullptr;
        bool hitPlayer = false;
        for (const std::shared_ptr<kitmoor::Target>& target : Targets) {
            if (target->RespawnTime > 0.0f || target->Vehicle == shot.Owner) continue;
            const float fraction = BodyHit(*target->Vehicle, start, shot.Position);
            if (fraction < best) {
                best = fraction;
                hitTarget = target.get();
            }
        }
        // The player's own shots and those without an owner cannot hit the player.
        if (shot.Owner && shot.Owner != Player && !Player->Disabled) {
            const float fraction = BodyHit(*Player, start, shot.Position);
            if (fraction < best) {
                best = fraction;
                hitTarget = nullptr;
                hitPlayer = true;
            }
        }

        if (best <= 1.0f) {
            // Moves the shot back to the point of contact. A step from X 0 to 0.5 with a fraction
            // of 0.4 ends at 0.2.
            shot.Position = start + (shot.Position - start) * best;
            shot.Life = 0.0f;
            const bool players = !shot.Owner || shot.Owner == Player;
            const Vector3 point = shot.Position;
            Cue(FeedbackKind::Impact, point, hitPlayer, shot.Owner.get());
            const Vector3 d = PhysicsMath::Unit(shot.Velocity);
            if (hitPlayer) {
                Player->Damage(static_cast<int>(ShotDamage), d);
                Player->ProjectileImpact(d, point, 1.0f);
                BotHits += 1;
                // Only an enabled player is tested above, so a disabled car here means this shot
                // knocked it out.
                if (Player->Disabled) {
                    PlaceTombstone(Player);
                    BotKos += 1;
                    PlayerDeaths += 1;
                }
            } else if (hitTarget != nullptr) {
                // Shots without an owner count as the player's in practice. A hit scores 20, and
                // the one that knocks a target out scores 120 in all.
                if (players) {
                    Score += 20;
                    PlayerHits += 1;
                    HitMarker = HitMarkerTime;
                } else {
                    BotHits += 1;
                }
                Vehicle& car = *hitTarget->Vehicle;
                hitTarget->Health -= static_cast<int>(ShotDamage);
                car.Velocity += d * 1.2727273f;
                car.ProjectileImpact(d, point, 1.0f);
                // Practice damage is kept in the target's health, so the car has to be disabled by
                // hand. The positive respawn time also keeps the remaining shots of this step from
                // hitting it again.
                if (hitTarget->Health <= 0) {
                    hitTarget->RespawnTime = TargetRespawn;
                    car.Disabled = true;
                    if (players) {
                        PlayerKos += 1;
                        Score += 100;
                    } else {
                        BotKos += 1;
                    }
                    PlaceTombstone(hitTarget->Vehicle);
                }
            }
        }
        if (Shots[i].Life <= 0.0f) Shots.erase(Shots.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Runs a step of a round. Each participant gets a command, drives and may fire; then come
// contacts, powerups, chase progress, shots and the rupture step, and the round closes the step.
// Contacts are collected once and handed to both the rupture and the chase rules.
void Arena::CombatStep(const Controls& c, float dt)
{
    const double step = dt;
    // While the round does not advance, cars and shots stand still; if it has just finished, what
    // is left in the air is cleared.
    if (!Round->Advance(step)) {
        if (Round->Finished) EndRound();
        return;
    }
    Elapsed = static_cast<float>(Round->Elapsed);
    HitMarker = std::max(HitMarker - dt, 0.0f);
    OfflineChase* chase = Round->Chase.get();
    if (chase != nullptr) chase->Tick(step);

    for (const std::shared_ptr<OfflinePlayer>& participant : Round->Players) {
        const std::shared_ptr<Vehicle>& carPtr = participant->Vehicle;
        Vehicle& car = *carPtr;
        const bool wasDisabled = car.Disabled;
        const bool isPlayer = carPtr == Player;

        // An external driver has priority for any car, the player's included. An empty answer
        // hands the car back to the player's controls or its bot.
        std::optional<DriverCommand> command = ExternalDriver ? ExternalDriver(car) : std::nullopt;
        const bool external = command.has_value();
        if (!external) {
            if (isPlayer) {
                command = DriverCommand{c, Aim};
            } else {
                kitmoor::Target& target = TargetOf(car);
                if (!target.Bot) throw InvalidOperationError("A combat target needs a bot or an external driver");
                const int rescues = target.Bot->Rescues();
                command = target.Bot->Step(step);
                // The bot's rescue counter changed during its step, so the car starts over as
                // after a respawn: its attackers are forgotten and its powerups reset.
                if (target.Bot->Rescues() != rescues) {
                    participant->Attackers.clear();
                    Powerups->Reset(car);
                }
            }
        }
        Controls controls = command->Controls;

        // Read before the chase adjusts the controls. Only the arena's own bots ask Powerups when
        // to activate; the player and external drivers must press the button.
        if (controls.Powerup) {
            Powerups->Activate(car);
        } else if (!isPlayer && !external && Powerups->BotShouldActivate(car)) {
            Powerups->Activate(car);
        }
        // Fire is read from these adjusted controls further down, so the chase rules can affect
        // shooting as well as driving.
        if (chase != nullptr) controls = OnlineChase::Adjust(car, controls);

        car.Step(controls, step);
        if (PowerupSlot* slot = Powerups->Slot(car)) slot->Tick(dt);

        // The car came back during its own step. For the next 1.4 seconds shots still strike it
        // but do no damage, and earlier attackers are forgotten.
        if (wasDisabled && !car.Disabled) {
            car.DamageImmunityTime = RespawnImmunity;
            participant->Attackers.clear();
            Powerups->Reset(car);
            if (isPlayer) PlayerRespawns += 1;
        }

        // In a round the player's weapon turns gradually too, unlike in practice.
        car.AimDirection = WeaponAim::Slew(car, car.AimDirection, AimOrForward(car, command->Aim), dt);
        if (controls.Fire && Fire(carPtr, car.AimDirection) && !isPlayer) BotShots += 1;
    }

    std::vector<VehicleContact> contacts;
    const std::vector<std::shared_ptr<OfflinePlayer>>& players = Round->Players;
    for (std::size_t i = 0; i < players.size(); ++i) {
        for (std::size_t j = i + 1; j < players.size(); ++j) {
            Vehicle& a = *players[i]->Vehicle;
            Vehicle& b = *players[j]->Vehicle;
            // Ten cars make 45 pairs a step, so the cheap distance test goes first.
            if (FarApart(a, b)) continue;
            if (auto contact = VehicleCollider::ResolveVehicles(a, b)) {
                contacts.push_back(*contact);
            }
        }
    }

    PlayerSound.Emit(*Player, Feedback, true, std::string(), Elapsed);
    Powerups->Advance(dt);
    if (Round->Rupture) Round->Rupture->Contacts(contacts);

    if (chase != nullptr) {
        // Remembered before Progress, which can change the pursued player. The cue sounds only on
        // a change to another player, not when nobody is left to pursue.
        const OfflinePlayer* pursued = chase->Pursued;
        chase->Progress(step, contacts);
        if (chase->Pursued != pursued && chase->Pursued != nullptr) {
            const Vehicle& car = *chase->Pursued->Vehicle;
            Cue(FeedbackKind::Pickup, car.Position, &car == Player.get(), nullptr);
        }
    }

    CombatShots(dt);

    if (Round->Rupture) Round->Rupture->Step(step, [this]() { Powerups->UpdateRuptureCrates(); });
    Round->EndStep();
    // EndStep can finish the round as well, so this is checked again even after CombatShots.
    if (Round->Finished) EndRound();

    // In a round the cars hold the real values and the targets only mirror them; a value written
    // to a target elsewhere lasts until this point.
    for (const std::shared_ptr<kitmoor::Target>& target : Targets) {
        const Vehicle& car = *target->Vehicle;
        target->Health = car.Health;
        target->RespawnTime = car.Disabled ? car.RespawnTime : 0.0f;
    }
}

// Moves the shots of a round and applies the mode's hit rules. Damage is dealt here only when
// neither chase nor rupture is active; those two decide for themselves what a hit does.
void Arena::CombatShots(float dt)
{
    OfflineChase* chase = Round->Chase.get();
    OfflineRupture* rupture = Round->Rupture.get();
    for (std::size_t i = Shots.size(); i-- > 0;) {
        Shot& shot = Shots[i];
        // Comes before the move, so a change of velocity made here already counts in this step.
        Powerups->Guide(shot, dt);
        const Vector3 start = shot.Position;
        shot.Position += shot.Velocity * dt;
        shot.Life -= dt;

        float best = NearestObstacle(*World, start, shot.Position);
        OfflinePlayer* victim = nullptr;
        for (const std::shared_ptr<OfflinePlayer>& participant : Round->Players) {
            const Vehicle& car = *participant->Vehicle;
            // Shots pass through their owner, disabled cars, the owner's allies and, in a chase,
            // cars the rules exclude, without being used up.
            if (participant->Vehicle == shot.Owner || car.Disabled) continue;
            if (shot.Owner && shot.Owner->Allied(&car)) continue;
            if (chase != nullptr && !chase->CanHit(shot.Owner.get(), &car)) continue;
            const float fraction =
                ProjectileCollision::Vehicle(car, shot.LaunchGrounded, start, shot.Position, shot.LaunchHeight);
            if (fraction < best) {
                best = fraction;
                victim = participant.get();
            }
        }

        if (best <= 1.0f) {
            shot.Position = start + (shot.Position - start) * best;
            shot.Life = 0.0f;
            const Vector3 point = shot.Position;
            // Stays null when an obstacle was nearest, and the listener below is then told of a
            // hit without a car.
            Vehicle* hit = victim != nullptr ? victim->Vehicle.get() : nullptr;
            const bool shielded = hit != nullptr && hit->ShieldTime > 0.0f;
            Cue(shielded ? FeedbackKind::Shield : FeedbackKind::Impact, point, hit == Player.get(), shot.Owner.get());
            // A shield or respawn immunity stops the damage but not the shot, which is spent
            // either way.
            const bool damaging = hit != nullptr && !(hit->DamageImmunityTime > 0.0f) && !shielded;
            // Called before any damage, so the listener sees the car as it was before the hit.
            if (OnShotHit) OnShotHit(shot, hit, damaging);

            if (damaging) {
                Vehicle& car = *hit;
                // Stays null for a shot without an owner or one whose owner is not in the round.
                OfflinePlayer* shooter = nullptr;
                for (const std::shared_ptr<OfflinePlayer>& participant : Round->Players) {
                    if (shot.Owner && participant->Vehicle == shot.Owner) shooter = participant.get();
                }
                const Vector3 d = PhysicsMath::Unit(shot.Velocity);
                if (chase != nullptr) {
                    car.ProjectileImpact(d, point, 0.72f);
                    chase->Hit(car, d);
                } else if (rupture != nullptr) {
                    car.ProjectileImpact(d, point, rupture->Projectile(d, car));
                } else {
                    // The hit is reported to the round before the damage, so it is already known
                    // when an elimination follows.
                    Round->Hit(*victim, shooter);
                    car.Damage(static_cast<int>(ShotDamage), d);
                    car.ProjectileImpact(d, point, 1.0f);
                }
                // In a round only shots owned by the player count for the player; shots without an
                // owner go to the bots' totals, the reverse of practice.
                const bool playerShot = shot.Owner == Player;
                if (playerShot) {
                    PlayerHits += 1;
                    HitMarker = HitMarkerTime;
                } else {
                    BotHits += 1;
                }
                // Disabled cars were skipped above, so this shot caused the knock-out, and each
                // one is reported once.
                if (car.Disabled) {
                    Powerups->Reset(car);
                    Round->Eliminated(*victim, shooter);
                    PlaceTombstone(victim->Vehicle);
                    if (&car == Player.get()) PlayerDeaths += 1;
                    if (playerShot) {
                        PlayerKos += 1;
                    } else {
                        BotKos += 1;
                    }
                }
            }
        }

        // An elimination can finish the round. EndRound empties Shots, so the loop must return
        // before it uses the index again.
        if (Round->Finished) {
            EndRound();
            return;
        }
        // Checked after the hit tests, so a shot leaving the world can still strike something in
        // its last step.
        if (Shots[i].Life <= 0.0f || Outside(*World, Shots[i].Position)) {
            Shots.erase(Shots.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

} // namespace kitmoor
