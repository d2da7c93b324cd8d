// A* over the bots' grid (cell 1.7, clearance 0.78) on a 200 x 200 arena, larger than any shipped map,
// in its worst cases: a goal sealed off from the start, so the search drains every reachable cell, and a
// serpentine course that forces the longest path across the whole grid. "paths_per_second" is the rate.
#include "core/PhysicsObstacle.h"
#include "core/PhysicsWorld.h"
#include "shared/match/GridNavigator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using kitmoor::BoundingBox;
using kitmoor::GridNavigator;
using kitmoor::PhysicsObstacle;
using kitmoor::PhysicsWorld;
using kitmoor::Vector3;

constexpr float Size = 200.0f;

PhysicsObstacle Wall(float minX, float minZ, float maxX, float maxZ)
{
    PhysicsObstacle obstacle;
    obstacle.Bounds = BoundingBox(Vector3(minX, 0.0f, minZ), Vector3(maxX, 1.5f, maxZ));
    return obstacle;
}

// A pocket in the far corner, closed on every side.
PhysicsWorld Sealed()
{
    const float h = Size / 2.0f;
    return PhysicsWorld(Size, Size, 0.0f,
                        {Wall(h - 20, h - 20, h - 19, h), Wall(h - 20, h - 20, h, h - 19)}, {}, {});
}

// Walls across the arena every 8 units, open at alternate ends.
PhysicsWorld Serpentine()
{
    const float h = Size / 2.0f;
    std::vector<PhysicsObstacle> walls;
    bool openRight = true;
    for (float z = -h + 8.0f; z < h - 4.0f; z += 8.0f) {
        walls.push_back(openRight ? Wall(-h, z, h - 5.0f, z + 1.0f) : Wall(-h + 5.0f, z, h, z + 1.0f));
        openRight = !openRight;
    }
    return PhysicsWorld(Size, Size, 0.0f, std::move(walls), {}, {});
}

void Search(benchmark::State& state, const PhysicsWorld& world, Vector3 from, Vector3 to, bool expectPath)
{
    const GridNavigator grid(world, 1.7, 0.78);
    std::int64_t pops = 0;
    std::size_t waypoints = 0;
    for (auto _ : state) {
        const std::vector<Vector3> path = grid.FindPath(from, to, &pops);
        waypoints = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    if (expectPath == (waypoints == 0)) state.SkipWithError("unexpected search result");
    state.counters["paths_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
    state.counters["cells"] = static_cast<double>(grid.Columns()) * grid.Rows();
    state.counters["pops"] = static_cast<double>(pops);
    state.counters["waypoints"] = static_cast<double>(waypoints);
}

void UnreachableGoal(benchmark::State& state)
{
    const float h = Size / 2.0f;
    Search(state, Sealed(), Vector3(-h + 3, 0, -h + 3), Vector3(h - 8, 0, h - 8), false);
}

void SerpentineCourse(benchmark::State& state)
{
    const float h = Size / 2.0f;
    Search(state, Serpentine(), Vector3(-h + 3, 0, -h + 3), Vector3(-h + 3, 0, h - 2), true);
}

} // namespace

BENCHMARK(UnreachableGoal)->Unit(benchmark::kMicrosecond);
BENCHMARK(SerpentineCourse)->Unit(benchmark::kMicrosecond);
