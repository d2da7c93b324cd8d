/*
 * Imports a GLB as the particle model of one effect layer and shows that layer's model details.
 * BeginParticleModelImport asks how textures should be prepared and remembers the target; the
 * dialog's answer runs ImportParticleModelAs, which checks that the target still exists. The
 * workspace import calls back into this class to validate textures and prepare the model.
 * PrepareParticleModel leaves a summary in particleImport_, which becomes the notice once the
 * import succeeds.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleStudioRules.h"
#include "editor/article/ParticleModelInfo.h"
#include "editor/article/ParticleTextureOptimizer.h"
#include "editor/shell/EditorPalette.h"
#include "editor/shell/Refusal.h"
#include "support/Culture.h"

#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

// These are row positions in TextureChoices, so the two must be reordered together.
enum : int { Optimize512 = 0, Optimize1024 = 1, KeepResolution = 2 };

constexpr std::string_view TextureChoiceTitle = "COLOR DEL MODELO · SIN MAPAS PBR";
constexpr std::string_view TextureChoiceHelp =
    "Se omiten normales, metal/rugosidad y oclusión. El GLB original se conserva.";

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::vector<UiChoice>& TextureChoices()
{
    static const std::vector<UiChoice> choices{
        {"Optimizar · hasta 512 px", "Recomendado para partículas. Conserva colores y transparencia."},
        {"Optimizar · hasta 1024 px", "Más detalle; se reduce más si hace falta para cumplir los 2 MiB."},
        {"Conservar resolución del color", "Sin redimensionar: hasta 1024 px y 2 MiB. También omite mapas PBR."},
    };
    return choices;
}

} // namespace

// ---- Choosing how the textures are prepared, then importing ----------------------------------------

void CatalogEditorGame::BeginParticleModelImport(const std::string& path)
{
    const ArticleWorkspace* articles = OpenArticleModel();
    // The article's id and the layer are captured by value because the user may switch articles or
    // layers before answering the dialog.
    std::string articleId;
    if (articles && articles->Current()) articleId = articles->Current()->Id.value_or("");
    const int layer = article_.selectedLayer;
    context_.choiceDialog.Open(std::string(TextureChoiceTitle), std::string(TextureChoiceHelp), TextureChoices(),
                               particleImport_.particleTextureChoice,
                               [this, path, articleId, layer](int row) { ImportParticleModelAs(path, articleId, layer, row); });
}

void CatalogEditorGame::ImportParticleModelAs(const std::string& path, const std::string& articleId, int layer,
                                              int row)
{
    const std::optional<std::string> refusal = Refusal([&] {
        ArticleWorkspace* articles = OpenArticleModel();
        const NativeArticle* article = articles && articles->Current() ? &*articles->Current() : nullptr;
        // The import goes ahead only into the article and layer it was started for. With 2 layers,
        // a captured index of 2 is refused. A missing id counts as empty on both sides, so two
        // articles without ids are not told apart.
        if (!article || article->Id.value_or("") != articleId || layer < 0 ||
            static_cast<std::size_t>(layer) >= ArticleStudioRules::LayerCount(*article))
            throw InvalidOperationError(std::string(ParticleModelInfo::ReselectMessage));
        // Remembered so the next dialog opens on the same row. The summary is emptied so an
        // earlier import's text cannot appear as this one's notice.
        particleImport_.particleTextureChoice = row;
        particleImport_.summary.clear();
        articles->ImportParticleModel(
            path, layer, [this](const ImportedBody& model) { ValidateParticleModelTextures(model); },
            [this, row](ImportedBody model) { return PrepareParticleModel(std::move(model), row); });
        // Reached only when the import did not throw; a refusal skips the tab change, the rebuild
        // and the notice.
        article_.selectedLayer = layer;
        SetArticleTab(ArticleTab::Effects);
        RebuildArticle();
        if (!particleImport_.summary.empty()) articles->SetNotice(particleImport_.summary);
    });
    if (refusal) article_.studioError = *refusal;
}

ImportedBody CatalogEditorGame::PrepareParticleModel(ImportedBody model, int row)
{
    // The unprepared model is kept beside the result because the summary compares the textures of
    // both. Any row other than the two named here gets the 1024 limit.
    ImportedBody prepared = row == KeepResolution
                                ? model
                                : ParticleTextureOptimizer::Prepare(GraphicsDevice(), model,
                                                                    row == Optimize512 ? 512 : 1024);
    particleImport_.summary =
        ParticleModelInfo::ImportSummary(model.Textures, prepared.Textures, model.OmittedPbrMaps, Culture::Current());
    return prepared;
}

void CatalogEditorGame::ValidateParticleModelTextures(const ImportedBody& model)
{
    CheckTextureSides(model, ParticleModelInfo::TextureLimit, ParticleModelInfo::TextureRefusal);
}

// ---- The layer's model information -------------------------------------------------------------------

void CatalogEditorGame::DrawParticleModelInfo()
{
    const JsonNode* layer = SelectedArticleLayer();
    const int index = article_.selectedLayer;
    // With no selected layer Parse receives null; when it gives no model, one line says so and the
    // load estimate is skipped.
    const std::optional<ParticleModel> model = ParticleModel::Parse(layer ? layer->Get("model") : nullptr);
    if (!model) {
        Text(ParticleModelInfo::MissingLine(index), 18.0f, 136.0f, 12.0f, EditorPalette::Accent, false, 878.0f);
        return;
    }
    const Culture& culture = Culture::Current();
    Text(ParticleModelInfo::ModelLine(index, *model, culture), 18.0f, 136.0f, 11.0f,
         ParticleModelInfo::ModelLineColor(*model), false, 878.0f);
    const float estimate = ParticleModelInfo::Estimate(ArticleKind(), layer);
    Text(ParticleModelInfo::LoadLine(*model, estimate, culture), 18.0f, 151.0f, 10.0f, EditorPalette::Muted, false,
         878.0f);
}

} // namespace kitmoor
