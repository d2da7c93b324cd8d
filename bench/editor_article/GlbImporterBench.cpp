/*
 * Measures GLB import against the cost of merely reading and hashing the same bytes. Most cases
 * share one synthetic body file, which BodyFile writes on first use and removes at process exit.
 * They ask for that file before sampling the page fault count, so generating it is charged to no
 * result, and Report then turns the difference into a figure per iteration. GlbImportRatio puts
 * import and floor side by side in each round, while the last case parses its own in-memory GLB
 * with one heavily shared image.
 */
#include "editor/article/GlbImporter.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "bench/Elapsed.h"
#include "support/Files.h"
#include "tests/fixtures/GlbBodies.h"
#include "tests/fixtures/GlbWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace kitmoor;

// A textured body of about 20 MB, laid out as exporters write one: four primitives, each a grid
// of 75,000 vertices with normals and UVs and 100,000 triangles of 32-bit indices, and one 6 MB
// image.
const std::filesystem::path& BodyFile()
{
    // The lambda runs once per process, so every later call returns the same path without
    // rebuilding the body.
    static const std::filesystem::path path = [] {
        // A fixed seed keeps the generated content the same from run to run, so timings stay
        // comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-0.01f, 0.01f);
        constexpr std::uint32_t width = 250;
        constexpr std::uint32_t rows = 300;
        constexpr std::uint32_t corners = 300'000;
        std::vector<std::uint8_t> image(6'000'000);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());

        testing::GlbModel model;
        const int texture = model.Texture(model.Image(image, "image/png"));
        JsonPtr reference = JsonNode::Object();
        reference->Set("index", static_cast<std::int32_t>(texture));
        JsonPtr pbr = JsonNode::Object();
        pbr->Set("baseColorTexture", std::move(reference));
        JsonPtr material = JsonNode::Object();
        material->Set("pbrMetallicRoughness", std::move(pbr));
        const int materialIndex = model.Material(std::move(material));

        JsonPtr primitives = JsonNode::Array();
        for (int grid = 0; grid < 4; ++grid) {
            std::vector<float> positions, normals, uvs;
            for (std::uint32_t row = 0; row < rows; ++row)
                for (std::uint32_t column = 0; column < width; ++column) {
                    const float x = static_cast<float>(column) / width, z = static_cast<float>(row) / rows;
                    // Adding the grid number shifts each primitive one unit along x, so the four
                    // lie side by side; the small random y keeps the surface from being perfectly
                    // flat.
                    positions.insert(positions.end(), {x + grid, unit(random), z});
                    normals.insert(normals.end(), {unit(random), 1.0f, unit(random)});
                    uvs.insert(uvs.end(), {x, z});
                }
            std::vector<std::uint32_t> indices;
            indices.reserve(corners);
            // Each cell adds two triangles, six indices, so the loop stops after 50,000 cells.
            // That takes up about 201 of the 299 cell rows, and the highest index, 50,450, stays
            // below the 75,000 vertices.
            for (std::uint32_t cell = 0; indices.size() < corners; ++cell) {
                // A row of 250 vertices has only 249 cells, so the division skips the last vertex
                // of each row: cell 248 starts at vertex 248, and cell 249 at vertex 250, the
                // start of the next row.
                const std::uint32_t i = cell / (width - 1) * width + cell % (width - 1);
                indices.insert(indices.end(), {i, i + width, i + 1, i + 1, i + width, i + width + 1});
            }
            JsonPtr attributes = JsonNode::Object();
            attributes->Set("POSITION", static_cast<std::int32_t>(model.Floats(positions, "VEC3")));
            attributes->Set("NORMAL", static_cast<std::int32_t>(model.Floats(normals, "VEC3")));
            attributes->Set("TEXCOORD_0", static_cast<std::int32_t>(model.Floats(uvs, "VEC2")));
            JsonPtr primitive = JsonNode::Object();
            primitive->Set("attributes", std::move(attributes));
            primitive->Set("indices", static_cast<std::int32_t>(model.Accessor(
                model.View(testing::BytesOf(indices)), testing::GlbModel::UnsignedInt, static_cast<int>(corners), "SCALAR")));
            primitive->Set("material", static_cast<std::int32_t>(materialIndex));
            primitives->Push(std::move(primitive));
        }
        JsonPtr body = JsonNode::Object();
        body->Set("primitives", std::move(primitives));
        model.Root().Get("meshes")->Push(std::move(body));
        // The node refers to the mesh by its position in "meshes", so this index holds only while
        // the body is the first mesh pushed.
        const int mesh = 0;
        JsonPtr node = JsonNode::Object();
        node->Set("mesh", static_cast<std::int32_t>(mesh));
        model.Scene(model.Node(std::move(node)));
        // The process id in the name keeps two runs at the same time from overwriting or deleting
        // each other's file.
        const auto file = std::filesystem::temp_directory_path() / ("kitmoor-glb-bench-" + std::to_string(::getpid()) + ".glb");
        model.Save(file);
        return file;
    }();
    // Constructed after path and therefore destroyed before it, so the destructor can still read
    // path when it deletes the file.
    static const struct Removal {
        ~Removal() { std::filesystem::remove(path); }
    } removal;
    return path;
}

