// One read of the catalog home's list (search, filter and sort over cached rows) in a category of
// 1,000 articles. The budget is 5 % of a 60 Hz frame, 0.83 ms.
#include "editor/shell/CatalogBrowser.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogData.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace kitmoor {
namespace {

constexpr int ArticleCount = 1000;

void BrowserItemsRead(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    const testing::TempFolder folder;
    {
        const ArticleStore store{LocalCatalogStore(folder.Path() / "catalog")};
        for (int i = 0; i < ArticleCount; ++i) {
            NativeArticle article;
            article.Id = "article-bench-" + std::to_string(i);
            article.Kind = "nitro";
            // Names and prices repeat, so the ties are broken too.
            article.Name = "Nitro " + std::to_string((i * 7919) % 400);
            article.Price = (i % 5) * 100;
            store.Write(store.PathFor(*article.Id, "articles"), article);
        }
    }
    const EditorWorkspace cars(folder.Path(), true);
    CatalogBrowser browser(cars, true);
    HomeState home;
    home.browserCategory = 5;
    home.browserSort = static_cast<int>(state.range(0));
    home.searchQuery = state.range(1) ? "nitro 1" : "";
    state.SetLabel(std::to_string(browser.Items(home).size()) + " items");
    for (auto _ : state) benchmark::DoNotOptimize(browser.Items(home));
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(BrowserItemsRead)->ArgsProduct({{0, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kitmoor
