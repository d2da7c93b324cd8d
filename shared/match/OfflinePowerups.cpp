/*
 * Manages powerup crates, the slot each car keeps its powerup in, and the effects of using one.
 * Advance ages the waves, refreshes the crates and lets cars near an active crate collect it;
 * Collect marks the kind as pending in the slot, while Activate spends a held one. Arena crates
 * come back on a timer, whereas rupture crates follow the floor's phase and stage. Target picks
 * the car a homing shot should follow, and Guide then bends the shot towards it. Slots, crates and
 * waves live here, but timed effects are stored on the vehicles.
 */
#include "shared/match/OfflinePowerups.h"

#include "core/PhysicsMath.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "shared/match/Arena.h"
#include "shared/match/OfflineChase.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/ProjectileCollision.h"
#include "shared/match/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kitmoor {

namespace {

// This is 1.15 squared, to be compared with a squared distance.
constexpr float CollectRadiusSquared = 1.3225f;
constexpr float CrateLift = 0.52f;
constexpr float SpotMargin = 1.25f;
constexpr std::size_t MaxArenaCrates = 5;
// cos 25°: the homing cone.
const float HomingCone = static_cast<float>(std::cos(0.4363323129985824));

// A candidate crate place as fractions of the world's width and depth, measured from the origin.
// With a width of 40, an X of 0.27 means 10.8.
struct Spot {
    float X;
    float Z;
};

constexpr Spot Spots[] = {{-0.27f, -0.25f}, {0.27f, -0.25f}, {-0.27f, 0.25f}, {0.27f, 0.25f},
                          {0.0f, 0.0f},     {-0.38f, 0.0f},  {0.38f, 0.0f},   {0.0f, -0.38f},
                          {0.0f, 0.38f},    {-0.15f, 0.06f}, {0.15f, -0.06f}};

bool Covered(const PhysicsWorld& world, float x, float z)
{
    for (const PhysicsObstacle& obstacle : world.Obstacles) {
        if (obstacle.Bounds.Min.Y > 0.9f || obstacle.Bounds.Max.Y < -0.1f) continue;
        if (obstacle.IsCircle) {
            const float dx = x - obstacle.X;
            const float dz = z - obstacle.Z;
            const float reach = obstacle.Radius + SpotMargin;
            if (dx * dx + dz * dz < reach * reach) return true;
        } else if (obstacle.Bounds.Min.X - SpotMargin < x && x < obstacle.Bounds.Max.X + SpotMargin &&
                   obstacle.Bounds.Min.Z - SpotMargin < z && z < obstacle.Bounds.Max.Z + SpotMargin) {
            return true;
        }
    }
    return false;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Slots are made from the round's players at this point, so without a round no car has a slot and
// none can collect. On a rupture floor the first crates come from UpdateRuptureCrates instead of
// the fixed arena spots.
OfflinePowerups::OfflinePowerups(Arena& arena) : arena_(arena)
{
    if (arena.Round) {
        for (const std::shared_ptr<OfflinePlayer>& player : arena.Round->Players) {
            slots_.emplace_back(player->Vehicle, PowerupSlot{});
        }
    }
    if (!arena.RuptureFloor) Crates = CreateCrates(*arena.World, arena.Player->SpawnPosition);
    UpdateRuptureCrates();
}

// Finds the slot by the car's address, giving null for a car that was not in the round at
// construction. Callers must test for that.
PowerupSlot* OfflinePowerups::Slot(const Vehicle& car)
{
    for (auto& [vehicle, slot] : slots_) {
        if (vehicle.get() == &car) return &slot;
    }
    return nullptr;
}

const PowerupSlot* OfflinePowerups::Slot(const Vehicle& car) const
{
    return const_cast<OfflinePowerups*>(this)->Slot(car);
}

bool OfflinePowerups::IsPlayer(const Vehicle& car) const { return arena_.Player.get() == &car; }

void OfflinePowerups::Cue(int kind, Vector3 position, bool local, const Vehicle* source)
{
    arena_.Feedback.Enqueue({static_cast<FeedbackKind>(kind), position, local, source, std::string(), 1.0f});
}

void OfflinePowerups::Advance(float dt)
{
    for (PowerupWave& wave : Waves) wave.Remaining -= dt;
    // Expired waves are dropped in the same step their time runs out.
    std::erase_if(Waves, [](const PowerupWave& wave) { return wave.Remaining <= 0.0f; });
    // Refreshing before the collection loop lets a car pick up a new or rearmed crate in this same
    // step.
    UpdateRuptureCrates();
    // Rupture crates skip the timer; collected platform crates are rearmed by UpdateRuptureCrates.
    if (!arena_.RuptureFloor) {
        for (PowerupCrate& crate : Crates) {
            if (crate.Active) continue;
            crate.Respawn = std::max(crate.Respawn - dt, 0.0f);
            if (crate.Respawn <= 0.0f) crate.Active = true;
        }
    }
    // Cars are served in slot order, so when two reach a crate in one step the earlier one gets
    // it.
    for (auto& entry : slots_) {
        Vehicle& car = *entry.first;
        for (PowerupCrate& crate : Crates) {
            if (!crate.Active || Vector3::DistanceSquared(crate.Position, car.Position) > CollectRadiusSquared) continue;
            // Drawn whether or not the car can take it, so the sequence does not depend on the slots.
            const double r = SharedRandom::NextDouble();
            Collect(car, RandomKind(crate.LastKind, r), crate);
            // A car tries at most one crate per step, even if Collect refuses it.
            break;
        }
    }
}

bool OfflinePowerups::Collect(Vehicle& car, int kind, PowerupCrate& crate)
{
    PowerupSlot* slot = Slot(car);
    // A car with a held or pending powerup leaves the crate untouched for others.
    if (arena_.Finished() || car.Disabled || slot == nullptr || slot->Held != 0 || slot->Pending != 0 ||
        !crate.Active || kind < 1 || kind > 4) {
        return false;
    }
    // The kind goes to Pending rather than Held, and Activate looks at Held, so a fresh pickup
    // cannot be used at once.
    slot->Pending = kind;
    slot->Delay = PickupDelay;
    crate.Active = false;
    crate.Respawn = CrateRespawn;
    // Remembered so that the next draw from this crate gives a different kind.
    crate.LastKind = kind;
    Pickups += 1;
    if (Listener) Listener("powerup-pickup", crate.Position, &car, kind);
    Cue(static_cast<int>(FeedbackKind::Pickup), crate.Position, IsPlayer(car), nullptr);
    return true;
}

bool OfflinePowerups::BotShouldActivate(const Vehicle& car) const
{
    const PowerupSlot* slot = Slot(car);
    if (car.Disabled || slot == nullptr || slot->Held == 0) return false;
    // Kind 1 refills nitro, so a bot saves it until the tank is below 60.
    if (slot->Held == 1) return car.Nitro < 60.0f;
    for (const auto& entry : slots_) {
        const Vehicle& other = *entry.first;
        if (&other == &car || other.Disabled || car.Allied(&other)) continue;
        // The other kinds wait for an enabled opponent within about 7.4 units, the square root of
        // 55.
        if (Vector3::DistanceSquared(other.Position, car.Position) < 55.0f) return true;
    }
    return false;
}

// Spends the held powerup and applies its effect at once. False means nothing was spent: the match
// is over, the car is disabled or has no slot, or the slot holds nothing.
bool OfflinePowerups::Activate(Vehicle& car)
{
    PowerupSlot* slot = Slot(car);
    if (arena_.Finished() || car.Disabled || slot == nullptr || slot->Held == 0) return false;
    const int kind = slot->Held;
    slot->Held = 0;
    Activations[static_cast<std::size_t>(kind)] += 1;
    const bool local = IsPlayer(car);
    if (!local) OtherActivations += 1;
    switch (kind) {
    case 1:
        car.Nitro = 100.0f;
        car.OverchargeTime = EffectTime;
        break;
    case 2:
        car.ShieldTime = EffectTime;
        break;
    case 4:
        car.HomingTime = EffectTime;
        break;
    case 3: {
        // The wave skips the user, its allies and disabled cars, while the shots below are
        // affected whoever fired them.
        for (auto& entry : slots_) {
            Vehicle& other = *entry.first;
            if (&other == &car || other.Disabled || car.Allied(&other)) continue;
            ApplyWave(car.Position, other);
        }
        std::vector<Shot>& shots = arena_.Shots;
        // Walking backwards lets a shot be erased without shifting those still to be visited.
        for (std::size_t i = shots.size(); i-- > 0;) {
            Shot& shot = shots[i];
            const Vector3 offset = shot.Position - car.Position;
            const float distanceSquared = offset.LengthSquared();
            if (distanceSquared > WaveRadius * WaveRadius) continue;
            // Homing shots within 2.1 units are destroyed; the remaining shots inside the wave
            // radius are turned outwards.
            if (distanceSquared < 2.1f * 2.1f && shot.HomingTarget) {
                shots.erase(shots.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // A shot almost on the car's position has no usable direction, so it is sent straight
            // up.
            const Vector3 away = distanceSquared < 0.001f ? Vector3::Up : Vector3::Normalize(offset);
            // Slow shots leave at 12 at least, while faster ones keep their speed.
            shot.Velocity = away * std::max(shot.Velocity.Length(), 12.0f);
            shot.HomingTarget = nullptr;
        }
        Waves.push_back({0.45f, car.Position});
        Cue(static_cast<int>(FeedbackKind::Shockwave), car.Position, local, &car);
        break;
    }
    default:
        break;
    }
    if (Listener) Listener("powerup-activate", car.Position, &car, kind);
    Cue(static_cast<int>(FeedbackKind::Activate), car.Position, local, nullptr);
    return true;
}

// Returns the enabled, non-allied car closest to the shooter's aim line, or null if none
// qualifies. Closeness is the dot product of two unit vectors, so distance plays no part: a far
// car straight ahead beats a near one off to the side.
std::shared_ptr<Vehicle> OfflinePowerups::Target(const Vehicle& shooter) const
{
    if (shooter.HomingTime <= 0.0f || shooter.Disabled) return nullptr;
    const OfflineChase* chase = arena_.Round ? arena_.Round->Chase.get() : nullptr;
    const Vector3 aim = PhysicsMath::Unit(shooter.AimDirection);
    const Vector3 muzzle = shooter.Position + Vector3(0.0f, 0.55f * shooter.ColliderHeight, 0.0f);
    std::shared_ptr<Vehicle> best;
    // Starting from the cone's cosine makes one comparison do both jobs: rejecting cars outside 25
    // degrees and beating the best so far.
    float bestDot = HomingCone;
    for (const auto& entry : slots_) {
        const std::shared_ptr<Vehicle>& candidate = entry.first;
        if (candidate.get() == &shooter || candidate->Disabled || shooter.Allied(candidate.get())) continue;
        // In a chase, a car that the shooter could not hit is no target either, so one chaser
        // cannot lock on to another.
        if (chase != nullptr && !chase->CanHit(&shooter, candidate.get())) continue;
        const Vector3 offset =
            candidate->Position + Vector3(0.0f, 0.35f * candidate->ColliderHeight, 0.0f) - shooter.Position;
        // Normalising an offset this short would give no reliable direction.
        if (offset.LengthSquared() < 0.01f) continue;
        const float dot = Vector3::Dot(aim, Vector3::Normalize(offset));
        if (!(dot > bestDot)) continue;
        const Vector3 centre = candidate->Position + Vector3(0.0f, 0.55f * candidate->ColliderHeight, 0.0f);
        // Sight is tested from the muzzle to the candidate, and any obstacle on that line rules it
        // out. This comes after the angle test, so obstacles are scanned only for cars that would
        // become the new best.
        const bool blocked = std::any_of(
            arena_.World->Obstacles.begin(), arena_.World->Obstacles.end(),
            [&](const PhysicsObstacle& obstacle) { return ProjectileCollision::Obstacle(obstacle, muzzle, centre, 0.05) <= 1.0f; });
        if (blocked) continue;
        best = candidate;
        bestDot = dot;
    }
    return best;
}

void OfflinePowerups::Guide(Shot& shot, float dt) const
{
    if (!shot.HomingTarget) return;
    // A disabled target is dropped for good; the shot flies on with its last velocity.
    if (shot.HomingTarget->Disabled) {
        shot.HomingTarget = nullptr;
        return;
    }
    const Vehicle& target = *shot.HomingTarget;
    shot.Velocity = Steer(shot.Velocity, shot.Position,
                          target.Position + Vector3(0.0f, target.ColliderHeight / 2.0f, 0.0f), dt);
}

Vector3 OfflinePowerups::Steer(Vector3 velocity, Vector3 position, Vector3 target, float dt)
{
    const Vector3 toTarget = target - position;
    // A shot at rest or already at the target has no direction to steer by.
    if (velocity.LengthSquared() < 0.0001f || toTarget.LengthSquared() < 0.0001f) return velocity;
    const float speed = velocity.Length();
    const Vector3 direction = velocity / speed;
    const Vector3 wanted = Vector3::Normalize(toTarget);
    // Rounding can push the dot product just past 1, for which acos gives NaN.
    const float angle = std::acos(std::clamp(Vector3::Dot(direction, wanted), -1.0f, 1.0f));
    if (angle < 0.0001f) return velocity;
    const float fraction = std::min(dt * HomingTurnRate / angle, 1.0f);
    return PhysicsMath::Unit(direction + (wanted - direction) * fraction) * speed;
}

// Empties the slot and ends the car's timed effects; a car without a slot still loses the effects.
void OfflinePowerups::Reset(Vehicle& car)
{
    if (PowerupSlot* slot = Slot(car)) slot->Clear();
    car.OverchargeTime = 0.0f;
    car.ShieldTime = 0.0f;
    car.HomingTime = 0.0f;
}

// Crates stay as they are; only slots, effects and waves are reset.
void OfflinePowerups::Clear()
{
    for (auto& entry : slots_) Reset(*entry.first);
    Waves.clear();
}

// Maps a number from 0 to 1 to one of the kinds 1 to 4 other than the excluded one. With 3
// excluded and r at 0.5, the list is 1, 2, 4 and the index is floor(1.5) = 1, giving kind 2. An
// excluded value of 0, as on a new crate, leaves all four.
int OfflinePowerups::RandomKind(int excluded, double r)
{
    int kinds[4];
    int count = 0;
    for (int kind = 1; kind <= 4; ++kind) {
        if (kind != excluded) kinds[count++] = kind;
    }
    // The upper limit keeps r = 1 from indexing one past the last kind.
    const double clamped = std::clamp(r, 0.0, 0.999999);
    return kinds[static_cast<int>(std::floor(count * clamped))];
}

// Gives the push of a wave on a car, or nothing outside the radius or practically at the origin.
// For mass 1 the sideways part falls from almost 23 near the origin to 8 at the edge, and the
// upward part from almost 8.5 to 4.2, so even a car at the rim is clearly thrown.
std::optional<Vector3> OfflinePowerups::WaveImpulse(Vector3 origin, Vector3 target, float mass)
{
    const float d = Vector3::Distance(origin, target);
    if (!(d > 0.01f) || d > WaveRadius) return std::nullopt;
    const float f = std::pow(1.0f - std::clamp(d / WaveRadius, 0.0f, 1.0f), 0.58f);
    // Heavier cars are pushed less, by the square root of mass. A mass of zero counts as 1, and
    // the floor of 0.65 limits the push on light ones.
    const float k = 1.0f / std::sqrt(std::max(mass == 0.0f ? 1.0f : mass, 0.65f));
    Vector3 horizontal(target.X - origin.X, 0.0f, target.Z - origin.Z);
    // A car directly above or below the origin has no sideways direction, so the X axis stands in.
    horizontal = horizontal.LengthSquared() < 0.0001f ? Vector3::UnitX : Vector3::Normalize(horizontal);
    return horizontal * ((15.0f * f + 8.0f) * k) + Vector3(0.0f, (4.3f * f + 4.2f) * k, 0.0f);
}

void OfflinePowerups::ApplyWave(Vector3 origin, Vehicle& car)
{
    const std::optional<Vector3> impulse = WaveImpulse(origin, car.Position, 1.1f);
    if (!impulse) return;
    car.Velocity.X += impulse->X;
    car.Velocity.Z += impulse->Z;
    // A falling car still leaves with the full upward push, and the result is capped at 11.5. With
    // a push of 6, a vertical speed of -5 becomes 6, not 1, and a speed of 8 becomes 11.5, not 14.
    car.Velocity.Y = std::min(std::max(car.Velocity.Y + impulse->Y, impulse->Y), 11.5f);
    // The car is marked airborne and lifted slightly, so that its state agrees with the upward
    // speed it was just given.
    car.Grounded = false;
    car.OnWheels = false;
    car.CoyoteTime = 0.0;
    car.Position.Y += 0.16f;
    const Vector3 direction = PhysicsMath::Unit(*impulse);
    // The impact point lies on the side facing the wave, 0.48 back along the push and a little
    // below the centre.
    car.ProjectileImpact(direction, car.Position - direction * 0.48f - Vector3(0.0f, 0.12f, 0.0f), 1.6f);
}

// Takes the first uncovered spots in table order, up to five, so the order of the table sets their
// priority. Ids count accepted crates, not spots, which leaves no gaps when a spot is covered.
std::vector<PowerupCrate> OfflinePowerups::CreateCrates(const PhysicsWorld& world, Vector3 spawn)
{
    std::vector<PowerupCrate> crates;
    for (const Spot& spot : Spots) {
        if (crates.size() >= MaxArenaCrates) break;
        const float x = spot.X * world.Width;
        const float z = spot.Z * world.Depth;
        if (Covered(world, x, z)) continue;
        const Vector3 ground(x, 0.0f, z);
        crates.push_back({"powerup-" + std::to_string(crates.size() + 1), 0.0f, 0, true,
                          Vector3(x, world.HeightAt(ground) + CrateLift, z)});
    }
    // If every spot is covered, one crate at the player's spawn keeps powerups available.
    if (crates.empty()) {
        crates.push_back({"powerup-1", 0.0f, 0, true, Vector3(spawn.X, world.HeightAt(spawn) + CrateLift, spawn.Z)});
    }
    return crates;
}

// Keeps the crates in step with the rupture floor; without one it does nothing. It compares the
// phase and stage with those of the previous call, so it can run every step and still react once
// to each change.
void OfflinePowerups::UpdateRuptureCrates()
{
    const OfflineRuptureArena* floor = arena_.RuptureFloor.get();
    if (floor == nullptr) return;
    const std::string& phase = floor->Phase;
    const int stage = floor->StageIndex;
    // The first call, a return to combat or a new stage during combat replaces all crates,
    // including route crates left from before.
    if (!ruptureSeen_ || (phase == "combat" && (lastPhase_ != "combat" || stage != lastStage_))) {
        ruptureSeen_ = true;
        lastStage_ = stage;
        lastRoute_.clear();
        rearmed_ = false;
        Crates = RupturePlatformCrates(stage);
    }
    if (phase == "warning" && floor->NextPlatform) {
        // The key joins stage and destination, such as "1:2", so a warning lasting many steps adds
        // its route crates once.
        std::string route = std::to_string(stage) + ":" + std::to_string(*floor->NextPlatform);
        if (route != lastRoute_) {
            std::vector<PowerupCrate> crates = RuptureRouteCrates(stage, *floor->NextPlatform);
            Crates.insert(Crates.end(), crates.begin(), crates.end());
            lastRoute_ = std::move(route);
        }
    }
    // Platform crates are rearmed once per set when the floor's elapsed time reaches 5. The tiny
    // allowance absorbs rounding in summed time steps, which could otherwise delay this by a step.
    if (phase == "combat" && !rearmed_ && floor->Elapsed() + 0.000001 >= 5.0) {
        const std::string prefix = "rupture-" + std::to_string(stage) + "-platform-";
        for (PowerupCrate& crate : Crates) {
            // Route crates have a different id prefix and are not rearmed.
            if (!StartsWith(crate.Id, prefix)) continue;
            crate.Active = true;
            crate.Respawn = 0.0f;
        }
        rearmed_ = true;
    }
    // Stored last, because the test for entering combat above needs the previous call's phase.
    lastPhase_ = phase;
}

// Places one crate at each of the four sides of a stage, next to the outermost tile in that
// direction. A stage index outside the layout throws from at().
std::vector<PowerupCrate> OfflinePowerups::RupturePlatformCrates(int stage) const
{
    const OfflineRuptureArena& floor = *arena_.RuptureFloor;
    const Vector3 centre = floor.Layout.Stages.at(static_cast<std::size_t>(stage)).Center;
    const std::vector<RuptureTile> tiles = floor.Tiles(stage);
    static constexpr float Directions[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
    std::vector<PowerupCrate> crates;
    for (int n = 0; n < 4; ++n) {
        const float ax = Directions[n][0];
        const float az = Directions[n][1];
        const RuptureTile* best = nullptr;
        float bestAlong = 0.0f;
        float bestAcross = 0.0f;
        for (const RuptureTile& tile : tiles) {
            const float ox = tile.Position.X - centre.X;
            const float oz = tile.Position.Z - centre.Z;
            const float along = ox * ax + oz * az;
            // Along is how far the tile lies in the chosen direction, across its distance from the
            // axis. Facing +X, an offset of (6, 2) gives 6 and 2; a tile at (6, 0) ties on the
            // first and wins on the second.
            const float across = std::fabs(ox * -az + oz * ax);
            const bool better = best == nullptr || along > bestAlong + 0.001f ||
                                (std::fabs(along - bestAlong) <= 0.001f && across < bestAcross);
            if (!better) continue;
            best = &tile;
            bestAlong = along;
            bestAcross = across;
        }
        // The crate sits 2.45 past the chosen tile's centre; with no tiles it is measured from the
        // stage centre.
        const float x = (best ? best->Position.X : centre.X) + ax * 2.45f;
        const float z = (best ? best->Position.Z : centre.Z) + az * 2.45f;
        crates.push_back({"rupture-" + std::to_string(stage) + "-platform-" + std::to_string(n), 0.0f, 0, true,
                          Vector3(x, centre.Y + 2.1f, z)});
    }
    return crates;
}

// Lays three raised crates between two stage centres, at 28, 52 and 76 percent of the way and
// alternating between the two sides of the line.
std::vector<PowerupCrate> OfflinePowerups::RuptureRouteCrates(int from, int to) const
{
    const OfflineRuptureArena& floor = *arena_.RuptureFloor;
    const Vector3 a = floor.Layout.Stages.at(static_cast<std::size_t>(from)).Center;
    const Vector3 b = floor.Layout.Stages.at(static_cast<std::size_t>(to)).Center;
    Vector3 direction(b.X - a.X, 0.0f, b.Z - a.Z);
    std::vector<PowerupCrate> crates;
    // Centres directly above each other give no route direction, so there are no crates.
    if (direction.LengthSquared() < 0.001f) return crates;
    direction = Vector3::Normalize(direction);
    // The direction turned by a quarter in the ground plane, still of unit length, so the offsets
    // are true distances.
    const Vector3 side(-direction.Z, 0.0f, direction.X);
    static constexpr float Fractions[3] = {0.28f, 0.52f, 0.76f};
    static constexpr float Offsets[3] = {3.2f, 4.4f, 3.35f};
    static constexpr float Lifts[3] = {2.35f, 3.15f, 2.45f};
    for (int i = 0; i < 3; ++i) {
        // The starting side depends on the stage: from stage 0 the offsets are 3.2, -4.4 and 3.35,
        // and from stage 1 the signs are reversed.
        float sign = from % 2 != 0 ? -1.0f : 1.0f;
        if (i % 2 != 0) sign = -sign;
        const float t = Fractions[i];
        const Vector3 along = Vector3::Lerp(a, b, t);
        const Vector3 position = along + side * (Offsets[i] * sign);
        crates.push_back({"rupture-" + std::to_string(from) + "-" + std::to_string(to) + "-route-" +
                              std::to_string(i + 1),
                          0.0f, 0, true, Vector3(position.X, along.Y + Lifts[i], position.Z)});
    }
    return crates;
}

} // namespace kitmoor
