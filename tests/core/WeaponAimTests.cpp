/*
 * Checks the turret aiming math in both directions: body-relative yaw and pitch to a world
 * direction, and a world direction back to angles held within the turret limits. The slew tests
 * build on those two conversions, turning a current aim toward a target over a time step and
 * reading the result back as angles. Each test poses its own car, so no state is shared between
 * them.
 */
#include "core/Vehicle.h"
#include "core/WeaponAim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kitmoor {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Positive yaw turns the car left about the up axis: a quarter turn takes its nose from −z to −x.
// Turret yaw has the opposite sign, positive to the right.
Vehicle Facing(float yaw)
{
    Vehicle car;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, yaw);
    car.SyncOrientation();
    return car;
}

TEST(WeaponAim, TheTurretAtRestPointsAlongTheBody)
{
    ExpectNear(WeaponAim::Direction(Facing(0.0f), 0.0f, 0.0f), {0, 0, -1});
    ExpectNear(WeaponAim::Direction(Facing(Pi / 2.0f), 0.0f, 0.0f), {-1, 0, 0});
    // Yaw turns toward +x on a car facing −z; pitch raises it.
    const Vector3 aimed = WeaponAim::Direction(Facing(0.0f), 0.5f, 0.3f);
    ExpectNear(aimed, {std::sin(0.5f) * std::cos(0.3f), std::sin(0.3f), -std::cos(0.5f) * std::cos(0.3f)});
}

TEST(WeaponAim, AnglesAreClampedToTheTurretLimits)
{
    struct Case {
        const char* name;
        Vector3 direction;
        float yaw, pitch;  // a negative yaw: any (straight up or down has no heading)
    };
    const Case cases[] = {
        {"ahead", {0, 0, -1}, 0.0f, 0.0f},
        {"straight behind", {0, 0, 1}, WeaponAim::YawLimit, 0.0f},
        {"straight above", {0, 1, 0}, -1.0f, WeaponAim::PitchUp},
        {"straight below", {0, -5, 0}, -1.0f, WeaponAim::PitchDown},
        {"right, not normalised", {3, 0, 0}, WeaponAim::YawLimit, 0.0f},
        {"zero", {0, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const AimAngles angles = WeaponAim::Angles(Facing(0.0f), c.direction);
        // The magnitude is compared because a target straight behind is equally far from both yaw
        // limits.
        if (c.yaw >= 0.0f) {
            EXPECT_NEAR(std::fabs(angles.Yaw), c.yaw, 1e-6f) << c.name;
        }
        EXPECT_NEAR(angles.Pitch, c.pitch, 1e-6f) << c.name;
    }
    // 9 radians exceeds both limits, so Direction must clamp its inputs just as Angles clamps its
    // result.
    EXPECT_EQ(WeaponAim::Direction(Facing(0.0f), 9.0f, 9.0f),
              WeaponAim::Direction(Facing(0.0f), WeaponAim::YawLimit, WeaponAim::PitchUp));
}

TEST(WeaponAim, AnglesAreRelativeToTheCarBody)
{
    const Vehicle car = Facing(1.0f);
    // A round trip on a turned car: angles measured from the world axes would be off by the body's
    // yaw of 1.
    const AimAngles angles = WeaponAim::Angles(car, WeaponAim::Direction(car, -0.4f, 0.2f));
    EXPECT_NEAR(angles.Yaw, -0.4f, 1e-5f);
    EXPECT_NEAR(angles.Pitch, 0.2f, 1e-5f);
}

TEST(WeaponAim, SlewTurnsAtAFixedRate)
{
    const Vehicle car = Facing(0.0f);
    const Vector3 ahead(0, 0, -1);
    const Vector3 target = WeaponAim::Direction(car, 1.0f, 0.5f);

    // No time: the current aim, pulled into the limits.
    ExpectNear(WeaponAim::Slew(car, ahead, target, 0.0f), ahead);
    ExpectNear(WeaponAim::Slew(car, {0, 0, 1}, target, 0.0f), WeaponAim::Direction(car, WeaponAim::YawLimit, 0.0f));
    ExpectNear(WeaponAim::Slew(car, ahead, target, -1.0f), ahead);

    // Yaw and pitch each advance by the same step, 0.4712389 in 0.1 s or about 4.71 rad/s, though
    // their targets of 1.0 and 0.5 differ.
    const AimAngles part = WeaponAim::Angles(car, WeaponAim::Slew(car, ahead, target, 0.1f));
    EXPECT_NEAR(part.Yaw, 0.4712389f, 1e-5f);
    EXPECT_NEAR(part.Pitch, 0.4712389f, 1e-5f);

    // A full second allows about 4.71 radians, far more than needed, so the aim must stop on the
    // target without overshooting.
    ExpectNear(WeaponAim::Slew(car, ahead, target, 1.0f), target);
}

TEST(WeaponAim, AnglesAreTakenOnTheCarsCurrentPose)
{
    Vehicle car = Facing(0.0f);
    const Vector3 aim = WeaponAim::Direction(car, 0.3f, 0.0f);
    car = Facing(0.5f);
    // After a left turn of 0.5 the same world direction lies 0.5 further to the right of the body.
    const Vector3 held = WeaponAim::Slew(car, aim, aim, 0.016f);
    const AimAngles angles = WeaponAim::Angles(car, held);
    EXPECT_NEAR(angles.Yaw, 0.3f + 0.5f, 1e-5f);
}

} // namespace
} // namespace kitmoor
