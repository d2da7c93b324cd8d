/*
 * Draws expanding rings and bubbles into a render target and judges them by their pixels, then
 * drives the article studio through adding, editing, saving and reopening the same two shapes.
 * ExpandingLayers::Standard supplies the layers, Spawned turns a set of them into a live effect,
 * and ExpandingRenders draws and measures it. ExpandingEffectSmokeInput runs one case per call
 * that the gate lets through, beginning with those renders. Its steps share article_, so each
 * relies on the layers and selection left by the one before and they can't be reordered.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/checks/ExpandingEffectTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/EffectLayerRenders.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/ScriptedStudio.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectsRenderer.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"CWL", 1500, "Expanding effect smoke timeout"};
// The orthographic views span 6 world units, so 600 pixels give 100 per unit. Another size would
// leave the fixed sample columns 360, 392 and 435 at other distances from the centre.
constexpr int Side = 600;
constexpr int Middle = Side / 2;
constexpr Color Background{19, 16, 35};
// Compared with red alone, which is enough because the standard layers are white and the
// background's red is 19.
constexpr int Lit = 100;

// The pixel (x, y) of an image Side wide.
Color At(const std::vector<Color>& pixels, int x, int y)
{
    // Row-major, so (360, 300) is element 300 * 600 + 360 = 180360. Both coordinates must lie in 0
    // to 599.
    return pixels[static_cast<std::size_t>(y) * Side + static_cast<std::size_t>(x)];
}

// Spawned once at the origin.
CatalogEffects Spawned(const std::vector<PresetLayer>& rows)
{
    // Owns the nodes that layers points at, so it must live until Effect returns. Growth of this
    // vector moves the owners but not the nodes.
    std::vector<JsonPtr> built;
    std::vector<const JsonNode*> layers;
    for (const PresetLayer& row : rows) {
        built.push_back(row.Build());
        layers.push_back(built.back().get());
    }
    CatalogEffects effects = ExpandingEffectTests::Effect(layers);
    effects.Elimination(Vector3::Zero);
    return effects;
}

} // namespace

ExpandingLayers ExpandingLayers::Standard()
{
    // The same white at both ends of life keeps colour out of the comparison between a young and
    // an older effect.
    const LayerFields white{{"red", 1},    {"green", 1},    {"blue", 1},
                            {"endRed", 1}, {"endGreen", 1}, {"endBlue", 1}};
    LayerFields ring{{"size", 0.5},    {"endSize", 2},       {"thickness", 0.2}, {"life", 2},
                     {"opacity", 1},   {"endOpacity", 1},    {"shading", 0}};
    ring.insert(ring.end(), white.begin(), white.end());
    LayerFields bubble{{"size", 1}, {"endSize", 1}, {"opacity", 0.45}, {"endOpacity", 0.45}, {"shading", 0}};
    bubble.insert(bubble.end(), white.begin(), white.end());
    LayerFields faded = bubble;
    // Appended after the bubble's own opacity of 0.45, so the case depends on the later entry
    // winning. endOpacity stays 0.45, which is why this effect is drawn without a Step.
    faded.emplace_back("opacity", 0);
    const LayerFields budget{{"count", 200}};
    return {{4, ring},
            {5, bubble},
            {5, faded},
            {{{4, budget}, {4, budget}}, {{5, budget}, {5, budget}}}};
}

void ExpandingRenders(GraphicsDevice& device, const std::optional<std::string>& capturePath,
                      const ExpandingLayers& layers)
{
    RenderCheck check(device, Side, Side);
    EffectsRenderer renderer(device);
    const auto Check = [](bool condition, std::string_view text) {
        ScriptedRun::Check("EXPANDING_RENDER", condition, text);
    };
    enum class View { Front, Top, Inside };
    const auto Render = [&](const CatalogEffects& effects, View view, std::string_view capture = {}) {
        check.Bind();
        device.Clear(Background);
        // Looking straight down, UnitY would be parallel to the view direction and give no usable
        // basis, so the top view takes -Z as up.
        const Matrix look = view == View::Top      ? Matrix::CreateLookAt({0, 10, 0}, Vector3::Zero, {0, 0, -1})
                            : view == View::Inside ? Matrix::CreateLookAt(Vector3::Zero, {0, 0, -1}, Vector3::UnitY)
                                                   : Matrix::CreateLookAt({0, 0, 10}, Vector3::Zero, Vector3::UnitY);
        // The inside view stands at the origin, where the effect was spawned, and its near plane
        // of 0.01 keeps the surrounding shell from being clipped.
        const Matrix projection = view == View::Inside
                                      ? Matrix::CreatePerspectiveFieldOfView(1.0f, 1.0f, 0.01f, 20.0f)
                                      : Matrix::CreateOrthographic(6.0f, 6.0f, 0.1f, 20.0f);
        renderer.Draw(effects, look, projection);
        check.Unbind();
        if (!capture.empty() && capturePath) {
            // The view's name replaces the extension, so "out/shot.png" becomes
            // "out/shot-torus-start.png" and the captures don't overwrite each other.
            std::filesystem::path file(*capturePath);
            file.replace_extension();
            file += "-" + std::string(capture) + ".png";
            check.SavePng(file);
        }
        return check.Pixels();
    };
    // The lit run along the right half of the centre row.
    const auto Width = [](const std::vector<Color>& pixels) {
        // Counts lit pixels without asking that they touch. Only the right half is scanned, so a
        // ring is crossed once and the count is its tube's width.
        int width = 0;
        for (int x = Middle; x < Side; ++x)
            if (At(pixels, x, Middle).R > Lit) ++width;
        return width;
    };

    {
        CatalogEffects ring = Spawned({layers.Ring});
        const std::vector<Color> start = Render(ring, View::Top, "torus-start");
        ring.Step(1.0f);
        const std::vector<Color> expanded = Render(ring, View::Top, "torus-expanded");
        Check(At(start, Middle, Middle) == Background && At(expanded, Middle, Middle) == Background,
              "torus hole filled");
        // A thickness of 0.2 is 20 pixels. The limit of 18 allows for soft edges, and the two
        // widths may differ by 2 at most.
        Check(Width(start) >= 18 && std::abs(Width(start) - Width(expanded)) <= 2,
              "fixed tube diameter changed in pixels");
        // The columns lie 0.6 and 1.35 units from the centre. The 0.75 between them is half the
        // growth from 0.5 to 2, matching one second of a two-second life.
        Check(At(start, 360, Middle).R > Lit && At(expanded, 435, Middle).R > Lit, "torus radius did not expand");
    }
    {
        CatalogEffects bubble = Spawned({layers.Bubble});
        const std::vector<Color> shell = Render(bubble, View::Front, "bubble-shell");
        const int centre = At(shell, Middle, Middle).R;
        // The centre must be tinted but far from opaque white, and column 392, 0.92 units out,
        // must be more than 10 brighter to show the rim.
        Check(centre > Background.R + 10 && centre < 160 && At(shell, 392, Middle).R > centre + 10,
              "bubble alpha or rim missing");
        const std::vector<Color> inside = Render(bubble, View::Inside, "bubble-inside");
        Check(At(inside, Middle, Middle).R > Background.R + 5, "shell invisible from inside");
    }
    {
        CatalogEffects faded = Spawned({layers.Faded});
        const std::vector<Color> pixels = Render(faded, View::Front);
        Check(std::all_of(pixels.begin(), pixels.end(), [](Color pixel) { return pixel == Background; }),
              "zero opacity still renders");
    }
    for (const std::vector<PresetLayer>& budget : layers.Budgets) {
        CatalogEffects effects = Spawned(budget);
        // Checked first, because a single draw call proves little unless the effect is really
        // full.
        Check(effects.Count() == CatalogEffects::Capacity, "full budget setup");
        Render(effects, View::Front);
        Check(renderer.DrawCalls() == 1, "new shape broke batching");
    }
}

void CatalogEditorGame::ExpandingRenderTests()
{
    ExpandingRenders(GraphicsDevice(), capturePath_, ExpandingLayers::Standard());
}

MenuInput CatalogEditorGame::ExpandingEffectSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ArticleStudioState& a = article_;
    const auto Check = [&](bool condition, std::string_view text) {
        ScriptedRun::Check("EXPANDING_GPU", condition, std::string(text) + " / " + a.studioError);
    };
    // Asks for the fields afresh each time, since the list changes with the selected layer and its
    // thickness mode.
    const auto HasField = [&](std::string_view key) {
        const std::vector<ArticleField> fields = ActiveArticleFields();
        return std::any_of(fields.begin(), fields.end(), [&](const ArticleField& field) { return field.Key == key; });
    };
    const auto Shape = [&] { return ArticleStudioRules::LayerShape(SelectedArticleLayer()); };
    const auto Choose = [&](int downs) { ScriptedStudio::ChooseDown(context_.choiceDialog, downs); };
    // Does nothing while there is no effect. Steps that also rebuild the article call this
    // afterwards, so the time goes to the rebuilt effect.
    const auto Advance = [&](float seconds) {
        if (a.articleEffects) a.articleEffects->Step(seconds);
    };

    switch (ScriptedRun::Consume(scripted_->expandingStep)) {
    case 0: {
        ExpandingRenderTests();
        const std::array<JsonPtr, 1> explosion{ArticleWorkspace::Preset(2)};
        ScriptedStudio::NewEffectArticle(*this, ArticleStudioRules::Explosion, "Aro y burbuja expansivos", explosion);
        ArticleClick(1040, 238);
        ChooseEffectPreset();
        Choose(4);
        a.soloLayer = true;
        RebuildArticle();
        Advance(0.6f);
        // The article starts with one preset layer at index 0, so the added ring is 1, the bubble
        // later is 2, and the reload must find 3.
        Check(a.selectedLayer == 1, "add layer did not select it");
        Check(Shape() == ArticleStudioRules::TubeRing && a.presetIndex == 4, "tube preset selection");
        Check(HasField("thickness") && !HasField("endThickness") && !HasField("bubbleRim"), "fixed thickness controls");
        context_.pendingCapture = "expanding-tube";
        break;
    }
    case 1: {
        // A copy, so mode stays valid when the choice below changes the active fields.
        const std::vector<ArticleField> fields = ActiveArticleFields();
        const auto mode = std::find_if(fields.begin(), fields.end(),
                                       [](const ArticleField& field) { return field.Key == "thicknessMode"; });
        // The condition also does work: ChooseArticleParameter must run before Choose has a choice
        // to answer. The end test comes first so that a missing field is not dereferenced.
        Check(mode != fields.end() && ChooseArticleParameter(*mode), "destination diameter hidden");
        Choose(1);
        Check(HasField("endThickness"), "destination diameter hidden");
        const int layer = a.selectedLayer;
        ArticleEdit([layer](NativeArticle& article) {
            article.Emitters->At(static_cast<std::size_t>(layer))->Set("endThickness", 0.4f);
        });
        Advance(0.6f);
        // Row index times row height, so a field at index 6 scrolls by six rows. Current and
        // Target are set together to leave no scrolling under way in the capture.
        const float scroll =
            static_cast<float>(ArticleStudioRules::RowHeight * std::distance(fields.begin(), mode));
        a.articleFieldScroll.Current = scroll;
        a.articleFieldScroll.Target = scroll;
        context_.pendingCapture = "expanding-thickness";
        break;
    }
    case 2:
        ArticleClick(1040, 238);
        ChooseEffectPreset();
        Choose(5);
        Check(a.selectedLayer == 2 && Shape() == ArticleStudioRules::Bubble, "bubble preset selection");
        a.showContext = true;
        a.articleFieldScroll.Current = 0.0f;
        a.articleFieldScroll.Target = 0.0f;
        RebuildArticle();
        Advance(0.6f);
        Check(HasField("bubbleRim") && !HasField("thickness"), "bubble controls");
        context_.pendingCapture = "expanding-bubble";
        break;
    case 3: {
        // Solo has to go off before the rebuild, as the last check looks for both the ring and the
        // bubble.
        a.soloLayer = false;
        RebuildArticle();
        Advance(0.5f);
        SaveArticle();
        ArticleWorkspace& articles = ArticleModel();
        Check(!articles.Dirty() && a.studioError.empty(), "save failed");
        // Opening the article again by its id makes the checks below judge the saved article.
        // Current() is fetched anew afterwards, because the earlier one may have been replaced.
        articles.Open(articles.Current()->Id.value_or(""));
        RebuildArticle();
        const NativeArticle& article = *articles.Current();
        Check(ScriptedStudio::Layers(article) == 3 &&
                  ScriptedStudio::Shows(a.articleEffects, EffectParticle::TubeRing) &&
                  ScriptedStudio::Shows(a.articleEffects, EffectParticle::Bubble),
              "reload lost layers");
        SuiteRun::Pass("EXPANDING_GPU_PASS: torus hole and fixed width, alpha shell/rim/inside, full particle budget, "
                       "preset selectors, conditional thickness fields, layered save/reopen.");
        Exit();
        break;
    }
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
