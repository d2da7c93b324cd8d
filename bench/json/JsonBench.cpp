#include "bench/SaxBaseline.h"
#include "shared/catalog/CanonicalJson.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Json.h"
#include "support/Sha256.h"

#include <benchmark/benchmark.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <random>
#include <string>

namespace {

using namespace kitmoor;

// A catalog-like document of about 5 MB: items with ids, Spanish names, prices, vectors, effect
// layers and asset names, written indented as the stores write it.
const std::string& CatalogText()
{
    static const std::string text = [] {
        std::mt19937 random(77);
        std::uniform_real_distribution<float> unit(-4.0f, 4.0f);
        const char* names[] = {"Cañón rápido", "Rueda <todo terreno>", "Nitro eléctrico", "Lápida & humo", "Motor \"V8\""};
        JsonPtr root = JsonNode::Object();
        root->Set("schema", "vokra-spyre-native-catalog@1");
        root->Set("release", std::int32_t{42});
        JsonPtr items = JsonNode::Array();
        std::size_t written = 0;
        for (int i = 0; written < 5'000'000; ++i) {
            JsonPtr item = JsonNode::Object();
            item->Set("id", "article-" + std::to_string(1000000 + i) + "0123456789abcdef01234567");
            item->Set("name", names[i % 5]);
            item->Set("kind", std::int32_t{i % 9});
            item->Set("price", static_cast<double>(i % 500) + 0.99);
            item->Set("ready", i % 3 != 0);
            item->Set("description", nullptr);
            JsonPtr position = JsonNode::Array();
            for (int k = 0; k < 3; ++k) position->Push(unit(random));
            item->Set("position", std::move(position));
            JsonPtr emitters = JsonNode::Array();
            for (int e = 0; e < 3; ++e) {
                JsonPtr emitter = JsonNode::Object();
                emitter->Set("rate", unit(random) * 100.0f).Set("size", unit(random)).Set("lifetime", 1.25).Set("additive", e == 1);
                emitter->Set("texture", std::string(64, "0123456789abcdef"[(i + e) % 16]) + ".png");
                emitters->Push(std::move(emitter));
            }
            item->Set("emitters", std::move(emitters));
            written += JsonWriter::Indented(item.get()).size() + 10; // with its indentation inside the array
            items->Push(std::move(item));
        }
        root->Set("items", std::move(items));
        return JsonWriter::Indented(root.get());
    }();
    return text;
}

// Text to canonical hash with no tree, reported against the SAX pass in the same run (goal: at least
// half its speed).
void CanonicalSha256(benchmark::State& state)
{
    const std::string& text = CatalogText();
    bench::AgainstSax(state, text, [&] { benchmark::DoNotOptimize(CanonicalJson::HashOfJson(text)); });
}
BENCHMARK(CanonicalSha256)->Unit(benchmark::kMillisecond);

// The same through a canonical tree, the way it was first made.
void CanonicalSha256OfTree(benchmark::State& state)
{
    const std::string& text = CatalogText();
    for (auto _ : state) {
        const JsonPtr tree = JsonReader::Parse(text);
        benchmark::DoNotOptimize(Sha256::Hash(JsonWriter::Compact(NativeDraftSync::Canonical(tree.get()).get())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CanonicalSha256OfTree)->Unit(benchmark::kMillisecond);

// The yardstick: RapidJSON's own SAX pass over the same text, building nothing.
void RapidJsonSax(benchmark::State& state)
{
    const std::string& text = CatalogText();
    for (auto _ : state) {
        rapidjson::MemoryStream stream(text.data(), text.size());
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::Reader reader;
        benchmark::DoNotOptimize(reader.Parse(stream, handler).IsError());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RapidJsonSax)->Unit(benchmark::kMillisecond);

// The stages of the canonical hash, one at a time.
void ParseTree(benchmark::State& state)
{
    const std::string& text = CatalogText();
    for (auto _ : state) benchmark::DoNotOptimize(JsonReader::Parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseTree)->Unit(benchmark::kMillisecond);

void CanonicalTree(benchmark::State& state)
{
    const JsonPtr tree = JsonReader::Parse(CatalogText());
    for (auto _ : state) benchmark::DoNotOptimize(NativeDraftSync::Canonical(tree.get()));
}
BENCHMARK(CanonicalTree)->Unit(benchmark::kMillisecond);

void WriteCompact(benchmark::State& state)
{
    const JsonPtr tree = NativeDraftSync::Canonical(JsonReader::Parse(CatalogText()).get());
    for (auto _ : state) benchmark::DoNotOptimize(JsonWriter::Compact(tree.get()));
}
BENCHMARK(WriteCompact)->Unit(benchmark::kMillisecond);

} // namespace
