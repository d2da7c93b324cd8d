/*
 * Times ArticleWorkspace::Compile under two loads, a wheel with a dense mesh and an explosion with
 * eight emitter layers. Each benchmark builds a Studio, which holds a temporary catalog and garage
 * with one article of the requested kind, then reshapes that article through Edit. All of this
 * happens before the loop, so only the repeated Compile(false) is measured.
 */
#include "editor/article/ArticleWorkspace.h"
#include "shared/catalog/CatalogData.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/GarageFixture.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kitmoor;

// The studio compiles a preview on every rebuild: one 60 Hz frame (16.7 ms) is the budget.
struct Studio {
    // Declared first because the garage and the workspace are built on its path; it is therefore
    // also destroyed last.
    testing::TempFolder folder;
    testing::GarageFixture garage{folder / "runtime"};
    std::unique_ptr<ArticleWorkspace> workspace;

    explicit Studio(const char* kind)
    {
        // This default is shared by the whole process, so the destructor clears it before the next
        // benchmark.
        CatalogData::SetDefaultPathForTesting(garage.Runtime());
        for (const char* mesh : {"wheel-a", "wheel-b", "tomb-a", "cannon-a"})
            testing::CatalogMeshWriter::Write(garage.Garage() / (std::string(mesh) + ".mesh"),
                                              {testing::CatalogMeshWriter::Triangles(12)});
        workspace = std::make_unique<ArticleWorkspace>(folder / "catalog", garage.Garage());
        workspace->Create(kind);
    }
    ~Studio() { CatalogData::SetDefaultPathForTesting(std::nullopt); }
};

void PreviewCompileWheel(benchmark::State& state)
{
    Studio studio("wheel");
    const std::string mesh =
        LocalCatalogStore(studio.folder / "catalog")
            .Put(testing::CatalogMeshWriter::File({testing::CatalogMeshWriter::Triangles(20'000)}), ".mesh");
    studio.workspace->Edit([&](NativeArticle& article) { article.Mesh = mesh; }, true);
    for (auto _ : state) benchmark::DoNotOptimize(studio.workspace->Compile(false));
}
BENCHMARK(PreviewCompileWheel)->Unit(benchmark::kMillisecond);

void PreviewCompileEightLayerExplosion(benchmark::State& state)
{
    Studio studio("explosion");
    studio.workspace->Edit(
        [](NativeArticle& article) {
            // Starting from an empty array gives exactly eight layers: presets 0 to 5, then 0 and
            // 1 again.
            article.Emitters = JsonNode::Array();
            for (int layer = 0; layer < 8; ++layer) article.Emitters->Push(ArticleWorkspace::Preset(layer % 6));
        },
        true);
    for (auto _ : state) benchmark::DoNotOptimize(studio.workspace->Compile(false));
}
BENCHMARK(PreviewCompileEightLayerExplosion)->Unit(benchmark::kMillisecond);

} // namespace
