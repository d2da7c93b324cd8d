// Time per frame of a full 240-particle pool fed by eight effect layers: simulated alone, and
// simulated and drawn at 1280 x 800. The drawing case needs a display, e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" bench/effects/effects_bench
#include "bench/BenchWindow.h"
#include "framework/math/MathHelper.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectsRenderer.h"
#include "support/JsonReader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kitmoor {
namespace {

constexpr float FrameTime = 1.0f / 60.0f;

// A car whose nitro has eight layers of every primitive shape, fast enough to keep the pool full.
std::unique_ptr<CatalogData> Catalog()
{
    // The id "bench-car" must match the vehicleId of the effects document below.
    const JsonPtr catalog = JsonReader::Parse(R"({
  "schema": "vokra-spyre-native-catalog@1", "releaseNumber": 1,
  "items": {"vehicle": {"id": "bench-car", "name": "Banco"}, "wheel": {"id": "w", "name": "w"},
            "cannon": {"id": "c", "name": "c"}, "tombstone": {"id": "t", "name": "t"}},
  "collider": {"size": [1.8, 1.2, 4.2], "offset": [0, 0.6, 0], "radius": 0.9},
  "wheelRadius": 0.35, "weapon": [0, 1.1, -0.4], "nitro": [0, 0.5, 2.1], "wheelNormalizedWidth": 0.25,
  "wheels": [
    {"mesh": "wheel", "position": [-0.8, 0.35, -1.3], "front": true, "radius": 0.38, "width": 0.3},
    {"mesh": "wheel", "position": [0.8, 0.35, -1.3], "front": true, "radius": 0.38, "width": 0.3},
    {"mesh": "wheel", "position": [-0.8, 0.4, 1.25], "front": false, "radius": 0.38, "width": 0.3},
    {"mesh": "wheel", "position": [0.8, 0.4, 1.25], "front": false, "radius": 0.38, "width": 0.3}]
})");
    std::string layers;
    // Six distinct shapes, with the first two repeated to reach eight layers.
    const char* shapes[] = {"0", "1", "2", "3", "4", "5", "0", "1"};
    // The comma goes before every layer but the first, which keeps the array valid JSON. Odd
    // layers are additive and even ones are not, so both kinds of blending take part: layer 3 ends
    // in "additive":1,"shape":3.
    for (int i = 0; i < 8; ++i)
        layers += std::string(i ? "," : "") +
                  R"({"rate":180,"life":0.8,"spread":0.6,"speed":3,"size":0.12,"shading":0.6,"additive":)" +
                  (i % 2 ? "1" : "0") + R"(,"shape":)" + shapes[i] + "}";
    const std::string effects =
        R"({"schema":"vokra-spyre-effects@1","release":1,"vehicleId":"bench-car","items":{)"
        R"("nitro":{"id":"n","design":{"nativeLayers":[)" +
        layers +
        R"(]}},)"
        R"("explosion":{"id":"e","design":{"style":"plasma","color":"#ff4020","accent":"#ffe080"}},)"
        R"("projectile":{"id":"p","design":{"accent":"#80c0ff"}}},)"
        R"("visualScale":1,"cannon":{"muzzle":[0,0,0],"accent":"#ffffff"}})";
    // Both documents are passed in memory. The catalog goes in as a plain pointer to a local that
    // dies when this function returns, while the effects are handed over with shared ownership.
    auto data = std::make_unique<CatalogData>(std::filesystem::temp_directory_path() / "kitmoor-effects-bench",
                                              catalog.get(), std::nullopt, nullptr,
                                              std::shared_ptr<const JsonNode>(JsonReader::Parse(effects)));
    // These ids have to equal the "id" values in the effects document, or the loadout would not
    // point at the eight-layer nitro.
    data->Loadout = {{"nitroId", "n"}, {"explosionId", "e"}, {"projectileId", "p"}};
    return data;
}

CatalogEffects FullPool()
{
    // The catalog is a temporary that is destroyed at the end of this statement; nothing here
    // keeps it alive for the effects.
    CatalogEffects effects(EffectDesign(*Catalog()), 1);
    for (int i = 0; i < 120; ++i) {
        effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, FrameTime);
        effects.Step(FrameTime);
    }
    return effects;
}

// The work of one frame, shared by both benchmarks so that their difference is the cost of
// drawing. The closing Boost covers 0.1 s, six frames' worth of emission, and no step follows it,
// so the caller sees the pool just after refilling.
void Frame(CatalogEffects& effects)
{
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, FrameTime);
    effects.Step(FrameTime);
    // Refill what the step removed, so every frame simulates and draws a full pool.
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.1f);
}

void BM_SimulateFullPool(benchmark::State& state)
{
    CatalogEffects effects = FullPool();
    for (auto _ : state) {
        Frame(effects);
        benchmark::DoNotOptimize(effects.Particles());
    }
    // Reported so a reader can check that the pool really held its 240 particles; a lower count
    // would make the timing look better than it is.
    state.counters["particles"] = effects.Count();
}
BENCHMARK(BM_SimulateFullPool)->Unit(benchmark::kMicrosecond);

void BM_SimulateAndDrawFullPool(benchmark::State& state)
{
    bench::BenchWindow window;
    std::string error;
    // Without a display the case is skipped with the reason, and the simulation benchmark can
    // still run.
    if (!window.Open(error)) {
        bench::SkipWithoutDisplay(state, error);
        return;
    }
    GraphicsDevice& device = window.Device();
    // Drawing time depends on the graphics driver, so the renderer is recorded next to the result.
    state.SetLabel(device.RendererDescription());
    EffectsRenderer renderer(device);
    CatalogEffects effects = FullPool();
    // The particles are emitted at the origin, which lies within this view, slightly below its
    // centre.
    const Matrix view = Matrix::CreateLookAt({0.0f, 1.5f, -4.0f}, {0.0f, 0.0f, 1.0f}, Vector3::Up);
    // The aspect ratio 1.6 is 1280 / 800, so it must change together with the window size.
    const Matrix projection = Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver4, 1.6f, 0.1f, 100.0f);
    for (auto _ : state) {
        Frame(effects);
        device.Clear(Color::Black);
        renderer.Draw(effects, view, projection);
        device.Present();
    }
    state.counters["particles"] = effects.Count();
    state.counters["drawCalls"] = renderer.DrawCalls();
}
// Wall-clock time is used because CPU time would leave out the time the thread spends waiting for
// the graphics device.
BENCHMARK(BM_SimulateAndDrawFullPool)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kitmoor
