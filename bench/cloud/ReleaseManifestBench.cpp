/*
 * Times the validation of a large release manifest that is built in memory, with hashed seeds as
 * asset names and no files behind them. Car and Article each make one document and append the
 * names it references to a shared list. Manifest sorts that list, drops the repeats, fills it up
 * to at least 10,000 names and wraps everything with the schema and the instance. The benchmark
 * sets the catalog data path before it builds anything, makes the settings and the manifest from
 * the same instance, and clears the path at the end.
 */
#include "services/NativeServiceConfig.h"
#include "services/fake/FakeService.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Guid.h"
#include "support/Sha256.h"
#include "tests/fixtures/SampleCalibration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kitmoor;

constexpr int Cars = 500;
constexpr int Articles = 1500;
constexpr std::size_t Assets = 10000;

// The seed text takes the place of a file's bytes: the same seed gives the same name again, so a
// document's id plus a role is enough to keep the names apart.
std::string Asset(const std::string& seed, const char* extension) { return Sha256::Hash(seed) + extension; }

// An odd car takes its wheel from article i % 300 * 5: car 7 names article-35 and car 301 names
// article-5. The result is a multiple of 5 of at most 1495, so it falls on a wheel that Article
// makes.
JsonPtr Car(int i, std::vector<std::string>& names)
{
    const std::string id = "local-car-" + std::to_string(i);
    LocalVehicle car;
    car.Id = id;
    car.Name = "Auto " + std::to_string(i);
    car.Mesh = Asset(id + " body", ".mesh");
    car.Textures = {Asset(id + " paint", ".png"), Asset(id + " decals", ".jpg")};
    car.Thumbnail = Asset(id + " thumbnail", ".png");
    car.Status = "ready";
    car.Baseline = testing::SampleCalibration(id);
    car.Baseline.Body = BodyCalibration{};
    // Copied only after Body is set, so that the baseline and the calibration start out equal; the
    // reference below then changes the calibration alone.
    car.Calibration = car.Baseline;
    car.SourceHash = car.Baseline.SourceHash;
    // Half on shipped equipment, half on equipment of the release.
    car.Calibration.Reference = GarageSelection{id,
                                                i % 2 ? "article-" + std::to_string(i % 300 * 5) : "rueda-clasica",
                                                "canon-clasico",
                                                "lapida-clasica",
                                                "proyectil-clasico",
                                                "nitro-llama",
                                                "explosion-plasma",
                                                "motor-v8-clasico"};
    // The names come from the sync code's own References rather than from a list kept here, so the
    // manifest's assets follow what that code counts as referenced.
    for (const std::string& name : NativeCatalogSync::References(car)) names.push_back(name);
    return car.Json();
}

// Wheels, cannons with their shot sounds, sounds and packs, in turn.
JsonPtr Article(int i, std::vector<std::string>& names)
{
    // The order is relied on below, where i % 5 is compared with fixed positions: 1 is a cannon, 2
    // a sound and 3 a pack.
    static constexpr const char* Kinds[] = {"wheel", "cannon", "sound", "pack", "tombstone"};
    const std::string id = "article-" + std::to_string(i);
    NativeArticle article;
    article.Id = id;
    article.Kind = Kinds[i % 5];
    article.Name = "Artículo " + std::to_string(i);
    article.Status = "ready";
    article.Thumbnail = Asset(id + " thumbnail", ".png");
    if (i % 5 != 2 && i % 5 != 3) {
        article.Mesh = Asset(id + " mesh", ".mesh");
        article.Textures = {Asset(id + " texture", ".png")};
        article.Entry->Set("mesh", Asset(id + " compiled", ".mesh"));
    }
    // The sound is the article right after the cannon: article-6 links article-7. The last cannon
    // is 1496, so the link stays within the 1,500 articles.
    if (i % 5 == 1) article.Links->Set("sound", "article-" + std::to_string(i + 1));
    if (i % 5 == 2) article.Entry->Set("sound", JsonNode::Object()).Get("sound")->Set("file", Asset(id + " wav", ".wav"));
    // A pack links back into its own group of five: article-8 links wheel article-5 and cannon
    // article-6. The tombstone is a fixed id instead.
    if (i % 5 == 3) {
        article.Links->Set("wheel", "article-" + std::to_string(i - 3));
        article.Links->Set("cannon", "article-" + std::to_string(i - 2));
        article.Links->Set("tombstone", "lapida-clasica");
    }
    for (const std::string& name : NativeCatalogSync::References(article)) names.push_back(name);
    return article.Json();
}

JsonPtr Manifest(const Guid& instance)
{
    std::vector<std::string> names;
    JsonPtr vehicles = JsonNode::Array();
    for (int i = 0; i < Cars; ++i) vehicles->Push(Car(i, names));
    JsonPtr articles = JsonNode::Array();
    for (int i = 0; i < Articles; ++i) articles->Push(Article(i, names));
    // std::unique drops only neighbouring repeats, so the sort has to come first. The names added
    // afterwards are not sorted in.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Files of earlier releases that no document names any more fill the list up.
    for (int i = 0; names.size() < Assets; ++i) names.push_back(Asset("earlier " + std::to_string(i), ".png"));
    JsonPtr assets = JsonNode::Array();
    for (const std::string& name : names) assets->Push(name);

    JsonPtr manifest = JsonNode::Object();
    manifest->Set("schema", NativeCatalogSync::Schema);
    manifest->Set("instance", instance.ToString("D"));
    manifest->Set("vehicles", std::move(vehicles));
    manifest->Set("articles", std::move(articles));
    manifest->Set("assets", std::move(assets));
    return manifest;
}

// Every publication and download validates its manifest: budget 0.5 s.
void ValidateRelease(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_CLOUD_RUNTIME_DIR));
    const Guid instance = Guid::NewGuid();
    const NativeServiceConfig settings = FakeService::Settings(instance);
    const JsonPtr manifest = Manifest(instance);
    for (auto _ : state) {
        try {
            NativeCatalogSync::Validate(*manifest, settings, true);
        } catch (const std::exception& error) {
            // SkipWithError does not leave a range-for loop by itself, hence the break; the code
            // after the loop still runs and clears the data path.
            state.SkipWithError(error.what());
            break;
        }
    }
    state.counters["items"] = Cars + Articles;
    // Counted from the manifest, since Assets is only a lower bound: the filling loop adds names
    // but never removes any.
    state.counters["assets"] = static_cast<double>(manifest->Get("assets")->Count());
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(ValidateRelease)->Unit(benchmark::kMillisecond);

} // namespace
