/*
 * Covers the oriented box around a car and what happens when that box meets obstacles, other cars
 * or projectiles. Collider turns a pose into a footprint plus a bottom and top, Overlaps tests it
 * against an obstacle, and ResolveVehicles pushes two cars apart and exchanges velocity between
 * them. Cars under test upright measure 0.598 by 0.82 by 1.058, and most expected numbers follow
 * from those sizes. The last tests cover ProjectileImpact, which turns a hit into spin and an
 * immediate tilt.
 */
#include "core/VehicleCollider.h"
#include "core/Vehicle.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kitmoor {
namespace {

using testing::BoxObstacle;
using testing::CarAt;
using testing::CylinderObstacle;
using testing::FlatWorld;

constexpr float QuarterTurn = std::numbers::pi_v<float> / 2.0f;

TEST(VehicleCollider, UprightCarGetsItsColliderSizes)
{
    // Position is the bottom of an upright car, not its middle: with y = 1 the box runs from 1 to
    // 1.82 and its centre sits at 1.41. Rear and Right are ground directions, holding x and z.
    Vehicle car;
    car.Position = Vector3(2.0f, 1.0f, -3.0f);
    const VehicleBox box = car.Collider();
    EXPECT_FLOAT_EQ(box.Center.X, 2.0f);
    EXPECT_FLOAT_EQ(box.Center.Y, 1.41f);
    EXPECT_FLOAT_EQ(box.Center.Z, -3.0f);
    EXPECT_FLOAT_EQ(box.Bottom, 1.0f);
    EXPECT_FLOAT_EQ(box.Top, 1.82f);
    EXPECT_FLOAT_EQ(box.HalfWidth, 0.299f);
    EXPECT_FLOAT_EQ(box.HalfLength, 0.529f);
    EXPECT_EQ(box.Rear, Vector2(0.0f, 1.0f));
    EXPECT_EQ(box.Right, Vector2(1.0f, 0.0f));
}

TEST(VehicleCollider, ACarPointingStraightDownKeepsAFootprintAlongItsLastYaw)
{
    Vehicle car;
    car.Yaw = 0.7f;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitX, -QuarterTurn);
    const VehicleBox box = car.Collider();
    // Pointing straight down, the car's long axis has no horizontal part to give a heading, so the
    // footprint falls back to Yaw: (sin 0.7, cos 0.7). The car's length of 1.058 becomes the
    // height of the box.
    EXPECT_NEAR(box.Rear.X, std::sin(0.7f), 1e-6f);
    EXPECT_NEAR(box.Rear.Y, std::cos(0.7f), 1e-6f);
    EXPECT_NEAR(box.Top - box.Bottom, 1.058f, 1e-5f);
    EXPECT_GE(box.HalfWidth, 0.04f);
    EXPECT_GE(box.HalfLength, 0.04f);
    // The pose given overrides the car's own.
    const VehicleBox level = car.Collider(Vector3(5.0f, 0.0f, 0.0f), Quaternion::Identity);
    EXPECT_FLOAT_EQ(level.Center.X, 5.0f);
    EXPECT_FLOAT_EQ(level.Top - level.Bottom, 0.82f);
}

TEST(VehicleCollider, OverlapScaleIsClampedAndHalfSizesKeepAFloor)
{
    Vehicle car;
    const VehicleBox box = car.Collider();
    struct Case {
        float x, scale;
        bool overlaps;
    };
    // The pillar overlaps while its offset is below the scaled half width plus its radius of 0.1.
    // At scale 1 the limit is 0.299 + 0.1 = 0.399, so 0.39 hits and 0.41 misses; at 0.5 it drops
    // to 0.2495. At 0.1 the half width would be 0.0299, but the floor of 0.04 moves the limit to
    // 0.14, where an exact touch is no overlap.
    const Case cases[] = {
        {0.39f, 1.0f, true},  {0.39f, 5.0f, true},  {0.39f, 0.5f, false}, {0.41f, 1.0f, false},
        {0.13f, 0.1f, true},  {0.13f, 0.0f, true},  {0.14f, 0.0f, false}, {0.14f, 0.1f, false},
    };
    for (const Case& c : cases) {
        const PhysicsObstacle pillar = CylinderObstacle(c.x, 0.0f, 0.1f, 0.0f, 1.0f);
        EXPECT_EQ(VehicleCollider::Overlaps(box, pillar, 0.0f, c.scale), c.overlaps) << c.x << " at " << c.scale;
    }
}

