/*
 * Derives a car's visual sway, dust and landing effects from its simulated state, one Step at a
 * time. Step eases Bob and Lean towards targets set by speed and steering, builds BodyTransform
 * from them, then checks for a landing and emits dust through CatalogEffects. Landing and jump
 * detection compare with values saved at the end of the previous step, and Reset clears the flag
 * that makes those values count.
 */
#include "shared/render/VehicleMotion.h"

#include "core/Vehicle.h"
#include "shared/render/CatalogEffects.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kitmoor {
namespace {

// Where a wheel meets the ground: side -1 and +1 are the flanks, end +1 the rear, -1 the front.
Vector3 Contact(const Vehicle& vehicle, float side, float end)
{
    const Vector3 local(side * vehicle.ColliderWidth * 0.42f, 0.03f, end * vehicle.ColliderLength * 0.5f);
    Vector3 point = vehicle.Position + Vector3::Transform(local, vehicle.Orientation);
    // The height comes from the ground rather than the rotated point, so a tilted car still raises
    // dust at ground level.
    point.Y = vehicle.GroundHeight + 0.03f;
    return point;
}

} // namespace

Color VehicleMotion::DustColor(std::string_view mapId)
{
    if (mapId.find("garden") != std::string_view::npos) return {177, 141, 89};
    if (mapId.find("bedroom") != std::string_view::npos) return {217, 178, 103};
    return {201, 153, 109};
}

void VehicleMotion::Reset()
{
    hasPrevious_ = false;
    wasOnWheels_ = false;
    Lean = 0.0f;
    FallTime = 0.0f;
    DustTimer = 0.0f;
    Bob = 0.0f;
    BodyTransform = Matrix::Identity;
}

void VehicleMotion::Step(float dt, const Vehicle& vehicle, CatalogEffects& effects, std::string_view mapId, bool posed)
{
    if (!std::isfinite(dt) || dt <= 0.0f) return;
    dt = std::min(dt, MaxStep);
    // Returning before the state is saved means the first step after the car is enabled again has
    // no previous state and cannot count as a landing.
    if (vehicle.Disabled) {
        Reset();
        return;
    }
    // Respawns and camera jumps move the car further than it can drive: no sway, no landing.
    if (hasPrevious_ && Vector3::Distance(previousPosition_, vehicle.Position) > vehicle.Speed() * dt + 8.0f) Reset();

    const float s = std::fabs(vehicle.ForwardSpeed);
    float bobTarget = 0.0f;
    float leanTarget = 0.0f;
    if (vehicle.OnWheels) {
        // The bob amplitude stops growing at speed 11.25, where 0.0016 × s reaches 0.018; the lean
        // limit below is reached at 1.75.
        bobTarget = std::sin(vehicle.Distance * 9.0f) * std::min(0.0016f * s, 0.018f);
        leanTarget = -vehicle.SteerState * std::min(s / 25.0f, 0.07f);
    }
    // The exponential makes easing independent of the frame rate: towards a fixed target, two half
    // steps equal one full step. A step of 0.05 s covers about 45% of the gap.
    Bob += (bobTarget - Bob) * (1.0f - std::exp(-12.0f * dt));
    Lean += (leanTarget - Lean) * (1.0f - std::exp(-7.0f * dt));
    if (posed) {
        const Vector3 pivot = vehicle.ColliderOffset;
        // Moves the pivot to the origin, rotates, then moves it back with the bob added, so the
        // body leans about the collider's centre offset.
        BodyTransform = Matrix::CreateTranslation(-pivot) * Matrix::CreateRotationZ(Lean) *
                        Matrix::CreateTranslation(pivot + Vector3(0.0f, Bob, 0.0f));
    }

    const Color dust = DustColor(mapId);
    // Must run before FallTime and the saved velocity are updated below, since both still describe
    // the fall that has just ended.
    if (hasPrevious_ && !wasOnWheels_ && vehicle.OnWheels && FallTime > 0.12f && previousVerticalVelocity_ < -5.0f) {
        effects.Burst(vehicle.Position, Color(229, 199, 152), 7, 3.5f);
        for (const auto& [side, end] :
             {std::pair(-1.0f, -1.0f), std::pair(-1.0f, 1.0f), std::pair(1.0f, -1.0f), std::pair(1.0f, 1.0f)})
            effects.Dust(Contact(vehicle, side, end), Vector3::Zero, 1.2f, dust);
        ++Landings;
    }

    FallTime = vehicle.OnWheels ? 0.0f : FallTime + dt;
    DustTimer -= dt;

    const bool sliding = vehicle.Skid > 0.18f || std::fabs(vehicle.LateralSpeed) > 2.3f;
    const bool dusty = vehicle.OnWheels &&
                       ((s > 4.0f && std::fabs(vehicle.ThrottleState) > 0.01f) || (vehicle.Speed() > 2.2f && sliding));
    if (!dusty) {
        // A zero timer lets the first dusty step emit at once.
        DustTimer = 0.0f;
    } else {
        // A long frame catches up with one pair per interval.
        while (DustTimer <= 0.0f) {
            // From 0, a step of 0.05 s brings the timer to -0.05; two pairs are emitted and 0.04
            // remains.
            DustTimer += DustInterval;
            // Dust trails the motion: from the rear end when driving forwards, from the front when
            // reversing.
            const float end = vehicle.ForwardSpeed < 0.0f ? -1.0f : 1.0f;
            const float scale = sliding ? 1.0f : 0.75f;
            if (effects.Dust(Contact(vehicle, -1.0f, end), vehicle.Velocity, scale, dust)) ++DustPuffs;
            if (effects.Dust(Contact(vehicle, 1.0f, end), vehicle.Velocity, scale, dust)) ++DustPuffs;
        }
    }

    previousPosition_ = vehicle.Position;
    previousVerticalVelocity_ = vehicle.Velocity.Y;
    wasOnWheels_ = vehicle.OnWheels;
    hasPrevious_ = true;
}

} // namespace kitmoor
