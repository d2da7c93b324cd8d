/*
 * Plays simulated matches with bots on the shipped maps, one test case for each fitting pair of
 * mode and map. The fixture installs a repeatable random source before the arena is built, and the
 * test then sets the arena up, steps it at a fixed rate and checks the cars after each step.
 * Totals gathered on the way, such as distance, shots and landings, show at the end that the match
 * was really played.
 */
#include "shared/match/Arena.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/OnlineMap.h"
#include "shared/match/SharedRandom.h"
#include "tests/content_maps/ContentMapsSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

constexpr float Dt = 1.0f / 60.0f;
constexpr double MatchSeconds = 60.0;

struct MatchCase {
    std::string Mode;
    std::string Map;

    // GoogleTest prints the parameter through this operator, so a failing case names its mode and
    // map.
    friend std::ostream& operator<<(std::ostream& os, const MatchCase& c) { return os << c.Mode << " on " << c.Map; }
};

// Every mode on every map it fits.
std::vector<MatchCase> FittingMatches()
{
    std::vector<MatchCase> cases;
    for (const std::string mode : {"ffa", "battle", "chase", "rupture"}) {
        for (const std::string& map : AllMaps) {
            // ForMode gives back the same id when the map suits the mode. Three modes on three
            // plain maps plus rupture on its two maps make 11 cases.
            if (OnlineMap::ForMode(map, mode) == map) cases.push_back({mode, map});
        }
    }
    return cases;
}

bool Finite(Vector3 v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

// The player has index 0 and the targets follow. The pointers do not own the cars, so the arena
// must outlive the list.
std::vector<const Vehicle*> Cars(const Arena& arena)
{
    std::vector<const Vehicle*> cars{arena.Player.get()};
    for (const auto& target : arena.Targets) cars.push_back(target->Vehicle.get());
    return cars;
}

// The process-wide generator (powerup kinds, collapse order) repeats, so a failure reproduces.
class BotMatchTest : public ShippedMapsTest, public ::testing::WithParamInterface<MatchCase> {
protected:
    BotMatchTest()
    {
        SharedRandom::SetSource([this]() {
            // The unsigned arithmetic wraps at 32 bits. From 2026 the first state is 91264577; its
            // upper 24 bits are 356502, which gives about 0.0212.
            state_ = state_ * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves at most 16777215, so the result stays below 1.
            return static_cast<double>(state_ >> 8) / 16777216.0;
        });
    }
    // The installed function holds a pointer to this fixture, so it must be removed before the
    // fixture is gone.
    ~BotMatchTest() override { SharedRandom::SetSource({}); }

private:
    // GoogleTest builds a new fixture for each case, so every match starts from this same state.
    std::uint32_t state_ = 2026u;
};

TEST_P(BotMatchTest, RunsAMinuteWithEveryCarSoundAndInBounds)
{
    const MatchCase& match = GetParam();
    Arena arena;
    arena.Mode = match.Mode;
    arena.BotsEnabled = true;
    // The round limit is ten times the simulated minute, so it cannot end the match inside the
    // loop.
    arena.RoundLength = 600.0;
    arena.KillTarget = 1000;
    arena.SelectMap(match.Map);
    ASSERT_EQ(arena.MapId(), match.Map);
    const std::vector<const Vehicle*> cars = Cars(arena);
    std::vector<Vector3> starts;
    for (const Vehicle* car : cars) starts.push_back(car->Position);
    const PhysicsWorld& world = *arena.World;
    const bool rupture = match.Mode == "rupture";

    std::vector<float> travelled(cars.size(), 0.0f);
    // Dt as a float is slightly above 1/60, so the quotient falls just short of 3600 and the cast
    // gives 3599 ticks.
    const int ticks = static_cast<int>(MatchSeconds / Dt);
    for (int tick = 1; tick <= ticks && !arena.Finished(); ++tick) {
        arena.Step(Controls{}, Dt);
        for (std::size_t i = 0; i < cars.size(); ++i) {
            const Vehicle& car = *cars[i];
            ASSERT_TRUE(Finite(car.Position) && Finite(car.Velocity) && Finite(car.AngularVelocity) &&
                        std::isfinite(car.Yaw) && std::isfinite(car.Orientation.W))
                << "car " << i << " at tick " << tick;
            // Cars out of play must still hold finite values, but they are exempt from the bounds
            // and add no distance.
            if (car.Disabled || car.Eliminated) continue;
            // The world is centred on the origin, so the limit is half its width; 0.01 allows for
            // rounding.
            ASSERT_LE(std::fabs(car.Position.X), world.Width / 2.0f + 0.01f) << "car " << i << " at tick " << tick;
            ASSERT_LE(std::fabs(car.Position.Z), world.Depth / 2.0f + 0.01f) << "car " << i << " at tick " << tick;
            ASSERT_GE(car.Position.Y, world.GroundHeight - 0.5f) << "car " << i << " at tick " << tick;
            if (rupture) {
                // A car under the kill height has fallen and is out of play by the end of the step.
                ASSERT_GE(car.Position.Y, arena.RuptureFloor->KillHeight()) << "car " << i << " at tick " << tick;
            }
            // This keeps the farthest straight-line distance from the start, so circling on one
            // spot does not count as travel.
            travelled[i] = std::max(travelled[i], Vector3::Distance(car.Position, starts[i]));
        }
    }
    // A rupture match may end sooner by its own rules, with one car or none left on the floor.
    if (rupture && arena.Finished()) {
        EXPECT_TRUE(arena.Round->Rupture->Reason == "last-survivor" || arena.Round->Rupture->Reason == "all-eliminated");
        EXPECT_GE(arena.Elapsed, 30.0f);
    } else {
        EXPECT_GE(arena.Elapsed, MatchSeconds - 4.0) << "the match ran its minute";
    }
    int moved = 0;
    for (const float distance : travelled) moved += distance > 5.0f ? 1 : 0;
    // The player sits idle; the bots drive.
    EXPECT_GE(moved, static_cast<int>(cars.size()) / 2) << "the bots drive around the map";
    if (rupture) {
        // The floor moves a platform on every 16.8 s, and cars make it across the gaps.
        EXPECT_GE(arena.RuptureFloor->StageIndex, static_cast<int>(arena.Elapsed / 16.8));
        EXPECT_GT(arena.Round->Rupture->Landings, 0);
    } else {
        EXPECT_GT(arena.BotShots, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedMaps, BotMatchTest, ::testing::ValuesIn(FittingMatches()),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                             std::string name = info.param.Mode + "_" + info.param.Map;
                             // GoogleTest names may hold only letters, digits and underscores, so
                             // "rupture_rupture-void" becomes "rupture_rupture_void".
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

} // namespace
} // namespace kitmoor::testing