TEST(VehicleCollider, ACarAtAnAngleIsSeparatedFromABoxByItsOwnAxis)
{
    Vehicle car;
    car.Yaw = std::numbers::pi_v<float> / 4.0f;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, car.Yaw);
    const PhysicsObstacle box = BoxObstacle({0, 0, 0}, {1, 1, 1});
    // Its long axis points at the box's corner: the world axes overlap from 0.374 to 0.585 of offset,
    // but only the car's rear axis sees the gap.
    car.Position = Vector3(-0.3f, 0.0f, -0.3f);
    // The centre is 0.3 * √2 = 0.424 from the corner along the car's long axis, less than the half
    // length of 0.529.
    EXPECT_TRUE(VehicleCollider::Overlaps(car.Collider(), box, 0.0f, 1.0f));
    car.Position = Vector3(-0.45f, 0.0f, -0.45f);
    // Now the distance is 0.636, which leaves a gap of about 0.107 on that axis. Testing the world
    // axes alone would report a hit here. The margin of 0.2 in the next check is larger than the
    // gap, so the overlap returns.
    EXPECT_FALSE(VehicleCollider::Overlaps(car.Collider(), box, 0.0f, 1.0f));
    EXPECT_TRUE(VehicleCollider::Overlaps(car.Collider(), box, 0.2f, 1.0f));
}

TEST(VehicleCollider, ALongThinBoxReachesFarOnlyAlongItsLongSide)
{
    // The upright car reaches 0.299 across x and 0.529 along z.
    const PhysicsObstacle alongX = BoxObstacle({-5.0f, 0.0f, -0.5f}, {5.0f, 1.0f, 0.5f});
    const PhysicsObstacle alongZ = BoxObstacle({-0.5f, 0.0f, -5.0f}, {0.5f, 1.0f, 5.0f});
    struct Case {
        // A pointer lets the failure message tell which of the two boxes was used by comparing
        // addresses.
        const PhysicsObstacle* box;
        Vector3 position;
        bool overlaps;
    };
    // Each pair brackets the point of contact. Beside the end of the x box, 5.25 - 0.299 = 4.951
    // is still inside its edge at 5, while 5.35 gives 5.051 and misses. Along z the car's half
    // length counts instead: 1.0 - 0.529 = 0.471 is inside 0.5.
    const Case cases[] = {
        {&alongX, {5.25f, 0, 0}, true},  {&alongX, {5.35f, 0, 0}, false},
        {&alongX, {0, 0, 1.0f}, true},   {&alongX, {0, 0, 1.06f}, false},
        {&alongZ, {0.75f, 0, 0}, true},  {&alongZ, {0.85f, 0, 0}, false},
        {&alongZ, {0, 0, 5.5f}, true},   {&alongZ, {0, 0, 5.56f}, false},
    };
    for (const Case& c : cases) {
        Vehicle car;
        car.Position = c.position;
        EXPECT_EQ(VehicleCollider::Overlaps(car.Collider(), *c.box, 0.0f, 1.0f), c.overlaps)
            << (c.box == &alongX ? "along x" : "along z") << " at " << c.position.X << ", " << c.position.Z;
    }
}

// The cars stand 0.5 apart in x with half widths of 0.299 each, so they overlap by 0.098. world
// must stay declared before the cars, because members are initialised in that order and both cars
// use it. GoogleTest builds a new fixture for each test, so moved cars do not carry over.
class VehicleContacts : public ::testing::Test {
protected:
    std::shared_ptr<PhysicsWorld> world = FlatWorld();
    Vehicle a = CarAt(world, {0, 0, 0});
    Vehicle b = CarAt(world, {0.5f, 0, 0});
};

