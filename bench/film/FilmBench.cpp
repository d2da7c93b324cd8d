// A film at the limits: 8 actors of 18,001 frames, 200 shots of 500 keys and 100 segments.
// The per-frame calls ("frame_percent": the share of a 16.7 ms frame one call takes, budget 5 %)
// and the project file: Save and Read against a plain write and read of the same bytes (budget 5×;
// Read also against a read into memory touched before), and Read of a valid file of about 250 MiB
// with its peak memory against the file's size (budget 3×), and Save of that film with the address
// space it needs against the file's size.
#include "bench/Elapsed.h"
#include "core/Vehicle.h"
#include "editor/film/CinemaProject.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/AddressSpace.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

constexpr double Frame = 1.0 / 60.0;

// Actor a's car at tick i: driving in loops.
Vehicle CarAt(int a, int i)
{
    Vehicle car;
    const float t = static_cast<float>(i) / 60.0f;
    car.Position = {std::sin(t + a) * 20.0f, 0.4f, std::cos(t * 0.7f) * 20.0f};
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitY, t * 0.3f);
    car.Velocity = {std::cos(t) * 8.0f, 0.0f, -std::sin(t) * 8.0f};
    car.ForwardSpeed = 8.0f + std::sin(t);
    car.Distance = t * 8.0f;
    car.WheelSpin = t * 52.7f;
    return car;
}

const CinemaProject& Film()
{
    static const CinemaProject project = [] {
        CinemaProject film;
        film.MaxSeconds = 300;
        for (int a = 0; a < 8; ++a) {
            CinemaActor actor({"car", "wheel", "cannon", "stone", "shot", "nitro", "explosion", "engine"});
            actor.Name = "ACTOR 0" + std::to_string(a + 1);
            for (int i = 0; i < 18'001; ++i) {
                const Vehicle car = CarAt(a, i);
                const CinemaProjectile shot{i / 120, {car.Position.X, 1.0f, car.Position.Z}, {0.0f, 0.0f, -30.0f}};
                const bool firing = i % 120 < 60;
                actor.Frames.push_back(CinemaFrame::Capture(car, {&shot, firing ? 1u : 0u}, {}, 0.1f, 0.05f));
            }
            film.Actors.push_back(std::move(actor));
        }
        const double duration = film.Duration();
        for (int c = 0; c < 200; ++c) {
            CinemaCamera camera;
            camera.Actor = film.Actors[c % 8].Id;
            camera.Type = c % 2 == 0 ? "follow" : "orbit";
            camera.At = duration * c / 200.0;
            camera.Transition = "smooth";
            for (int k = 0; k < 500; ++k) {
                CinemaKey key;
                key.At = camera.At + (duration - camera.At) * k / 500.0;
                key.Pose.Position = {static_cast<float>(k % 7), 3.0f, 6.0f};
                camera.Keys.push_back(key);
            }
            film.Cameras.push_back(std::move(camera));
        }
        for (int s = 0; s < 100; ++s) {
            CinemaTime time;
            time.Start = duration * s / 100.0;
            time.End = time.Start + duration / 200.0;
            film.Times.push_back(time);
        }
        film.Validate();
        return film;
    }();
    return project;
}

