/*
 * Holds the car's basic state changes: headings, respawn, damage, shot reload, rotation and the
 * cached collider shape. Orientation leads, and SyncOrientation derives yaw, pitch, roll and
 * uprightness from it, so code that turns the body calls it afterwards. Damage disables a car,
 * Step counts the wait down, and Reset then restores it. ColliderShape keeps two oriented shapes
 * for the many box queries of a step.
 */
#include "core/Vehicle.h"

#include "core/PhysicsMath.h"
#include "core/VehicleCollider.h"
#include "framework/math/MathHelper.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kitmoor {

namespace {

// Compares bits, matching the memcmp on the key: 0 and -0 differ, while a NaN equals an identical
// NaN.
bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

} // namespace

// Yaw 0 looks along -Z, and a quarter turn (pi / 2) looks along -X.
Vector3 Vehicle::Forward() const { return {-std::sin(Yaw), 0.0f, -std::cos(Yaw)}; }

Vector3 Vehicle::HeadingRight() const { return {std::cos(Yaw), 0.0f, -std::sin(Yaw)}; }

Vector3 Vehicle::BodyForward() const { return Vector3::Transform(Vector3::Forward, Orientation); }

float Vehicle::Speed() const { return std::sqrt(Velocity.X * Velocity.X + Velocity.Z * Velocity.Z); }

bool Vehicle::Allied(const Vehicle* other) const { return other != nullptr && !Team.empty() && Team == other->Team; }

void Vehicle::Reset()
{
    Position = SpawnPosition;
    Yaw = SpawnYaw;
    Pitch = 0.0f;
    Roll = 0.0f;
    Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, SpawnYaw);
    Velocity = Vector3::Zero;
    AngularVelocity = Vector3::Zero;
    TipAxis = Vector3::Zero;
    ImpactSpin = Vector3::Zero;
    // Starts as airborne; the next Step finds out what is below the spawn point.
    Grounded = false;
    OnWheels = false;
    Uprightness = 1.0f;
    Nitro = 100.0f;
    Health = 100;
    FireCharges = 2;
    FireReload = 0.0f;
    TopSpeedMultiplier = 1.16f;
    Disabled = false;
    Boosting = false;
    Drifting = false;
    AirActionReady = false;
    Jumped = false;
    Eliminated = false;
    ImpactSpeed = 0.0f;
    AirTime = 0.0f;
    SteerState = 0.0f;
    ThrottleState = 0.0f;
    ForwardSpeed = 0.0f;
    LateralSpeed = 0.0f;
    Skid = 0.0f;
    WallHitCooldown = 0.0f;
    RespawnTime = 0.0f;
    DamageImmunityTime = 0.0f;
    GhostTime = 0.0f;
    OverchargeTime = 0.0f;
    ShieldTime = 0.0f;
    HomingTime = 0.0f;
    JumpBuffer = 0.0;
    CoyoteTime = 0.0;
    AirActionTime = 0.0;
    DodgeSpinTime = 0.0;
    DodgeTime = 0.0;
    ChaseHeat = 0.0;
    ChaseHeatHold = 0.0;
    ChaseHitCooldown = 0.0;
    ChaseSlowTime = 0.0;
    ChaseNitroLockTime = 0.0;
    RuptureDamage = 0.0;
    RuptureRecoverTime = 0.0;
    Lives = 0;
    RuptureStage = 0;
}

void Vehicle::Damage(int amount, std::optional<Vector3> push)
{
    if (Disabled || Health <= 0 || DamageImmunityTime > 0.0f) return;
    Health = MathHelper::Max(Health - amount, 0);
    // The push grows with the damage: an amount of 11 scales it by 0.7. A fatal hit loses it
    // again, as the velocity is cleared below.
    if (push) Velocity += *push * (static_cast<float>(amount) * 0.07f / 1.1f);
    if (Health == 0) {
        Disabled = true;
        RespawnTime = 3.0f;
        Velocity = Vector3::Zero;
        ThrottleState = 0.0f;
        Boosting = false;
    }
}

