/*
 * Tests a vertical cylinder against one obstacle in two ways: a standing overlap, which gives a
 * depth and a way out, and a move, which gives the first touch. The overlap test ignores height,
 * so its caller has to settle that. The sweep rejects by bounds, solves the touch in the x-z plane
 * as a circle or a box, then checks the height at that moment. A move that already starts within
 * reach gives no hit and is left to the overlap test.
 */
#include "core/PhysicsObstacle.h"

#include "core/PhysicsMath.h"
#include "framework/math/MathHelper.h"
#include "support/Errors.h"

#include <cmath>

namespace kitmoor {

std::optional<ObstacleContact> PhysicsObstacle::CircleContact(Vector3 p, float r) const
{
    float closestX;
    float closestZ;
    float reach;
    if (IsCircle) {
        closestX = X;
        closestZ = Z;
        reach = r + Radius;
    } else {
        if (Bounds.Min.X > Bounds.Max.X || Bounds.Min.Z > Bounds.Max.Z) {
            throw InvalidArgumentError("Obstacle box has its minimum above its maximum.");
        }
        // A centre inside the box clamps to itself, so dx and dz become 0 and the nearest-face
        // search below decides.
        closestX = MathHelper::Clamp(p.X, Bounds.Min.X, Bounds.Max.X);
        closestZ = MathHelper::Clamp(p.Z, Bounds.Min.Z, Bounds.Max.Z);
        reach = r;
    }
    const float dx = p.X - closestX;
    const float dz = p.Z - closestZ;
    const float squared = dx * dx + dz * dz;
    // Exact touching is not a contact.
    if (reach * reach <= squared) return std::nullopt;
    // The division needs a distance clear of zero.
    if (squared >= 0.00001f) {
        const float distance = std::sqrt(squared);
        return ObstacleContact{reach - distance, Vector3(dx, 0.0f, dz) / distance};
    }
    // On the axis no direction is better than another, so a fixed one is used with the full reach
    // as depth.
    if (IsCircle) return ObstacleContact{reach, Vector3::UnitX};

    // Inside the box: out through the nearest face, far enough that the whole circle clears it.
    float nearest = std::fabs(p.X - Bounds.Min.X);
    Vector3 normal(-1.0f, 0.0f, 0.0f);
    const float toMaxX = std::fabs(Bounds.Max.X - p.X);
    if (toMaxX < nearest) {
        nearest = toMaxX;
        normal = Vector3(1.0f, 0.0f, 0.0f);
    }
    const float toMinZ = std::fabs(p.Z - Bounds.Min.Z);
    if (toMinZ < nearest) {
        nearest = toMinZ;
        normal = Vector3(0.0f, 0.0f, -1.0f);
    }
    const float toMaxZ = std::fabs(Bounds.Max.Z - p.Z);
    if (toMaxZ < nearest) {
        nearest = toMaxZ;
        normal = Vector3(0.0f, 0.0f, 1.0f);
    }
    // For a box from 0 to 10 on both axes, centre (9, 5) and r = 2, the face distances are 9, 1, 5
    // and 5. The depth is 1 + 2 = 3 along +x, which puts the centre at 12. Ties keep the face
    // tested earlier.
    return ObstacleContact{nearest + r, normal};
}

std::optional<ObstacleHit> PhysicsObstacle::Sweep(Vector3 a, Vector3 b, float r, float h) const
{
    // These tests use Bounds for cylinders too, so a cylinder's Bounds must enclose its circle on
    // x and z or real hits are dropped. Height is strict, so a bottom exactly level with the top
    // passes over.
    if (!(MathHelper::Max(a.Y, b.Y) + h > Bounds.Min.Y)) return std::nullopt;
    if (!(MathHelper::Min(a.Y, b.Y) < Bounds.Max.Y)) return std::nullopt;
    if (!(MathHelper::Max(a.X, b.X) + r >= Bounds.Min.X)) return std::nullopt;
    if (!(MathHelper::Min(a.X, b.X) - r <= Bounds.Max.X)) return std::nullopt;
    if (!(MathHelper::Max(a.Z, b.Z) + r >= Bounds.Min.Z)) return std::nullopt;
    if (!(MathHelper::Min(a.Z, b.Z) - r <= Bounds.Max.Z)) return std::nullopt;

    const std::optional<ObstacleHit> hit = IsCircle ? SweepCircle(a, b, r) : SweepBox(a, b, r);
    if (!hit) return std::nullopt;
    // The early test covered the whole move's height range; this one takes the height at the
    // touch. Falling from 4 to 0 with a touch at 0.25 gives y = 3, which clears an obstacle whose
    // top is at 2.
    const float y = a.Y + (b.Y - a.Y) * hit->Fraction;
    if (y + h > Bounds.Min.Y && y < Bounds.Max.Y) return hit;
    return std::nullopt;
}

std::optional<ObstacleHit> PhysicsObstacle::SweepCircle(Vector3 a, Vector3 b, float r) const
{
    const float reach = r + Radius;
    const float d0x = a.X - X;
    const float d0z = a.Z - Z;
    const float sx = b.X - a.X;
    const float sz = b.Z - a.Z;
    const float startSquared = d0x * d0x + d0z * d0z;
    // Starting inside is the push-out's business.
    if (startSquared <= reach * reach) return std::nullopt;
    // Solves for the moment the centre distance equals reach. Starting 5 to the left, moving 4
    // right with reach 2, gives qa = 16, qb = −40 and qc = 21, so t = (40 − 16) / 32 = 0.75. The
    // smaller root is the entry.
    const float qa = sx * sx + sz * sz;
    if (qa < 0.000001f) return std::nullopt;
    const float qb = 2.0f * (d0x * sx + d0z * sz);
    const float qc = startSquared - reach * reach;
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (discriminant < 0.0f) return std::nullopt;
    const float t = (-qb - std::sqrt(discriminant)) / (2.0f * qa);
    if (t < 0.0f || t > 1.0f) return std::nullopt;
    const Vector3 normal = PhysicsMath::Unit(Vector3(a.X + sx * t - X, 0.0f, a.Z + sz * t - Z));
    return ObstacleHit{t, normal};
}

std::optional<ObstacleHit> PhysicsObstacle::SweepBox(Vector3 a, Vector3 b, float r) const
{
    // Growing the box by r lets the cylinder be traced as a point. The grown corners stay square.
    const float minX = Bounds.Min.X - r;
    const float maxX = Bounds.Max.X + r;
    const float minZ = Bounds.Min.Z - r;
    const float maxZ = Bounds.Max.Z + r;
    if (a.X >= minX && a.X <= maxX && a.Z >= minZ && a.Z <= maxZ) return std::nullopt;

    float entry = 0.0f;
    float exit = 1.0f;
    Vector3 normal = Vector3::Zero;
    // One slab; false means no hit.
    const auto slab = [&](float start, float delta, float low, float high, bool alongX) {
        // With no travel on this axis there is nothing to divide by: the slab either holds the
        // whole move or rules it out.
        if (std::fabs(delta) < 0.000001f) return start >= low && start <= high;
        const float nearSide = delta > 0.0f ? low : high;
        const float farSide = delta > 0.0f ? high : low;
        const float nearT = (nearSide - start) / delta;
        const float farT = (farSide - start) / delta;
        // The latest entry wins and sets the normal. In a grown box from 0 to 10, moving (−5, −2)
        // to (5, 8) enters x at 0.5 and z at 0.2, so the hit is at 0.5 facing −x.
        if (nearT > entry) {
            entry = nearT;
            const float against = delta > 0.0f ? -1.0f : 1.0f;
            normal = alongX ? Vector3(against, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, against);
        }
        exit = MathHelper::Min(exit, farT);
        return !(entry > exit);
    };
    if (!slab(a.X, b.X - a.X, minX, maxX, true)) return std::nullopt;
    if (!slab(a.Z, b.Z - a.Z, minZ, maxZ, false)) return std::nullopt;
    if (normal == Vector3::Zero || entry < 0.0f || entry > 1.0f || exit < 0.0f) return std::nullopt;
    return ObstacleHit{entry, normal};
}

} // namespace kitmoor
