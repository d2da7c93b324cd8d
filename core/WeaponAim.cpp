/*
 * Converts turret angles to world directions and back through the car's orientation, with zero
 * angles along the body's -Z axis, and Slew steps between two directions in angle space so that
 * the limits hold.
 */
#include "core/WeaponAim.h"

#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"
#include "framework/math/Quaternion.h"

#include <cmath>

namespace kitmoor {

Vector3 WeaponAim::Direction(const Vehicle& car, float yaw, float pitch)
{
    const float y = MathHelper::Clamp(yaw, -YawLimit, YawLimit);
    const float p = MathHelper::Clamp(pitch, PitchDown, PitchUp);
    const float cp = std::cos(p);
    const Vector3 local(std::sin(y) * cp, std::sin(p), -std::cos(y) * cp);
    return Vector3::Transform(local, car.Orientation);
}

AimAngles WeaponAim::Angles(const Vehicle& car, Vector3 direction)
{
    if (direction.LengthSquared() < 0.000001f) return {};
    const Vector3 l = Vector3::Transform(Vector3::Normalize(direction), Quaternion::Inverse(car.Orientation));
    // Rounding can push l.Y just past 1, where asin would return NaN, hence the inner clamp.
    return {MathHelper::Clamp(std::atan2(l.X, -l.Z), -YawLimit, YawLimit),
            MathHelper::Clamp(std::asin(MathHelper::Clamp(l.Y, -1.0f, 1.0f)), PitchDown, PitchUp)};
}

Vector3 WeaponAim::Slew(const Vehicle& car, Vector3 current, Vector3 target, float dt)
{
    const AimAngles from = Angles(car, current);
    const AimAngles to = Angles(car, target);
    const float step = MathHelper::Max(dt, 0.0f) * SlewRate;
    // Both yaws lie within the limits, so the plain difference needs no wrap at half a turn.
    const float yaw = from.Yaw + MathHelper::Clamp(to.Yaw - from.Yaw, -step, step);
    const float pitch = from.Pitch + MathHelper::Clamp(to.Pitch - from.Pitch, -step, step);
    return Direction(car, yaw, pitch);
}

} // namespace kitmoor
