/*
 * Names in wire order for the packet codec: a value's place in a packet gives its index here, and
 * the string there is the JSON member it belongs to. Reordering, inserting or removing a name
 * therefore shifts the meaning of the values after it for peers that keep the old tables.
 */
#include "network/WireProtocol.h"

namespace kitmoor {

// RespawnTimerField must stay the index of "respawnTimer": counting from "x" at 0, it is 38, after
// "health" at 37. Too few names would still compile and leave empty ones at the end.
const std::array<std::string_view, WireProtocol::PlayerFieldCount> WireProtocol::PlayerFields = {
    "x", "y", "z", "vx", "vy", "vz", "yaw", "pitch", "roll", "qx", "qy", "qz", "qw", "angularX", "angularY",
    "angularZ", "uprightness", "groundHeight", "nitro", "forwardSpeed", "lateralSpeed", "skidAmount", "steer",
    "throttle", "distance", "topSpeedMultiplier", "airTime", "lastAirTime", "impactCooldown",
    "impactPitchVelocity", "impactYawVelocity", "impactRollVelocity", "jumpBufferTimer", "groundedGraceTimer",
    "airDodgeWindowTimer", "airDodgeSpinTimer", "airDodgeImpactTimer", "health", "respawnTimer",
    "invulnerableTimer", "chaseInstability", "chasePressureHold", "chaseHitCooldown", "chaseSlowTimer",
    "chaseNitroLockTimer", "ruptureFuses", "ruptureInstability", "ruptureRespawnTimer", "ruptureReachedPlatform",
    "aimX", "aimY", "aimZ", "powerupHeld", "powerupPending", "powerupRevealTimer", "nitroOverchargeTimer",
    "powerupShieldTimer", "homingAmmoTimer"};

// The index is the bit number, so "grounded" is bit 0 and "ruptureEliminated" bit 5.
const std::array<std::string_view, 6> WireProtocol::PlayerFlags = {
    "grounded", "wheelsGrounded", "boosting", "airDodgeAvailable", "disabled", "ruptureEliminated"};

const std::array<std::string_view, 9> WireProtocol::InputAxes = {
    "throttle", "accelerator", "steer", "airPitch", "airYaw", "airRoll", "aimX", "aimY", "aimZ"};

const std::array<std::string_view, 6> WireProtocol::InputButtons = {
    "jump", "boost", "stabilize", "handbrake", "fire", "powerup"};

const std::array<std::string_view, 5> WireProtocol::ProjectileStrings = {
    "id", "ownerId", "cannonId", "projectileId", "homingTargetId"};

const std::array<std::string_view, 9> WireProtocol::ProjectileValues = {
    "x", "y", "z", "vx", "vy", "vz", "radius", "life", "launchSurfaceY"};

} // namespace kitmoor
