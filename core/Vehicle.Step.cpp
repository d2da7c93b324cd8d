/*
 * Advances one car by one time step. Step first runs down the timers and decides whether something
 * carries the car, then follows either the driving branch or the branch for flying and tumbling.
 * Impact spin and boost are added to both, the position moves, and trampolines and the contact
 * passes have the last word. Orientation is what gets rotated, while SyncOrientation reads the
 * angles back from it. Jump and Dodge share a timed window that a jump opens and a dodge or
 * landing closes.
 */
#include "core/PhysicsMath.h"
#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

constexpr float Gravity = 13.8f;
constexpr float AirDrag = 0.045f;
constexpr double StepCap = 0.033;
// Under Gravity this rises about 8.21 * 8.21 / (2 * 13.8) = 2.44 units, ignoring drag.
constexpr float JumpSpeed = 8.212802f;

float Sign(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

// The share of a gap to close in time f. Being exponential, two half steps close as much as one
// whole step; rate 10 over 0.033 s gives 0.28.
float Ease(float rate, float f) { return 1.0f - std::exp(-rate * f); }

Quaternion Heading(float yaw) { return Quaternion::CreateFromAxisAngle(Vector3::Up, yaw); }

} // namespace

void Vehicle::Jump()
{
    // Both windows close here, so one press cannot jump again on the next step through the buffer
    // or the grace time.
    JumpBuffer = 0.0;
    CoyoteTime = 0.0;
    // Set, not added, so a car already falling during the grace time still gets the full jump.
    Velocity.Y = JumpSpeed;
    AngularVelocity.X -= 0.24f;
    Position.Y += 0.12f;
    Jumped = true;
    AirActionReady = true;
    AirActionTime = 0.8;
}

