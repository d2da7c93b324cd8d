/*
 * Times fetching the same 32 files from a simulated backend, once as a single call with all names
 * and once as one call a name. Each benchmark builds its own SlowDrafts, which fills the backend
 * and signs the client in before the loop starts. Clear then empties the local assets folder
 * before each iteration, with the timing paused, so that every pass has to download all the files
 * again.
 */
#include "platform/InMemorySessionStore.h"
#include "services/fake/FakeService.h"
#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Guid.h"
#include "support/Sha256.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kitmoor;

// 32 shared files behind a simulated backend that holds every download for 20 ms.
class SlowDrafts {
public:
    static constexpr int Count = 32;

    SlowDrafts()
        : root_(std::filesystem::temp_directory_path() / ("kitmoor-fetch-bench-" + Guid::NewGuid().ToString("N")))
    {
        service_->ProbeConcurrency = true;
        client_.SignIn("autora@kitmoor.test", "pw", false);
        for (int i = 0; i < Count; ++i) {
            // The index makes each content, and so each hash and name, a different one; the
            // padding brings a file to a little over 4 KB.
            const std::string bytes = "shared file " + std::to_string(i) + std::string(4096, 'x');
            const std::string name = Sha256::Hash(bytes) + ".png";
            service_->Objects.Set("vs-native-drafts/" + name, FakeService::Bytes(bytes.begin(), bytes.end()));
            names_.push_back(name);
        }
    }
    ~SlowDrafts()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Every file absent locally again.
    void Clear()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_ / "assets", ignored);
    }

    NativeServiceClient& Client() { return client_; }
    const std::filesystem::path& Root() const { return root_; }
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::filesystem::path root_;
    // Members are initialised in the order of declaration: service_ and client_ both read
    // instance_, and client_ takes its transport from service_, so these three must keep their
    // order.
    Guid instance_ = Guid::NewGuid();
    std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>(instance_);
    NativeServiceClient client_{FakeService::Settings(instance_), service_->Transport(),
                                std::make_shared<InMemorySessionStore>()};
    std::vector<std::string> names_;
};

void BM_FetchFilesParallel(benchmark::State& state)
{
    SlowDrafts drafts;
    for (auto _ : state) {
        state.PauseTiming();
        drafts.Clear();
        state.ResumeTiming();
        NativeDraftSync::FetchFiles(drafts.Client(), drafts.Root(), drafts.Names());
    }
}
// Real time, because a thread that waits on a held download uses next to no CPU time.
BENCHMARK(BM_FetchFilesParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the ratio: the same files one download at a time.
void BM_FetchFilesOneAtATime(benchmark::State& state)
{
    SlowDrafts drafts;
    for (auto _ : state) {
        state.PauseTiming();
        drafts.Clear();
        state.ResumeTiming();
        // The holds add up here: 32 downloads of 20 ms each make at least 640 ms a pass.
        for (const std::string& name : drafts.Names())
            NativeDraftSync::FetchFiles(drafts.Client(), drafts.Root(), std::vector<std::string>{name});
    }
}
BENCHMARK(BM_FetchFilesOneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
