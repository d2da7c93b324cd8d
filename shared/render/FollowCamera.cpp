/*
 * Each Step turns the look controls into eased angles, swings an orbit angle round the car's flat
 * heading, and derives a wanted eye and target from that direction and the car's motion.
 * ResolveObstruction corrects the wanted eye for obstacles and walls, and only then do Position
 * and Target ease towards their goals, with the boost shake added afterwards. Each frame starts
 * from the previous one's values, so without a Reset the camera glides over from its old place
 * when the car is moved elsewhere.
 */
#include "shared/render/FollowCamera.h"

#include "core/Controls.h"
#include "core/PhysicsMath.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"
#include "shared/match/ProjectileCollision.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kitmoor {

namespace {

struct DistancePresetValues {
    float Distance;
    float DistancePerSpeed;
    float AirPullBack;
    float Height;
    float HeightPerSpeed;
};

constexpr std::array<DistancePresetValues, 3> Presets{{
    {3.25f, 0.68f, 0.65f, 2.18f, 0.2f},
    {2.7f, 0.56f, 0.52f, 1.88f, 0.17f},
    {2.15f, 0.44f, 0.4f, 1.58f, 0.14f},
}};

constexpr float LookYawRange = 1.3613569f;   // 78°
constexpr float LookUpRange = 0.9075712f;    // 52°
constexpr float LookDownRange = 0.6283185f;  // 36°
constexpr float AimTurnRate = 4.712389f;     // 270° a second
constexpr float WallMargin = 0.58f;

// The share of the remaining gap closed in dt: rate 10 over 0.1 s closes 63%, and two steps of
// 0.05 s together close the same 63%. A dt of 0 closes nothing.
float Ease(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

void SmoothToward(float& value, float target, float rate, float dt) { value += (target - value) * Ease(rate, dt); }

float MoveToward(float value, float target, float step)
{
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

// About the up axis, as the framework's Y rotation turns a row vector.
Vector3 RotateY(Vector3 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.X * c + v.Z * s, v.Y, -v.X * s + v.Z * c};
}

} // namespace

void FollowCamera::Reset(const Vehicle& vehicle)
{
    heading_ = vehicle.Forward();
    // The seat uses the first preset's numbers whichever preset is active; later steps ease out to
    // the others.
    Position = vehicle.Position - heading_ * 3.25f + Vector3(0.0f, 2.18f, 0.0f);
    Target = vehicle.Position + heading_ * 1.25f + Vector3(0.0f, 0.34f, 0.0f);
    lookYaw_ = 0.0f;
    lookPitch_ = 0.0f;
    AimYaw = 0.0f;
    AimPitch = 0.0f;
    orbitYaw_ = 0.0f;
    lookAmountYaw_ = 0.0f;
    lookAmountPitch_ = 0.0f;
    shake_ = 0.0f;
    FieldOfView = 58.0f;
}

void FollowCamera::Step(const Vehicle& v, const Controls& c, float dt, float time)
{
    // Written as a negation so that a NaN is refused too.
    if (!(dt >= 0.0f)) throw InvalidArgumentError("The camera's frame time must not be negative.");

    float x = c.LookX;
    float y = c.LookY;
    float lookRate = 22.0f;
    if (c.Gamepad) {
        // A curved stick gives fine control near the centre.
        const float m = std::sqrt(x * x + y * y);
        if (m > 0.000001f) {
            // Scaling both axes by one factor keeps the stick's direction: a deflection of 0.5
            // becomes about 0.28, and lengths above 1 count as 1.
            const float k = std::pow(std::min(m, 1.0f), 1.85f) / m;
            x *= k;
            y *= k;
        }
        lookRate = 17.0f;
    }
    // Tiny frames still turn the view, so a high refresh rate does not feel sluggish.
    const float lookDt = std::max(dt, 1.0f / 240.0f);
    SmoothToward(lookYaw_, x * LookYawRange, lookRate, lookDt);
    // A negative y looks up, and the two signs have separate ranges: -1 heads for 52° up, 1 for
    // 36° down.
    SmoothToward(lookPitch_, y < 0.0f ? y * -LookUpRange : y * -LookDownRange, lookRate, lookDt);

    SmoothToward(lookAmountYaw_, lookYaw_ / LookYawRange, 16.0f, dt);
    SmoothToward(lookAmountPitch_, lookPitch_ >= 0.0f ? -(lookPitch_ / LookUpRange) : -(lookPitch_ / LookDownRange),
                 16.0f, dt);

    // The aim follows the eased yaw at constant speed, at most 4.5° in a 60 Hz frame. Its pitch is
    // only drawn to zero, so looking up or down does not tilt it.
    AimYaw = MoveToward(AimYaw, lookYaw_, AimTurnRate * dt);
    AimPitch = MoveToward(AimPitch, 0.0f, AimTurnRate * dt);

    Vector3 forward = v.BodyForward();
    forward.Y = 0.0f;
    // A flattened length under 0.2 means the nose points almost straight up or down, which gives
    // no steady direction, so the old heading stays.
    if (forward.LengthSquared() >= 0.04f) {
        forward.Normalize();
        // In the air a car may tumble backwards; the camera keeps its side.
        if (!v.OnWheels && Vector3::Dot(forward, heading_) < 0.0f) forward = -forward;
        heading_ = forward;
    }

    if (c.CameraDistance) preset_ = (preset_ + 1) % 3;

    // The yaw enters with a minus: a positive look yaw turns a heading of -Z towards +X.
    const float wanted = (c.CameraReverse ? MathHelper::Pi : 0.0f) - lookYaw_;
    orbitYaw_ = PhysicsMath::Angle(orbitYaw_ + PhysicsMath::Angle(wanted - orbitYaw_) * Ease(18.0f, dt));

    const Vector3 d = RotateY(heading_, orbitYaw_);
    const float s = std::clamp(std::fabs(v.ForwardSpeed) / 19.0f, 0.0f, 1.4f);

    const DistancePresetValues& p = Presets[static_cast<std::size_t>(preset_)];
    const float distance = p.Distance + s * p.DistancePerSpeed + std::min(v.AirTime, p.AirPullBack);
    const float height = p.Height + s * p.HeightPerSpeed + std::min(0.07f * v.Position.Y, 0.58f);
    Vector3 eye = v.Position - d * distance + Vector3(0.0f, height, 0.0f);
    ResolveObstruction(eye, *v.World, v.Position + Vector3(0.0f, 0.45f, 0.0f));

    const bool looking = std::sqrt(lookAmountYaw_ * lookAmountYaw_ + lookAmountPitch_ * lookAmountPitch_) > 0.001f ||
                         c.CameraReverse;

    const float f = std::clamp(std::fabs(v.Velocity.Y) / 8.0f, 0.0f, 1.0f);
    float eyeYRate = 6.2f;
    float targetYRate = 8.0f;
    float lift = 0.0f;
    // Off the wheels the height follows faster, the more so with vertical speed: at 4, f is 0.5
    // and the eye's rate 11.5.
    if (!v.OnWheels) {
        eyeYRate = 9.0f + 5.0f * f;
        targetYRate = 12.0f + 4.0f * f;
        lift = std::clamp(0.035f * v.Velocity.Y, -0.28f, 0.52f);
    }

    const float eyeRate = looking ? 10.0f : v.OnWheels ? 6.2f : 3.4f;
    SmoothToward(Position.X, eye.X, eyeRate, dt);
    SmoothToward(Position.Z, eye.Z, eyeRate, dt);
    SmoothToward(Position.Y, eye.Y, looking ? std::max(eyeYRate, 10.0f) : eyeYRate, dt);

    const Vector3 lookDirection =
        c.CameraReverse ? -d : d * std::cos(lookPitch_) + Vector3(0.0f, std::sin(lookPitch_), 0.0f);
    // Looking sideways or back shortens the look-ahead to nothing.
    const float ahead = (1.25f + 0.9f * s) * std::clamp(std::cos(orbitYaw_), 0.0f, 1.0f);
    const Vector3 wantedTarget = v.Position + lookDirection * ahead + Vector3(0.0f, 0.34f + lift, 0.0f);
    const float targetRate = looking ? 11.0f : 8.0f;
    SmoothToward(Target.X, wantedTarget.X, targetRate, dt);
    SmoothToward(Target.Z, wantedTarget.Z, targetRate, dt);
    SmoothToward(Target.Y, wantedTarget.Y, looking ? std::max(targetYRate, 11.0f) : targetYRate, dt);

    if (v.Boosting) SmoothToward(shake_, 1.0f, 10.0f, dt);
    else SmoothToward(shake_, 0.0f, 7.0f, dt);
    if (shake_ > 0.002f) {
        const float t = time;
        const Vector3 wobble(std::sin(71.0f * t), 0.58f * std::sin(89.0f * t + 1.2f), 0.72f * std::sin(63.0f * t + 2.4f));
        Position += wobble * (0.014f + 0.014f * s) * shake_;
    }

    SmoothToward(FieldOfView, v.Boosting ? 68.0f : 58.0f, 5.0f, dt);
}

void FollowCamera::ResolveObstruction(Vector3& eye, const PhysicsWorld& world, Vector3 focus)
{
    const float halfWidth = world.Width / 2.0f - WallMargin;
    const float halfDepth = world.Depth / 2.0f - WallMargin;
    // Below that size the clamps at the end would get a lower bound above the upper one, which
    // std::clamp does not allow.
    if (!(halfWidth >= 0.0f && halfDepth >= 0.0f)) {
        throw InvalidArgumentError("The camera needs an arena at least 1.16 wide and deep.");
    }

    const Vector3 o = eye - focus;
    const float length = std::sqrt(o.X * o.X + o.Z * o.Z);
    // The shares below divide by this length, so an eye straight above the focus is left alone.
    if (length < 0.001f) return;

    float t = 1.0f;
    const Vector3 grow(0.24f, 0.12f, 0.24f);
    for (const PhysicsObstacle& obstacle : world.Obstacles) {
        // With a length of 4 and a hit at 0.5, t becomes 0.5 - 0.095 = 0.405; the smallest t over
        // the obstacles wins.
        const float fraction =
            ProjectileCollision::SegmentBox(focus, eye, obstacle.Bounds.Min - grow, obstacle.Bounds.Max + grow);
        // Stop short of the obstacle, but never nearer than 0.72 to the car.
        if (fraction <= 1.0f) t = std::min(t, std::max(fraction - 0.38f / length, 0.72f / length));
    }
    eye = focus + o * t;

    const Vector3 free = eye;
    eye.X = std::clamp(eye.X, -halfWidth, halfWidth);
    eye.Z = std::clamp(eye.Z, -halfDepth, halfDepth);
    const float dx = eye.X - free.X;
    const float dz = eye.Z - free.Z;
    const float pushed = std::sqrt(dx * dx + dz * dz);
    // The lift makes up for lost distance: a push of 2 raises the eye by 0.84, and the cap is
    // reached at 5.
    if (pushed > 0.01f) eye.Y += std::min(0.42f * pushed, 2.1f);
}

} // namespace kitmoor
