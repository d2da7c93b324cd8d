/*
 * Handles the paint rows of the article studio: it answers their clicks, draws them and sends the
 * article's paint to the preview renderer. PaintControls::Of turns a field's key into a row, and
 * None makes the click and draw methods return false so the caller can treat the field as an
 * ordinary one. Mode, inheritance and protection are stored in the article's model through
 * ArticleEdit, while the selected part and isolation live only in article_. Both dialogs answer
 * through callbacks, after the click has returned.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/PaintControls.h"
#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/BodyFinish.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativePaint.h"
#include "shared/render/GarageThumbnails.h"

#include <algorithm>
#include <string>

namespace kitmoor {

namespace {

using PaintRow = PaintControls::Control;

// The control starts 20 below the row's top, leaving that space for the label drawn at y.
constexpr Rectangle ControlBounds(int y) { return {936, y + 20, 302, 32}; }

// Creates an empty object when the article has no model yet, so call it only inside an edit;
// reading code uses the pointer and accepts null.
JsonNode& ModelOf(NativeArticle& article)
{
    if (!article.Model) article.Model = JsonNode::Object();
    return *article.Model;
}

} // namespace

// Counts the parts of the mesh the renderer holds for this kind. Zero covers a missing renderer
// and a kind without a model as well, so callers must handle it.
int CatalogEditorGame::PaintPartCount() const
{
    const CatalogRenderer* renderer = article_.articleRenderer.get();
    const std::string_view kind = ArticleKind();
    if (!renderer || !ArticleKinds::Model(kind)) return 0;
    const std::string key = GarageThumbnails::Mesh(renderer->Data(), ArticleKinds::Row(kind));
    return static_cast<int>(renderer->Parts(key).size());
}

bool CatalogEditorGame::PaintControlClick(std::string_view key)
{
    const ArticleWorkspace* articles = OpenArticleModel();
    if (!articles || !articles->Current()) return false;
    const JsonNode* model = articles->Current()->Model.get();
    ArticleStudioState& a = article_;
    switch (PaintControls::Of(key)) {
    case PaintRow::Mode:
        context_.choiceDialog.Open(std::string(PaintControls::ModeTitle), std::string(PaintControls::ModeHelp),
                                   BodyFinish::Choices(), PaintControls::StoredMode(model), [this](int mode) {
                                       // The edit looks the model up again when the user chooses,
                                       // since the pointer read at click time may no longer be
                                       // valid by then.
                                       ArticleEdit([mode](NativeArticle& article) {
                                           PaintControls::ChooseMode(ModelOf(article), mode);
                                       });
                                   });
        return true;
    case PaintRow::Inherit:
        ArticleEdit([](NativeArticle& article) { PaintControls::ToggleInherit(ModelOf(article)); });
        return true;
    case PaintRow::Part:
        context_.choiceDialog.Open(std::string(PaintControls::PartTitle), std::string(PaintControls::PartHelp),
                                   PaintControls::PartChoices(PaintPartCount(), model), a.selectedPaintPart,
                                   [this](int part) {
                                       article_.selectedPaintPart = part;
                                       // Choosing a part also isolates it, so the choice shows at
                                       // once; neither value is written to the article.
                                       article_.isolatePaintPart = true;
                                   });
        return true;
    case PaintRow::Isolate:
        a.isolatePaintPart = !a.isolatePaintPart;
        return true;
    case PaintRow::Protect: {
        const int count = PaintPartCount();
        // With no parts there is nothing to protect, yet the click still belongs to this row.
        if (count == 0) return true;
        // The selection can be larger than the current mesh allows: with 3 parts a selection of 5
        // becomes 2. The clamped index is then captured by value for the edit.
        a.selectedPaintPart = std::min(a.selectedPaintPart, count - 1);
        const int part = a.selectedPaintPart;
        ArticleEdit([part](NativeArticle& article) { PaintControls::ToggleProtected(ModelOf(article), part); });
        return true;
    }
    case PaintRow::None: break;
    }
    return false;
}

bool CatalogEditorGame::DrawPaintControl(const ArticleField& field, int y, const NativeArticle& article)
{
    const ArticleStudioState& a = article_;
    const JsonNode* model = article.Model.get();
    const PaintRow control = PaintControls::Of(field.Key);
    if (control == PaintRow::None) return false;
    const int count = PaintPartCount();
    const std::optional<std::string> value =
        PaintControls::ValueText(field.Key, model, a.selectedPaintPart, count, a.isolatePaintPart);
    const float top = static_cast<float>(y);
    Text(field.Label, 937.0f, top, 11.0f, EditorPalette::Muted, false, 290.0f);
    NativeUi& ui = *context_.ui;
    const Rectangle bounds = ControlBounds(y);
    switch (control) {
    case PaintRow::Inherit: {
        const std::optional<NativePaint> paint = NativePaint::FromModel(model);
        ui.ToggleField(bounds, "Heredar tinte del auto", paint && paint->InheritColor);
        break;
    }
    case PaintRow::Isolate: ui.ToggleField(bounds, "Aislar material", a.isolatePaintPart); break;
    case PaintRow::Protect:
        ui.ToggleField(bounds, "Conservar original", PaintControls::Protected(model, a.selectedPaintPart));
        break;
    case PaintRow::Mode:
    // ValueText has to give a value for these two rows, as it is dereferenced without a check.
    case PaintRow::Part: ui.SelectField(bounds, *value, false); break;
    case PaintRow::None: break;
    }
    return true;
}

void CatalogEditorGame::ApplyArticlePaintPreview()
{
    CatalogRenderer* renderer = article_.articleRenderer.get();
    const ArticleWorkspace* articles = OpenArticleModel();
    if (!renderer || !articles || !articles->Current()) return;
    const std::string_view kind = ArticleKind();
    if (!ArticleKinds::Model(kind)) return;
    // A model that yields no paint leaves the renderer's current paint as it is.
    if (const std::optional<NativePaint> paint = NativePaint::FromModel(articles->Current()->Model.get()))
        renderer->SetPaint(GarageThumbnails::Mesh(renderer->Data(), ArticleKinds::Row(kind)), *paint);
}

} // namespace kitmoor
