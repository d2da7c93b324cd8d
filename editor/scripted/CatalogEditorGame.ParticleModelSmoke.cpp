/*
 * Checks particles drawn as imported GLB meshes, first as pixels and then through the studio.
 * ParticleModelRenders poses three live particles side by side, draws them twice with one renderer
 * and compares light, tint, opacity and cache figures. The scripted steps choose the mesh shape
 * without a model, import a fixture, edit, undo, save and reopen it, visit the showroom and
 * return, then repeat the import for a nitro article. The steps share the open article and the
 * studio modes, so each depends on the one before.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ParticleModelRenders.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/scripted/ScriptedStudio.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/DriveState.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/EffectsRenderer.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"CWL", 2400, "Particle model smoke timeout"};
constexpr std::string_view Tag = "PARTICLE_MODEL_GPU";
constexpr int Width = 900;
constexpr int Height = 300;
constexpr int Cells = 3;
// Width must stay a multiple of Cells. With a width of 901 the cells would still be 300 wide, and
// x = 900 would index a fourth cell that does not exist.
constexpr int CellWidth = Width / Cells;
constexpr int MinimumLit = 1000;

// The scene is cleared to black, so a channel sum above 10 marks a pixel that a particle has
// touched.
bool LitPixel(Color pixel) { return pixel.R + pixel.G + pixel.B > 10; }

// The lit pixels of each cell, and the mean of each channel over them.
struct CellLight {
    int Lit = 0;
    std::array<double, 3> Sum{};

    // The mean covers lit pixels only, so black background does not dilute it. An empty cell gives
    // 0 instead of dividing by zero.
    double Mean(int channel) const { return Lit == 0 ? 0.0 : Sum[static_cast<std::size_t>(channel)] / Lit; }
};

std::array<CellLight, Cells> Light(const std::vector<Color>& pixels)
{
    // Cells are vertical strips, so x alone picks one: 299 / 300 is cell 0 and 300 / 300 is cell
    // 1.
    std::array<CellLight, Cells> cells{};
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const Color pixel = pixels[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)];
            if (!LitPixel(pixel)) continue;
            CellLight& cell = cells[static_cast<std::size_t>(x / CellWidth)];
            ++cell.Lit;
            cell.Sum[0] += pixel.R;
            cell.Sum[1] += pixel.G;
            cell.Sum[2] += pixel.B;
        }
    }
    return cells;
}

const JsonNode* FirstLayer(const NativeArticle& article)
{
    // The pointer leads into the article's own tree and must not be kept across an edit, undo or
    // reopen. Null means the article has no layers.
    return ScriptedStudio::Layers(article) > 0 ? article.Emitters->At(0) : nullptr;
}

std::string ModelText(const NativeArticle& article)
{
    // Gives the descriptor as text so that it can be compared after the article has changed. An
    // empty result means there is no layer or the layer has no model.
    const JsonNode* layer = FirstLayer(article);
    const JsonNode* model = layer ? layer->Get("model") : nullptr;
    return model ? JsonWriter::Compact(model) : std::string();
}

} // namespace

void ParticleModelRenders::Place(CatalogEffects& effects)
{
    // Writes to the first three particles without checking the count, so the effect needs at least
    // three. Step 1 makes sure of that by importing with a count of 3 and checking it first.
    for (int i = 0; i < Cells; ++i) {
        EffectParticle& particle = effects.Particles()[static_cast<std::size_t>(i)];
        // The positions are -2.5, 0 and 2.5. At 900 pixels for 7.5 units, or 120 pixels per unit,
        // they fall on pixels 150, 450 and 750, the centres of the cells.
        particle.Position = {static_cast<float>(i - 1) * 2.5f, 0.0f, 0.0f};
        particle.Velocity = Vector3::Zero;
        particle.Spin = Vector3::Zero;
        particle.Gravity = 0.0f;
        particle.Size = 0.8f;
        particle.Scale = 1.0f;
        // The last particle differs from the first only in place and opacity, so comparing their
        // red means isolates the effect of alpha.
        particle.Alpha = i == 2 ? 0.25f : 1.0f;
        particle.ModelTint = i == 1;
        // All three carry blue, but only the middle one has ModelTint set. The first cell staying
        // red shows that the colour is ignored without that flag.
        particle.CurrentColor = Color(0, 0, 255, 255);
    }
}

void ParticleModelRenders::Run(GraphicsDevice& device, const std::optional<std::string>& capturePath,
                               const CatalogEffects& effects)
{
    RenderCheck check(device, Width, Height);
    EffectsRenderer renderer(device);
    const auto Check = [](bool condition, std::string_view text) { ScriptedRun::Check(Tag, condition, text); };
    const Matrix view = Matrix::CreateLookAt({0, 0, 10}, Vector3::Zero, Vector3::UnitY);
    const Matrix projection = Matrix::CreateOrthographic(7.5f, 2.5f, 0.1f, 20.0f);
    const auto Render = [&] {
        check.Bind();
        device.Clear(Color(0, 0, 0, 255));
        renderer.Draw(effects, view, projection);
        check.Unbind();
    };

    // The light of each cell is measured on the first drawing. The second one exists only for the
    // texture cache check.
    Render();
    const std::array<CellLight, Cells> cells = Light(check.Pixels());
    for (int c = 0; c < Cells; ++c)
        Check(cells[static_cast<std::size_t>(c)].Lit >= MinimumLit, "invisible geometry in cell " + std::to_string(c));
    const auto Mean = [&](int cell, int channel) { return cells[static_cast<std::size_t>(cell)].Mean(channel); };
    // Channel 0 is red and 2 is blue. Over black, a quarter opacity should leave about a quarter
    // of the red: if cell 0 averages 200, cell 2 should be near 50 and may reach 80.
    Check(Mean(0, 0) >= 150 && Mean(1, 0) <= 5 && Mean(1, 2) >= 15 && Mean(2, 0) <= 0.4 * Mean(0, 0),
          "material/tint/opacity mismatch");
    // Three particles of the same model must go out in a single draw call and share one cached
    // texture.
    Check(renderer.CachedTextures() == 1 && renderer.ModelTriangles() == 24 && renderer.DrawCalls() == 1,
          "instances not grouped or cache not reused");
    Render();
    Check(renderer.CachedTextures() == 1, "texture reallocated");

    if (!capturePath) return;
    std::filesystem::path file(*capturePath);
    file.replace_extension();
    file += "-models-rendered.png";
    check.SavePng(file);
    std::cout << "PARTICLE_MODEL_CAPTURE: " << file.string() << std::endl;
}

void CatalogEditorGame::ParticleModelRenderTest()
{
    // Without a preview there is nothing to pose, so this reports the same text as an empty first
    // cell.
    if (!article_.articleEffects) throw IoError(std::string(Tag) + ": invisible geometry in cell 0");
    ParticleModelRenders::Place(*article_.articleEffects);
    ParticleModelRenders::Run(GraphicsDevice(), capturePath_, *article_.articleEffects);
}

MenuInput CatalogEditorGame::ParticleModelSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ArticleStudioState& a = article_;
    NativeChoiceDialog& dialog = context_.choiceDialog;
    // The studio's own error text is added to each message, so a failed step also shows what the
    // studio complained about.
    const auto Check = [&](bool condition, std::string_view text) {
        ScriptedRun::Check(Tag, condition, std::string(text) + " / " + a.studioError);
    };
    const auto Field = [&](std::string_view key) -> std::optional<ArticleField> {
        // The field list is a local copy, so the match is returned by value. An empty result means
        // the studio does not offer that control at the moment, which the tint checks rely on.
        const std::vector<ArticleField> fields = ActiveArticleFields();
        const auto found =
            std::find_if(fields.begin(), fields.end(), [&](const ArticleField& field) { return field.Key == key; });
        if (found == fields.end()) return std::nullopt;
        return *found;
    };
    const auto Current = [&]() -> const NativeArticle& { return *ArticleModel().Current(); };
    const auto Live = [&] { return a.articleEffects ? a.articleEffects->Count() : 0; };
    // The count is tested first, because Live returns 0 without a preview and the particle access
    // would then have no effect to read.
    const auto CarriesModel = [&] { return Live() > 0 && a.articleEffects->Particles()[0].Model != nullptr; };
    // The fixture model dropped on the studio, its texture choice confirmed as it opens, then so
    // many of its particles emitted.
    const auto Import = [&](std::int32_t count) {
        const std::filesystem::path glb =
            ParticleModelTests::Fixture(context_.carModel->LocalStore().DirectoryPath(), 1, false);
        // The order matters: the drop and its dialog put the model into the article, Configure
        // then sets the count, and the rebuild makes the preview follow both.
        ArticleDrop(glb.string());
        if (dialog.IsOpen()) ScriptedStudio::ChooseDown(dialog, 0);
        ParticleModelTests::Configure(ArticleModel(), count);
        RebuildArticle();
    };

    switch (ScriptedRun::Consume(scripted_->particleModelStep)) {
    case 0: {
        ScriptedStudio::NewEffectArticle(*this, ArticleStudioRules::Explosion);
        const std::optional<ArticleField> shape = Field("shape");
        if (shape && ChooseArticleParameter(*shape)) {
            // Moves down until index 6 is selected, but at most once per option, so a shorter list
            // ends the loop and the check below fails instead of the run hanging.
            for (int i = 0; i < static_cast<int>(dialog.Options().size()) && dialog.SelectedIndex() != 6; ++i)
                dialog.Update(MenuInput::Moved(0, 1), 0.0f);
            dialog.Update(MenuInput::Confirmed(), 0.0f);
        }
        const JsonNode* layer = FirstLayer(Current());
        // A mesh layer without a model must be an accepted state: the shape is kept, no descriptor
        // exists and no error is raised.
        Check(ModelParticleLayer() && layer && !layer->Get("model") && a.studioError.empty(),
              "mesh selection without model failed");
        context_.pendingCapture = "model-missing";
        break;
    }
    case 1:
        Import(3);
        Check(a.studioError.empty() && Live() == 3, "GLB import preview failed");
        ParticleModelRenderTest();
        // The tint flag is still off here, so the red control must be hidden. Step 2 turns the
        // flag on and expects the control to appear.
        Check(!Field("red"), "original material shows irrelevant tint controls");
        ArticleEdit([](NativeArticle& article) {
            article.Name = "Explosión · modelos GLB estáticos";
            JsonNode& layer = *article.Emitters->At(0);
            layer.Set("count", std::int32_t{32});
            layer.Set("size", 0.15f);
            layer.Set("spread", std::int32_t{1});
            layer.Set("randomRotation", std::int32_t{1});
        });
        // Half a second lets the burst spread out before the capture.
        if (a.articleEffects) a.articleEffects->Step(0.5f);
        context_.pendingCapture = "model-explosion";
        break;
    case 2: {
        const std::optional<ArticleField> tint = Field("modelTint");
        if (tint && ChooseArticleParameter(*tint)) ScriptedStudio::ChooseDown(dialog, 1);
        Check(Field("red").has_value(), "tint controls missing");
        // Kept as a separate string, so it survives the shape switch and can be compared with the
        // descriptor that undo brings back.
        const std::string model = ModelText(Current());
        ArticleWorkspace& articles = ArticleModel();
        articles.SetParticleShape(0, EffectParticle::Cube);
        Check(ModelText(Current()).empty(), "switch retained descriptor");
        articles.Undo();
        // Undo is called on the workspace directly, so the preview is rebuilt here to match the
        // restored article.
        RebuildArticle();
        Check(!model.empty() && ModelText(Current()) == model, "undo lost descriptor");
        SaveArticle();
        articles.Open(Current().Id.value_or(""));
        RebuildArticle();
        Check(!articles.Dirty() && a.studioError.empty() && CarriesModel(), "save/reopen failed");
        TryArticleDrive();
        const DriveState& drive = Drive();
        // The design is built again from the data handed to the drive, which shows that exactly
        // one model travelled with the article.
        Check(modes_.driveActive && !modes_.articleStudioOpen && drive.Data &&
                  EffectDesign(*drive.Data).Models().size() == 1,
              "showroom lost mesh resources");
        context_.pendingCapture = "model-showroom";
        break;
    }
    // This step hands back a button press as input instead of acting itself. The return to the
    // studio is checked in the next step.
    case 3: return ScriptedRun::Press(ScriptedStudio::DriveBack);
    case 4:
        Check(!modes_.driveActive && modes_.articleStudioOpen && ModelParticleLayer(), "return to mesh editor failed");
        SelectArticleKind(ArticleStudioRules::Nitro);
        ArticleModel().Create("nitro");
        Import(10);
        // Thirty rounds of 1/60 make half a second of boosting. Ending each round with Boost
        // leaves fresh particles for the check. If there is no preview the loop stops, and the
        // check reports it along with the studio error.
        for (int i = 0; i < 30; ++i) {
            if (!a.articleEffects) break;
            a.articleEffects->Step(1.0f / 60.0f);
            a.articleEffects->Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 1.0f / 60.0f);
        }
        Check(a.studioError.empty() && CarriesModel(), "nitro preview failed");
        context_.pendingCapture = "model-nitro";
        break;
    case 5:
        SuiteRun::Pass("PARTICLE_MODEL_GPU_PASS: GLB/textured rendering, original color/tint/opacity, grouped draw and "
                       "texture reuse, keyboard/mando choice, missing-model state, explosion/nitro preview, "
                       "save/reopen, shape switch/undo, showroom/return.");
        Exit();
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
