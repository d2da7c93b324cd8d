/*
 * Drives a bot on an ordinary map and holds the helpers its platform-floor tick shares. Step()
 * counts down timers, handles flips, reversing and stuck cars first, each with an early return,
 * and only then steers. Steering runs from a desired point through a grid path to a waypoint, is
 * bent by nearby cars and obstacles, and ends as controls. The random draws come from one
 * generator state, so adding, dropping or reordering a draw changes all later decisions of that
 * bot.
 */
#include "shared/match/NativeBot.h"

#include "core/PhysicsMath.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/Quaternion.h"
#include "shared/match/GridNavigator.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace kitmoor {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// LeadTime is how far ahead of a target's motion to aim. AimCone, FireInterval and Reaction are
// factors on angles and delays, so smaller values mean stricter aim, faster fire and quicker
// replanning.
struct Preset {
    const char* Name;
    double LeadTime;
    double AimCone;
    double FireInterval;
    double Reaction;
    double SteerGain;
};

constexpr Preset Presets[] = {
    {"basic", 0.16, 1.0, 1.0, 1.0, 1.7},
    {"medium", 0.22, 0.86, 0.82, 0.78, 1.86},
    {"hard", 0.28, 0.72, 0.68, 0.62, 2.0},
};

double Clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

Vector3 Flat(Vector3 v) { return {v.X, 0.0f, v.Z}; }

// Yaw 0 faces -Z and yaw grows toward -X: a direction of (-1, 0) gives a quarter turn, pi / 2.
// Clearance() and Rescue() rely on the same convention.
double Heading(double x, double z) { return std::atan2(-x, -z); }

DriverCommand Neutral() { return {}; }

} // namespace

// An infinite lastDesired_ lies farther from any finite point than the replanning limit, so the
// first NavigationPoint() call has to plan.
NativeBot::NativeBot(std::shared_ptr<BotActor> actor, std::vector<std::shared_ptr<BotActor>> actors,
                     std::shared_ptr<const PhysicsWorld> world, std::shared_ptr<const GridNavigator> navigator,
                     int index, Vector3 homePoint, const std::string& difficulty, bool practice,
                     PursuedProvider pursued, std::shared_ptr<OfflineRuptureArena> ruptureArena, int ruptureSlot)
    : actor_(std::move(actor)), actors_(std::move(actors)), world_(std::move(world)), navigator_(std::move(navigator)),
      index_(index), ruptureSlot_(ruptureSlot), home_(homePoint), practice_(practice), difficulty_(difficulty),
      pursued_(std::move(pursued)), ruptureArena_(std::move(ruptureArena)),
      lastDesired_(std::numeric_limits<float>::infinity(), 0.0f, std::numeric_limits<float>::infinity())
{
    const Preset* preset = nullptr;
    for (const Preset& candidate : Presets) {
        if (difficulty == candidate.Name) preset = &candidate;
    }
    if (preset == nullptr) throw InvalidArgumentError("Unknown bot difficulty");
    LeadTime = preset->LeadTime;
    AimCone = preset->AimCone;
    FireInterval = preset->FireInterval;
    Reaction = preset->Reaction;
    SteerGain = preset->SteerGain;

    // The seed must be set before the first draw below. Index 0 starts at 7919, and its first draw
    // is about 0.305, which puts fireTimer_ near 0.40.
    state_ = static_cast<std::uint32_t>(index + 1) * 7919u;
    fireTimer_ = 0.25 + 0.5 * Random();
    jumpTimer_ = 0.5 + Random();
    reverseSide_ = Random() > 0.5 ? 1 : -1;
    avoidSide_ = reverseSide_;
    lastPosition_ = Car().Position;
    rupturePhaseOffset_ = 3.0 * Random();
    ruptureClock_ = rupturePhaseOffset_;
    orbitPhase_ = TwoPi * Random();
    // RandomPoint() may draw from the generator and reads navigator_ and home_, so it comes after
    // the seeding; a bot with a rupture arena skips it.
    wander_ = ruptureArena_ ? home_ : RandomPoint();
}

const Vehicle& NativeBot::Car() const { return *actor_->Vehicle; }

Vehicle& NativeBot::Car() { return *actor_->Vehicle; }

// A linear congruential generator modulo 2^32: the unsigned product is meant to wrap, and dividing
// by 2^32 keeps the result below 1. A signed or wider state would break the sequence.
double NativeBot::Random()
{
    state_ = state_ * 1664525u + 1013904223u;
    return state_ / 4294967296.0;
}

