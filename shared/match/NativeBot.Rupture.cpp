/*
 * Drives a bot for one tick on a floor made of platforms. While the arena names a next platform
 * the car is not on, the bot lines up, waits out the warning, then jumps and boosts across;
 * otherwise it circles its own spot and heads back to the middle of it when the floor around it is
 * unsafe. Firing at cars on the same platform runs beside either course. An airborne crossing also
 * writes the car's velocity directly, so a call changes the car as well as returning a command.
 */
#include "shared/match/NativeBot.h"

#include "core/Vehicle.h"
#include "shared/match/OfflineRuptureArena.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kitmoor {

namespace {

struct RupturePreset {
    std::string_view Name;
    double LookAhead;
    double SafetyRadius;
    double CruiseThrottle;
    double AirSteering;
    double JumpLead;
};

constexpr RupturePreset RupturePresets[] = {
    {"basic", 0.58, 1.38, 0.44, 3.7, 1.25},
    {"medium", 0.74, 1.52, 0.54, 4.15, 1.55},
    {"hard", 0.92, 1.66, 0.64, 4.6, 1.82},
};

// An unmatched name gets the hard row, so that row must stay at index 2. The constructor throws on
// names other than these three, so a constructed bot finds its row in the loop.
const RupturePreset& PresetOf(std::string_view difficulty)
{
    for (const RupturePreset& preset : RupturePresets) {
        if (preset.Name == difficulty) return preset;
    }
    return RupturePresets[2];
}

} // namespace

