#pragma once

#include "core/Vehicle.h"
#include "shared/catalog/CatalogData.h"
#include "shared/match/Arena.h"
#include "shared/match/SharedRandom.h"
#include "tests/fixtures/ArenaFixture.h"
#include "tests/fixtures/RuptureLayoutWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace kitmoor::testing {

// The tops of the rupture fixture's tiles: high enough that the kill height (16 below) comes before
// the depth at which a car resets itself (y = −5).
inline constexpr float RuptureFloorHeight = 14.0f;

// Six platforms of 5 × 5 tiles of 2 along −z, touching, at RuptureFloorHeight. A ground above the
// kill height catches every car that drops off the floor; one below lets cars fall out.
inline RuptureLayoutWriter RuptureFloor(const std::string& mapId, float groundHeight)
{
    RuptureLayoutWriter writer;
    writer.MapId = mapId;
    writer.Base = RuptureFloorHeight;
    writer.Spacing = 10.0f;
    writer.GroundHeight = groundHeight;
    return writer;
}

// A runtime data folder with "garden" (60 × 60) and "rupture-void" (a ground that catches falls),
// and the process-wide generator fixed for the test.
class ArenaStepTest : public ::testing::Test {
protected:
    ArenaStepTest()
    {
        WriteArenaMap(folder_.Path(), "garden", 60.0f);
        RuptureFloor("rupture-void", 0.0f).Write(folder_.Path());
        CatalogData::SetDefaultPathForTesting(folder_.Path());
        SharedRandom::SetSource([this]() {
            draws_ += 1;
            state_ = state_ * 1664525u + 1013904223u;
            return static_cast<double>(state_ >> 8) / 16777216.0;
        });
    }

    ~ArenaStepTest() override
    {
        SharedRandom::SetSource({});
        CatalogData::SetDefaultPathForTesting(std::nullopt);
    }

    // Every car driven by nobody: neutral input, no aim.
    static void Idle(Arena& arena)
    {
        arena.ExternalDriver = [](Vehicle&) { return std::optional<DriverCommand>(DriverCommand{}); };
    }

    const TempFolder& Folder() const { return folder_; }
    int Draws() const { return draws_; }

private:
    TempFolder folder_;
    std::uint32_t state_ = 12345u;
    int draws_ = 0;
};

inline bool Finite(Vector3 v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

// No NaN or infinity in the car's motion state.
inline bool Sound(const Vehicle& car)
{
    return Finite(car.Position) && Finite(car.Velocity) && Finite(car.AngularVelocity) && Finite(car.ImpactSpin) &&
           Finite(car.AimDirection) && std::isfinite(car.Orientation.X) && std::isfinite(car.Orientation.Y) &&
           std::isfinite(car.Orientation.Z) && std::isfinite(car.Orientation.W) && std::isfinite(car.Yaw) &&
           std::isfinite(car.Nitro) && std::isfinite(car.RuptureDamage);
}

inline bool AllSound(const Arena& arena)
{
    if (!Sound(*arena.Player)) return false;
    for (const auto& target : arena.Targets) {
        if (!Sound(*target->Vehicle)) return false;
    }
    return true;
}

} // namespace kitmoor::testing
