// The interface kit's texts and its load. SmallTextPage draws a 1280 x 800 page full of size-12
// body text in one sprite pass; its "ratio" counter is the drawing thread's CPU per glyph of that
// page over the same page full of size-16 text, whose glyphs draw from the face alone. Budget: 1.5.
// InterfaceKitLoad builds one kit (faces, icons, masks). Run them under a display, e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" bench/ui/ui_bench
#include "bench/BenchWindow.h"
#include "bench/Elapsed.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/CatalogData.h"
#include "shared/ui/NativeUi.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

constexpr float SmallSize = 12.0f;
constexpr float LargeSize = 16.0f;
constexpr int Rounds = 7;
constexpr int FramesPerRound = 10;

struct Kit {
    bench::BenchWindow Window;
    std::unique_ptr<SpriteBatch> Batch;
    std::unique_ptr<Texture2D> Pixel;
    std::unique_ptr<NativeUi> Ui;

    ~Kit()
    {
        Ui.reset();
        CatalogData::SetDefaultPathForTesting(std::nullopt);
    }
};

// Null, with the reason in error, when there is no display to draw on.
std::unique_ptr<Kit> OpenKit(std::string& error)
{
    auto kit = std::make_unique<Kit>();
    if (!kit->Window.Open(error)) return nullptr;
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_BENCH_RUNTIME_DIR));
    GraphicsDevice& device = kit->Window.Device();
    kit->Batch = std::make_unique<SpriteBatch>(device);
    kit->Pixel = std::make_unique<Texture2D>(device, 1, 1);
    kit->Pixel->SetData(std::vector<Color>{Color::White});
    kit->Ui = std::make_unique<NativeUi>(device, *kit->Batch, *kit->Pixel);
    return kit;
}

struct Page {
    float Size;
    std::vector<std::string> Lines;
    int Glyphs = 0;
};

// Lines of running Spanish text as wide as the window fits, as many as its height holds.
Page FullPage(const NativeUi& ui, float size)
{
    static const std::string Words[] = {"El",     "taller", "guarda", "cada",   "auto",     "con",    "sus",
                                        "piezas", "y",      "la",     "pista",  "prueba",   "frenos", "ruedas",
                                        "motor",  "0123",   "ñandú",  "acción", "Catálogo", "listo,"};
    Page page{size, {}, 0};
    const float lineHeight = size * 1.3f;
    std::size_t word = 0;
    for (float y = 0.0f; y + lineHeight <= static_cast<float>(bench::BenchWindow::Height); y += lineHeight) {
        std::string line;
        for (;;) {
            const std::string next = line.empty() ? Words[word] : line + " " + Words[word];
            if (ui.Measure(next, size, false, false) > static_cast<float>(bench::BenchWindow::Width)) break;
            line = next;
            word = (word + 1) % std::size(Words);
        }
        for (char c : line) page.Glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        page.Lines.push_back(std::move(line));
    }
    return page;
}

void DrawPage(Kit& kit, const Page& page)
{
    GraphicsDevice& device = kit.Window.Device();
    device.Clear(Color(23, 23, 41, 255));
    kit.Batch->Begin();
    float y = 0.0f;
    for (const std::string& line : page.Lines) {
        kit.Ui->Text(line, 0.0f, y, page.Size, NativeUi::LavenderGrey, false, NativeUi::NoMaximum, false);
        y += page.Size * 1.3f;
    }
    kit.Batch->End();
    device.Present();
}

// The drawing thread's CPU seconds per glyph over a run of frames of the page.
double CpuPerGlyph(Kit& kit, const Page& page)
{
    const double start = bench::ThreadCpuSeconds();
    for (int i = 0; i < FramesPerRound; ++i) DrawPage(kit, page);
    return (bench::ThreadCpuSeconds() - start) / (FramesPerRound * page.Glyphs);
}

void SmallTextPage(benchmark::State& state)
{
    std::string error;
    auto kit = OpenKit(error);
    if (!kit) return bench::SkipWithoutDisplay(state, error);
    const Page small = FullPage(*kit->Ui, SmallSize);
    const Page large = FullPage(*kit->Ui, LargeSize);
    CpuPerGlyph(*kit, small);
    CpuPerGlyph(*kit, large);
    for (auto _ : state) DrawPage(*kit, small);
    // Alternating rounds, so a disturbance of the machine weighs on both sizes alike.
    std::vector<double> ratios;
    std::vector<double> smallCosts;
    std::vector<double> largeCosts;
    for (int round = 0; round < Rounds; ++round) {
        smallCosts.push_back(CpuPerGlyph(*kit, small));
        largeCosts.push_back(CpuPerGlyph(*kit, large));
        ratios.push_back(smallCosts.back() / largeCosts.back());
    }
    state.counters["glyphs"] = small.Glyphs;
    state.counters["small_ms"] = bench::Median(smallCosts) * small.Glyphs * 1000.0;
    state.counters["large_ms"] = bench::Median(largeCosts) * large.Glyphs * 1000.0;
    state.counters["large_glyphs"] = large.Glyphs;
    state.counters["ratio"] = bench::Median(ratios);
}
BENCHMARK(SmallTextPage)->Unit(benchmark::kMillisecond);

void InterfaceKitLoad(benchmark::State& state)
{
    std::string error;
    auto kit = OpenKit(error);
    if (!kit) return bench::SkipWithoutDisplay(state, error);
    GraphicsDevice& device = kit->Window.Device();
    for (auto _ : state) {
        NativeUi ui(device, *kit->Batch, *kit->Pixel);
        benchmark::DoNotOptimize(&ui);
    }
}
BENCHMARK(InterfaceKitLoad)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kitmoor