DriverCommand NativeBot::StepRupture(double dt)
{
    Vehicle& car = Car();
    if (car.Disabled || car.Eliminated) return {};

    // The timers must count down before Recover(), which waits on jumpTimer_ between its jumps.
    fireTimer_ = std::max(0.0, fireTimer_ - dt);
    jumpTimer_ = std::max(0.0, jumpTimer_ - dt);
    ruptureClock_ += dt;
    odometer_ += std::fabs(car.ForwardSpeed) * dt;

    if (car.Grounded && !car.OnWheels) return Recover();

    const RupturePreset& preset = PresetOf(difficulty_);
    const OfflineRuptureArena& floor = *ruptureArena_;
    const RupturePlatform own = floor.PlatformAt(car.Position);
    const std::optional<int> next = floor.NextPlatform;
    const bool overNext = next && floor.TileAt(*next, car.Position, 0.12);
    // Stays true until PlatformAt reports the next stage itself, so a car over no platform still
    // counts as crossing.
    const bool mustCross = next && !(own.Found && own.Stage == *next);
    const int destination = floor.Destination();
    const RuptureSpawn spawn = floor.Spawn(ruptureSlot_, destination);
    const Vector3 home(spawn.X, 0.0f, spawn.Z);

    std::shared_ptr<BotActor> best;
    float bestDistance = 0.0f;
    for (const std::shared_ptr<BotActor>& other : actors_) {
        if (other == actor_ || !other->Active || other->Vehicle->Disabled) continue;
        // Two cars over no platform count as sharing one.
        if (floor.PlatformAt(other->Vehicle->Position) != own) continue;
        const float distance = Vector3::DistanceSquared(car.Position, other->Vehicle->Position);
        if (!best || distance < bestDistance) {
            best = other;
            bestDistance = distance;
        }
    }
    target_ = best;

    Vector3 goal = home;
    bool danger = false;
    if (!mustCross) {
        // Reading state_ does not advance the generator; the angle shifts only after a draw, such
        // as the one made for a shot.
        const double angle = ruptureClock_ * 0.62 + static_cast<double>(state_) * 0.00017;
        Vector3 orbit = home + Vector3(static_cast<float>(0.52 * std::cos(angle)), 0.0f,
                                       static_cast<float>(0.52 * std::sin(angle)));
        if (!floor.TileAt(destination, orbit, 0.04)) orbit = home;
        // Tests the spot under the car and the one it will reach at its present velocity: on
        // medium, 10 units of speed look 7.4 units ahead.
        danger = !floor.Safe(destination, car.Position, preset.SafetyRadius) ||
                 !floor.Safe(destination, car.Position + car.Velocity * static_cast<float>(preset.LookAhead),
                             preset.SafetyRadius);
        goal = danger ? home : orbit;
    }

    const double dx = goal.X - car.Position.X;
    const double dz = goal.Z - car.Position.Z;
    const double distance = std::sqrt(dx * dx + dz * dz);
    // A positive error means the goal lies to the left, and steering left is negative, hence the
    // minus sign below.
    const double error = Angle(std::atan2(-dx, -dz) - car.Yaw);
    const double steer = std::clamp(-error * SteerGain, -1.0, 1.0);
    const bool aligned = std::fabs(error) < 0.48;

    // During a warning the crossing starts only once Remaining drops below the preset's lead, 1.55
    // on medium; in other phases it may start at once.
    const bool window = floor.Phase != "warning" || floor.Remaining < preset.JumpLead;
    const bool go = mustCross && window;

    DriverCommand command;
    Controls& controls = command.Controls;
    controls.Steer = static_cast<float>(steer);

    if (go && car.Grounded && jumpTimer_ <= 0.0 && aligned && distance > 3.6) {
        controls.Jump = true;
        jumpTimer_ = 1.1;
    }

    if (target_ && fireTimer_ <= 0.0) {
        const Vector3 v = target_->Vehicle->Position - car.Position;
        const float d = v.Length();
        command.Aim = v / std::max(d, 0.0001f);
        // On hard the half-angle is 0.72 * 0.25 = 0.18 radians.
        if (d < 18.0f && std::fabs(Angle(std::atan2(-v.X, -v.Z) - car.Yaw)) < AimCone * 0.25) {
            controls.Fire = true;
            fireTimer_ = (0.3 + 0.28 * Random()) * FireInterval;
            shots_ += 1;
        }
    }

    controls.Boost = go && car.Nitro > 0.5f && !overNext && (!car.Grounded || aligned) && distance > 2.2;

    const float destinationHeight = floor.Layout.Stages[static_cast<std::size_t>(destination)].Center.Y;
    if (mustCross && !car.Grounded) {
        if (!overNext) {
            if (distance * distance > 0.01) {
                const double speed = std::clamp(2.5 * distance, 9.0, 18.5);
                // The exponential makes the blend independent of tick length: two half ticks close
                // the same share of the gap as one whole tick. On hard, a dt of 1/60 closes about
                // 7 percent.
                const double k = 1.0 - std::exp(-dt * preset.AirSteering);
                const double wantedX = dx / distance * speed;
                const double wantedZ = dz / distance * speed;
                car.Velocity.X = static_cast<float>(car.Velocity.X + (wantedX - car.Velocity.X) * k);
                car.Velocity.Z = static_cast<float>(car.Velocity.Z + (wantedZ - car.Velocity.Z) * k);
            }
            if (car.Position.Y < destinationHeight + 0.35f) car.Velocity.Y = static_cast<float>(car.Velocity.Y + 5.4 * dt);
        } else {
            // Above the new platform the sideways speed is bled off so that the car drops onto it
            // instead of sailing past.
            const double damping = std::exp(-5.2 * dt);
            car.Velocity.X = static_cast<float>(car.Velocity.X * damping);
            car.Velocity.Z = static_cast<float>(car.Velocity.Z * damping);
        }
    }

    double throttle = 0.0;
    if (!car.Grounded) {
        throttle = controls.Boost ? 0.7 : 0.0;
    } else if (danger) {
        throttle = car.ForwardSpeed > 2.2f ? -0.48 : 0.34;
    } else if (mustCross) {
        // While waiting, a little throttle is kept until the car is aligned, since it needs to
        // roll to turn.
        throttle = window ? (aligned ? 1.0 : 0.58) : (aligned ? 0.0 : 0.22);
    } else {
        throttle = distance < 0.3 ? 0.0 : (aligned ? preset.CruiseThrottle : 0.26);
    }
    controls.Throttle = static_cast<float>(throttle);

    if (car.Grounded) {
        if (danger) {
            controls.Brake = true;
        } else if (mustCross) {
            controls.Brake = !window;
        } else {
            controls.Brake = std::fabs(error) > 0.85 && std::fabs(car.ForwardSpeed) > 6.0f;
        }
    }

    // Between 0.5 above and 0.75 below the car's height, AirPitch keeps its default.
    if (destinationHeight > car.Position.Y + 0.5f) {
        controls.AirPitch = 0.32f;
    } else if (destinationHeight < car.Position.Y - 0.75f) {
        controls.AirPitch = -0.2f;
    }
    controls.AirYaw = controls.Steer;
    controls.AirRoll = controls.Steer;
    controls.AccelerationScale = mustCross ? 1.0f : 0.88f;
    controls.SpeedScale = mustCross ? 1.0f : 0.72f;
    return command;
}

} // namespace kitmoor