TEST_F(VehicleContacts, OverlappingCarsAreSeparatedAlongTheShallowAxis)
{
    const auto contact = VehicleCollider::ResolveVehicles(a, b);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->A, &a);
    EXPECT_EQ(contact->B, &b);
    EXPECT_EQ(contact->ClosingSpeed, 0.0f);
    // The overlap of 0.098 is shared equally, 0.049 each, along x because the overlap in z is a
    // full car length. The contact point is halfway between the original centres.
    EXPECT_NEAR(a.Position.X, -0.049f, 1e-6f);
    EXPECT_NEAR(b.Position.X, 0.549f, 1e-6f);
    EXPECT_EQ(a.Position.Z, 0.0f);
    EXPECT_GE(b.Position.X - a.Position.X, 0.598f - 1e-6f);
    // Separating cars exchange nothing.
    EXPECT_EQ(a.Velocity, Vector3::Zero);
    EXPECT_EQ(b.Velocity, Vector3::Zero);
    EXPECT_NEAR(contact->Position.X, 0.25f, 1e-6f);
    EXPECT_NEAR(contact->Position.Y, 0.41f, 1e-6f);
}

TEST_F(VehicleContacts, ApproachingCarsBounceWithRestitution)
{
    a.Velocity = Vector3(2.0f, 0.0f, 0.0f);
    b.Velocity = Vector3(-2.0f, 0.0f, 0.0f);
    const auto contact = VehicleCollider::ResolveVehicles(a, b);
    ASSERT_TRUE(contact);
    EXPECT_FLOAT_EQ(contact->ClosingSpeed, 4.0f);
    EXPECT_FLOAT_EQ(a.ImpactSpeed, 4.0f);
    EXPECT_FLOAT_EQ(b.ImpactSpeed, 4.0f);
    // The cars close at 4 and part at 1.4, a restitution of 0.35. Each velocity therefore changes
    // by 4 * 1.35 / 2 = 2.7, taking 2 to -0.7.
    EXPECT_NEAR(a.Velocity.X, -0.7f, 1e-5f);
    EXPECT_NEAR(b.Velocity.X, 0.7f, 1e-5f);
    EXPECT_GT(a.ImpactSpin.LengthSquared(), 0.0f);
    EXPECT_GT(b.ImpactSpin.LengthSquared(), 0.0f);
}

TEST_F(VehicleContacts, AShieldedCarTakesAFractionOfTheImpulse)
{
    a.Velocity = Vector3(2.0f, 0.0f, 0.0f);
    b.Velocity = Vector3(-2.0f, 0.0f, 0.0f);
    b.ShieldTime = 1.0f;
    ASSERT_TRUE(VehicleCollider::ResolveVehicles(a, b));
    // The shield scales only what its own car receives: b changes by 2.7 * 0.28 = 0.756, while a
    // still gets the full 2.7. The two velocity changes are therefore no longer equal and
    // opposite.
    EXPECT_NEAR(2.0f - a.Velocity.X, 2.7f, 1e-5f);
    EXPECT_NEAR(b.Velocity.X + 2.0f, 2.7f * 0.28f, 1e-5f);
    EXPECT_LT(b.ImpactSpin.Length(), a.ImpactSpin.Length());
}