Vector3 NativeBot::RandomPoint()
{
    if (std::optional<Vector3> point = navigator_->RandomPoint([this] { return Random(); })) return *point;
    if (std::optional<Vector3> point = navigator_->NearestPoint(home_)) return *point;
    return home_;
}

double NativeBot::Angle(double radians)
{
    // A non-finite angle would never come into range.
    if (!std::isfinite(radians)) return radians;
    while (radians > Pi) radians -= TwoPi;
    while (radians < -Pi) radians += TwoPi;
    return radians;
}

// Scores each enemy by squared distance plus 70 for every other bot already after it, and takes
// the lowest. An enemy 5 units away with one pursuer scores 25 + 70 = 95 and loses to a free one 9
// units away at 81. On a tie the earlier actor stays.
void NativeBot::ChooseTarget()
{
    const Vehicle& own = Car();
    std::shared_ptr<BotActor> best;
    double bestKey = 0.0;
    for (const std::shared_ptr<BotActor>& candidate : actors_) {
        if (candidate == actor_ || !candidate->Active || candidate->Vehicle->Disabled) continue;
        if (own.Allied(candidate->Vehicle.get())) continue;
        int crowd = 0;
        for (const std::shared_ptr<BotActor>& other : actors_) {
            if (other == actor_ || other->TargetId != candidate->Id) continue;
            // Without a team every rival on the same target counts; with one, only allies do.
            if (own.Team.empty() || own.Allied(other->Vehicle.get())) crowd += 1;
        }
        const double key = Vector3::DistanceSquared(own.Position, candidate->Vehicle->Position) + 70.0 * crowd;
        if (!best || key < bestKey) {
            best = candidate;
            bestKey = key;
        }
    }
    target_ = best;
    // Publishes the choice, which the other bots read as crowding when they choose; it is cleared
    // when no target is left.
    actor_->TargetId = best ? std::optional<std::string>(best->Id) : std::nullopt;
}

// Picks where to go by role: away from everyone when this car is the pursued one, toward the
// pursued car in a chase, else toward the target, else to a wander point that is replaced once the
// car is within 3 units.
Vector3 NativeBot::DesiredPoint()
{
    const Vehicle& own = Car();
    const Vehicle* pursued = pursued_ ? pursued_() : nullptr;
    if (pursued == &own) {
        Vector3 away;
        for (const std::shared_ptr<BotActor>& other : actors_) {
            if (other == actor_ || !other->Active || other->Vehicle->Disabled) continue;
            const Vector3 offset = own.Position - other->Vehicle->Position;
            const float distance = offset.Length();
            // Each car pushes with a strength of one over its distance, so near ones dominate; the
            // floor of 0.7 caps the push of a car that is almost touching.
            away += PhysicsMath::Unit(Flat(offset)) * static_cast<float>(1.0 / std::max(distance, 0.7f));
        }
        // With no other cars, or with pushes that cancel out, there is no direction to flee in, so
        // the car keeps going forward.
        if (away.LengthSquared() < 0.01f) away = own.Forward();
        const Vector3 point = own.Position + PhysicsMath::Unit(away) * 12.0f;
        const float halfWidth = world_->Width / 2.0f;
        const float halfDepth = world_->Depth / 2.0f;
        return {std::clamp(point.X, -halfWidth + 2.0f, halfWidth - 2.0f), point.Y,
                std::clamp(point.Z, -halfDepth + 2.0f, halfDepth - 2.0f)};
    }
    if (pursued != nullptr) {
        const float distance = Vector3::Distance(own.Position, pursued->Position);
        // The lead grows with distance: 13.5 units give 0.5, and it stays between 0.15 and 0.7.
        const float lead = std::clamp(distance / 27.0f, 0.15f, 0.7f);
        Vector3 point = pursued->Position + pursued->Velocity * lead;
        if (distance > 5.0f) {
            // Each bot keeps its own orbitPhase_, so pursuers head for different points around the
            // car, 1.2 units off it at a distance of 20. Within 5 units they go straight for it.
            const double radius = Clamp(0.06 * distance, 0.8, 2.4);
            point.X += static_cast<float>(std::cos(orbitPhase_) * radius);
            point.Z += static_cast<float>(std::sin(orbitPhase_) * radius);
        }
        return point;
    }
    if (target_ && !target_->Vehicle->Disabled) {
        return target_->Vehicle->Position + target_->Vehicle->Velocity * 0.22f;
    }
    if (Vector3::DistanceSquared(own.Position, wander_) < 9.0f) wander_ = RandomPoint();
    return wander_;
}

