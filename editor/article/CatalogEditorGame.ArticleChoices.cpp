/*
 * Opens the studio's choice dialogs and turns the picked row into a change of the draft or of the
 * studio state. ArticleChoices supplies the rows, the marked row and the value behind a row, so
 * the order shown and the order applied must stay in step there. The callbacks run after the
 * opening function has returned; they capture copies and reach the draft afresh through
 * ArticleEdit or ArticleModel. Template, layer and preview speed are studio state and do not go
 * through ArticleEdit.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleChoices.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/Refusal.h"
#include "editor/vehicle/EditorCommerce.h"
#include "shared/catalog/ArticleKinds.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

using Choices = ArticleChoices;

namespace {

constexpr std::string_view ShapeKey = "shape";

void Open(NativeChoiceDialog& dialog, const Choices::Heading& heading, const std::vector<UiChoice>& rows,
          int initial, NativeChoiceDialog::Callback chosen)
{
    dialog.Open(std::string(heading.Title), std::string(heading.Subtitle), rows, initial, std::move(chosen));
}

// Emitters is dereferenced only after the index is known to be below LayerCount. Callers must
// treat null as nothing to change; the pointer belongs to the article passed in.
JsonNode* Layer(NativeArticle& article, int layer)
{
    if (layer < 0 || static_cast<std::size_t>(layer) >= ArticleStudioRules::LayerCount(article)) return nullptr;
    return article.Emitters->At(static_cast<std::size_t>(layer));
}

// The emitters with one of them replaced by a copy of the design.
JsonPtr WithLayer(const JsonNode& emitters, std::size_t index, const JsonNode& design)
{
    // Every element is cloned, so the new array shares no node with the old emitters or the
    // design. With index 1 of three, the result is clone 0, the design's clone, clone 2.
    JsonPtr layers = JsonNode::Array();
    for (std::size_t i = 0; i < emitters.Count(); ++i)
        layers->Push(JsonNode::Clone(i == index ? &design : emitters.At(i)));
    return layers;
}

} // namespace

void CatalogEditorGame::ChooseTemplate()
{
    const std::vector<UiChoice> rows = Choices::TemplateRows(ArticleModel().Catalog(), ArticleKind());
    // With no templates the dialog stays closed and templateIndex keeps its value.
    if (rows.empty()) return;
    Open(context_.choiceDialog, Choices::Template, rows, Choices::TemplateRow(article_.templateIndex, rows.size()),
         [this](int row) { article_.templateIndex = row; });
}

void CatalogEditorGame::ChooseArticleRarity(const NativeArticle& article)
{
    Open(context_.choiceDialog, Choices::Rarity, Choices::RarityRows(), Choices::RarityRow(article.Rarity),
         [this](int row) {
             // Copied into a string so that the change passed to ArticleEdit owns its value.
             const std::string rarity(Choices::RarityValue(row));
             ArticleEdit([rarity](NativeArticle& edited) { edited.Rarity = rarity; });
         });
}

void CatalogEditorGame::ChooseArticleStatus(const NativeArticle& article)
{
    Open(context_.choiceDialog, Choices::Status, Choices::StatusRows(), Choices::StatusRow(article.Status),
         [this](int row) {
             const std::string status(Choices::StatusValue(row));
             ArticleEdit([status](NativeArticle& edited) { edited.Status = status; });
         });
}

void CatalogEditorGame::ChooseAcquisition(const NativeArticle& article)
{
    const std::string kind = article.Kind.value_or("");
    // The kind is captured because the modes depend on it: the row must be looked up in the list
    // for the same kind that produced the rows. A row outside that list makes at() throw.
    Open(context_.choiceDialog, Choices::Acquisition, Choices::AcquisitionRows(kind), Choices::AcquisitionRow(article),
         [this, kind](int row) {
             const std::string mode(Choices::AcquisitionModes(kind).at(static_cast<std::size_t>(row)));
             ArticleEdit([mode](NativeArticle& edited) { EditorCommerce::ChangeMode(edited, mode); });
         });
}

void CatalogEditorGame::ChooseEffectLayer()
{
    const std::optional<NativeArticle>& article = ArticleModel().Current();
    if (!article) return;
    const std::vector<UiChoice> rows = Choices::LayerRows(ArticleStudioRules::LayerCount(*article));
    Open(context_.choiceDialog, Choices::EffectLayer, rows, article_.selectedLayer, [this](int row) {
        // Stored before the rebuild, so that the rebuild already runs with the new layer selected.
        article_.selectedLayer = row;
        RebuildArticle();
    });
}

void CatalogEditorGame::ChooseEffectPreset()
{
    // No row is marked: a layer edited after its design is no longer that design.
    Open(context_.choiceDialog, Choices::EffectPreset, Choices::PresetRows(), Choices::NoRow, [this](int row) {
        article_.presetIndex = row;
        const int layer = article_.selectedLayer;
        ArticleEdit([row, layer](NativeArticle& edited) {
            // Besides the index, this guards the dereference of Emitters below. If the layer no
            // longer exists, the copy being edited is left as it is, although presetIndex has
            // already changed.
            if (!Layer(edited, layer)) return;
            const JsonPtr design = ArticleWorkspace::Preset(row);
            // The whole layer is replaced, so parameters set on it earlier are not merged into the
            // design.
            edited.Emitters = WithLayer(*edited.Emitters, static_cast<std::size_t>(layer), *design);
        });
    });
}

void CatalogEditorGame::ChoosePreviewSpeed()
{
    Open(context_.choiceDialog, Choices::PreviewSpeed, Choices::SpeedRows(), Choices::SpeedRow(article_.previewSpeed),
         [this](int row) { article_.previewSpeed = Choices::PreviewSpeeds.at(static_cast<std::size_t>(row)); });
}

std::optional<std::vector<std::string>> CatalogEditorGame::ArticleParameterOptions(std::string_view key) const
{
    return Choices::ParameterOptions(key, article_.articleTab, ArticleSupportsParticleModel());
}

std::string_view CatalogEditorGame::ArticleParameterLabel(std::string_view key) { return Choices::ParameterLabel(key); }

// False means the field has no list of options and no dialog was opened, which leaves the field to
// the caller. True means only that the dialog opened; the user may still pick nothing.
bool CatalogEditorGame::ChooseArticleParameter(const ArticleField& field)
{
    const std::optional<std::vector<std::string>> options = ArticleParameterOptions(field.Key);
    if (!options) return false;
    const int current = Choices::ParameterRow(ArticleKinds::F(ActiveArticleValues(), field.Key, field.Default));
    const std::string key = field.Key;
    // The tab is fixed when the dialog opens, while the layer is read when a row is picked.
    const int tab = article_.articleTab;
    const Choices::Heading heading{ArticleParameterLabel(key), Choices::ParameterSubtitle};
    Open(context_.choiceDialog, heading, Choices::Rows(*options), current, [this, key, tab](int row) {
        const int layer = article_.selectedLayer;
        if (key != ShapeKey) {
            ArticleEdit([key, tab, layer, row](NativeArticle& edited) {
                // Audio parameters sit on the article and the others on a layer. A null target
                // leaves the value unwritten. The row number is itself the stored value, so the
                // third option writes 2.
                JsonNode* values = tab == ArticleTab::Audio ? edited.Audio.get() : Layer(edited, layer);
                if (values) values->Set(key, std::int32_t{row});
            });
            return;
        }
        // The shape brings its own defaults; a refusal is shown like a refused edit.
        const std::optional<std::string> refusal = Refusal([&] { ArticleModel().SetParticleShape(layer, row); });
        if (refusal) article_.studioError = *refusal;
        else RebuildArticle();
    });
    return true;
}

std::string_view CatalogEditorGame::LinkName(std::string_view slot) { return Choices::LinkName(slot); }

} // namespace kitmoor
