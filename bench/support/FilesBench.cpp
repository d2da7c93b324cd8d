// N saves of new small files into one folder against the same files written with the bare steps:
// create, write, flush, close, rename and the folder's flush. The saves sweep as a folder of the
// project's does (the catalog download filling its staging folder) or as the author's does (an
// export of many files). The file's flush is stubbed in both, and the folder is on tmpfs where there
// is one, so what is left is the save's own cost; "ratio" (wall) and "cpu_ratio" are the saves' time
// over the bare steps' (budget 1.2× at both sizes, for both sweeps).
#include "bench/Elapsed.h"
#include "support/Files.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view Content = R"({"id": "asset", "kind": "texture", "size": 4096, "hash": "0123456789abcdef"})";

// A new empty folder, removed with its files.
class Folder {
public:
    Folder()
    {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "kitmoor-saves-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

int StubbedSync(int) { return 0; }

void Check(bool ok, const char* step)
{
    if (!ok) throw std::runtime_error(std::string(step) + " failed");
}

// The steps of an atomic save with nothing around them.
void BareSave(const fs::path& path)
{
    const fs::path temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    Check(fd >= 0, "open");
    Check(::write(fd, Content.data(), Content.size()) == static_cast<ssize_t>(Content.size()), "write");
    Check(StubbedSync(fd) == 0, "sync");
    Check(::close(fd) == 0, "close");
    Check(::rename(temporary.c_str(), path.c_str()) == 0, "rename");
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(folder >= 0, "open folder");
    ::fsync(folder);
    ::close(folder);
}

struct Cost {
    double wall = 0.0;
    double cpu = 0.0;
};

template <typename Save>
Cost SaveInto(std::size_t count, const Save& save)
{
    const Folder folder;
    std::vector<fs::path> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) paths.push_back(folder.Path() / ("asset-" + std::to_string(i) + ".json"));
    const double cpu = bench::ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    for (const fs::path& path : paths) save(path);
    return {bench::SecondsSince(start), bench::ThreadCpuSeconds() - cpu};
}

// Both ways in turn in every iteration, in a new folder each, so a shared machine's load weighs on
// both alike; the counters are medians over the iterations.
void NewFilesIntoOneFolder(benchmark::State& state, Files::TemporarySweep sweep)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    Files::SetAtomicSaveSyncForTesting(StubbedSync);
    std::vector<double> saveWall, saveCpu, bareWall, bareCpu, ratio, cpuRatio;
    for (auto _ : state) {
        const Cost saves = SaveInto(count, [sweep](const fs::path& path) { Files::AtomicSave(path, Content, sweep); });
        const Cost bare = SaveInto(count, BareSave);
        state.SetIterationTime(saves.wall);
        saveWall.push_back(saves.wall);
        saveCpu.push_back(saves.cpu);
        bareWall.push_back(bare.wall);
        bareCpu.push_back(bare.cpu);
        ratio.push_back(saves.wall / bare.wall);
        cpuRatio.push_back(saves.cpu / bare.cpu);
    }
    Files::SetAtomicSaveSyncForTesting(nullptr);
    state.counters["ratio"] = bench::Median(ratio);
    state.counters["cpu_ratio"] = bench::Median(cpuRatio);
    state.counters["save_ms"] = 1e3 * bench::Median(saveWall);
    state.counters["save_cpu_ms"] = 1e3 * bench::Median(saveCpu);
    state.counters["bare_ms"] = 1e3 * bench::Median(bareWall);
    state.counters["bare_cpu_ms"] = 1e3 * bench::Median(bareCpu);
}
BENCHMARK_CAPTURE(NewFilesIntoOneFolder, ProjectFolder, Files::TemporarySweep::WholeFolder)
    ->Arg(1000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NewFilesIntoOneFolder, ProjectFolder, Files::TemporarySweep::WholeFolder)
    ->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NewFilesIntoOneFolder, AuthorFolder, Files::TemporarySweep::SavedFiles)
    ->Arg(1000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NewFilesIntoOneFolder, AuthorFolder, Files::TemporarySweep::SavedFiles)
    ->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kitmoor
