/*
 * Checks that the box returned by Vehicle::Collider is the one VehicleCollider::Create would build
 * for the same pose. The parameterised test first asks for two poses so that any kept shapes are
 * filled, applies one change, and then compares both poses with fresh boxes. A second test does
 * the comparison after each step of a moving car. Comparisons are made on bits, since a slightly
 * stale box could pass within a tolerance.
 */
#include "core/Vehicle.h"
#include "core/VehicleCollider.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numbers>
#include <ostream>
#include <string>

namespace kitmoor {
namespace {

using testing::BoxObstacle;
using testing::FlatWorld;

constexpr float QuarterTurn = std::numbers::pi_v<float> / 2.0f;

// Unlike ==, this tells 0 from -0 and accepts two NaNs with the same bits.
bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Every bit of the box, so a stale shape cannot hide behind a tolerance.
::testing::AssertionResult SameBox(const VehicleBox& a, const VehicleBox& b)
{
    // Both arrays must list the members in the same order, because a failure reports only the
    // index: field 5, for instance, is HalfWidth.
    const float x[] = {a.Center.X, a.Center.Y, a.Center.Z, a.Bottom, a.Top,     a.HalfWidth,
                       a.HalfLength, a.Right.X, a.Right.Y, a.Rear.X, a.Rear.Y};
    const float y[] = {b.Center.X, b.Center.Y, b.Center.Z, b.Bottom, b.Top,     b.HalfWidth,
                       b.HalfLength, b.Right.X, b.Right.Y, b.Rear.X, b.Rear.Y};
    for (std::size_t i = 0; i < std::size(x); ++i) {
        if (!Same(x[i], y[i])) return ::testing::AssertionFailure() << "field " << i << ": " << x[i] << " vs " << y[i];
    }
    return ::testing::AssertionSuccess();
}

Quaternion Tilted() { return Quaternion::CreateFromYawPitchRoll(0.4f, 0.3f, -0.2f); }

// Forward is -z at identity, and a negative quarter turn about x swings it to straight down.
Quaternion NoseDown() { return Quaternion::CreateFromAxisAngle(Vector3::UnitX, -QuarterTurn); }

struct PoseChange {
    const char* name;
    std::function<void(Vehicle&)> apply;
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const PoseChange& change, std::ostream* out) { *out << change.name; }

// Covers direct writes to pose and size fields as well as changes made through ProjectileImpact,
// Reset and copying. A new field that affects the box needs an entry here.
const PoseChange Changes[] = {
    {"position", [](Vehicle& car) { car.Position += Vector3(0.5f, 0.25f, -1.0f); }},
    {"negative zero position", [](Vehicle& car) { car.Position = Vector3(-0.0f, -0.0f, -0.0f); }},
    {"orientation", [](Vehicle& car) { car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, 1.1f); }},
    {"orientation sign", [](Vehicle& car) { car.Orientation = -car.Orientation; }},
    {"nose down", [](Vehicle& car) { car.Orientation = NoseDown(); }},
    {"yaw while nose down",
     [](Vehicle& car) {
         // The box is requested between the two writes, so a shape for this orientation already
         // exists when Yaw alone changes. With the nose straight down the footprint takes its
         // direction from Yaw, so a lookup by orientation alone would return the old one.
         car.Orientation = NoseDown();
         (void)car.Collider();
         car.Yaw = 1.3f;
     }},
    {"width", [](Vehicle& car) { car.ColliderWidth = 0.9f; }},
    {"height", [](Vehicle& car) { car.ColliderHeight = 0.5f; }},
    {"length", [](Vehicle& car) { car.ColliderLength = 1.6f; }},
    {"offset", [](Vehicle& car) { car.ColliderOffset = Vector3(0.1f, 0.3f, -0.2f); }},
    {"third orientation",
     [](Vehicle& car) {
         (void)car.Collider(std::nullopt, Quaternion::Identity);
         (void)car.Collider(std::nullopt, NoseDown());
         // Two other orientations were requested just before, so this one has to displace a kept
         // shape without being mistaken for it.
         car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitZ, 0.6f);
     }},
    {"hit", [](Vehicle& car) { car.ProjectileImpact(Vector3(1.0f, 0.0f, 0.2f), car.Position, 1.2f); }},
    {"reset", [](Vehicle& car) { car.Reset(); }},
    {"copy then change",
     [](Vehicle& car) {
         // The copy is made from a car whose shapes are already filled. Whatever travels with it
         // must not outlive the new orientation, in either direction of the assignment.
         Vehicle copy = car;
         copy.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, -0.8f);
         car = copy;
     }},
};

// The leading colons are required: inside kitmoor, plain testing means kitmoor::testing, not
// GoogleTest.
class ColliderCache : public ::testing::TestWithParam<PoseChange> {};

TEST_P(ColliderCache, GivesTheFreshBoxAfterThePoseChanges)
{
    Vehicle car;
    car.Position = Vector3(1.0f, 2.0f, 3.0f);
    car.Orientation = Tilted();
    car.Yaw = 0.4f;
    const Vector3 start(-2.0f, 0.5f, 4.0f);
    // Both entries warm: the car's own pose and another one.
    (void)car.Collider();
    (void)car.Collider(start, Quaternion::Identity);

    // The change has to come after the two warming calls; applied earlier, it would meet nothing
    // stale and the test would prove little.
    GetParam().apply(car);

    EXPECT_TRUE(SameBox(car.Collider(), VehicleCollider::Create(car, car.Position, car.Orientation)));
    EXPECT_TRUE(SameBox(car.Collider(start, Quaternion::Identity),
                        VehicleCollider::Create(car, start, Quaternion::Identity)));
    // Asked again, the kept shape answers the same.
    EXPECT_TRUE(SameBox(car.Collider(), VehicleCollider::Create(car, car.Position, car.Orientation)));
}

INSTANTIATE_TEST_SUITE_P(EachKindOfChange, ColliderCache, ::testing::ValuesIn(Changes),
                         [](const ::testing::TestParamInfo<PoseChange>& info) {
                             std::string name;
                             // Test names may not contain spaces, so "nose down" becomes
                             // nose_down.
                             for (const char ch : std::string(info.param.name)) name += ch == ' ' ? '_' : ch;
                             return name;
                         });

TEST(ColliderCache, StepsMatchTheFreshBoxEveryTick)
{
    Vehicle car;
    car.World = FlatWorld();
    car.World->Obstacles.push_back(BoxObstacle(Vector3(-1.0f, 0.0f, -9.0f), Vector3(1.0f, 0.5f, -7.0f)));
    car.Reset();
    Controls c;
    c.Throttle = 1.0f;
    for (int tick = 0; tick < 240; ++tick) {
        // Steering flips every 45 ticks, jumps come at ticks 0, 70, 140 and 210, and roll input
        // switches every 25. The unequal periods mix turning, jumping and rolling over the 4
        // seconds.
        c.Steer = tick % 90 < 45 ? 0.6f : -0.6f;
        c.Jump = tick % 70 == 0;
        c.AirRoll = tick % 50 < 25 ? 1.0f : 0.0f;
        car.Step(c, testing::Tick);
        // A fatal assertion stops at the first tick that differs, before later mismatches bury it.
        ASSERT_TRUE(SameBox(car.Collider(), VehicleCollider::Create(car, car.Position, car.Orientation)))
            << "tick " << tick;
    }
}

} // namespace
} // namespace kitmoor