void FramePercent(benchmark::State& state)
{
    state.counters["frame_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Frame / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void CameraAt(benchmark::State& state)
{
    const CinemaProject& film = Film();
    const CinemaPose fallback;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(film.CameraAt(t, fallback));
        t = std::fmod(t + Frame, film.Duration());
    }
    FramePercent(state);
}
BENCHMARK(CameraAt);

void SampleEightActors(benchmark::State& state)
{
    const CinemaProject& film = Film();
    double t = 0.0;
    for (auto _ : state) {
        for (const CinemaActor& actor : film.Actors) benchmark::DoNotOptimize(actor.Sample(t));
        t = std::fmod(t + Frame, film.Duration());
    }
    FramePercent(state);
}
BENCHMARK(SampleEightActors);

void Advance(benchmark::State& state)
{
    const CinemaProject& film = Film();
    double t = 0.0;
    for (auto _ : state) {
        t = film.Advance(t, Frame);
        if (t >= film.Duration()) t = 0.0;
        benchmark::DoNotOptimize(t);
    }
    FramePercent(state);
}
BENCHMARK(Advance);


// The yardstick of Save: the same bytes saved atomically.
void PlainSave(benchmark::State& state)
{
    const testing::TempFolder folder;
    const std::string text = JsonWriter::Compact(Film().Json().get());
    for (auto _ : state) Files::AtomicSave(folder / "film.json", text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(PlainSave)->Unit(benchmark::kMillisecond);

void Read(benchmark::State& state)
{
    const testing::TempFolder folder;
    Film().Save(folder / "film.json");
    for (auto _ : state) benchmark::DoNotOptimize(CinemaProject::Read(folder / "film.json"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(folder / "film.json")));
}
BENCHMARK(Read)->Unit(benchmark::kMillisecond);

// The yardstick of Read: the same bytes read as text.
void PlainRead(benchmark::State& state)
{
    const testing::TempFolder folder;
    Film().Save(folder / "film.json");
    for (auto _ : state) benchmark::DoNotOptimize(Files::ReadAllText(folder / "film.json"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(folder / "film.json")));
}
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);

// The same bytes read into memory that is already touched: the copy out of the page cache alone.
// A plain read into fresh memory also pays for the first touch of its pages, which on this
// machine can cost more than the copy; both yardsticks are reported.
class WarmReader {
public:
    explicit WarmReader(const std::filesystem::path& path)
        : path_(path), buffer_(static_cast<std::size_t>(std::filesystem::file_size(path)) + 1, '\0')
    {
    }

    std::size_t Read()
    {
        const int file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) throw std::runtime_error("could not open " + path_.string());
        std::size_t got = 0;
        for (ssize_t n; (n = ::read(file, buffer_.data() + got, buffer_.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(file);
        benchmark::DoNotOptimize(buffer_.data());
        return got;
    }

private:
    std::filesystem::path path_;
    std::vector<char> buffer_;
};

void WarmPlainRead(benchmark::State& state)
{
    const testing::TempFolder folder;
    Film().Save(folder / "film.json");
    WarmReader reader(folder / "film.json");
    std::size_t bytes = 0;
    for (auto _ : state) bytes += reader.Read();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(WarmPlainRead)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Freed heap handed back before each side of a ratio, so both start from the same memory: on this
// machine a first touch of fresh pages can cost more than the work itself, and otherwise one side
// would find the other's pages warm.
void Settle() { ::malloc_trim(0); }

// "save_faults": the pages a Save touches first, for comparison with the alternating run below.
void Save(benchmark::State& state)
{
    const testing::TempFolder folder;
    double faults = 0.0;
    for (auto _ : state) {
        const long before = MinorFaults();
        Film().Save(folder / "film.json");
        faults += static_cast<double>(MinorFaults() - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(folder / "film.json")));
    state.counters["save_faults"] = faults / static_cast<double>(state.iterations());
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond);

// Save and the plain write of the same bytes taken in turn in every iteration, so the load of a
// shared machine weighs on both alike: "ratio" is the first's time over the second's, with the
// times of both and the pages Save touches first.
void SaveOverPlainSave(benchmark::State& state)
{
    const testing::TempFolder folder;
    const std::string text = JsonWriter::Compact(Film().Json().get());
    double document = 0.0;
    double plain = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        Settle();
        const long before = MinorFaults();
        const Clock::time_point start = Clock::now();
        Film().Save(folder / "film.json");
        document += bench::SecondsSince(start);
        faults += static_cast<double>(MinorFaults() - before);
        Settle();
        const Clock::time_point middle = Clock::now();
        Files::AtomicSave(folder / "plain.json", text);
        plain += bench::SecondsSince(middle);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ratio"] = document / plain;
    state.counters["save_ms"] = 1e3 * document / iterations;
    state.counters["plain_ms"] = 1e3 * plain / iterations;
    state.counters["save_faults"] = faults / iterations;
}
BENCHMARK(SaveOverPlainSave)->Unit(benchmark::kMillisecond);

// "ratio" against the plain read into fresh memory, "warm_ratio" against the one into memory
// touched before, each taken in turn with Read in every iteration; the times of the three and the
// pages Read touches first ("read_faults"), which the records need however they are read.
void ReadOverPlainRead(benchmark::State& state)
{
    const testing::TempFolder folder;
    Film().Save(folder / "film.json");
    WarmReader warm(folder / "film.json");
    double document = 0.0;
    double plain = 0.0;
    double warmPlain = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        Settle();
        const long faultsBefore = MinorFaults();
        Clock::time_point start = Clock::now();
        {
            const CinemaProject project = CinemaProject::Read(folder / "film.json");
            document += bench::SecondsSince(start);
            faults += static_cast<double>(MinorFaults() - faultsBefore);
        }
        Settle();
        start = Clock::now();
        benchmark::DoNotOptimize(Files::ReadAllText(folder / "film.json"));
        plain += bench::SecondsSince(start);
        start = Clock::now();
        warm.Read();
        warmPlain += bench::SecondsSince(start);
    }
    state.counters["ratio"] = document / plain;
    state.counters["warm_ratio"] = document / warmPlain;
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1e3 * document / iterations;
    state.counters["plain_ms"] = 1e3 * plain / iterations;
    state.counters["warm_ms"] = 1e3 * warmPlain / iterations;
    state.counters["read_faults"] = faults / iterations;
}
BENCHMARK(ReadOverPlainRead)->Unit(benchmark::kMillisecond);

// A valid film of about 250 MiB once saved: the takes at their limits with 18 shots and 10 cues a tick.
CinemaProject LargeFilm()
{
    CinemaProject film;
    film.MaxSeconds = 300;
    for (int a = 0; a < 8; ++a) {
        CinemaActor actor({"car", "wheel", "cannon", "stone", "shot", "nitro", "explosion", "engine"});
        for (int i = 0; i < 18'001; ++i) {
            const Vehicle car = CarAt(a, i);
            const float t = static_cast<float>(i) / 60.0f;
            std::vector<CinemaProjectile> shots;
            for (int s = 0; s < 18; ++s)
                shots.push_back({i + s, {car.Position.X + s * 0.37f, 1.0f + t * 0.01f, car.Position.Z - s * 0.19f},
                                 {std::sin(t * s) * 31.0f, -9.81f * t, std::cos(t + s) * 29.0f}});
            std::vector<CinemaCue> cues;
            for (int c = 0; c < 10; ++c)
                cues.push_back({static_cast<FeedbackKind>(c), {car.Position.X, 0.5f + c * 0.13f, t}, 0.71f + c * 0.031f});
            actor.Frames.push_back(CinemaFrame::Capture(car, shots, cues, std::sin(t) * 0.4f, 0.05f));
        }
        film.Actors.push_back(std::move(actor));
    }
    return film;
}

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = field;
    while (std::getline(status, line))
        if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size()));
    return 0;
}

// Peak memory of Read over the file's size: the resident peak is reset to the current size just
// before, and freed heap is handed back first so it is not counted as already there.
void ReadOf250MiB(benchmark::State& state)
{
    const testing::TempFolder folder;
    const std::filesystem::path file = folder / "large.json";
    LargeFilm().Save(file);
    const double size = static_cast<double>(std::filesystem::file_size(file));
    double peak = 0.0;
    double document = 0.0;
    double plain = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Settle();
        const long before = StatusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        Clock::time_point start = Clock::now();
        {
            const CinemaProject project = CinemaProject::Read(file);
            document += bench::SecondsSince(start);
            state.PauseTiming();
            peak = std::max(peak, static_cast<double>(StatusKiB("VmHWM:") - before) * 1024.0);
        }
        Settle();
        start = Clock::now();
        benchmark::DoNotOptimize(Files::ReadAllText(file));
        plain += bench::SecondsSince(start);
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["file_mib"] = size / 1048576.0;
    state.counters["read_s"] = document / iterations;
    state.counters["peak_over_file"] = peak / size;
    state.counters["ratio"] = document / plain;
}
BENCHMARK(ReadOf250MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Whether Save of the film succeeds in a forked copy of this process allowed only `extra` bytes of
// address space beyond what it already maps.
bool SavesWithin(const CinemaProject& film, const std::filesystem::path& path, std::uint64_t extra)
{
    testing::ChildProcess child([&] {
        testing::CapAddressSpace(extra);
        try {
            film.Save(path);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("saved");
    });
    return child.Wait() == "saved";
}

// Save of the 250 MiB film: its time, and the smallest address space beyond the process's own it
// fits in, over the file's size ("address_over_file", to 1 MiB), found in forked copies under
// closing caps; the process's own beside it. The timed saves leave the writers' thread heaps in
// place first, as in an editor that saved before.
void SaveOf250MiB(benchmark::State& state)
{
    const testing::TempFolder folder;
    const CinemaProject film = LargeFilm();
    const std::filesystem::path file = folder / "large.json";
    double seconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        film.Save(file);
        seconds += bench::SecondsSince(start);
    }
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(file));
    constexpr std::uint64_t MiB = 1024 * 1024;
    std::uint64_t fails = 0;
    std::uint64_t fits = 16 * size;
    if (!SavesWithin(film, folder / "capped.json", fits)) throw std::runtime_error("the save fits no cap tried");
    while (fits - fails > MiB) {
        const std::uint64_t middle = fails + (fits - fails) / 2;
        (SavesWithin(film, folder / "capped.json", middle) ? fits : fails) = middle;
    }
    state.counters["file_mib"] = static_cast<double>(size) / MiB;
    state.counters["save_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["process_mib"] = static_cast<double>(StatusKiB("VmSize:")) / 1024.0;
    state.counters["address_mib"] = static_cast<double>(fits) / MiB;
    state.counters["address_over_file"] = static_cast<double>(fits) / static_cast<double>(size);
}
BENCHMARK(SaveOf250MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kitmoor