Vector3 NativeBot::NavigationPoint(Vector3 desired, double dt)
{
    const Vector3 position = Car().Position;
    repathTimer_ -= dt;
    const bool keep =
        repathTimer_ > 0.0 && Vector3::DistanceSquared(desired, lastDesired_) <= 8.0f && !path_.empty();
    if (!keep) {
        const std::optional<Vector3> nearest = navigator_->NearestPoint(desired);
        const Vector3 goal = nearest ? *nearest : RandomPoint();
        if (navigator_->LineOfSight(position, goal)) {
            path_.assign(1, goal);
        } else {
            path_ = navigator_->FindPath(position, goal);
        }
        if (path_.empty()) {
            const Vector3 random = RandomPoint();
            path_ = navigator_->FindPath(position, random);
            if (path_.empty()) path_.assign(1, random);
        }
        pathIndex_ = 0;
        // Stores the point asked for, not the free point found near it, because the next call
        // compares its own request with this.
        lastDesired_ = desired;
        repathTimer_ = (pursued_ ? 0.38 : 0.58) * Reaction;
    }
    // Waypoints within about 1.6 units count as reached. The last one is never skipped, so the
    // index stays inside the path.
    while (pathIndex_ + 1 < path_.size() && Vector3::DistanceSquared(position, path_[pathIndex_]) < 2.6f) {
        pathIndex_ += 1;
    }
    // Cuts a corner by at most one waypoint per call, and only when the next one is in plain
    // sight.
    if (pathIndex_ + 1 < path_.size() && navigator_->LineOfSight(position, path_[pathIndex_ + 1])) pathIndex_ += 1;
    return pathIndex_ < path_.size() ? path_[pathIndex_] : desired;
}

// Pushes the steering vector away from where each nearby car will be shortly. The vector is not
// normalised, so the same push bends the course less when the waypoint is far away.
double NativeBot::Traffic(Vector3& steering, const Vehicle& own, const std::vector<const Vehicle*>& cars,
                          const Vehicle* ignored, double weight)
{
    constexpr double Reach = 3.35;
    double congestion = 0.0;
    const Vector3 forward = own.Forward();
    for (const Vehicle* car : cars) {
        if (car == nullptr || car == &own || car->Disabled || car == ignored) continue;
        const Vector3 predicted = car->Position + car->Velocity * 0.18f;
        const Vector3 offset = Flat(own.Position - predicted);
        const double squared = offset.LengthSquared();
        // The upper bound is Reach squared; the lower one drops cars closer than 0.2, whose
        // direction is too uncertain to divide by. Written as a negation, the test also skips NaN.
        if (!(squared > 0.04 && squared < 11.2225)) continue;
        const double distance = std::sqrt(squared);
        // From 0.45 outward the push has length (Reach - distance) * weight: at 1.35 units and
        // weight 0.76 that is 1.52.
        steering += offset * static_cast<float>((Reach - distance) / std::max(distance, 0.45) * weight);
        const Vector3 toward = -offset / static_cast<float>(distance);
        // Only cars roughly in front count as congestion, and the nearest decides: 1.35 units give
        // about 0.6.
        if (Vector3::Dot(toward, forward) > 0.48f) congestion = std::max(congestion, 1.0 - distance / Reach);
    }
    return congestion;
}

