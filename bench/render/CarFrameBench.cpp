// Frame time of one 1280 x 800 frame of a textured car with four wheels, its cannon, shadow,
// a projectile and a tombstone, drawn with the catalog renderer and presented. Run it under a
// display, e.g. xvfb-run -a -s "-screen 0 1920x1080x24" bench/render/render_bench
#include "bench/BenchWindow.h"
#include "core/Vehicle.h"
#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/CarDocument.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::CatalogMeshWriter;

// A squashed ellipsoid of rings × segments quads: about what a game body or wheel weighs.
CatalogMeshWriter::Part Ellipsoid(Vector3 radii, int rings, int segments, Vector3 diffuse, std::string texture = {})
{
    CatalogMeshWriter::Part part;
    part.Texture = std::move(texture);
    part.Diffuse = diffuse;
    // theta runs from the +Y pole (ring 0) to the -Y pole (ring == rings), and phi once around the
    // Y axis. With 16 rings, ring 8 gives theta = Pi / 2, the equator.
    const auto point = [&](int ring, int segment) {
        const float theta = MathHelper::Pi * static_cast<float>(ring) / static_cast<float>(rings);
        const float phi = MathHelper::TwoPi * static_cast<float>(segment) / static_cast<float>(segments);
        const Vector3 unit(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        CatalogMeshWriter::Vertex vertex;
        vertex.Position = unit * radii;
        vertex.Normal = unit;
        vertex.TextureCoordinate = {static_cast<float>(segment) / segments, static_cast<float>(ring) / rings};
        return vertex;
    };
    // Two triangles a quad, sharing the diagonal from (0, 0) to (1, 1), with no index buffer: 48 ×
    // 96 quads make 27648 vertices. r + dr and s + ds reach rings and segments themselves, so the
    // last column lies on the first but has u = 1, and the texture does not run backwards across
    // the seam. In the first and last ring one triangle of each quad collapses at the pole.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            for (auto [dr, ds] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                part.Vertices.push_back(point(r + dr, s + ds));
    return part;
}

// Members are destroyed in reverse order, which matters here: both renderers go before the window
// whose device they were built on, and the folder with the mesh files goes last.
struct Scene {
    testing::TempFolder Folder;
    bench::BenchWindow Window;
    std::unique_ptr<PrimitiveRenderer> Primitives;
    std::unique_ptr<CatalogRenderer> Renderer;
};

// Returns null, with the reason in error, when the window cannot open; nothing has been written to
// the folder by then.
std::unique_ptr<Scene> MakeScene(std::string& error)
{
    auto scene = std::make_unique<Scene>();
    if (!scene->Window.Open(error)) return nullptr;
    const std::filesystem::path& root = scene->Folder.Path();
    std::vector<std::uint8_t> texels;
    // Red follows x and green follows y. Both stop at 255, so they fit a byte without wrapping,
    // and the texture comes to 256 × 256 × 4 = 262144 bytes.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            texels.insert(texels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 160, 255});
    Files::WriteAllBytes(root / "paint.png", ImageCodec::EncodePng(texels.data(), 256, 256));
    // The body has two parts, of which only the first is textured: 27648 + 3072 = 30720 vertices
    // in all.
    CatalogMeshWriter::Write(root / "body.mesh",
                             {Ellipsoid({0.9f, 0.5f, 2.0f}, 48, 96, {0.8f, 0.3f, 0.2f}, "paint.png"),
                              Ellipsoid({0.6f, 0.3f, 0.9f}, 16, 32, {0.2f, 0.3f, 0.4f})});
    // The small radius is on X, so the wheel is a disc whose axle lies along X.
    CatalogMeshWriter::Write(root / "wheel.mesh", {Ellipsoid({0.15f, 0.35f, 0.35f}, 16, 48, {0.1f, 0.1f, 0.1f})});
    CatalogMeshWriter::Write(root / "cannon.mesh", {Ellipsoid({0.12f, 0.12f, 0.7f}, 12, 32, {0.5f, 0.5f, 0.55f})});
    CatalogMeshWriter::Write(root / "tombstone.mesh", {Ellipsoid({0.4f, 0.6f, 0.15f}, 12, 24, {0.6f, 0.6f, 0.6f})});
    CatalogMeshWriter::Write(root / "projectile.mesh", {Ellipsoid({0.1f, 0.1f, 0.25f}, 8, 16, {1.0f, 0.8f, 0.2f})});
    const JsonPtr document = JsonReader::Parse(testing::CarDocument("wheel"));
    auto data = std::make_shared<CatalogData>(root, document.get());
    GraphicsDevice& device = scene->Window.Device();
    scene->Primitives = std::make_unique<PrimitiveRenderer>(device);
    scene->Renderer = std::make_unique<CatalogRenderer>(device, data);
    return scene;
}

void BM_CarFrame(benchmark::State& state)
{
    std::string error;
    auto scene = MakeScene(error);
    if (!scene) {
        bench::SkipWithoutDisplay(state, error);
        return;
    }
    GraphicsDevice& device = scene->Window.Device();
    // The label records which renderer drew the frames, since times from a software renderer and a
    // graphics card cannot be compared.
    state.SetLabel(device.RendererDescription());
    const Matrix view = Matrix::CreateLookAt({4.0f, 2.5f, 5.0f}, {0.0f, 0.5f, 0.0f}, Vector3::Up);
    const Matrix projection = Matrix::CreatePerspectiveFieldOfView(0.9f, 1280.0f / 800.0f, 0.05f, 300.0f);
    Vehicle car;
    float spin = 0.0f;
    for (auto _ : state) {
        // spin is advanced and handed to the wheels here, then reused for the projectile below, so
        // no two successive frames draw the same pose: 0.1 in the first, 0.2 in the second.
        car.WheelSpin = spin += 0.1f;
        device.Clear(Color(195, 155, 125));
        // Both renderers are begun with the same camera and arena before anything is drawn,
        // because Car and Tombstone are also given the primitive renderer.
        scene->Primitives->Begin(view, projection, "living");
        scene->Renderer->Begin(view, projection, "living");
        scene->Renderer->Car(car, 0.3f, *scene->Primitives, 0.05f);
        scene->Renderer->Projectile({0.0f, 1.2f, -3.0f}, {0.0f, 0.0f, -30.0f}, spin);
        scene->Renderer->Tombstone({2.5f, 0.0f, -1.0f}, 0.4f, scene->Primitives.get());
        device.Present();
    }
    bench::CountFrames(state);
}
// Wall time, because time the thread spends waiting in Present would not show in its CPU time.
BENCHMARK(BM_CarFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kitmoor