void Vehicle::Step(const Controls& c, double dt)
{
    const double d = std::min(dt, StepCap);
    const float f = static_cast<float>(d);
    const bool hb = c.Brake;

    Jumped = false;
    ImpactSpeed = 0.0f;

    // A disabled car only waits: Damage sets RespawnTime, and Reset brings the car back when it
    // runs out.
    if (Disabled) {
        RespawnTime = MathHelper::Max(RespawnTime - f, 0.0f);
        if (RespawnTime <= 0.0f) Reset();
        return;
    }

    // Kept before anything turns the car, because the ground and vertical passes compare the box
    // at the start with the box at the end.
    const Quaternion q0 = Orientation;

    DamageImmunityTime = MathHelper::Max(DamageImmunityTime - f, 0.0f);
    GhostTime = MathHelper::Max(GhostTime - f, 0.0f);
    WallHitCooldown = MathHelper::Max(WallHitCooldown - f, 0.0f);
    TickFire(f);

    AirActionTime = std::max(AirActionTime - d, 0.0);
    DodgeSpinTime = std::max(DodgeSpinTime - d, 0.0);
    DodgeTime = std::max(DodgeTime - d, 0.0);
    if (AirActionTime <= 0.0) AirActionReady = false;

    // A press is remembered for 0.16 s, so jumping slightly before touchdown still works.
    JumpBuffer = c.Jump ? 0.16 : std::max(JumpBuffer - d, 0.0);

    ThrottleState = MathHelper::Clamp(c.Throttle, -1.0f, 1.0f);
    Drifting = hb && OnWheels;

    SteerState += (MathHelper::Clamp(c.Steer, -1.0f, 1.0f) - SteerState) * Ease(10.0f, f);

    GroundHeight = World->HeightAt(Position);
    if (const std::optional<float> support = FindSupport()) GroundHeight = MathHelper::Max(GroundHeight, *support);

    const VehicleBox box = Collider();
    // Within 0.18 of the ground the car is snapped down and stays grounded over small dips; rising
    // faster than 2.5 overrides that, so a jump can get away. The other branch applies the same
    // landing rules as Land.
    if (GroundHeight + 0.18f < box.Bottom || Velocity.Y > 2.5f) {
        Grounded = false;
        AirTime += f;
        CoyoteTime = std::max(CoyoteTime - d, 0.0);
    } else {
        ImpactSpeed = MathHelper::Max(ImpactSpeed, -Velocity.Y);
        if (!Grounded && AirTime > 0.18f) LandedAirTime = AirTime;
        Grounded = true;
        Position.Y += GroundHeight - box.Bottom;
        Velocity.Y = MathHelper::Max(Velocity.Y, 0.0f);
        AirTime = 0.0f;
        CoyoteTime = 0.1;
        AirActionReady = false;
        AirActionTime = 0.0;
        DodgeSpinTime = 0.0;
        DodgeTime = 0.0;
    }

    Uprightness = MathHelper::Clamp(Vector3::Transform(Vector3::Up, Orientation).Y, -1.0f, 1.0f);
    OnWheels = Grounded && Uprightness > 0.5f;
    Drifting = hb && OnWheels;

    const bool boost = c.Boost && Nitro > 0.15f && !c.NitroDisabled;

    // The top speed factor drifts to 1.36 under boost and back to 1.16 without it, rising faster
    // than it falls.
    if (boost) TopSpeedMultiplier += (1.36f - TopSpeedMultiplier) * Ease(5.5f, f);
    else TopSpeedMultiplier += (1.16f - TopSpeedMultiplier) * Ease(2.4f, f);

    // Both axes are taken before this step's steering, and thrust, grip and Dodge below go on
    // using them.
    const Vector3 forward = Forward();
    const Vector3 right = HeadingRight();
    ForwardSpeed = Velocity.X * forward.X + Velocity.Z * forward.Z;
    LateralSpeed = Velocity.X * right.X + Velocity.Z * right.Z;
    {
        const float speed = Speed();
        // Sideways speed starts to skid at 0.85 and reaches 1 at 4.65. The handbrake starts at
        // 0.32 just above speed 2.2 and is full near 6.96.
        const float s1 = MathHelper::Clamp((std::fabs(LateralSpeed) - 0.85f) / 3.8f, 0.0f, 1.0f);
        const float s2 = hb && speed > 2.2f ? MathHelper::Clamp((speed - 2.2f) / 7.0f + 0.32f, 0.0f, 1.0f) : 0.0f;
        Skid = OnWheels ? MathHelper::Max(s1, s2) : 0.0f;
    }

    if (OnWheels) {
        // Steering turns the other way in reverse. Near standstill the speed has no clear sign, so
        // the throttle decides.
        const float g = std::fabs(ForwardSpeed) > 0.4f ? Sign(ForwardSpeed) : (ThrottleState >= 0.0f ? 1.0f : -1.0f);

        // Turning strength climbs from 0.475 at rest to 1.9 at a speed of about 9.05 (19 / 2.1),
        // then stays flat.
        const float gain =
            (MathHelper::Min(MathHelper::Clamp(std::fabs(ForwardSpeed) / 19.0f, 0.0f, 1.0f) * 2.1f, 1.0f) * 0.75f +
             0.25f) *
            1.9f;
        const float newYaw = Yaw - SteerState * gain * (hb ? 1.42f : 1.0f) * g * f;
        // The world-frame turn applies after the current orientation.
        Orientation = Quaternion::Normalize(Heading(PhysicsMath::Angle(newYaw - Yaw)) * Orientation);
        Yaw = newYaw;

        const float thrust =
            (ThrottleState >= 0.0f ? 18.0f : 12.96f) * MathHelper::Clamp(c.AccelerationScale, 0.7f, 1.4f);
        if (ThrottleState != 0.0f) {
            // Throttle against the motion works 1.7 times as hard, which makes it the brake.
            const bool counter = Sign(ForwardSpeed) != Sign(ThrottleState) && std::fabs(ForwardSpeed) > 1.0f;
            Velocity += forward * (ThrottleState * thrust * (counter ? 1.7f : 1.0f) * f);
        }

        // Tyre grip takes away part of the sideways speed: at f = 0.02 it is 18%, or 4.2% under
        // the handbrake. The cap of 1 keeps it from reversing the slide.
        Velocity -= right * (MathHelper::Min((hb ? 2.1f : 9.0f) * f, 1.0f) * LateralSpeed);

        const float k = MathHelper::Max(1.0f - (ThrottleState == 0.0f ? 1.65f : 0.45f) * f, 0.0f);
        Velocity.X *= k;
        Velocity.Z *= k;

        const float top = (ThrottleState < 0.0f ? 8.2f : 19.0f) * MathHelper::Clamp(c.SpeedScale, 0.75f, 1.35f) *
                          TopSpeedMultiplier;
        const float speed = Speed();
        // Scaling X and Z alike limits the speed without changing the direction of travel.
        if (speed > top) {
            const float scale = top / speed;
            Velocity.X *= scale;
            Velocity.Z *= scale;
        }

        if (JumpBuffer > 0.0) {
            Grounded = false;
            OnWheels = false;
            Jump();
        }

        // The wheels pull the body level toward its heading. After a heavy hit the pull is weaker,
        // so the impact spin can show.
        const float rate = ImpactSpin.Length() > 4.1f ? 2.15f : 7.4f;
        Orientation = Quaternion::Slerp(Orientation, Heading(Yaw), Ease(rate, f));
        AngularVelocity *= std::exp(-7.5f * f);
    } else {
        if (JumpBuffer > 0.0) {
            // The order decides what a press means: a hop for a car lying on the ground, a normal
            // jump within the grace time, otherwise a dodge. Dodge leaves the buffer alone when
            // its window is closed, so the press can still count at touchdown.
            if (Grounded) {
                // Lying on a side or the roof: hop and kick toward upright.
                const RecoveryAngles error = RecoveryError();
                Grounded = false;
                OnWheels = false;
                JumpBuffer = 0.0;
                CoyoteTime = 0.0;
                Velocity.Y = MathHelper::Max(Velocity.Y, 5.3463545f);
                // A larger tilt kicks harder up to the cap: an error of 2.0 rad gives 2.9, and
                // from about 2.34 rad on it stays at 3.4.
                AngularVelocity.X += MathHelper::Clamp(1.45f * error.Pitch, -3.4f, 3.4f);
                AngularVelocity.Z -= MathHelper::Clamp(1.45f * error.Roll, -3.4f, 3.4f);
                Position.Y += 0.12f;
                Jumped = true;
                AirActionReady = true;
                AirActionTime = 0.8;
            } else if (CoyoteTime > 0.0) {
                Jump();
            } else {
                Dodge(c, forward, right);
            }
        }

        if (c.Stabilize) {
            Orientation = Quaternion::Slerp(Orientation, Heading(Yaw), Ease(6.8f, f));
            AngularVelocity *= std::exp(-9.5f * f);
            TipAxis = Vector3::Zero;
        } else if (DodgeSpinTime > 0.0) {
            // Air controls and body gravity are left out during a dodge spin, so the flip runs on
            // almost undamped.
            AngularVelocity *= std::exp(-0.18f * f);
        } else {
            const float k = Grounded ? 0.72f : 1.0f;
            const Vector3 wanted = Vector3(2.35f * c.AirPitch, -2.55f * c.AirYaw, -2.9f * c.AirRoll) * k;
            // Follows the stick quickly, but lets the spin fade slowly once the wanted rate is
            // 0.05 or less.
            const float rate = wanted.LengthSquared() > 0.0025f ? 9.5f : 3.15f;
            AngularVelocity += (wanted - AngularVelocity) * Ease(rate, f);
            BodyGravity(f);
        }

        IntegrateRotation(AngularVelocity, f);

        if (!Grounded) {
            Velocity.Y -= Gravity * f;
        } else {
            Velocity.Y = MathHelper::Max(Velocity.Y, 0.0f);
            const float k = MathHelper::Max(1.0f - 1.9f * f, 0.0f);
            Velocity.X *= k;
            Velocity.Z *= k;
        }

        Velocity *= 1.0f - AirDrag * f;
    }

    // Kept apart from AngularVelocity, so neither air control nor wheel damping cancels a hit; it
    // has its own decay, fastest on wheels.
    IntegrateRotation(ImpactSpin, f);
    const float spinRate = OnWheels ? 4.4f : (Grounded ? 3.1f : 1.85f);
    ImpactSpin *= std::exp(-spinRate * f);

    SyncOrientation();

    Boosting = boost;
    if (!boost) {
        Nitro = MathHelper::Min(Nitro + (OnWheels ? 10.5f : 3.2f) * f, 100.0f);
    } else {
        // Thrust follows the body and not the flat heading, so pointing the nose up in the air
        // makes boost climb.
        Velocity += (OnWheels ? BodyForward() : PhysicsMath::Unit(BodyForward())) * 25.0f * f;
        if (!OnWheels) Velocity.Y += 2.1f * f;
        // A full tank lasts about 4.4 s. Refilling takes about 9.5 s on wheels and 31 s otherwise.
        Nitro = OverchargeTime > 0.0f ? 100.0f : MathHelper::Max(Nitro - 22.76f * f, 0.0f);
    }

    // Taken after the ground snap and jump lift, so the wall sweep covers just this step's travel.
    const Vector3 p0 = Position;
    Position += Velocity * f;

    for (const Trampoline& pad : World->Trampolines) {
        const float dx = Position.X - pad.X;
        const float dz = Position.Z - pad.Z;
        if (dx * dx + dz * dz > pad.Radius * pad.Radius) continue;
        // A car above the pad or already rising passes through, so the bounce is not triggered
        // again on the way up.
        if (Position.Y <= pad.Height + 0.28f && Velocity.Y <= 1.5f) {
            Position.Y = pad.Height + 0.1f;
            Velocity.Y = pad.BounceVelocity;
            Grounded = false;
            OnWheels = false;
            AngularVelocity.X -= 0.2f;
        }
        // The first pad whose circle holds the car ends the search, even if the car is too high to
        // bounce.
        break;
    }

    ResolveGround(p0, q0);
    ResolveVertical(p0, q0);
    ResolveWalls(p0);

    Distance += std::fabs(ForwardSpeed) * f;
    WheelSpin += ForwardSpeed * f / WheelRadius;

    OverchargeTime = MathHelper::Max(OverchargeTime - f, 0.0f);
    ShieldTime = MathHelper::Max(ShieldTime - f, 0.0f);
    HomingTime = MathHelper::Max(HomingTime - f, 0.0f);
}