// Casts a flat ray from the position and returns the nearest hit, or the range when nothing is
// hit. Growing the obstacles by the radius lets the car be treated as a point.
double NativeBot::Clearance(const PhysicsWorld& world, Vector3 position, double heading, double range, double radius)
{
    const double dx = -std::sin(heading);
    const double dz = -std::cos(heading);
    const double ox = position.X;
    const double oz = position.Z;
    double best = range;
    for (const PhysicsObstacle& obstacle : world.Obstacles) {
        // Skips what hangs above 0.85 or lies below 0.04, as neither blocks a car on the floor.
        if (obstacle.Bounds.Min.Y > 0.85f || obstacle.Bounds.Max.Y < 0.04f) continue;
        if (obstacle.IsCircle) {
            const double r = obstacle.Radius + radius;
            const double cx = obstacle.X - ox;
            const double cz = obstacle.Z - oz;
            const double inside = cx * cx + cz * cz - r * r;
            if (inside <= 0.0) {
                best = 0.0;
                continue;
            }
            const double along = cx * dx + cz * dz;
            const double disc = along * along - inside;
            if (disc < 0.0) continue;
            // The nearer root of the ray and circle equation. A circle of radius 1 whose centre is
            // 5 ahead, grown by 0.66, is met at 5 - 1.66 = 3.34. A negative root lies behind the
            // car.
            const double t = along - std::sqrt(disc);
            if (t >= 0.0 && t < best) best = t;
            continue;
        }
        // Narrows the stretch of ray inside the box one axis at a time; the box is missed once
        // enter passes leave. Since enter starts at 0, a car already inside gets 0.
        double enter = 0.0;
        double leave = range;
        bool hit = true;
        const double origins[2] = {ox, oz};
        const double directions[2] = {dx, dz};
        const double lows[2] = {obstacle.Bounds.Min.X - radius, obstacle.Bounds.Min.Z - radius};
        const double highs[2] = {obstacle.Bounds.Max.X + radius, obstacle.Bounds.Max.Z + radius};
        // The ray moves at most its range along either axis, so a box farther off than that cannot be
        // entered; the extra metre keeps rounding out of the question.
        const double reach = range + 1.0;
        if (ox + reach < lows[0] || ox - reach > highs[0] || oz + reach < lows[1] || oz - reach > highs[1]) continue;
        for (int axis = 0; axis < 2 && hit; ++axis) {
            // A ray almost parallel to this axis would divide by nearly zero, so it can only hit
            // if it already starts between the two sides.
            if (std::fabs(directions[axis]) < 1e-5) {
                hit = origins[axis] >= lows[axis] && origins[axis] <= highs[axis];
                continue;
            }
            double t1 = (lows[axis] - origins[axis]) / directions[axis];
            double t2 = (highs[axis] - origins[axis]) / directions[axis];
            if (t1 > t2) std::swap(t1, t2);
            enter = std::max(enter, t1);
            leave = std::min(leave, t2);
            hit = enter <= leave;
        }
        if (hit && enter < best) best = enter;
    }
    return std::max(best, 0.0);
}

// On its wheels the car gets mild inputs from steering alone; otherwise pitch and roll mainly
// correct the recovery error, so that it comes down level.
AirInput NativeBot::Air(const Vehicle& car, double steer, bool boost)
{
    if (car.OnWheels) {
        return {boost ? -0.08f : 0.0f, static_cast<float>(0.78 * steer), static_cast<float>(0.28 * steer)};
    }
    const RecoveryAngles error = car.RecoveryError();
    return {static_cast<float>(Clamp(1.55 * error.Pitch - (boost ? 0.06 : 0.0), -0.9, 0.9)),
            static_cast<float>(Clamp(0.92 * steer, -1.0, 1.0)),
            static_cast<float>(Clamp(1.45 * error.Roll + 0.22 * steer, -1.0, 1.0))};
}

// Prefers the free point nearest the current waypoint, then a random one, then the one nearest
// home. If none exists it returns false before touching the car, and Step() carries on with normal
// driving.
bool NativeBot::Rescue()
{
    Vehicle& car = Car();
    std::optional<Vector3> candidate;
    if (pathIndex_ < path_.size()) candidate = navigator_->NearestPoint(path_[pathIndex_]);
    // A point within about 1.1 units would put the car back where it got stuck.
    if (!candidate || Vector3::DistanceSquared(*candidate, car.Position) < 1.2f) {
        candidate = navigator_->RandomPoint([this] { return Random(); });
        if (!candidate) candidate = navigator_->NearestPoint(home_);
    }
    if (!candidate) return false;
    const Vector3 facing = pathIndex_ + 1 < path_.size() ? path_[pathIndex_ + 1] : lastDesired_;
    const float heading = std::atan2(-(facing.X - candidate->X), -(facing.Z - candidate->Z));
    // Reset() comes first so that the position and orientation written after it stand.
    car.Reset();
    car.Position = {candidate->X, 0.02f, candidate->Z};
    car.Orientation = Quaternion::Normalize(Quaternion::CreateFromAxisAngle(Vector3::Up, heading));
    car.SyncOrientation();
    // Without this the next tick would measure the teleport itself as distance driven. The zeroed
    // repathTimer_ makes the next NavigationPoint() plan from the new place.
    lastPosition_ = car.Position;
    stuckTimer_ = 0.0;
    offGridTimer_ = 0.0;
    reverseTimer_ = 0.0;
    stuckCount_ = 0.0;
    repathTimer_ = 0.0;
    reversals_ += 1;
    rescues_ += 1;
    return true;
}