void Vehicle::TickFire(float dt)
{
    // The field is public, so an outside value is brought into range before it is used.
    FireCharges = MathHelper::Clamp(FireCharges, 0, 2);
    if (FireCharges == 2) {
        FireReload = 0.0f;
        return;
    }
    const float t = MathHelper::Max(FireReload, 0.0f) + MathHelper::Max(dt, 0.0f);
    FireReload = t;
    // Kept in float so a huge reload value cannot overflow an integer.
    const float n = std::floor((t + 0.000001f) / 0.2f);
    if (n > 0.0f) {
        // One charge returns per 0.2 s and the rest carries over: with 0 charges and t = 0.25, n
        // is 1 and 0.05 stays in FireReload. The small addend above lets a time that rounding left
        // just under 0.2 count.
        FireCharges = static_cast<int>(MathHelper::Min(static_cast<float>(FireCharges) + n, 2.0f));
        FireReload = FireCharges == 2 ? 0.0f : MathHelper::Max(t - 0.2f * n, 0.0f);
    }
}

namespace {

// 0.035 is the sine of about 2 degrees, so a nose closer than that to straight up or down gives no
// heading.
bool Heads(Vector3 forward) { return std::sqrt(forward.X * forward.X + forward.Z * forward.Z) > 0.035f; }

} // namespace

bool Vehicle::HasHeading(Quaternion orientation) { return Heads(-Vector3::Transform(Vector3::UnitZ, orientation)); }

void Vehicle::SyncOrientation()
{
    const Vector3 x = Vector3::Transform(Vector3::UnitX, Orientation);
    const Vector3 u = Vector3::Transform(Vector3::UnitY, Orientation);
    const Vector3 z = Vector3::Transform(Vector3::UnitZ, Orientation);
    // z points out of the back of the car, so the minus sign makes pitch positive with the nose
    // up.
    Pitch = std::asin(-MathHelper::Clamp(z.Y, -1.0f, 1.0f));
    // With the nose vertical, x.Y and u.Y both go to zero and roll has no meaning, so it is set to
    // 0.
    Roll = std::fabs(z.Y) < 0.9999999f ? std::atan2(x.Y, u.Y) : 0.0f;
    const Vector3 f = -z;
    if (Heads(f)) Yaw = std::atan2(-f.X, -f.Z);
    Uprightness = MathHelper::Clamp(u.Y, -1.0f, 1.0f);
}

void Vehicle::IntegrateRotation(Vector3 angularVelocity, float dt)
{
    const float angle = angularVelocity.Length() * dt;
    // Below this angle the axis may be a zero vector with no direction, so the turn is skipped.
    if (angle >= 0.000001f) {
        Orientation = Quaternion::Normalize(
            Orientation * Quaternion::CreateFromAxisAngle(PhysicsMath::Unit(angularVelocity), angle));
    }
}

RecoveryAngles Vehicle::RecoveryError() const
{
    // World up seen from the body: (0, 1, 0) when upright, giving 0 for both angles, while a car
    // on its roof gives half a turn.
    const Vector3 u = Vector3::Transform(Vector3::Up, Quaternion::Inverse(Orientation));
    return {std::atan2(u.Z, u.Y), std::atan2(u.X, u.Y)};
}

const VehicleCollider::Shape& Vehicle::ColliderShape(const Quaternion& orientation) const
{
    // Whole bytes compare the keys, so there must be no padding between the floats.
    static_assert(sizeof(ShapeKey) == 10 * sizeof(float));
    // Position is left out of the key, because Collider adds it afterwards; driving straight can
    // therefore reuse a shape.
    const ShapeKey key{orientation, ColliderOffset, ColliderWidth, ColliderHeight, ColliderLength};
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const ShapeEntry& entry = shapes_[i];
        if (entry.Valid && std::memcmp(&entry.Key, &key, sizeof key) == 0 &&
            (!entry.Shape.UsesYaw || Same(entry.Yaw, Yaw))) {
            // The other entry is the one to replace next.
            nextShape_ = 1 - i;
            return entry.Shape;
        }
    }
    ShapeEntry& entry = shapes_[nextShape_];
    nextShape_ = 1 - nextShape_;
    // The returned reference points into the cache, and later misses overwrite it, so it must be
    // used at once, as Collider does.
    entry = {key, Yaw, VehicleCollider::Orient(*this, orientation), true};
    return entry.Shape;
}

} // namespace kitmoor