void Vehicle::Dodge(const Controls& c, Vector3 forward, Vector3 right)
{
    if (!AirActionReady || !(AirActionTime > 0.0)) return;
    Jumped = true;
    float sx = MathHelper::Clamp(c.Steer, -1.0f, 1.0f);
    float sy = MathHelper::Clamp(-c.AirPitch, -1.0f, 1.0f);
    const float m = std::sqrt(sx * sx + sy * sy);
    const float k = RuptureMode ? 0.82f : 1.0f;
    if (m < 0.2f) {
        // Without a clear direction the dodge is a second jump. Falling speed is dropped first: -4
        // becomes 3.618, while 8.2 is held at 9.6.
        Velocity.Y = MathHelper::Min(MathHelper::Max(Velocity.Y, 0.0f) + 3.6181362f * k, 9.6f);
        DodgeSpinTime = 0.0;
        DodgeTime = 0.0;
    } else {
        // Keeps diagonals from being stronger: (1, 1) becomes about (0.707, 0.707).
        if (m > 1.0f) {
            sx /= m;
            sy /= m;
        }
        const Vector3 direction = PhysicsMath::Unit(forward * sy + right * sx);
        Velocity += direction * (6.231234f * k);
        Velocity.Y = MathHelper::Max(Velocity.Y, 2.3618386f * k);
        AngularVelocity = Vector3(-11.5f * sy, 0.25f * AngularVelocity.Y, -11.5f * sx);
        DodgeSpinTime = 0.62;
        DodgeTime = 0.42;
    }
    AirActionReady = false;
    JumpBuffer = 0.0;
    AirActionTime = 0.0;
}

