/*
 * Turns a car's rotated box into a ground footprint with a height range and tests it against
 * obstacles and other cars. Orient does the work that depends on rotation and dimensions, Place
 * then adds the position, and Create runs the two in turn. Both overlap tests between rectangles
 * look for a separating axis, one on which the two projections do not meet. Overlaps only reads
 * its arguments, while ResolveVehicles moves both cars and, when they are closing, changes their
 * velocities too.
 */
#include "core/VehicleCollider.h"

#include "core/PhysicsMath.h"
#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"

#include <cmath>
#include <limits>

namespace kitmoor {

VehicleBox VehicleCollider::Create(const Vehicle& car, Vector3 p, Quaternion q) { return Place(Orient(car, q), p); }

VehicleCollider::Shape VehicleCollider::Orient(const Vehicle& car, Quaternion q)
{
    const Vector3 x = Vector3::Transform(Vector3::UnitX, q);
    const Vector3 u = Vector3::Transform(Vector3::UnitY, q);
    const Vector3 z = Vector3::Transform(Vector3::UnitZ, q);

    Shape shape;
    shape.Offset = Vector3::Transform(car.ColliderOffset, q);

    // A car pointing straight up or down keeps the footprint of its last heading.
    Vector3 h;
    // The limit is a horizontal length of 0.05, so z lies within about 2.9 degrees of vertical; a
    // heading normalised from something that short would be unstable.
    shape.UsesYaw = z.X * z.X + z.Z * z.Z < 0.0025f;
    if (shape.UsesYaw) h = Vector3(std::sin(car.Yaw), 0.0f, std::cos(car.Yaw));
    else h = PhysicsMath::Unit(Vector3(z.X, 0.0f, z.Z));
    shape.Rear = Vector2(h.X, h.Z);
    shape.Right = Vector2(h.Z, -h.X);

    const float w = car.ColliderWidth / 2.0f;
    const float l = car.ColliderLength / 2.0f;
    const float t = car.ColliderHeight / 2.0f;
    const Vector3 r(shape.Right.X, 0.0f, shape.Right.Y);
    // Each half dimension counts by how far its axis leans along the target direction. With l = 2,
    // t = 0.5 and a pitch of 30 degrees, alongRear is 0.866 * 2 + 0.5 * 0.5, about 1.98.
    const float alongRight = std::fabs(Vector3::Dot(x, r)) * w + std::fabs(Vector3::Dot(z, r)) * l +
                             std::fabs(Vector3::Dot(u, r)) * t;
    const float alongRear = std::fabs(Vector3::Dot(x, h)) * w + std::fabs(Vector3::Dot(z, h)) * l +
                            std::fabs(Vector3::Dot(u, h)) * t;
    shape.Extent = std::fabs(x.Y) * w + std::fabs(z.Y) * l + std::fabs(u.Y) * t;
    shape.HalfWidth = MathHelper::Max(alongRight, 0.04f);
    shape.HalfLength = MathHelper::Max(alongRear, 0.04f);
    return shape;
}

float VehicleCollider::Project(const VehicleBox& box, Vector2 axis)
{
    return std::fabs(Vector2::Dot(axis, box.Right)) * box.HalfWidth +
           std::fabs(Vector2::Dot(axis, box.Rear)) * box.HalfLength;
}

bool VehicleCollider::Overlaps(const VehicleBox& box, const PhysicsObstacle& obstacle, float margin, float scale)
{
    scale = MathHelper::Clamp(scale, 0.1f, 1.0f);
    const float hw = MathHelper::Max(box.HalfWidth * scale, 0.035f);
    const float hl = MathHelper::Max(box.HalfLength * scale, 0.035f);

    if (obstacle.IsCircle) {
        const Vector2 o(obstacle.X - box.Center.X, obstacle.Z - box.Center.Z);
        const float a = Vector2::Dot(o, box.Right);
        const float c = Vector2::Dot(o, box.Rear);
        // Clamping finds the nearest point of the rectangle, so da and dc are both zero while the
        // circle's centre lies inside it.
        const float da = a - MathHelper::Clamp(a, -hw, hw);
        const float dc = c - MathHelper::Clamp(c, -hl, hl);
        const float reach = MathHelper::Max(obstacle.Radius, 0.0f) + margin;
        return da * da + dc * dc <= reach * reach;
    }

    const BoundingBox& bounds = obstacle.Bounds;
    const float ox = (bounds.Max.X - bounds.Min.X) / 2.0f + margin;
    const float oz = (bounds.Max.Z - bounds.Min.Z) / 2.0f + margin;
    const Vector2 d((bounds.Min.X + bounds.Max.X) / 2.0f - box.Center.X,
                    (bounds.Min.Z + bounds.Max.Z) / 2.0f - box.Center.Z);
    // These are the edge directions of both rectangles, which are apart exactly when one of these
    // axes separates them. UnitY stands for world z, and touching edges still count as overlap.
    const Vector2 axes[] = {Vector2::UnitX, Vector2::UnitY, box.Right, box.Rear};
    for (const Vector2 axis : axes) {
        const float reach = std::fabs(Vector2::Dot(axis, box.Right)) * hw +
                            std::fabs(Vector2::Dot(axis, box.Rear)) * hl + std::fabs(axis.X) * ox +
                            std::fabs(axis.Y) * oz;
        if (std::fabs(Vector2::Dot(d, axis)) > reach) return false;
    }
    return true;
}

std::optional<VehicleContact> VehicleCollider::ResolveVehicles(Vehicle& a, Vehicle& b)
{
    if (a.Disabled || b.Disabled || a.GhostTime > 0.0f || b.GhostTime > 0.0f) return std::nullopt;
    const VehicleBox boxA = a.Collider();
    const VehicleBox boxB = b.Collider();
    if (!(boxA.Top > boxB.Bottom && boxA.Bottom < boxB.Top)) return std::nullopt;

    const Vector2 d(boxB.Center.X - boxA.Center.X, boxB.Center.Z - boxA.Center.Z);
    const Vector2 axes[] = {boxA.Right, boxA.Rear, boxB.Right, boxB.Rear};
    float best = std::numeric_limits<float>::infinity();
    Vector3 n;
    for (const Vector2 axis : axes) {
        const float p = Vector2::Dot(d, axis);
        const float overlap = Project(boxA, axis) + Project(boxB, axis) - std::fabs(p);
        if (overlap <= 0.0f) return std::nullopt;
        // The axis of least overlap is the shortest way apart, and n points from a to b. Equal
        // centres give p = 0 and take the positive side, so a normal is still found.
        if (overlap < best) {
            best = overlap;
            const float side = p >= 0.0f ? 1.0f : -1.0f;
            n = Vector3(axis.X * side, 0.0f, axis.Y * side);
        }
    }

    // Each car moves half the overlap. boxA and boxB keep the poses from before this move, and the
    // contact point is taken from them.
    a.Position -= n * (best / 2.0f);
    b.Position += n * (best / 2.0f);

    const float vn = Vector3::Dot(b.Velocity - a.Velocity, n);
    const Vector3 point((boxA.Center.X + boxB.Center.X) / 2.0f,
                        (MathHelper::Max(boxA.Bottom, boxB.Bottom) + MathHelper::Min(boxA.Top, boxB.Top)) / 2.0f,
                        (boxA.Center.Z + boxB.Center.Z) / 2.0f);
    const float closing = MathHelper::Max(-vn, 0.0f);

    if (vn < 0.0f) {
        a.ImpactSpeed = MathHelper::Max(a.ImpactSpeed, -vn);
        b.ImpactSpeed = MathHelper::Max(b.ImpactSpeed, -vn);
        // Restitution 0.35 between two bodies of mass 1.1.
        const float j = (-1.35f * vn / 1.8181818f) / 1.1f;
        const float fa = a.ShieldTime > 0.0f ? 0.28f : 1.0f;
        const float fb = b.ShieldTime > 0.0f ? 0.28f : 1.0f;
        // With vn = -10, j is 6.75, and two unshielded cars gain 13.5 of relative speed and part
        // at 3.5. A shield cuts only its own car's share to 0.28.
        a.Velocity -= n * (j * fa);
        b.Velocity += n * (j * fb);
        const float s = MathHelper::Clamp(std::fabs(vn) / 10.0f, 0.2f, 1.4f);
        a.ProjectileImpact(-n, point, s * fa);
        b.ProjectileImpact(n, point, s * fb);
    }
    // Cars already moving apart are still separated and reported, with a closing speed of 0.
    return VehicleContact{&a, &b, closing, point};
}

} // namespace kitmoor
