#pragma once

#include "core/Controls.h"
#include "core/PhysicsWorld.h"
#include "core/VehicleBox.h"
#include "core/VehicleCollider.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

// How far the body is from upright, as seen from the body.
struct RecoveryAngles {
    float Pitch = 0.0f;
    float Roll = 0.0f;
};

// The simulated state of one car and its fixed-step arcade integrator. Fields are public: cameras,
// renderers, match rules and the online replica read and set them directly.
class Vehicle {
public:
    // Links.
    std::shared_ptr<PhysicsWorld> World = std::make_shared<PhysicsWorld>();
    std::string Team;

    // Pose.
    Vector3 Position;
    Vector3 Velocity;
    Quaternion Orientation = Quaternion::Identity;
    float Yaw = 0.0f;
    float Pitch = 0.0f;
    float Roll = 0.0f;
    Vector3 AngularVelocity;
    Vector3 ImpactSpin;
    Vector3 TipAxis;
    Vector3 AimDirection{0.0f, 0.0f, -1.0f};

    // Spawn.
    Vector3 SpawnPosition;
    float SpawnYaw = 0.0f;

    // Collider.
    float ColliderRadius = 0.34085998f;
    float ColliderWidth = 0.598f;
    float ColliderHeight = 0.82f;
    float ColliderLength = 1.058f;
    Vector3 ColliderOffset{0.0f, 0.41f, 0.0f};
    float WheelRadius = 0.1518f;

    // Driving.
    float ThrottleState = 0.0f;
    float SteerState = 0.0f;
    float ForwardSpeed = 0.0f;
    float LateralSpeed = 0.0f;
    float Skid = 0.0f;
    float WheelSpin = 0.0f;
    float Distance = 0.0f;
    float TopSpeedMultiplier = 1.16f;
    float Nitro = 100.0f;
    bool Boosting = false;
    bool Drifting = false;

    // Contact.
    bool Grounded = true;
    bool OnWheels = true;
    float Uprightness = 1.0f;
    float GroundHeight = 0.0f;
    float AirTime = 0.0f;
    float LandedAirTime = 0.0f;
    float ImpactSpeed = 0.0f;
    bool Jumped = false;

    // Air.
    double JumpBuffer = 0.0;
    double CoyoteTime = 0.0;
    bool AirActionReady = false;
    double AirActionTime = 0.0;
    double DodgeSpinTime = 0.0;
    double DodgeTime = 0.0;

    // Combat.
    int Health = 100;
    bool Disabled = false;
    float RespawnTime = 0.0f;
    int FireCharges = 2;
    float FireReload = 0.0f;
    float WallHitCooldown = 0.0f;
    float DamageImmunityTime = 0.0f;
    float GhostTime = 0.0f;
    float OverchargeTime = 0.0f;
    float ShieldTime = 0.0f;
    float HomingTime = 0.0f;

    // Chase penalties, counted down by the chase rules.
    double ChaseHeat = 0.0;
    double ChaseHeatHold = 0.0;
    double ChaseHitCooldown = 0.0;
    double ChaseSlowTime = 0.0;
    double ChaseNitroLockTime = 0.0;

    // Rupture floor, kept by the rupture rules.
    double RuptureDamage = 0.0;
    double RuptureRecoverTime = 0.0;
    int Lives = 0;
    int RuptureStage = 0;
    bool RuptureMode = false;
    bool Eliminated = false;

    // The heading on the ground plane.
    Vector3 Forward() const;
    Vector3 BodyForward() const;
    // Horizontal speed.
    float Speed() const;

    // True for another car of the same non-empty team.
    bool Allied(const Vehicle* other) const;

    void Reset();
    // One physics step; dt is capped at 0.033 s, not subdivided. Allocates nothing.
    void Step(const Controls& c, double dt);
    void Dodge(const Controls& c, Vector3 forward, Vector3 right);
    void Damage(int amount, std::optional<Vector3> push = std::nullopt);
    void TickFire(float dt);
    void SyncOrientation();
    // Whether the orientation's forward leaves the vertical enough to give a yaw; where it does not,
    // SyncOrientation keeps the yaw it had.
    static bool HasHeading(Quaternion orientation);
    // The angular velocity is in the body frame.
    void IntegrateRotation(Vector3 angularVelocity, float dt);
    RecoveryAngles RecoveryError() const;
    // Tipping torque while lying on a side or the roof.
    void BodyGravity(float dt);

    // The collider box at a pose; a missing part is taken from Position and Orientation.
    VehicleBox Collider(std::optional<Vector3> position = std::nullopt,
                        std::optional<Quaternion> orientation = std::nullopt) const;
    // Spin response to a hit travelling along `direction` at `point`.
    void ProjectileImpact(Vector3 direction, Vector3 point, float strength);
    // The highest obstacle top that can carry the car now.
    std::optional<float> FindSupport() const;
    void Land(float height, float bottom);
    void ResolveGround(Vector3 startPosition, Quaternion startOrientation);
    void ResolveVertical(Vector3 startPosition, Quaternion startOrientation);
    void ResolveWalls(Vector3 startPosition);

private:
    // The inputs of a collider shape besides the yaw, compared bit for bit.
    struct ShapeKey {
        Quaternion Orientation;
        Vector3 Offset;
        float Width = 0.0f;
        float Height = 0.0f;
        float Length = 0.0f;
    };
    struct ShapeEntry {
        ShapeKey Key;
        float Yaw = 0.0f;
        VehicleCollider::Shape Shape;
        bool Valid = false;
    };

    // Right of the heading.
    Vector3 HeadingRight() const;
    // The jump off the wheels, also taken in the short grace after leaving the ground.
    void Jump();
    // A step asks for the box at its start and at its current orientation many times over; the fields
    // are public and set from outside, so entries are matched on every input bit instead of invalidated.
    const VehicleCollider::Shape& ColliderShape(const Quaternion& orientation) const;

    // Two entries: the least recently used one is replaced. Being a cache behind const reads, it makes
    // a car unsafe to read from two threads at once; a car belongs to the thread stepping its arena.
    mutable std::array<ShapeEntry, 2> shapes_{};
    mutable std::size_t nextShape_ = 0;
};

// Inline: every contact test of a step asks for it, most of them many times.
inline VehicleBox Vehicle::Collider(std::optional<Vector3> position, std::optional<Quaternion> orientation) const
{
    return VehicleCollider::Place(ColliderShape(orientation ? *orientation : Orientation),
                                  position ? *position : Position);
}

} // namespace kitmoor
