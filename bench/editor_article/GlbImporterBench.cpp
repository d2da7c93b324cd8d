#include "editor/article/GlbImporter.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Files.h"
#include "tests/fixtures/GlbWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using namespace kitmoor;

// A textured body of about 20 MB: 300,000 vertices with normals and UVs, 400,000 triangles of
// 32-bit indices over four primitives, and a 6 MB image.
const std::filesystem::path& BodyFile()
{
    static const std::filesystem::path path = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        constexpr std::uint32_t vertices = 300'000;
        std::vector<float> positions, normals, uvs;
        for (std::uint32_t i = 0; i < vertices; ++i) {
            const float a = unit(random), b = unit(random), c = unit(random);
            positions.insert(positions.end(), {a * 2.0f, b, c * 4.0f});
            const float length = std::sqrt(a * a + b * b + c * c) + 1e-3f;
            normals.insert(normals.end(), {a / length, b / length, c / length});
            uvs.insert(uvs.end(), {(a + 1) / 2, (c + 1) / 2});
        }
        std::vector<std::uint32_t> indices(1'200'000);
        for (auto& index : indices) index = static_cast<std::uint32_t>(random() % vertices);
        std::vector<std::uint8_t> image(6'000'000);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(random());

        testing::GlbModel model;
        const int indexView = model.View(testing::BytesOf(indices));
        const int texture = model.Texture(model.Image(image, "image/png"));
        JsonPtr reference = JsonNode::Object();
        reference->Set("index", static_cast<std::int32_t>(texture));
        JsonPtr pbr = JsonNode::Object();
        pbr->Set("baseColorTexture", std::move(reference));
        JsonPtr material = JsonNode::Object();
        material->Set("pbrMetallicRoughness", std::move(pbr));
        const int materialIndex = model.Material(std::move(material));

        const int mesh = model.Mesh(model.Floats(positions, "VEC3"));
        JsonNode& attributes = *model.Primitive(static_cast<std::size_t>(mesh)).Get("attributes");
        attributes.Set("NORMAL", static_cast<std::int32_t>(model.Floats(normals, "VEC3")));
        attributes.Set("TEXCOORD_0", static_cast<std::int32_t>(model.Floats(uvs, "VEC2")));
        model.Primitive(static_cast<std::size_t>(mesh)).Set("material", static_cast<std::int32_t>(materialIndex));
        // Four quarters of the index buffer, one primitive each.
        JsonNode& primitives = *model.Item("meshes", static_cast<std::size_t>(mesh)).Get("primitives");
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            const int accessor = model.Accessor(indexView, testing::GlbModel::UnsignedInt, 300'000, "SCALAR",
                                                static_cast<int>(quarter) * 1'200'000);
            if (quarter > 0) primitives.Push(primitives.At(0)->Clone());
            primitives.At(quarter)->Set("indices", static_cast<std::int32_t>(accessor));
        }
        JsonPtr node = JsonNode::Object();
        node->Set("mesh", static_cast<std::int32_t>(mesh));
        model.Scene(model.Node(std::move(node)));
        const auto file = std::filesystem::temp_directory_path() / ("kitmoor-glb-bench-" + std::to_string(::getpid()) + ".glb");
        model.Save(file);
        return file;
    }();
    static const struct Removal {
        ~Removal() { std::filesystem::remove(path); }
    } removal;
    return path;
}

void GlbImport(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(GlbImporter::Read(BodyFile()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(BodyFile())));
}
BENCHMARK(GlbImport)->Unit(benchmark::kMillisecond);

// The floor an import is measured against: the same file read and hashed once.
void ReadAndHash(benchmark::State& state)
{
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(BodyFile());
        benchmark::DoNotOptimize(LocalCatalogStore::Hash(std::span<const std::uint8_t>(bytes)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(BodyFile())));
}
BENCHMARK(ReadAndHash)->Unit(benchmark::kMillisecond);

} // namespace
