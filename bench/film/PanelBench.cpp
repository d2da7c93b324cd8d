// The studio panel's frame at the limits: 8 actors of 18,001 frames with a marked cue every 50, 200
// shots of 500 keys and 100 segments. One Update and one Draw into a canvas that draws nothing
// ("frame_percent": the share of a 16.7 ms frame they take, budget 5 %; "canvas_calls" per frame).
#include "core/Vehicle.h"
#include "editor/film/CinemaPanel.h"
#include "editor/film/CinemaViewFactory.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CatalogData.h"
#include "shared/ui/UiCanvas.h"
#include "tests/fixtures/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kitmoor {
namespace {

// Measures what one idle frame of the studio panel costs on the CPU with a film at its limits
// loaded. LimitFilm builds the project, a CinemaSession over headless views loads it, and the
// panel made from that session is updated and drawn in the timed loop. CountingCanvas stands in
// for the screen, so the time is the panel's own work and the count shows how much it asked to
// draw.
constexpr double Frame = 1.0 / 60.0;

class CountingCanvas final : public UiCanvas {
public:
    // Every text measures zero wide, so layout that depends on text width sees empty strings;
    // measuring is not counted as a canvas call.
    float Measure(std::string_view, float, bool, bool) const override { return 0.0f; }
    void Text(std::string_view, float, float, float, Color, bool, float, bool) override { ++Calls; }
    void Center(std::string_view, Rectangle, float, Color, bool, bool) override { ++Calls; }
    void Panel(Rectangle, Color, int) override { ++Calls; }
    void Button(Rectangle, std::string_view, bool, bool, bool) override { ++Calls; }
    void LoadingButton(Rectangle, std::string_view, double) override { ++Calls; }
    void SelectField(Rectangle, std::string_view, bool, bool) override { ++Calls; }

    std::int64_t Calls = 0;
};

CinemaProject LimitFilm(const GarageSelection& loadout)
{
    CinemaProject film;
    film.MaxSeconds = 300;
    const Vehicle car;
    const CinemaCue cue{FeedbackKind::Fire, {}, 1.0f};
    // Both frames are captured once and copied into the takes; indices 0, 50, ... 18,000 get the
    // marked one, 361 cues an actor.
    const CinemaFrame plain = CinemaFrame::Capture(car, {}, {}, 0.0f, 0.0f);
    const CinemaFrame marked = CinemaFrame::Capture(car, {}, {&cue, 1}, 0.0f, 0.0f);
    for (int a = 0; a < 8; ++a) {
        CinemaActor actor(loadout);
        actor.Name = "ACTOR 0" + std::to_string(a + 1);
        for (int i = 0; i < 18'001; ++i) actor.Frames.push_back(i % 50 == 0 ? marked : plain);
        film.Actors.push_back(std::move(actor));
    }
    const double duration = film.Duration();
    for (int c = 0; c < 200; ++c) {
        CinemaCamera camera;
        camera.Actor = film.Actors[static_cast<std::size_t>(c % 8)].Id;
        camera.At = duration * c / 200.0;
        for (int k = 0; k < 500; ++k) {
            CinemaKey key;
            // Keys run from the shot's start towards the film's end, not the next shot's: in a 300
            // s film, shot 100 starts at 150 s with keys 0.3 s apart.
            key.At = camera.At + (duration - camera.At) * k / 500.0;
            camera.Keys.push_back(key);
        }
        film.Cameras.push_back(std::move(camera));
    }
    for (int s = 0; s < 100; ++s) {
        CinemaTime time;
        // Each segment fills the first half of its slot, so none overlap: over 300 s, segment 1
        // spans 3 to 4.5 s.
        time.Start = duration * s / 100.0;
        time.End = time.Start + duration / 200.0;
        film.Times.push_back(time);
    }
    return film;
}

void PanelFrame(benchmark::State& state)
{
    CatalogData::SetDefaultPathForTesting(KITMOOR_FILM_RUNTIME_DIR);
    const testing::TempFolder folder;
    const EditorWorkspace workspace(folder / "workspace", true);
    HeadlessCinemaViews views;
    // The lambda refers to workspace, which is declared earlier and so outlives the stage.
    CinemaSession stage(views, [&](const GarageSelection& loadout) { return workspace.Catalog().Compose(loadout); },
                        workspace.Catalog().Default());
    stage.Load(LimitFilm(workspace.Catalog().Default()));
    const std::shared_ptr<CinemaPanel> panel =
        CinemaPanel::Create(stage, workspace.Catalog(), [](const std::string&) {});
    panel->Activate(CinemaPanel::CamerasTabId);
    // A separate canvas keeps this untimed first draw out of the count.
    CountingCanvas warm;
    panel->Draw(warm);
    const MenuInput idle;
    CountingCanvas canvas;
    for (auto _ : state) {
        panel->Update(idle);
        panel->Draw(canvas);
    }
    // The inverted rate gives a percentage: 1,000 iterations in 0.5 s are 0.5 ms each, 3 % of a
    // frame.
    state.counters["frame_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) * Frame / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["canvas_calls"] =
        static_cast<double>(canvas.Calls) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}
BENCHMARK(PanelFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kitmoor