void Vehicle::BodyGravity(float f)
{
    if (!Grounded || OnWheels) {
        TipAxis = Vector3::Zero;
        return;
    }
    // On the roof the remembered axis is dropped, so a later tip picks a new one.
    if (Uprightness < -0.78f) TipAxis = Vector3::Zero;

    const Vector3 x = Vector3::Transform(Vector3::UnitX, Orientation);
    const Vector3 u = Vector3::Transform(Vector3::Up, Orientation);
    const Vector3 z = Vector3::Transform(Vector3::UnitZ, Orientation);
    // The lowest corner of the body box, relative to its centre.
    Vector3 lowest = Vector3::Zero;
    // An axis lying nearly level adds nothing, so a box flat on one face gets its contact under
    // the centre and no torque from it.
    if (std::fabs(x.Y) > 0.015f) lowest -= x * Sign(x.Y) * MathHelper::Max(ColliderWidth / 2.0f, 0.025f);
    if (std::fabs(u.Y) > 0.015f) lowest -= u * Sign(u.Y) * MathHelper::Max(ColliderHeight / 2.0f, 0.025f);
    if (std::fabs(z.Y) > 0.015f) lowest -= z * Sign(z.Y) * MathHelper::Max(ColliderLength / 2.0f, 0.025f);

    // Torque of the weight about the lowest corner, moved into the body frame because
    // AngularVelocity is kept there.
    Vector3 torque = Vector3::Transform(Vector3::Cross(-lowest, Vector3::Down), Quaternion::Inverse(Orientation));
    torque.Y *= 0.25f;

    // Once the car balances on a side, the tipping axis is chosen one time and held, so it keeps
    // rolling the same way and does not rock back and forth.
    if (std::fabs(Uprightness) < 0.52f && TipAxis.LengthSquared() < 0.001f) {
        if (torque.LengthSquared() > 0.0016f) {
            TipAxis = PhysicsMath::Unit(torque);
        } else {
            const RecoveryAngles error = RecoveryError();
            TipAxis = PhysicsMath::Unit(Vector3(MathHelper::Clamp(error.Pitch, -1.0f, 1.0f), 0.0f,
                                                -MathHelper::Clamp(error.Roll, -1.0f, 1.0f)));
        }
    }
    if (TipAxis.LengthSquared() > 0.001f) torque += TipAxis * 0.62f;
    if (torque.LengthSquared() < 0.0016f && std::fabs(Uprightness) < 0.48f) {
        const RecoveryAngles error = RecoveryError();
        torque = Vector3(MathHelper::Clamp(error.Pitch, -1.0f, 1.0f), 0.0f,
                         -MathHelper::Clamp(error.Roll, -1.0f, 1.0f));
    }
    if (torque.LengthSquared() >= 0.000001f) {
        // Only the torque's direction counts: the spin gains 5.6 per second, then is held to 3.6.
        AngularVelocity += PhysicsMath::Unit(torque) * 5.6f * f;
        const float length = AngularVelocity.Length();
        if (length > 3.6f) AngularVelocity *= 3.6f / length;
    }
}

} // namespace kitmoor
