/*
 * Times the publication of one release to a simulated backend, once through
 * NativeCatalogSync::Publish and once as separate client calls that upload file after file.
 * SlowStorage writes the files and builds the manifest a single time in its constructor. Reset
 * then provides an empty backend, a newly signed-in client and a new publication id for each
 * iteration, with the timing paused. It has to run before Client is used, because the constructor
 * leaves client_ null.
 */
#include "platform/InMemorySessionStore.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/Sha256.h"
#include "support/Tasks.h"
#include "support/Text.h"
#include "tests/fixtures/SampleCalibration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kitmoor;

constexpr int Cars = 16;
// One after another, the 32 uploads alone are held for 32 x 20 = 640 ms; four at a time would make
// it 160 ms. The difference between the two benchmarks comes from this overlap.
constexpr auto Hold = std::chrono::milliseconds(20);

// A release of 16 cars whose 32 files are all new, and a backend that holds every upload and every
// mirror copy for 20 ms.
class SlowStorage {
public:
    SlowStorage() : folder_(std::filesystem::temp_directory_path() / ("kitmoor-publish-bench-" + Guid::NewGuid().ToString("N")))
    {
        CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_CLOUD_RUNTIME_DIR));
        std::vector<std::string> names;
        JsonPtr vehicles = JsonNode::Array();
        for (int i = 0; i < Cars; ++i) {
            const std::string id = "local-car-" + std::to_string(i);
            LocalVehicle car;
            car.Id = id;
            car.Name = "Auto " + std::to_string(i);
            // File saves the bytes and records them in LocalAssets as well as returning the name.
            // The id at the front keeps the contents, and so the hashes, of the 16 cars apart.
            car.Mesh = File(id + " body" + std::string(4096, 'm'), ".mesh");
            car.Textures = {File(id + " paint" + std::string(4096, 'p'), ".png")};
            car.Status = "ready";
            car.Baseline = testing::SampleCalibration(id);
            car.Baseline.Body = BodyCalibration{};
            car.Calibration = car.Baseline;
            car.SourceHash = car.Baseline.SourceHash;
            car.Calibration.Reference = GarageSelection{id,          "rueda-clasica", "canon-clasico",
                                                        "lapida-clasica", "proyectil-clasico", "nitro-llama",
                                                        "explosion-plasma", "motor-v8-clasico"};
            // The references are read before the next statement moves the car away.
            for (const std::string& name : NativeCatalogSync::References(car)) names.push_back(name);
            vehicles->Push(NativeCatalogSync::PublicVehicle(std::move(car)).Json());
        }
        // Equal names must stand next to each other for std::unique to drop them.
        std::sort(names.begin(), names.end(), Text::LessOrdinal);
        names.erase(std::unique(names.begin(), names.end()), names.end());
        JsonPtr assets = JsonNode::Array();
        for (const std::string& name : names) assets->Push(name);
        JsonPtr manifest = JsonNode::Object();
        manifest->Set("schema", NativeCatalogSync::Schema);
        manifest->Set("instance", instance_.ToString("D"));
        manifest->Set("vehicles", std::move(vehicles));
        manifest->Set("articles", JsonNode::Array());
        manifest->Set("assets", std::move(assets));
        // The manifest is shared by all iterations; only the publication's Id is left for Reset to
        // fill in.
        publication_.Manifest = std::move(manifest);
    }

    ~SlowStorage()
    {
        // The data path is a static setting that would outlive this object, so it is cleared here
        // for the benchmarks that follow.
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A backend that holds none of the files yet, and a signed-in client of it.
    void Reset()
    {
        // Replaced before the client, which is built on the new service's transport. With the old
        // service, the files of the previous iteration would already be there.
        service_ = std::make_shared<FakeService>(instance_);
        service_->Intercept = [](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
            // A POST is held only when it goes to the asset bucket, so other POST requests are not
            // slowed; a PUT is held whatever its path.
            const bool upload = request.Method == "POST" &&
                                request.Target.PathAndQuery().starts_with("/storage/v1/object/vs-native-assets/");
            if (upload || request.Method == "PUT") Tasks::Delay(Hold, cancel);
            // The interceptor adds the delay and never supplies a response of its own.
            return std::nullopt;
        };
        client_ = std::make_unique<NativeServiceClient>(FakeService::Settings(instance_, std::nullopt, true),
                                                        service_->Transport(), std::make_shared<InMemorySessionStore>());
        client_->SignIn("autora@kitmoor.test", "pw", false);
        publication_.Id = Guid::NewGuid();
    }

    NativeServiceClient& Client() { return *client_; }
    const NativePublication& Publication() const { return publication_; }

private:
    // Names the file by the hash of its content plus the extension, so the bytes must be final
    // when they are passed in. Each call adds one entry to LocalAssets, even for a content seen
    // before.
    std::string File(const std::string& bytes, const char* extension)
    {
        const std::string name = Sha256::Hash(bytes) + extension;
        Files::AtomicSave(folder_ / name, bytes);
        publication_.LocalAssets.emplace_back(name, folder_ / name);
        return name;
    }

    std::filesystem::path folder_;
    Guid instance_ = Guid::NewGuid();
    NativePublication publication_;
    std::shared_ptr<FakeService> service_;
    std::unique_ptr<NativeServiceClient> client_;
};

void BM_PublishFourTransfersAtOnce(benchmark::State& state)
{
    SlowStorage storage;
    for (auto _ : state) {
        state.PauseTiming();
        storage.Reset();
        state.ResumeTiming();
        NativeCatalogSync::Publish(storage.Client(), storage.Publication());
    }
    state.counters["assets"] = static_cast<double>(storage.Publication().LocalAssets.size());
}
// The holds are waiting, not computing, so CPU time would miss most of the cost.
BENCHMARK(BM_PublishFourTransfersAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the ratio (goal: at least 3.5 times as long): the same transfers one at a time,
// then the same publish call.
void BM_PublishOneTransferAtATime(benchmark::State& state)
{
    SlowStorage storage;
    for (auto _ : state) {
        state.PauseTiming();
        storage.Reset();
        state.ResumeTiming();
        const NativePublication& publication = storage.Publication();
        // The order is verify, upload, publish: the manifest goes out only after every file it
        // lists has been uploaded. Reading the files from disk is part of the timed work.
        storage.Client().Verify();
        for (const auto& [name, path] : publication.LocalAssets) storage.Client().Upload(name, Files::ReadAllBytes(path));
        storage.Client().Publish(publication.Id, publication.Expected, *publication.Manifest);
    }
}
BENCHMARK(BM_PublishOneTransferAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
