/*
 * Runs the same four-car match twice and requires bit-identical results. Simulate builds its own
 * world, cars and seeded drivers, so the two runs share no state. In each tick the cars step and
 * aim one after another, then the pairs are resolved, then positions are folded into a running
 * hash. The hash catches a difference at any tick in the values it covers, while StateBits
 * compares the final cars in much more detail. Event counters confirm that the run did more than
 * drive in empty space.
 */
#include "core/Vehicle.h"
#include "core/VehicleCollider.h"
#include "core/WeaponAim.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kitmoor {
namespace {

using testing::FeatureWorld;
using testing::ScriptedDriver;
using testing::Tick;

// Copies the raw bytes of a value, so T must be trivially copyable and free of padding, whose
// bytes could differ between equal values. That is why vectors are appended by component and not
// as whole objects.
template <typename T>
void Append(std::vector<std::uint8_t>& bits, const T& value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    bits.insert(bits.end(), bytes, bytes + sizeof(T));
}

// Every simulated value of a car, field by field (no padding).
std::vector<std::uint8_t> StateBits(const Vehicle& car)
{
    std::vector<std::uint8_t> bits;
    for (const Vector3& v : {car.Position, car.Velocity, car.AngularVelocity, car.ImpactSpin, car.TipAxis,
                             car.AimDirection}) {
        Append(bits, v.X);
        Append(bits, v.Y);
        Append(bits, v.Z);
    }
    for (const float q : {car.Orientation.X, car.Orientation.Y, car.Orientation.Z, car.Orientation.W}) Append(bits, q);
    for (const float f : {car.Yaw, car.Pitch, car.Roll, car.ThrottleState, car.SteerState, car.ForwardSpeed,
                          car.LateralSpeed, car.Skid, car.WheelSpin, car.Distance, car.TopSpeedMultiplier, car.Nitro,
                          car.Uprightness, car.GroundHeight, car.AirTime, car.LandedAirTime, car.ImpactSpeed,
                          car.RespawnTime, car.FireReload, car.WallHitCooldown, car.DamageImmunityTime, car.GhostTime,
                          car.OverchargeTime, car.ShieldTime, car.HomingTime}) {
        Append(bits, f);
    }
    for (const double d : {car.JumpBuffer, car.CoyoteTime, car.AirActionTime, car.DodgeSpinTime, car.DodgeTime}) {
        Append(bits, d);
    }
    for (const bool b : {car.Boosting, car.Drifting, car.Grounded, car.OnWheels, car.Jumped, car.AirActionReady,
                         car.Disabled}) {
        Append(bits, b);
    }
    Append(bits, car.Health);
    Append(bits, car.FireCharges);
    return bits;
}

struct RunResult {
    std::vector<std::vector<std::uint8_t>> finalBits;
    // Starting value of the running hash; both runs need the same one for their results to be
    // comparable.
    std::uint64_t trajectory = 1469598103934665603ull;
    int jumps = 0;
    int airborneSteps = 0;
    int boosts = 0;
    int contacts = 0;
    int hardImpacts = 0;
};

// Four scripted cars in the feature arena, stepped and resolved the way an offline match does.
RunResult Simulate(int steps)
{
    const auto world = FeatureWorld();
    std::vector<Vehicle> cars(4);
    std::vector<ScriptedDriver> drivers;
    const Vector3 spawns[] = {{0, 0, 12}, {0, 0, -10}, {-15, 0, -5}, {14, 0, -14}};
    for (int i = 0; i < 4; ++i) {
        cars[i].World = world;
        cars[i].SpawnPosition = spawns[i];
        cars[i].SpawnYaw = 0.7f * static_cast<float>(i);
        cars[i].Reset();
        // The four seeds are 977, 1008, 1039 and 1070, so the cars drive differently from each
        // other but identically in both runs.
        drivers.emplace_back(977u + 31u * static_cast<unsigned>(i));
    }

    RunResult result;
    for (int step = 0; step < steps; ++step) {
        for (int i = 0; i < 4; ++i) {
            Vehicle& car = cars[i];
            car.Step(drivers[i].Next(), Tick);
            // Each car aims at the next one, and the last aims at car 0. Cars 0 to 2 see a target
            // that has not stepped yet this tick, while car 3 sees one that has, so the loop order
            // is part of the result.
            car.AimDirection = WeaponAim::Slew(car, car.AimDirection, cars[(i + 1) % 4].Position - car.Position,
                                               static_cast<float>(Tick));
            result.jumps += car.Jumped;
            result.airborneSteps += !car.Grounded;
            result.boosts += car.Boosting;
            result.hardImpacts += car.ImpactSpeed > 3.0f;
        }
        // Contacts wait until all cars have stepped. Starting j at i + 1 visits each of the 6
        // pairs once, in a fixed order; resolving moves cars, so another order could give another
        // outcome.
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                result.contacts += VehicleCollider::ResolveVehicles(cars[i], cars[j]).has_value();
            }
        }
        for (const Vehicle& car : cars) {
            for (const float value : {car.Position.X, car.Position.Y, car.Position.Z, car.Orientation.W}) {
                // Copying the bits keeps differences that float comparison hides, such as 0
                // against -0. Because each word is xored in before the multiply, the order of the
                // words matters as well as their values.
                std::uint32_t word;
                std::memcpy(&word, &value, sizeof word);
                result.trajectory = (result.trajectory ^ word) * 1099511628211ull;
            }
        }
    }
    for (const Vehicle& car : cars) result.finalBits.push_back(StateBits(car));
    return result;
}

TEST(VehicleDeterminism, TwoIdenticalRunsGiveIdenticalBits)
{
    // 10000 ticks are about 167 seconds of play, or 40000 car steps.
    const RunResult first = Simulate(10000);
    const RunResult second = Simulate(10000);
    EXPECT_EQ(first.trajectory, second.trajectory);
    ASSERT_EQ(first.finalBits.size(), second.finalBits.size());
    for (std::size_t i = 0; i < first.finalBits.size(); ++i) EXPECT_EQ(first.finalBits[i], second.finalBits[i]) << i;

    // The run went through the interesting paths, so the comparison means something.
    EXPECT_GT(first.jumps, 100);
    // The counters sum over all four cars and count steps on which the condition holds, so one
    // long flight adds many airborne steps.
    EXPECT_GT(first.airborneSteps, 1000);
    EXPECT_GT(first.boosts, 1000);
    EXPECT_GT(first.contacts, 5);
    EXPECT_GT(first.hardImpacts, 20);
}

} // namespace
} // namespace kitmoor