TEST_F(VehicleContacts, NoContactWithoutOverlapOrForGhostsAndDisabledCars)
{
    struct Case {
        const char* name;
        void (*setUp)(Vehicle& a, Vehicle& b);
    };
    // The first two cases sit exactly at the limits, a full width of 0.598 apart and a full height
    // of 0.82 up, and show that touching is no contact. In the other two the boxes do overlap, and
    // only the state of one car prevents it.
    const Case cases[] = {
        {"touching footprints", [](Vehicle&, Vehicle& b) { b.Position = Vector3(0.598f, 0, 0); }},
        {"on the roof", [](Vehicle&, Vehicle& b) { b.Position = Vector3(0.2f, 0.82f, 0); }},
        {"ghost", [](Vehicle& a, Vehicle&) { a.GhostTime = 0.5f; }},
        {"disabled", [](Vehicle&, Vehicle& b) { b.Disabled = true; }},
    };
    for (const Case& c : cases) {
        // Working on copies keeps one case from affecting the next. The second car moves at -3,
        // towards the first, so an unwanted resolution would show in its velocity too.
        Vehicle first = a;
        Vehicle second = b;
        second.Velocity = Vector3(-3.0f, 0.0f, 0.0f);
        c.setUp(first, second);
        const Vector3 before = second.Position;
        EXPECT_FALSE(VehicleCollider::ResolveVehicles(first, second)) << c.name;
        EXPECT_EQ(first.Position, Vector3::Zero) << c.name;
        EXPECT_EQ(second.Position, before) << c.name;
        EXPECT_EQ(second.Velocity, Vector3(-3.0f, 0.0f, 0.0f)) << c.name;
    }
}

TEST(VehicleContact, ComparesCarsByIdentity)
{
    const testing::CultureScope culture("C");
    Vehicle a;
    Vehicle b;
    const VehicleContact contact{&a, &b, 1.5f, Vector3(1, 2, 3)};
    EXPECT_EQ(contact, (VehicleContact{&a, &b, 1.5f, Vector3(1, 2, 3)}));
    // The copy holds the same values but lives at another address, and contacts compare the
    // addresses.
    Vehicle copy = a;
    EXPECT_NE(contact, (VehicleContact{&copy, &b, 1.5f, Vector3(1, 2, 3)}));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(contact.ToString().rfind("VehicleContact { A = ", 0), 0u);
    EXPECT_NE(contact.ToString().find("ClosingSpeed = 1.5, Position = "), std::string::npos);
}

TEST(ImpactSpin, AHitFromTheRightAtMidHeightRollsTheCar)
{
    struct Case {
        float strength, roll;
    };
    // Roll grows faster than strength: 1.6 times 3.4 would be 5.44, but 8.4 is expected.
    const Case cases[] = {{1.0f, 3.4f}, {1.6f, 8.4f}};
    for (const Case& c : cases) {
        Vehicle car;
        const VehicleBox box = car.Collider();
        // The push runs straight through the centre of the box, so the plain lever arm gives no
        // turning force, yet the car must still roll about z and not pitch or yaw.
        car.ProjectileImpact(Vector3(-1, 0, 0), box.Center + Vector3(box.HalfWidth, 0, 0), c.strength);
        EXPECT_NEAR(car.ImpactSpin.X, 0.0f, 1e-6f);
        EXPECT_NEAR(car.ImpactSpin.Y, 0.0f, 1e-6f);
        EXPECT_NEAR(car.ImpactSpin.Z, c.roll, 1e-5f);
        EXPECT_LT(car.Uprightness, 1.0f);  // the immediate kick
    }
}

TEST(ImpactSpin, IgnoredWhileImmuneOrDisabledOrWithoutDirection)
{
    Vehicle immune;
    immune.DamageImmunityTime = 0.5f;
    Vehicle disabled;
    disabled.Disabled = true;
    Vehicle still;
    immune.ProjectileImpact(Vector3(1, 0, 0), Vector3::Zero, 1.0f);
    disabled.ProjectileImpact(Vector3(1, 0, 0), Vector3::Zero, 1.0f);
    // A direction of length 0.0001 is too short to count as one, so the hit is dropped even though
    // this car is neither immune nor disabled.
    still.ProjectileImpact(Vector3(0.0001f, 0, 0), Vector3::Zero, 1.0f);
    for (const Vehicle* car : {&immune, &disabled, &still}) {
        EXPECT_EQ(car->ImpactSpin, Vector3::Zero);
        // A hit that is accepted tilts the car at once, so an unchanged orientation shows that it
        // was refused before any part of it applied.
        EXPECT_EQ(car->Orientation, Quaternion::Identity);
    }
}

} // namespace
} // namespace kitmoor
