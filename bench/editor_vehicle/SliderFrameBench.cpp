// One frame of a slider drag in the car studio: the change, the floor rules and the undo step of
// the heaviest shipped car, inside an open gesture and without the recovery write. The budget is a
// tenth of a 60 Hz frame, 1.67 ms.
#include "editor/vehicle/EditorWorkspace.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kitmoor {
namespace {

constexpr int BodyHeight = 24;

// The car whose body mesh file is the largest.
std::string HeaviestCar(EditorWorkspace& workspace)
{
    std::string heaviest;
    std::uintmax_t largest = 0;
    for (const std::string& id : workspace.Vehicles()) {
        workspace.Select(id);
        const std::uintmax_t size = std::filesystem::file_size(workspace.Compose().AssetPath("body.mesh"));
        if (size >= largest) {
            largest = size;
            heaviest = id;
        }
    }
    return heaviest;
}

void SliderFrame(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    const testing::TempFolder folder;
    EditorWorkspace workspace(folder.Path(), true);
    const std::string car = HeaviestCar(workspace);
    workspace.Select(car);
    state.SetLabel(car);

    workspace.Document().BeginGesture();
    float delta = 0.001f;
    for (auto _ : state) {
        if (!workspace.Change(BodyHeight, delta, false)) throw std::runtime_error(workspace.Message());
        delta = -delta;
    }
    workspace.Document().EndGesture();
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}

BENCHMARK(SliderFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kitmoor
