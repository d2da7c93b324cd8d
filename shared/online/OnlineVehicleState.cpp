#include "shared/online/OnlineVehicleState.h"

#include "network/WireProtocol.h"
#include "framework/math/MathHelper.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <cmath>
#include <limits>
#include <string>

namespace kitmoor {

namespace {

constexpr float TeleportDistanceSquared = 36.0f;
constexpr float MinQuaternionLengthSquared = 0.00001f;

float F(const JsonNode* node, std::string_view name) { return OnlineVehicleState::Float(node, name, 0.0); }

double D(const JsonNode* node, std::string_view name) { return WireProtocol::N(node, name, 0.0); }

int I(const JsonNode* node, std::string_view name) { return Numbers::SaturateToInt32(D(node, name)); }

bool Present(const JsonNode* node, std::string_view name) { return node && node->IsObject() && node->Get(name); }

} // namespace

float OnlineVehicleState::Float(const JsonNode* node, std::string_view name, double defaultValue)
{
    // A finite number beyond float range would become an infinite position or speed: refused like
    // a member of the wrong kind, before a narrowing that would not be a defined conversion. From
    // 2^128 - 2^103 on, the nearest float is an infinity; below it, the largest float.
    constexpr double FloatRangeEnd = 0x1.ffffffp127;
    const double value = WireProtocol::N(node, name, defaultValue);
    if (!(std::fabs(value) < FloatRangeEnd)) throw InvalidDataError("Expected numeric " + std::string(name));
    return static_cast<float>(value);
}

Vector3 OnlineVehicleState::Vector(const JsonNode* node, std::string_view x, std::string_view y, std::string_view z)
{
    return {F(node, x), F(node, y), F(node, z)};
}

void OnlineVehicleState::Configure(Vehicle& target, const JsonNode* player)
{
    // A refused member leaves the car as it was.
    Vehicle vehicle = target;
    vehicle.Team = WireProtocol::S(player, "teamId", "");
    if (const JsonNode* collider = player ? player->Get("collider") : nullptr) {
        vehicle.ColliderRadius = Float(collider, "radius", vehicle.ColliderRadius);
        vehicle.WheelRadius = Float(collider, "wheelRadius", vehicle.WheelRadius);
        vehicle.ColliderWidth = Float(collider, "collisionWidth", vehicle.ColliderWidth);
        vehicle.ColliderHeight = Float(collider, "collisionHeight", vehicle.ColliderHeight);
        vehicle.ColliderLength = Float(collider, "collisionLength", vehicle.ColliderLength);
        vehicle.ColliderOffset = Vector(collider, "collisionOffsetX", "collisionOffsetY", "collisionOffsetZ");
    }
    const JsonNode* spawn = player ? player->Get("spawn") : nullptr;
    vehicle.SpawnPosition = Vector(spawn, "x", "y", "z");
    vehicle.SpawnYaw = F(spawn, "yaw");
    vehicle.Reset();
    vehicle.AimDirection = vehicle.BodyForward();
    target = std::move(vehicle);
}

void OnlineVehicleState::Apply(Vehicle& target, const JsonNode* p)
{
    // A refused member leaves the car as the last good snapshot set it.
    Vehicle vehicle = target;
    vehicle.Position = Vector(p, "x", "y", "z");
    vehicle.Velocity = Vector(p, "vx", "vy", "vz");
    const Quaternion q(F(p, "qx"), F(p, "qy"), F(p, "qz"), F(p, "qw"));
    vehicle.Orientation = q.LengthSquared() > MinQuaternionLengthSquared ? Quaternion::Normalize(q) : Quaternion::Identity;
    vehicle.Yaw = F(p, "yaw");
    vehicle.Pitch = F(p, "pitch");
    vehicle.Roll = F(p, "roll");
    vehicle.AngularVelocity = Vector(p, "angularX", "angularY", "angularZ");
    if (Present(p, "bodyContactTipX")) vehicle.TipAxis = Vector(p, "bodyContactTipX", "bodyContactTipY", "bodyContactTipZ");
    if (Present(p, "fireTokens")) {
        vehicle.FireCharges = I(p, "fireTokens");
        vehicle.FireReload = F(p, "fireRecharge");
    }
    if (Present(p, "collisionGhostTimer")) vehicle.GhostTime = F(p, "collisionGhostTimer");
    vehicle.AimDirection = Vector(p, "aimX", "aimY", "aimZ");
    vehicle.Grounded = WireProtocol::B(p, "grounded");
    vehicle.OnWheels = WireProtocol::B(p, "wheelsGrounded");
    vehicle.Uprightness = F(p, "uprightness");
    vehicle.GroundHeight = F(p, "groundHeight");
    vehicle.Nitro = F(p, "nitro");
    vehicle.Boosting = WireProtocol::B(p, "boosting");
    vehicle.ForwardSpeed = F(p, "forwardSpeed");
    vehicle.LateralSpeed = F(p, "lateralSpeed");
    vehicle.Skid = F(p, "skidAmount");
    vehicle.SteerState = F(p, "steer");
    vehicle.ThrottleState = F(p, "throttle");
    vehicle.Distance = F(p, "distance");
    vehicle.WheelSpin = vehicle.Distance / vehicle.WheelRadius;
    vehicle.TopSpeedMultiplier = F(p, "topSpeedMultiplier");
    vehicle.AirTime = F(p, "airTime");
    vehicle.LandedAirTime = F(p, "lastAirTime");
    vehicle.WallHitCooldown = F(p, "impactCooldown");
    vehicle.ImpactSpin = Vector(p, "impactPitchVelocity", "impactYawVelocity", "impactRollVelocity");
    vehicle.JumpBuffer = D(p, "jumpBufferTimer");
    vehicle.CoyoteTime = D(p, "groundedGraceTimer");
    vehicle.AirActionReady = WireProtocol::B(p, "airDodgeAvailable");
    vehicle.AirActionTime = D(p, "airDodgeWindowTimer");
    vehicle.DodgeSpinTime = D(p, "airDodgeSpinTimer");
    vehicle.DodgeTime = D(p, "airDodgeImpactTimer");
    vehicle.ChaseHeat = D(p, "chaseInstability");
    vehicle.ChaseHeatHold = D(p, "chasePressureHold");
    vehicle.ChaseHitCooldown = D(p, "chaseHitCooldown");
    vehicle.ChaseSlowTime = D(p, "chaseSlowTimer");
    vehicle.ChaseNitroLockTime = D(p, "chaseNitroLockTimer");
    vehicle.Lives = I(p, "ruptureFuses");
    vehicle.RuptureStage = I(p, "ruptureReachedPlatform");
    vehicle.RuptureDamage = D(p, "ruptureInstability");
    vehicle.RuptureRecoverTime = D(p, "ruptureRespawnTimer");
    vehicle.Eliminated = WireProtocol::B(p, "ruptureEliminated");
    vehicle.Health = I(p, "health");
    vehicle.Disabled = WireProtocol::B(p, "disabled");
    // A disabled car with no timer has no respawn scheduled.
    vehicle.RespawnTime = !Present(p, "respawnTimer") && vehicle.Disabled ? std::numeric_limits<float>::infinity()
                                                                          : F(p, "respawnTimer");
    vehicle.DamageImmunityTime = F(p, "invulnerableTimer");
    vehicle.OverchargeTime = F(p, "nitroOverchargeTimer");
    vehicle.ShieldTime = F(p, "powerupShieldTimer");
    vehicle.HomingTime = F(p, "homingAmmoTimer");
    target = std::move(vehicle);
}

Vehicle OnlineVehicleState::Interpolate(const Vehicle& earlier, const Vehicle& later, float t)
{
    Vehicle blended = t < 1.0f ? earlier : later;
    if (earlier.Disabled != later.Disabled ||
        Vector3::DistanceSquared(earlier.Position, later.Position) > TeleportDistanceSquared)
        return blended;
    blended.Position = Vector3::Lerp(earlier.Position, later.Position, t);
    blended.Orientation = Quaternion::Slerp(earlier.Orientation, later.Orientation, t);
    blended.SyncOrientation();
    blended.WheelSpin = MathHelper::Lerp(earlier.WheelSpin, later.WheelSpin, t);
    blended.SteerState = MathHelper::Lerp(earlier.SteerState, later.SteerState, t);
    blended.AimDirection = Vector3::Lerp(earlier.AimDirection, later.AimDirection, t);
    return blended;
}

} // namespace kitmoor
