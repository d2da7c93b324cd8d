/*
 * Settles what the car touches once a step has moved it, by correcting position, velocity and
 * contact flags. Step runs the ground, vertical and wall passes in that order, and each reads the
 * collider box afresh, so it starts from the corrections of the pass before. The two downward
 * passes end in Land, while a hard wall hit goes on to ProjectileImpact and becomes spin.
 * ImpactSpeed is shared between them and keeps the largest speed met. FindSupport serves the start
 * of a step instead, looking for an obstacle to stand on.
 */
#include "core/PhysicsMath.h"
#include "core/Vehicle.h"
#include "core/VehicleCollider.h"
#include "framework/math/MathHelper.h"

#include <cmath>

namespace kitmoor {

std::optional<float> Vehicle::FindSupport() const
{
    const VehicleBox box = Collider();
    std::optional<float> best;
    for (const PhysicsObstacle& obstacle : World->Obstacles) {
        const float top = obstacle.Bounds.Max.Y;
        // A top counts from 0.34 below the box bottom to 0.38 above it: with the bottom at 1.0,
        // tops from 0.66 to 1.38.
        if (!(top - 0.38f <= box.Bottom && box.Bottom <= top + 0.34f)) continue;
        if (!VehicleCollider::Overlaps(box, obstacle, 0.012f, 0.62f)) continue;
        if (!best || top > *best) best = top;
    }
    return best;
}

void Vehicle::Land(float height, float bottom)
{
    ImpactSpeed = MathHelper::Max(ImpactSpeed, -Velocity.Y);
    // Must run before Grounded and AirTime are overwritten below. Hops of 0.18 s or less leave the
    // previous LandedAirTime in place.
    if (!Grounded && AirTime > 0.18f) LandedAirTime = AirTime;
    // Moves by the gap, since Position need not lie at the box bottom: height 2.0 and bottom 1.9
    // lift the car by 0.1.
    Position.Y += height - bottom;
    Velocity.Y = MathHelper::Max(Velocity.Y, 0.0f);
    GroundHeight = height;
    Grounded = true;
    Uprightness = MathHelper::Clamp(Vector3::Transform(Vector3::Up, Orientation).Y, -1.0f, 1.0f);
    OnWheels = Uprightness > 0.5f;
    AirTime = 0.0f;
    CoyoteTime = 0.1;
    AirActionReady = false;
    AirActionTime = 0.0;
    DodgeSpinTime = 0.0;
    DodgeTime = 0.0;
}

void Vehicle::ResolveGround(Vector3 startPosition, Quaternion startOrientation)
{
    // A car rising this fast has just jumped or bounced; landing it here would take away its air
    // state on the same step.
    if (Velocity.Y > 2.5f) return;
    const VehicleBox cur = Collider();
    const VehicleBox prev = Collider(startPosition, startOrientation);
    const float hNow = World->HeightAt(Position);
    const float hPrev = World->HeightAt(startPosition);
    // Came down onto the surface, or the surface (a ramp) cuts through the lower half of the box.
    const bool fromAbove = hPrev - 0.08f <= prev.Bottom && cur.Bottom <= hNow + 0.03f;
    // The surface may lie at most 0.08 above the box centre, so a car far below it is not pulled
    // up.
    const bool cutThrough = cur.Bottom < hNow && hNow < cur.Top && hNow - 0.08f <= cur.Center.Y;
    if (fromAbove || cutThrough) Land(hNow, cur.Bottom);
}

void Vehicle::ResolveVertical(Vector3 startPosition, Quaternion startOrientation)
{
    const VehicleBox cur = Collider();
    const VehicleBox prev = Collider(startPosition, startOrientation);
    if (Velocity.Y <= 0.0f) {
        std::optional<float> carrier;
        for (const PhysicsObstacle& obstacle : World->Obstacles) {
            if (!VehicleCollider::Overlaps(cur, obstacle, 0.015f, 0.68f) &&
                !VehicleCollider::Overlaps(prev, obstacle, 0.015f, 0.68f)) {
                continue;
            }
            const float top = obstacle.Bounds.Max.Y;
            const bool settled = prev.Bottom >= top - 0.12f && cur.Bottom <= top + 0.12f;
            // Accepts a car that has sunk into the top, up to 0.58 of its height or 0.48,
            // whichever is less. A box 0.82 high may sink 0.4756, provided its centre is no more
            // than 0.06 below the top.
            const bool sunk = cur.Bottom < top && top < cur.Top &&
                              cur.Bottom >= top - MathHelper::Min(0.58f * (cur.Top - cur.Bottom), 0.48f) &&
                              cur.Center.Y >= top - 0.06f;
            if ((settled || sunk) && (!carrier || top > *carrier)) carrier = top;
        }
        if (carrier) {
            Land(*carrier, cur.Bottom);
            Velocity.Y = 0.0f;
        }
        return;
    }

    std::optional<float> ceiling;
    for (const PhysicsObstacle& obstacle : World->Obstacles) {
        const float bottom = obstacle.Bounds.Min.Y;
        if (!(prev.Top <= bottom + 0.1f && cur.Top >= bottom - 0.12f)) continue;
        if (!VehicleCollider::Overlaps(cur, obstacle, 0.015f, 0.82f) &&
            !VehicleCollider::Overlaps(prev, obstacle, 0.015f, 0.82f)) {
            continue;
        }
        if (!ceiling || bottom < *ceiling) ceiling = bottom;
    }
    if (ceiling) {
        ImpactSpeed = MathHelper::Max(ImpactSpeed, Velocity.Y);
        Position.Y += *ceiling - cur.Top - 0.025f;
        // Bounces down at 0.32 of the rising speed, but at 1.1 or more: 5.0 up gives 1.6 down, 2.0
        // up gives 1.1.
        Velocity.Y = -MathHelper::Max(0.32f * Velocity.Y, 1.1f);
        Grounded = false;
    }
}

void Vehicle::ResolveWalls(Vector3 startPosition)
{
    const PhysicsWorld& world = *World;
    VehicleBox box = Collider();
    // The walls see the car as an upright cylinder. With the default radius and a smallest half
    // side of 0.299, r is max(0.3068, 0.2512) = 0.3068.
    const float r = MathHelper::Max(0.9f * ColliderRadius, 0.84f * MathHelper::Min(box.HalfWidth, box.HalfLength));
    const float h = box.Top - box.Bottom;
    Vector3 n = Vector3::Zero;
    bool hit = false;

    // The arena is centred on the origin, so a width of 40 lets X run from -19.2 to 19.2. In a
    // corner the Z normal replaces the X one.
    const float lx = world.Width / 2.0f - 0.8f;
    const float lz = world.Depth / 2.0f - 0.8f;
    if (Position.X < -lx) {
        Position.X = -lx;
        n = Vector3(1.0f, 0.0f, 0.0f);
        hit = true;
    }
    if (Position.X > lx) {
        Position.X = lx;
        n = Vector3(-1.0f, 0.0f, 0.0f);
        hit = true;
    }
    if (Position.Z < -lz) {
        Position.Z = -lz;
        n = Vector3(0.0f, 0.0f, 1.0f);
        hit = true;
    }
    if (Position.Z > lz) {
        Position.Z = lz;
        n = Vector3(0.0f, 0.0f, -1.0f);
        hit = true;
    }

    // Swept first, so a fast car cannot tunnel through a thin wall.
    const VehicleBox prev = Collider(startPosition, Orientation);
    // Read after the arena clamp. Both boxes use the current orientation, so the sweep measures
    // travel and not turning.
    const VehicleBox cur = Collider();
    const Vector3 from(prev.Center.X, prev.Bottom, prev.Center.Z);
    const Vector3 to(cur.Center.X, cur.Bottom, cur.Center.Z);
    std::optional<ObstacleHit> first;
    for (const PhysicsObstacle& obstacle : world.Obstacles) {
        if (!obstacle.Solid) continue;
        const std::optional<ObstacleHit> sweep = obstacle.Sweep(from, to, r, h);
        if (sweep && (!first || sweep->Fraction < first->Fraction)) first = sweep;
    }
    if (first) {
        const float t = first->Fraction;
        // Puts the box centre at the contact point, 0.014 off the wall. From 0 to 1.0 with t = 0.4
        // and normal -1 the shift is 0.4 - 0.014 - 1.0 = -0.614, leaving the centre at 0.386.
        Position.X += prev.Center.X + (cur.Center.X - prev.Center.X) * t + 0.014f * first->Normal.X - cur.Center.X;
        Position.Z += prev.Center.Z + (cur.Center.Z - prev.Center.Z) * t + 0.014f * first->Normal.Z - cur.Center.Z;
        n = first->Normal;
        hit = true;
    }

    box = Collider();
    // Leaving one obstacle can push the car into its neighbour, hence up to three passes, ending
    // early once nothing moves.
    for (int pass = 0; pass < 3; ++pass) {
        bool moved = false;
        for (const PhysicsObstacle& obstacle : world.Obstacles) {
            if (!obstacle.Solid) continue;
            // The 0.035 margin keeps a car resting on an obstacle's top from being shoved off
            // sideways.
            if (!(box.Top > obstacle.Bounds.Min.Y + 0.02f && box.Bottom < obstacle.Bounds.Max.Y - 0.035f)) continue;
            const std::optional<ObstacleContact> contact = obstacle.CircleContact(box.Center, r);
            if (!contact) continue;
            Position += contact->Normal * (contact->Depth + 0.012f);
            n = contact->Normal;
            hit = true;
            moved = true;
            box = Collider();
        }
        if (!moved) break;
    }

    if (hit) {
        const float vn = Vector3::Dot(Velocity, n);
        if (vn < 0.0f) {
            ImpactSpeed = MathHelper::Max(ImpactSpeed, -vn);
            // The normal speed is reversed to 0.55 of itself.
            Velocity += n * (-1.55f * vn);
        }
        Velocity.X *= 0.72f;
        Velocity.Z *= 0.72f;
        // The cooldown, counted down in Step, stops a car scraping along a wall from being spun
        // again on each step. vn is still the speed before the rebound: 5.5 gives a strength of
        // 0.5.
        if (std::fabs(vn) > 3.0f && WallHitCooldown <= 0.0f) {
            WallHitCooldown = 0.18f;
            ProjectileImpact(n, Position, MathHelper::Clamp(std::fabs(vn) / 11.0f, 0.28f, 1.35f));
        }
    }

    if (!std::isfinite(Position.X)) Position = startPosition;
    if (Position.Y < -5.0f) Reset();
}

void Vehicle::ProjectileImpact(Vector3 direction, Vector3 point, float strength)
{
    if (Disabled || DamageImmunityTime > 0.0f || direction.LengthSquared() < 0.000001f) return;
    const Vector3 d = PhysicsMath::Unit(direction);
    const VehicleBox box = Collider();
    // Right and Rear are ground-plane vectors, so their Y is multiplied with world Z.
    const float dR = d.X * box.Right.X + d.Z * box.Right.Y;
    const float dB = d.X * box.Rear.X + d.Z * box.Rear.Y;
    const Vector3 rel = point - box.Center;

    // Where the hit lands, in box units.
    const float across = rel.X * box.Right.X + rel.Z * box.Right.Y;
    const float along = rel.X * box.Rear.X + rel.Z * box.Rear.Y;
    const float a = MathHelper::Clamp(across / MathHelper::Max(box.HalfWidth, 0.05f), -1.0f, 1.0f);
    const float b = MathHelper::Clamp(rel.Y / MathHelper::Max((box.Top - box.Bottom) / 2.0f, 0.05f), -1.0f, 1.0f);
    const float e = MathHelper::Clamp(along / MathHelper::Max(box.HalfLength, 0.05f), -1.0f, 1.0f);

    const float k = MathHelper::Clamp(strength, 0.2f, 1.6f);
    // Linear up to a strength of 1, steeper beyond: 1.35 gives 1.35 * (1 + 2.4 * 0.35) = 2.484.
    const float gain = k * (1.0f + 2.4f * MathHelper::Max(k - 1.0f, 0.0f));

    // Torque from the hit point's lever arm plus a fixed share of the direction, so a dead-centre
    // hit still tips the car: a = b = e = 0 leaves 0.95 * dB and -3.4 * dR, times gain.
    const float sx = ((b * dB - e * d.Y) * 0.72f + 0.95f * dB) * gain;
    const float sy = (e * dR - a * dB) * 0.82f * gain;
    const float sz = ((a * d.Y - b * dR) * 0.95f - 3.4f * dR) * gain;

    ImpactSpin = Vector3(MathHelper::Clamp(ImpactSpin.X + sx, -4.2f, 4.2f),
                         MathHelper::Clamp(ImpactSpin.Y + sy, -2.8f, 2.8f),
                         MathHelper::Clamp(ImpactSpin.Z + sz, -8.4f, 8.4f));

    // Besides the spin that Step plays out over time, the body turns a little at once, about its
    // own axes.
    const Vector3 kick(0.032f * sx, 0.018f * sy, 0.04f * sz);
    const float angle = kick.Length();
    if (angle >= 0.000001f) {
        const Quaternion turn = Quaternion::CreateFromAxisAngle(PhysicsMath::Unit(kick), angle);
        Orientation = Quaternion::Normalize(Orientation * turn);
    }
    SyncOrientation();
}

} // namespace kitmoor
