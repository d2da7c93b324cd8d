// 50 cars at 60 Hz on the practice-sized arena: steps per second, and one 50-car tick as a fraction of
// a 16.7 ms frame, in percent (the "frame_percent" counter).
#include "core/Controls.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "core/VehicleCollider.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using kitmoor::BoundingBox;
using kitmoor::Controls;
using kitmoor::PhysicsObstacle;
using kitmoor::PhysicsWorld;
using kitmoor::Vector3;
using kitmoor::Vehicle;

constexpr int CarCount = 50;
// Tick is the step handed to the simulation and Frame the budget a tick is measured against. They
// are equal here, but changing one does not call for changing the other.
constexpr double Tick = 1.0 / 60.0;
constexpr double Frame = 1.0 / 60.0;

// Turns a centre and a full size into two corners: centre x -7 with width 4 spans -9 to -5. A
// centre y of half the height, as in all the boxes below, puts the bottom at 0.
PhysicsObstacle Box(Vector3 centre, Vector3 size)
{
    PhysicsObstacle obstacle;
    obstacle.Bounds = BoundingBox(centre - size / 2.0f, centre + size / 2.0f);
    return obstacle;
}

std::shared_ptr<PhysicsWorld> PracticeWorld()
{
    return std::make_shared<PhysicsWorld>(
        50.0f, 50.0f, 0.0f,
        std::vector<PhysicsObstacle>{Box({-7, 0.75f, 1}, {4, 1.5f, 3}), Box({8, 0.6f, -3}, {3, 1.2f, 5}),
                                     Box({-14, 1, -17}, {3, 2, 3}), Box({15, 1, 15}, {3, 2, 3}),
                                     Box({-12, 0.5f, 14}, {5, 1, 2})},
        std::vector<kitmoor::Ramp>{{-18, 12, 4, 6, 1.8f, 0}}, std::vector<kitmoor::Trampoline>{{17, 4, 1.8f, 0, 11}});
}

// A field of cars spread over the arena, each with its own steady mix of input.
struct Field {
    // One world is shared by all the cars.
    std::shared_ptr<PhysicsWorld> world = PracticeWorld();
    std::vector<Vehicle> cars{CarCount};
    std::vector<Controls> controls{CarCount};
    long long tick = 0;

    Field()
    {
        for (int i = 0; i < CarCount; ++i) {
            Vehicle& car = cars[i];
            car.World = world;
            // A grid of ten columns 4 apart and five rows 8 apart; the integer division picks the
            // row. Car 23 stands in column 3 of row 2, at x = -8 and z = -2.
            car.SpawnPosition = Vector3(-20.0f + 4.0f * static_cast<float>(i % 10), 0.0f,
                                        -18.0f + 8.0f * static_cast<float>(i / 10));
            car.SpawnYaw = 0.37f * static_cast<float>(i);
            car.Reset();
            // The inputs depend on the index alone, so every run drives the same way: throttle
            // between 0.2 and 1, steering within 0.5 either way, boost for every third car.
            controls[i].Throttle = 0.6f + 0.4f * std::sin(static_cast<float>(i));
            controls[i].Steer = 0.5f * std::cos(1.7f * static_cast<float>(i));
            controls[i].Boost = i % 3 == 0;
        }
    }

    // Moves all the cars first and only then tests the pairs, so a contact test sees every car at
    // the same tick. Each pair is tested once, 50 x 49 / 2 = 1225 tests.
    void Step(bool contacts)
    {
        ++tick;
        for (int i = 0; i < CarCount; ++i) {
            Controls c = controls[i];
            // Two one-tick presses, 14 ticks apart, in every 97. Adding the index staggers the
            // cars: car 0 first jumps at tick 14, car 1 at tick 13.
            c.Jump = (tick + i) % 97 == 0 || (tick + i) % 97 == 14;
            // The steering changes sides every 120 ticks, which is 2 s, and neighbours in the list
            // steer with opposite signs. c is a copy, so the stored input stays as it was.
            c.Steer = (tick / 120 + i) % 2 == 0 ? c.Steer : -c.Steer;
            cars[i].Step(c, Tick);
        }
        if (!contacts) return;
        for (int i = 0; i < CarCount; ++i) {
            for (int j = i + 1; j < CarCount; ++j) {
                benchmark::DoNotOptimize(kitmoor::VehicleCollider::ResolveVehicles(cars[i], cars[j]));
            }
        }
    }
};

void Run(benchmark::State& state, bool contacts)
{
    Field field;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        field.Step(contacts);
        benchmark::ClobberMemory();
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ticks = static_cast<double>(state.iterations());
    // Counts car steps, 50 for each tick, not ticks.
    state.counters["steps_per_second"] = benchmark::Counter(ticks * CarCount, benchmark::Counter::kIsRate);
    // For example, 10,000 ticks in 2 s are 0.2 ms a tick, or 1.2 % of the frame.
    state.counters["frame_percent"] = 100.0 * elapsed / ticks / Frame;
}

void Tick50Cars(benchmark::State& state) { Run(state, false); }

// As the offline match does it: every pair of cars is tested for contact each tick.
void Tick50CarsWithContacts(benchmark::State& state) { Run(state, true); }

BENCHMARK(Tick50Cars)->UseRealTime();
BENCHMARK(Tick50CarsWithContacts)->UseRealTime();

} // namespace