DriverCommand NativeBot::Reversing() const
{
    DriverCommand command;
    command.Controls.Throttle = -1.0f;
    command.Controls.Steer = static_cast<float>(reverseSide_);
    command.Controls.Brake = true;
    return command;
}

// Levels the car on every call but jumps only when jumpTimer_ has run out. It does not count the
// timer down itself, so both tick methods do that before calling it.
DriverCommand NativeBot::Recover()
{
    DriverCommand command;
    if (jumpTimer_ <= 0.0) {
        command.Controls.Jump = true;
        jumpTimer_ = 0.58 + 0.2 * Random();
    }
    const RecoveryAngles error = Car().RecoveryError();
    command.Controls.AirPitch = static_cast<float>(Clamp(1.45 * error.Pitch, -1.0, 1.0));
    command.Controls.AirRoll = static_cast<float>(Clamp(1.45 * error.Roll, -1.0, 1.0));
    return command;
}

DriverCommand NativeBot::Step(double dt)
{
    if (ruptureArena_) return StepRupture(dt);
    Vehicle& car = Car();
    if (car.Disabled) return Neutral();

    targetTimer_ -= dt;
    fireTimer_ -= dt;
    jumpTimer_ -= dt;
    // Held at exactly zero because the obstacle check below compares it with 0.0; the timers above
    // may go negative.
    avoidTimer_ = std::max(0.0, avoidTimer_ - dt);
    odometer_ += std::fabs(car.ForwardSpeed) * dt;

    if (car.Grounded && !car.OnWheels) return Recover();

    if (targetTimer_ <= 0.0) {
        ChooseTarget();
        targetTimer_ = (0.55 + 0.45 * Random()) * Reaction;
    }

    // Sits after target choice, so the target stays fresh while reversing, but before the stuck
    // checks, so backing out adds no stuck time.
    if (reverseTimer_ > 0.0) {
        reverseTimer_ -= dt;
        return Reversing();
    }

    if (car.Grounded && !navigator_->PointWalkable(car.Position.X, car.Position.Z, -0.36)) {
        offGridTimer_ += dt;
    } else {
        // Time off the grid drains 2.5 times as fast as it builds, so brief slips do not add up to
        // a rescue.
        offGridTimer_ = std::max(0.0, offGridTimer_ - 2.5 * dt);
    }
    if (offGridTimer_ > 0.45 && Rescue()) return Neutral();

    const double moved = Vector3::Distance(car.Position, lastPosition_);
    // The distance is per tick, so these limits depend on the tick length: at 60 ticks a second,
    // 0.018 is about 1.1 units a second.
    if (moved < 0.018 && std::fabs(car.ForwardSpeed) < 1.2f) {
        stuckTimer_ += dt;
    } else {
        stuckTimer_ = std::max(0.0, stuckTimer_ - 1.8 * dt);
    }
    if (moved > 0.07) stuckCount_ = std::max(0.0, stuckCount_ - 0.5 * dt);
    lastPosition_ = car.Position;

    if (stuckTimer_ > 1.35) {
        stuckTimer_ = 0.0;
        stuckCount_ += 1.0;
        // The count is fractional because driving wears it down. Two strikes, a second of free
        // driving and a third strike make 2 - 0.5 + 1 = 2.5, which brings another reversal rather
        // than a rescue.
        if (stuckCount_ >= 3.0 && Rescue()) return Neutral();
        reversals_ += 1;
        reverseTimer_ = 0.65 + 0.35 * Random();
        // Flipping the side makes successive reversals swing opposite ways, so a bot does not
        // repeat the turn that failed.
        reverseSide_ = -reverseSide_;
        return Reversing();
    }

    Vector3 steering = NavigationPoint(DesiredPoint(), dt) - car.Position;
    steering.Y = 0.0f;

    const Vehicle* pursued = pursued_ ? pursued_() : nullptr;
    const bool fleeing = pursued == &car;
    // In a chase the bot shoots at the pursued car instead of its own target. If that car is not
    // among the actors, it neither aims nor fires.
    std::shared_ptr<BotActor> aimTarget = target_;
    if (pursued_ && pursued != nullptr && !fleeing) {
        aimTarget.reset();
        for (const std::shared_ptr<BotActor>& other : actors_) {
            if (other->Vehicle.get() == pursued) {
                aimTarget = other;
                break;
            }
        }
    }

    cars_.clear();
    for (const std::shared_ptr<BotActor>& other : actors_) cars_.push_back(other->Vehicle.get());
    // The car being attacked is left out, or its push would keep the bot from closing in. A
    // fleeing bot gives others a wider berth through the larger weight.
    const double congestion =
        Traffic(steering, car, cars_, aimTarget ? aimTarget->Vehicle.get() : nullptr, fleeing ? 1.08 : 0.76);

    double headingError = Angle(Heading(steering.X, steering.Z) - car.Yaw);

    const double ahead = Clearance(*world_, car.Position, car.Yaw, 5.0, 0.66);
    const double left = Clearance(*world_, car.Position, car.Yaw + 0.58, 4.3, 0.66);
    const double right = Clearance(*world_, car.Position, car.Yaw - 0.58, 4.3, 0.66);
    if (ahead < 2.7) {
        // The side is chosen once and kept until the timer runs out; choosing it every tick could
        // make the car waver between two similar gaps.
        if (avoidTimer_ == 0.0) {
            avoidSide_ = left > right ? 1 : -1;
            avoidTimer_ = 0.5 + 0.35 * Random();
        }
        // A positive error turns left, matching avoidSide_ of 1. The larger bias alone exceeds the
        // 1.05 used for braking below, so a fast car close to a wall may brake as well.
        headingError += avoidSide_ * (ahead < 1.25 ? 1.25 : 0.72);
    }

    DriverCommand command;
    Controls& controls = command.Controls;
    const double steer = Clamp(-headingError * SteerGain, -1.0, 1.0);
    controls.Steer = static_cast<float>(steer);

    if (aimTarget) {
        const Vehicle& victim = *aimTarget->Vehicle;
        const Vector3 aimPoint = victim.Position + victim.Velocity * static_cast<float>(LeadTime);
        const Vector3 aim = aimPoint - car.Position;
        const double aimError = Angle(Heading(aim.X, aim.Z) - car.Yaw);
        const bool chase = static_cast<bool>(pursued_);
        const double range = chase ? 20.0 : (practice_ ? 19.0 : 22.0);
        const double cone = chase ? 0.3 : (practice_ ? 0.18 : 0.34);
        // Range and line of sight use the victim's present position, while the angle uses the led
        // point. On hard, outside chase and practice, the half-angle is 0.34 * 0.72, about 0.24
        // radians.
        if (fireTimer_ <= 0.0 && Vector3::Distance(car.Position, victim.Position) < range &&
            std::fabs(aimError) < cone * AimCone && navigator_->LineOfSight(car.Position, victim.Position)) {
            controls.Fire = true;
            const double base = chase ? 0.4 : (practice_ ? 0.52 : 0.28);
            const double spread = chase ? 0.45 : (practice_ ? 0.55 : 0.34);
            fireTimer_ = (base + spread * Random()) * FireInterval;
            shots_ += 1;
        }
        // Set even when no shot is fired; the lower bound on the length avoids dividing by zero
        // when both points coincide.
        command.Aim = aim / std::max(aim.Length(), 0.0001f);
    }

    if (ahead < 1.45 && std::fabs(car.ForwardSpeed) > 4.0f && jumpTimer_ <= 0.0) {
        controls.Jump = true;
        jumpTimer_ = 1.7 + 1.2 * Random();
    }

    // Congestion of 0.5 gives 0.69 and full congestion 0.38. Right before an obstacle the throttle
    // drops to 0.25, which still lets the car roll and turn.
    const double throttle = ahead < 0.75 ? 0.25 : std::max(0.38, 1.0 - 0.62 * congestion);
    controls.Throttle = static_cast<float>(throttle);
    controls.Boost = !car.Grounded && throttle > 0.12;
    controls.Brake = std::fabs(headingError) > 1.05 && std::fabs(car.ForwardSpeed) > 6.0f;

    // Has to follow the Boost decision, which shifts the pitch input.
    const AirInput air = Air(car, steer, controls.Boost);
    controls.AirPitch = air.Pitch;
    controls.AirYaw = air.Yaw;
    controls.AirRoll = air.Roll;
    return command;
}

} // namespace kitmoor
