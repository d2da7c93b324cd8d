#include "bench/SaxBaseline.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/Json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace kitmoor;

// A local catalog of 2,000 small articles, half of them acknowledged, in a temporary folder.
class SmallCatalog {
public:
    static constexpr int Count = 2000;

    SmallCatalog()
        : root_(std::filesystem::temp_directory_path() / ("kitmoor-draft-bench-" + Guid::NewGuid().ToString("N")))
    {
        const LocalCatalogStore catalog(root_);
        const ArticleStore articles(catalog);
        NativeDraftSync::StateChanges changes;
        for (int i = 0; i < Count; ++i) {
            NativeArticle article;
            article.Id = "article-" + std::to_string(100000 + i);
            article.Name = "Rueda " + std::to_string(i);
            article.Price = i % 500;
            articles.Write(articles.PathFor(*article.Id, "articles"), article);
            if (i % 2 == 0) changes.Set(*article.Id, NativeDraftSync::Acknowledged(1, *article.Json()));
        }
        NativeDraftSync::SaveState(NativeDraftSync::StatePath(Instance, root_), changes);
    }
    ~SmallCatalog()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& Root() const { return root_; }
    const Guid Instance = Guid::NewGuid();

private:
    std::filesystem::path root_;
};

// The catalog home builds its rows on the game thread with this: budget 100 ms.
void LocalSyncStatus(benchmark::State& state)
{
    // Made once for every run: writing 2,000 files costs more than reading them.
    static const SmallCatalog catalog;
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto status = NativeDraftSync::LocalSyncStatus(catalog.Root(), catalog.Instance);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = best == 0 ? seconds : std::min(best, seconds);
        if (status.size() != SmallCatalog::Count) state.SkipWithError("a document is missing");
        benchmark::DoNotOptimize(status);
    }
    // The best run against the budget: at most 1.
    state.counters["of_budget"] = best / 0.1;
}
BENCHMARK(LocalSyncStatus)->Unit(benchmark::kMillisecond);

// An article document of about 5 MB, as indented as the stores write it: many effect layers with
// numbers, names with escaped characters and asset names.
const std::string& LargeDocument()
{
    static const std::string text = [] {
        std::mt19937 random(34);
        std::uniform_real_distribution<float> unit(-4.0f, 4.0f);
        NativeArticle article;
        article.Id = "article-0123456789abcdef0123456789abcdef";
        JsonPtr layers = JsonNode::Array();
        std::size_t written = 0;
        for (int i = 0; written < 5'000'000; ++i) {
            JsonPtr layer = JsonNode::Object();
            layer->Set("name", "Capa <" + std::to_string(i) + "> «humo»");
            layer->Set("rate", unit(random) * 100.0f).Set("size", unit(random)).Set("lifetime", 1.25);
            layer->Set("additive", i % 2 == 0).Set("color", JsonNode::Array());
            for (int k = 0; k < 4; ++k) layer->Get("color")->Push(unit(random));
            layer->Set("texture", std::string(64, "0123456789abcdef"[i % 16]) + ".png");
            written += JsonWriter::Indented(layer.get()).size() + 10; // with its indentation inside the array
            layers->Push(std::move(layer));
        }
        JsonPtr document = article.Json();
        document->Set("layers", std::move(layers));
        return JsonWriter::Indented(document.get());
    }();
    return text;
}

// Text to content hash, read without a tree as the local sync status reads a document, beside
// RapidJSON's own SAX pass over the same text in the same run (goal: at least half its speed).
void ContentHash(benchmark::State& state)
{
    const std::string& text = LargeDocument();
    bench::AgainstSax(state, text, [&] { benchmark::DoNotOptimize(NativeDraftSync::ContentHashOfJson(text)); });
}
BENCHMARK(ContentHash)->Unit(benchmark::kMillisecond);

// The same from a tree already read, as a caller holding the document hashes it.
void ContentHashOfTree(benchmark::State& state)
{
    const std::string& text = LargeDocument();
    bench::AgainstSax(state, text, [&] {
        const JsonPtr document = JsonReader::Parse(text);
        benchmark::DoNotOptimize(NativeDraftSync::ContentHash(*document));
    });
}
BENCHMARK(ContentHashOfTree)->Unit(benchmark::kMillisecond);

} // namespace
