/*
 * Checks particle layers twice over: as pixels drawn in a grid, and as edits made through the
 * article studio. ParticleLayerRenders draws eight layers with one renderer, reads the image back
 * and demands enough particle pixels in each cell. ParticleLayerSmokeInput works through numbered
 * steps that add, undo, redo, save and reopen layers by clicking the studio's controls, naming a
 * capture after most of them. Each step starts from the article, selection and solo flag the
 * previous one left, so the cases cannot be reordered.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/checks/ParticleLayerTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/EffectLayerRenders.h"
#include "editor/scripted/ParticleShades.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/ScriptedStudio.h"
#include "shared/catalog/ArticleKinds.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectsRenderer.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

// No frame limit: the scenario is a fixed sequence of one-shot steps.
constexpr ScriptedGate Gate{"CW"};
constexpr std::string_view Tag = "PARTICLE_LAYER_GPU";
constexpr int Width = 800;
constexpr int Height = 400;
constexpr int CellSide = 200;
constexpr int Columns = 4;
// Four columns by two rows of 200-pixel cells fill the 800 by 400 image exactly. The counts array
// in ParticleLayerRenders lists one value per cell, so it has to change together with this number.
constexpr int LayerCells = 8;
constexpr int MinimumPixels = 100;
constexpr Color Background{19, 16, 35};

// Two cube layers and a ring that together ask one particle more than the budget.
const std::array<PresetLayer, 3>& ArticleLayers()
{
    // The counts add up to 120 + 120 + 1 = 241, the number step 0 checks for. The ring comes last
    // with a single particle, so it is the layer that would vanish if the budget were simply used
    // up in order.
    static const std::array<PresetLayer, 3> layers{{
        {2, {{"count", 120}, {"shape", 3}, {"life", 1}, {"size", 0.14}, {"endSize", 0.08},
             {"red", 1}, {"green", 0.3}, {"blue", 0.1}}},
        {2, {{"count", 120}, {"shape", 3}, {"life", 1}, {"size", 0.14}, {"endSize", 0.08},
             {"red", 0.1}, {"green", 1}, {"blue", 0.1}}},
        {3, {{"count", 1}, {"shape", 2}, {"life", 1}, {"size", 0.3}, {"endSize", 2},
             {"red", 0.1}, {"green", 0.3}, {"blue", 1}}},
    }};
    return layers;
}

} // namespace

EightLayers EightLayers::Standard()
{
    EightLayers table;
    for (int i = 0; i < LayerCells; ++i) {
        // Layer i sits at the centre of cell i: x runs -3, -1, 1, 3 and the first four layers take
        // the upper row. Layer 5, for example, lands at (-1, -1). Equal size and endSize keep the
        // drawn size independent of age, and each row goes through shapes 0 to 3.
        table.Layers.push_back({{"x", 2 * (i % Columns) - 3},
                                {"y", i < Columns ? 1 : -1},
                                {"shape", i % Columns},
                                {"size", 0.45},
                                {"endSize", 0.45},
                                {"additive", 0},
                                {"opacity", 1},
                                {"red", 1},
                                {"green", 0.6},
                                {"blue", 0.1}});
    }
    return table;
}

void ParticleLayerRenders(GraphicsDevice& device, const std::optional<std::string>& capturePath,
                          const EightLayers& layers)
{
    // Throws IoError for the first cell with too few particle pixels, numbering layers from 1 in
    // the message. The capture is written only after all cells have passed.
    RenderCheck check(device, Width, Height);
    EffectsRenderer renderer(device);
    const std::array<int, LayerCells> counts{200, 200, 200, 200, 200, 200, 200, 200};
    CatalogEffects effects = ParticleLayerTests::Effect(counts, true);
    // Only the fields named in the table are overwritten. The loop stops at the shorter of the two
    // lists, so a table of another length leaves the remaining layers as they were.
    effects.Redesign(effects.Design().WithLayers("explosion", [&](JsonNode& native) {
        for (std::size_t i = 0; i < layers.Layers.size() && i < native.Count(); ++i)
            WriteLayerFields(*native.At(i), layers.Layers[i]);
    }));
    effects.Elimination(Vector3::Zero);

    check.Bind();
    device.Clear(Background);
    // Eight by four world units over 800 by 400 pixels give 100 pixels per unit. A layer at (-3,
    // 1) therefore appears around pixel (100, 100), the middle of the first cell.
    renderer.Draw(effects, Matrix::CreateLookAt({0, 0, 10}, Vector3::Zero, Vector3::UnitY),
                  Matrix::CreateOrthographic(8.0f, 4.0f, 0.1f, 20.0f));
    check.Unbind();
    const std::vector<Color> pixels = check.Pixels();

    for (int i = 0; i < LayerCells; ++i) {
        // Cell 5 has column 1 and row 1, so its rectangle starts at (200, 200). This layout must
        // agree with the positions set in EightLayers::Standard.
        const Rectangle cell{CellSide * (i % Columns), CellSide * (i / Columns), CellSide, CellSide};
        int count = 0;
        for (int y = cell.Y; y < cell.Bottom(); ++y)
            for (int x = cell.X; x < cell.Right(); ++x)
                if (ParticleShades::Particle(pixels[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)]))
                    ++count;
        if (count < MinimumPixels)
            throw IoError(std::string(Tag) + ": layer " + std::to_string(i + 1) + " missing (" +
                          std::to_string(count) + " pixels)");
    }
    if (!capturePath) return;
    std::filesystem::path file(*capturePath);
    // Dropping the extension first turns "run.png" into "run-layers-rendered.png", a name that
    // differs from the capture path itself.
    file.replace_extension();
    file += "-layers-rendered.png";
    check.SavePng(file);
    std::cout << "PARTICLE_LAYER_CAPTURE: " << file.string() << std::endl;
}

void CatalogEditorGame::ParticleLayerRenderTest()
{
    ParticleLayerRenders(GraphicsDevice(), capturePath_, EightLayers::Standard());
}

MenuInput CatalogEditorGame::ParticleLayerSmokeInput()
{
    // Leaving here does not consume a step, so a held call delays the scenario without skipping
    // any of it.
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ArticleStudioState& a = article_;
    const auto Check = [](bool condition, std::string_view text) { ScriptedRun::Check(Tag, condition, text); };
    // Reads the current article on each call, so it follows undo and reopen. It dereferences that
    // article and needs one to be open.
    const auto LayerTotal = [&] { return ScriptedStudio::Layers(*ArticleModel().Current()); };
    const auto Live = [&] { return a.articleEffects ? a.articleEffects->Count() : 0; };
    const auto Press = [&](Rectangle control) {
        const Vector2 centre = ScriptedRun::Centre(control);
        ArticleClick(centre.X, centre.Y);
    };
    // With no width or height the centre is the corner itself, so the click goes to (1040, 238).
    const Rectangle addLayer{1040, 238, 0, 0};

    switch (ScriptedRun::Consume(scripted_->particleLayerStep)) {
    case 0: {
        ParticleLayerRenderTest();
        std::vector<JsonPtr> layers;
        for (const PresetLayer& layer : ArticleLayers()) layers.push_back(layer.Build());
        ScriptedStudio::NewEffectArticle(*this, ArticleStudioRules::Explosion, "Dos capas de cubos + onda", layers);
        // All three layers live for one second, so at 0.3 seconds no particle has expired and the
        // count still shows what was granted.
        if (a.articleEffects) a.articleEffects->Step(0.3f);
        Check(Live() == CatalogEffects::Capacity && ScriptedStudio::Shows(a.articleEffects, EffectParticle::Ring),
              "third layer invisible");
        Check(a.articleEffects->BudgetLimited() && a.articleEffects->Requested() == 241 &&
                  a.articleEffects->Granted() == CatalogEffects::Capacity,
              "budget warning missing");
        context_.pendingCapture = "layers-budget";
        break;
    }
    case 1:
        // Solo starts on the first layer, so the check after the click shows that adding a layer
        // moves the selection to index 3 and keeps solo on.
        a.soloLayer = true;
        a.selectedLayer = 0;
        RebuildArticle();
        Press(addLayer);
        Check(LayerTotal() == 4 && a.selectedLayer == 3 && a.soloLayer, "new layer not selected in solo mode");
        if (a.articleEffects) a.articleEffects->Step(0.2f);
        // Only the new layer emits: all of its particles and none of the others'. A layer of the
        // default design bursts 35 of them, not one.
        Check(Live() > 0 && Live() == static_cast<int>(ArticleKinds::F(SelectedArticleLayer(), "count", 0.0f)) &&
                  !a.articleEffects->BudgetLimited(),
              "new solo layer not visible");
        context_.pendingCapture = "layers-new-solo";
        break;
    case 2:
        Press(ArticleControl("undo"));
        // With three layers left, index 3 no longer exists and the selection must fall back to 2.
        // Solo then shows just the ring layer, whose count is 1, hence one live particle.
        Check(LayerTotal() == 3 && a.selectedLayer == 2 && Live() == 1, "undo left selection outside layers");
        Press(ArticleControl("redo"));
        Check(LayerTotal() == 4, "redo lost layer");
        // Four presses take the article from 4 layers to 8. The bound on i ends the loop even if
        // the button stops adding layers.
        for (std::size_t i = 0; i < NativeArticle::MaxEmitters && LayerTotal() < NativeArticle::MaxEmitters; ++i)
            Press(addLayer);
        Check(a.selectedLayer == 7, "eighth layer not selected");
        // One press beyond the limit must leave the total alone and put a notice in front of the
        // user.
        Press(addLayer);
        Check(LayerTotal() == NativeArticle::MaxEmitters &&
                  ArticleModel().Notice().find("MÁXIMO") != std::string::npos,
              "layer limit is silent");
        // Solo is switched off so that the preview for the capture is built from all layers.
        a.soloLayer = false;
        RebuildArticle();
        context_.pendingCapture = "layers-eight";
        break;
    case 3: {
        SaveArticle();
        ArticleWorkspace& articles = ArticleModel();
        Check(!articles.Dirty() && a.studioError.empty(), "layer save failed");
        // Opening by id replaces the working copy, so the checks below look at what was saved and
        // not at the draft still in memory.
        articles.Open(articles.Current()->Id.value_or(""));
        RebuildArticle();
        Check(LayerTotal() == NativeArticle::MaxEmitters &&
                  ScriptedStudio::Shows(a.articleEffects, EffectParticle::Ring),
              "saved layers disappeared");
        SuiteRun::Pass("PARTICLE_LAYER_GPU_PASS: eight rendered layers, two cubes plus third effect, visible budget "
                       "warning, new/solo/undo/redo/max layers and save/reopen.");
        Exit();
        break;
    }
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