long MinorFaults()
{
    // The kernel's count covers the whole process since it started, so a single value means
    // little; callers subtract an earlier sample.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A fresh page costs the same on either side, so each reports how many it touched per iteration.
void Report(benchmark::State& state, long faultsBefore)
{
    // Throughput is stated in bytes of the GLB file for every caller, including GlbMeshBytes,
    // whose output has a different size. That keeps the rates comparable with each other.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(BodyFile())));
    state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faultsBefore),
                                                  benchmark::Counter::kAvgIterations);
}

void GlbImport(benchmark::State& state)
{
    const std::filesystem::path& file = BodyFile();
    const long faults = MinorFaults();
    for (auto _ : state) benchmark::DoNotOptimize(GlbImporter::Read(file));
    Report(state, faults);
}
BENCHMARK(GlbImport)->Unit(benchmark::kMillisecond);

// The mesh file the editor writes of an imported body.
void GlbMeshBytes(benchmark::State& state)
{
    // Imported before the fault count is sampled, so the loop reports only the faults of producing
    // the mesh bytes.
    const ImportedBody body = GlbImporter::Read(BodyFile());
    const long faults = MinorFaults();
    for (auto _ : state) benchmark::DoNotOptimize(GlbImporter::MeshBytes(body.Parts));
    Report(state, faults);
}
BENCHMARK(GlbMeshBytes)->Unit(benchmark::kMillisecond);

// The floor an import is measured against: the same file read and hashed once.
void ReadAndHash(benchmark::State& state)
{
    const std::filesystem::path& file = BodyFile();
    const long faults = MinorFaults();
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(file);
        benchmark::DoNotOptimize(LocalCatalogStore::Hash(std::span<const std::uint8_t>(bytes)));
    }
    Report(state, faults);
}
BENCHMARK(ReadAndHash)->Unit(benchmark::kMillisecond);

// The import over the read and hash, as the counter "ratio": the median of alternating rounds, so
// a neighbour's load falls on both sides alike. The goal is at most 3.
void GlbImportRatio(benchmark::State& state)
{
    const std::filesystem::path& file = BodyFile();
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(GlbImporter::Read(file));
        const double import = bench::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(file);
        benchmark::DoNotOptimize(LocalCatalogStore::Hash(std::span<const std::uint8_t>(bytes)));
        const double floor = bench::SecondsSince(start);
        // An import of 60 ms over a floor of 20 ms gives 3, the upper end of the goal. Dividing
        // within a round, not between totals, lets one disturbed round be dropped by the median.
        ratios.push_back(import / floor);
        // The reported time is the sum of both halves; only the counter separates them.
        state.SetIterationTime(import + floor);
    }
    state.counters["ratio"] = bench::Median(ratios);
}
// SetIterationTime takes effect only with UseManualTime. The fixed, odd number of rounds gives the
// median a middle value.
BENCHMARK(GlbImportRatio)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// 512 image entries, one per primitive, that all name one view of 32 MiB: one texture, whose
// bytes are compared once, not once an entry.
void GlbImportOfOneSharedImage(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count, and the file is costly to build. Comparing the view once per entry would
    // touch 512 * 32 MiB = 16 GiB.
    static const std::vector<std::uint8_t> file = testing::SharedImageGlb(512, 32 << 20).Bytes();
    for (auto _ : state) {
        // Parse is handed its buffer by move, so each iteration needs a fresh copy, made before
        // the clock starts.
        std::vector<std::uint8_t> copy = file;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(GlbImporter::Parse(std::move(copy)));
        state.SetIterationTime(bench::SecondsSince(start));
    }
}
BENCHMARK(GlbImportOfOneSharedImage)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
