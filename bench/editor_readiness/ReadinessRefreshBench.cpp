// One forced readiness computation of the open car over 300 local items (100 cars, 200 articles).
// The open car alternates between two, untimed, so every computation changes its key and runs the
// rules.
// The budget is one 60 Hz frame, 16.7 ms. Run it under a display, e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" bench/editor_readiness/editor_readiness_bench
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

constexpr int CarCount = 100;
constexpr int ArticleCount = 200;

// Fills the folder on disk and hands back the ids of the duplicated cars. The workspace used for
// writing is local, so it is gone before the benchmark opens the same folder through the game.
void WriteWorkspace(const std::filesystem::path& folder, std::vector<std::string>& cars)
{
    EditorWorkspace workspace(folder, true);
    for (int i = 0; i < CarCount; ++i) cars.push_back(workspace.DuplicateVehicle());
    const ArticleStore store{LocalCatalogStore(folder / "catalog")};
    for (int i = 0; i < ArticleCount; ++i) {
        NativeArticle article;
        // The id has to be set before PathFor, which dereferences it to place the file.
        article.Id = "article-bench-" + std::to_string(i);
        // Cycles through the kinds, so the articles are spread evenly over them however many kinds
        // there are.
        article.Kind = std::string(ArticleKinds::Kinds[static_cast<std::size_t>(i) % ArticleKinds::Kinds.size()]);
        article.Name = "Artículo " + std::to_string(i);
        article.Acquisition = "spyres";
        // Prices repeat as 0, 100, 200, so a third of the articles cost nothing.
        article.Price = (i % 3) * 100;
        store.Write(store.PathFor(*article.Id, "articles"), article);
    }
}

void ReadinessRefresh(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    // Outlives the game, which is declared later and works on files in this folder.
    const testing::TempFolder folder;
    std::vector<std::string> cars;
    WriteWorkspace(folder.Path() / "workspace", cars);
    EditorStart start;
    start.WorkspaceFolder = folder.Path() / "workspace";
    start.ScriptedRun = true;
    start.CapturePath = (folder.Path() / "editor.png").string();
    std::unique_ptr<CatalogEditorGame> game;
    try {
        game = std::make_unique<CatalogEditorGame>(start);
        // The first frame is inside the try as well, so an IoError from either opening the window
        // or drawing skips the benchmark instead of ending the run.
        game->RunOneFrame();
    } catch (const IoError& error) {
        state.SkipWithError((std::string("no display: ") + error.what()).c_str());
        return;
    }
    game->Modes().catalogHomeOn = false;
    EditorWorkspace& workspace = *game->Context().carModel;
    // Both cars are refreshed once before the loop, which keeps work done only on a car's first
    // computation out of the timing.
    workspace.Select(cars[0]);
    game->RefreshReadiness(true);
    workspace.Select(cars[1]);
    game->RefreshReadiness(true);
    std::size_t turn = 0;
    for (auto _ : state) {
        // Selecting a car is setup, so the clock stands still for it and only the refresh counts.
        state.PauseTiming();
        workspace.Select(cars[++turn % 2]);
        state.ResumeTiming();
        game->RefreshReadiness(true);
        benchmark::DoNotOptimize(game->Readiness().readinessIssues.size());
    }
    // Shows how many issues the last computation found, so a timing can be read against the work
    // behind it. It has to be read before the game is destroyed.
    state.SetLabel(std::to_string(game->Readiness().readinessIssues.size()) + " issues of the open car");
    // Destroyed explicitly so the game goes away while the default catalog path is still set.
    game.reset();
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(ReadinessRefresh)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kitmoor
