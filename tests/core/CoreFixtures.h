/*
 * Supplies the worlds, cars, inputs and scripted driver that the core tests share. A test takes a
 * world from FlatWorld or FeatureWorld, places cars in it, and feeds them Controls tick by tick.
 * Worlds are held by shared_ptr, so cars given the same one see the same obstacles. ScriptedDriver
 * stands in for a player and depends on nothing but its seed, which makes long runs repeatable.
 */
#pragma once

#include "core/Controls.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/Vector3.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/Obstacles.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {

inline constexpr double Tick = 1.0 / 60.0;

// The corners are not put in order here, so tests can pass an inverted box on purpose.
inline PhysicsObstacle BoxObstacle(Vector3 min, Vector3 max, bool solid = true)
{
    PhysicsObstacle obstacle;
    obstacle.Bounds = BoundingBox(min, max);
    obstacle.Solid = solid;
    return obstacle;
}

inline PhysicsObstacle CylinderObstacle(float x, float z, float radius, float bottom, float top)
{
    return Cylinder(x, z, radius, bottom, top);
}

inline std::shared_ptr<PhysicsWorld> FlatWorld(float size = 400.0f)
{
    auto world = std::make_shared<PhysicsWorld>();
    world->Width = size;
    world->Depth = size;
    return world;
}

// A car at its spawn in the world, the way owners set one up.
inline Vehicle CarAt(const std::shared_ptr<PhysicsWorld>& world, Vector3 spawn, float yaw = 0.0f)
{
    Vehicle car;
    car.World = world;
    car.SpawnPosition = spawn;
    car.SpawnYaw = yaw;
    // Reset comes last so that it runs with the world, spawn position and yaw already assigned.
    car.Reset();
    return car;
}

inline Controls Drive(float throttle, float steer = 0.0f)
{
    Controls c;
    c.Throttle = throttle;
    c.Steer = steer;
    return c;
}

inline Controls JumpPress(float steer = 0.0f, float airPitch = 0.0f)
{
    Controls c;
    c.Jump = true;
    c.Steer = steer;
    c.AirPitch = airPitch;
    return c;
}

// Steps a car `steps` times with the same input.
inline void StepFor(Vehicle& car, const Controls& c, int steps, double dt = Tick)
{
    for (int i = 0; i < steps; ++i) car.Step(c, dt);
}

// A small arena with one of every feature: walls, a platform, a pillar, a floor tile, a ramp, a pad.
inline std::shared_ptr<PhysicsWorld> FeatureWorld()
{
    return std::make_shared<PhysicsWorld>(
        50.0f, 50.0f, 0.0f,
        std::vector<PhysicsObstacle>{BoxObstacle({-9.0f, 0.0f, -0.5f}, {-5.0f, 1.5f, 2.5f}),
                                     BoxObstacle({6.5f, 0.0f, -5.5f}, {9.5f, 1.2f, -0.5f}),
                                     CylinderObstacle(-14.0f, -17.0f, 1.5f, 0.0f, 2.0f),
                                     BoxObstacle({10.0f, 0.0f, 8.0f}, {14.0f, 0.3f, 12.0f}, false),
                                     BoxObstacle({-14.5f, 0.0f, 13.0f}, {-9.5f, 1.0f, 15.0f})},
        std::vector<Ramp>{{-18.0f, 12.0f, 4.0f, 6.0f, 1.8f, 0.0f}},
        std::vector<Trampoline>{{17.0f, 4.0f, 1.8f, 0.0f, 11.0f}});
}

// Varied scripted input from a fixed-seed generator: driving, steering, jumps, dodges, boost.
class ScriptedDriver {
public:
    explicit ScriptedDriver(unsigned seed) : state_(seed) {}

    Controls Next()
    {
        // hold_ starts at 0, so the first call draws an input, which is then repeated for 20 to 79
        // ticks. Throttle falls between -0.6 and 1.6 and Steer between -1.2 and 1.2, so values
        // beyond the unit range occur too.
        if (hold_ == 0) {
            current_ = Controls();
            current_.Throttle = Unit() * 2.2f - 0.6f;
            current_.Steer = Unit() * 2.4f - 1.2f;
            current_.Boost = Unit() < 0.3f;
            current_.Brake = Unit() < 0.15f;
            current_.AirPitch = Unit() * 2.0f - 1.0f;
            // The second draw happens only when the first is below 0.2, so the number of draws per
            // input varies. Reordering these statements changes the whole sequence for a given
            // seed.
            current_.AirRoll = Unit() < 0.2f ? Unit() * 2.0f - 1.0f : 0.0f;
            current_.Stabilize = Unit() < 0.1f;
            jumpAt_ = Unit() < 0.4f ? static_cast<int>(Unit() * 20.0f) : -1;
            hold_ = 20 + static_cast<int>(Unit() * 60.0f);
            age_ = 0;
        }
        Controls c = current_;
        // Jump is pressed for one tick and again 12 ticks later: with jumpAt_ = 5, at ages 5 and
        // 17 if the hold lasts that long. Without the jumpAt_ >= 0 test, the "no jump" value -1
        // would still press at age 11.
        c.Jump = age_ == jumpAt_ || (jumpAt_ >= 0 && age_ == jumpAt_ + 12);
        ++age_;
        --hold_;
        return c;
    }

private:
    float Unit()
    {
        // Unsigned arithmetic wraps by definition, so the sequence is well defined. The low 8 bits
        // are dropped, and the remaining 24 fit a float exactly, so with a 32-bit unsigned the
        // result is at least 0 and stays below 1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }

    unsigned state_;
    Controls current_;
    int hold_ = 0;
    int age_ = 0;
    int jumpAt_ = -1;
};

} // namespace kitmoor::testing
