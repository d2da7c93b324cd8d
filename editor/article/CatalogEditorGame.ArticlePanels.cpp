/*
 * Draws the article studio's screen and works out the labels and enabled states that its controls
 * show. DrawArticleWorkspace leads the frame: header, tools and property column first, then, when
 * an article is open, the tab head, the field rows, the history buttons and the preview controls.
 * These methods read article_ and the article workspace and assign to neither. Positions are fixed
 * pixels, and later calls paint over earlier ones, so the order of the calls is also the stacking
 * order.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleChoices.h"
#include "editor/article/ArticleControls.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/article/ArticleStudioTexts.h"
#include "editor/article/LoopAudio.h"
#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/EditorParameter.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Texts = ArticleStudioTexts;
using Palette = EditorPalette;

constexpr Color HeaderFill{23, 23, 41};
constexpr Color FieldFill{23, 21, 38};
constexpr Color Frame{64, 58, 84};
constexpr Color ColumnFill{33, 29, 50};
constexpr Color Track{49, 39, 67};
constexpr Color Cyan = Palette::Focus;
constexpr Color Yellow = Palette::Accent;
constexpr Color Muted = Palette::Muted;
constexpr Color Light = Palette::Light;

constexpr Rectangle Header{0, 0, 1280, 84};
// The column covers x 914 to 1264 and y 92 to 786. The preview bar ends at x 904, which leaves a
// gap of 10 pixels between the two.
constexpr Rectangle Column{914, 92, 350, 694};
constexpr Rectangle PreviewBar{10, 693, 894, 61};
constexpr Rectangle Separator{928, 687, 316, 1};
// Field rows that start at this y or below are skipped, which keeps them above the separator at
// 687 and the history buttons.
constexpr int ListBottom = 674;

float F(int value) { return static_cast<float>(value); }

} // namespace

// Null covers two cases: no workspace, and a workspace with no current article. The pointer leads
// into the workspace's own optional, so fetch it anew for each use and do not keep it across an
// edit or a change of article.
const NativeArticle* CatalogEditorGame::OpenArticle() const
{
    const ArticleWorkspace* articles = OpenArticleModel();
    return articles && articles->Current() ? &*articles->Current() : nullptr;
}

// A busy cloud counts as saving unless the work is a catalog refresh, so a refresh neither blocks
// the drive button nor turns the save button into the loading one. Without a cloud the answer is
// false.
bool CatalogEditorGame::ArticleSaveRunning() const
{
    const EditorCloud* cloud = Cloud();
    return cloud != nullptr && cloud->Busy() && !cloud->RefreshingCatalog();
}

bool CatalogEditorGame::ArticleDriveEnabled() const { return OpenArticle() != nullptr && !ArticleSaveRunning(); }

std::string CatalogEditorGame::ArticleReviewLabel() const
{
    const NativeArticle* article = OpenArticle();
    // The stored review is checked against the presentation content built from the article as it
    // is now, on each call and with no cached answer. With no open article the label is the one
    // for not reviewed.
    const bool reviewed = article && CatalogReadiness::Reviewed(article->PresentationReview,
                                                                CatalogReadiness::PresentationContent(*article).get());
    return Texts::ReviewLabel(reviewed, ArticleKind() == "pack");
}

std::vector<ArticleStudioTexts::BarButton> CatalogEditorGame::ArticlePreviewButtons() const
{
    // No article gives an empty list, so the preview bar is drawn without buttons.
    if (!OpenArticle()) return {};
    const ArticleStudioState& a = article_;
    const bool voice = a.articleVoice && a.articleVoice->State() == SoundState::Playing;
    const std::string_view kind = ArticleKind();
    const std::string audio = ArticleHasAudio() ? ArticleAudioLabel() : std::string();
    // For a sound, the play state comes from the voice, because ToggleArticlePlayback drives the
    // voice directly for that kind and leaves previewPlaying alone. The other kinds report
    // previewPlaying, and the voice is passed separately for the audio button.
    return Texts::PreviewBar({.Kind = kind,
                              .Animated = ArticleAnimated(),
                              .Playing = kind == "sound" ? voice : a.previewPlaying,
                              .Context = a.showContext,
                              .VoicePlaying = voice,
                              .AudioLabel = audio});
}

// Finds the name to show for a linked slot. With a workspace, its catalog is used along with a
// lookup through the locally stored articles; without one, an empty catalog and no lookup are
// passed.
std::string CatalogEditorGame::ArticleLinkedName(const NativeArticle& article, std::string_view slot) const
{
    const ArticleWorkspace* articles = OpenArticleModel();
    if (!articles) return Texts::LinkedItemName(article, slot, GarageCatalog(), {});
    return Texts::LinkedItemName(article, slot, articles->Catalog(), [articles](std::string_view id) {
        // The store is loaded again on each lookup, so the cost grows with the number of stored
        // articles.
        for (const NativeArticle& local : articles->Store().Load(true))
            if (local.Id && *local.Id == id) return local.Name;
        // The empty optional is spelled out because both returns of the lambda must deduce the
        // same type.
        return std::optional<std::string>();
    });
}

void CatalogEditorGame::DrawArticleWorkspace()
{
    NativeUi& ui = *context_.ui;
    ArticleStudioState& a = article_;
    const ArticleWorkspace& articles = ArticleModel();
    const NativeArticle* article = OpenArticle();
    const std::string_view kind = ArticleKind();

    // Header.
    ui.Panel(Header, HeaderFill, 0);
    ArticleButton(ArticleControl("back"), "< CATÁLOGO", false, true);
    Text(Texts::KindLine(kind), 192.0f, 18.0f, 10.0f, Cyan);
    Text(Texts::HeaderName(article), 192.0f, 37.0f, 28.0f, Light, true, 430.0f);
    Text("EDITAR NOMBRE", 530.0f, 20.0f, 8.0f, Muted);
    DrawSaveState(192.0f, 70.0f, 690.0f);

    // Drive and save.
    const bool saving = ArticleSaveRunning();
    ArticleButton(ArticleControl("drive"), "PROBAR EN EL SALÓN", false, ArticleDriveEnabled());
    // While a save runs, the loading button takes the place of the normal one. Its animation time
    // is the frame counter divided by 60, so frame 90 gives 1.5.
    if (saving) ui.LoadingButton(ArticleControl("save"), "GUARDANDO", static_cast<double>(frame_) / 60.0);
    else ArticleButton(ArticleControl("save"), SaveLabel(), true, true);

    // Tools.
    const std::vector<std::string> tools = ArticleTools();
    for (std::size_t i = 0; i < tools.size(); ++i) {
        // A tool's place depends only on its index in the list, so reordering the list moves the
        // buttons on screen.
        const Rectangle r = ArticleControls::Tool(static_cast<int>(i));
        if (tools[i] == "template")
            ui.SelectField(r, Texts::TemplateLabel(articles.Catalog(), ArticleKinds::Row(kind), a.templateIndex), false);
        else ArticleButton(r, Texts::ToolLabel(tools[i], ArticleSupportsParticleModel(), a.selectedLayer), false, true);
    }

    // Property column and its tabs.
    Framed(Column, ColumnFill, Frame, 20);
    Text("PROPIEDADES", 934.0f, 109.0f, 23.0f, Light, true);
    for (const int tab : VisibleArticleTabs()) {
        const Rectangle r = ArticleTabBounds(tab);
        const bool open = tab == a.articleTab;
        ui.Panel(r, open ? Cyan : FieldFill, 8);
        Center(ArticleTabName(tab), r, 13.0f, open ? HeaderFill : Muted);
    }

    if (article) {
        DrawArticleTabHead(*article);
        // The Data tab has its whole content drawn by DrawArticleTabHead through
        // DrawArticleMetadata, so the generic field rows are left out there.
        if (a.articleTab != ArticleTab::Data) DrawArticleFields();
        DrawArticleHistory();
        DrawArticlePreviewControls(*article);
    }

    Text(Texts::Hint(kind), 18.0f, 767.0f, 11.0f, Muted, false, 876.0f);
    // Error and notice share one line at y 679. An error hides the workspace's notice until
    // studioError is cleared.
    if (!a.studioError.empty()) Text(a.studioError, 18.0f, 679.0f, 10.0f, Palette::Error, false, 878.0f);
    else Text(articles.Notice(), 18.0f, 679.0f, 10.0f, Cyan, false, 878.0f);
}

// Draws what sits above the field rows and differs by tab. Tabs without a case get no head, and
// their rows are still drawn by DrawArticleFields.
void CatalogEditorGame::DrawArticleTabHead(const NativeArticle& article)
{
    const ArticleStudioState& a = article_;
    switch (a.articleTab) {
    case ArticleTab::Effects:
        ArticleButton(ArticleControls::ChooseLayer, Texts::LayerLabel(a.selectedLayer), false, true);
        ArticleButton(ArticleControls::AddLayer, "+ CAPA", false, true);
        ArticleButton(ArticleControls::RemoveLayer, "- CAPA", false, true);
        ArticleButton(ArticleControls::LayerDesign, "DISEÑO", false, true);
        break;
    case ArticleTab::Audio:
        context_.ui->SelectField(ArticleControls::AudioSource, ArticleAudioSourceLabel(), false);
        if (ArticleUsesRecordedAudio() && LoopAudio::Supported(ArticleKind()))
            Text("WAV DISPONIBLE · RECORTAR ABAJO", 935.0f, 257.0f, 9.0f, Cyan, false, 306.0f);
        break;
    case ArticleTab::Paint: Text("ACABADO PROPIO DEL ARTÍCULO", 935.0f, 237.0f, 11.0f, Cyan, false, 305.0f); break;
    case ArticleTab::Model: Text("TAMAÑO, POSICIÓN Y ORIENTACIÓN", 935.0f, 237.0f, 10.0f, Muted, false, 305.0f); break;
    case ArticleTab::Data: DrawArticleMetadata(article); break;
    default: break;
    }
}

void CatalogEditorGame::DrawArticleFields()
{
    NativeUi& ui = *context_.ui;
    const ArticleStudioState& a = article_;
    const std::vector<ArticleField> fields = ActiveArticleFields();
    // This can be null, in which case each row shows its field's default value.
    const JsonNode* values = ActiveArticleValues();

    // The rows are clipped to the list: the batch restarts with a clip and then without.
    context_.spriteBatch->End();
    // From here to the second End, drawing is cut to the field list. A row that is half scrolled
    // out therefore ends at the list's edge and does not run into the tab head or the history
    // buttons.
    BeginUi(ArticleControls::FieldList);
    for (std::size_t j = 0; j < fields.size(); ++j) {
        const ArticleField& field = fields[j];
        const int y = ArticleFieldY(static_cast<int>(j));
        // Rows wholly outside the list are skipped, counting 55 pixels of height for each. A row
        // at y 673 is still drawn and clipped, while one at 674 is not.
        if (y + 55 <= ArticleControls::FieldList.Y || y >= ListBottom) continue;
        // When DrawPaintControl returns true it has drawn the row itself; on false the row falls
        // through to the generic controls. Testing values first matters, since a non-null result
        // means there is a current article to dereference.
        if (a.articleTab == ArticleTab::Paint && values && DrawPaintControl(field, y, *ArticleModel().Current())) continue;
        const float value = values ? ArticleKinds::F(values, field.Key, field.Default) : field.Default;
        // Fields with a fixed set of options get a select field in place of the slider, and the
        // continue keeps the step buttons and track from being drawn over it.
        if (const std::optional<std::vector<std::string>> options = ArticleChoices::ParameterOptions(field.Key, a.articleTab, ArticleSupportsParticleModel())) {
            Text(ArticleChoices::ParameterLabel(field.Key), 937.0f, F(y), 10.0f, Muted, false, 290.0f);
            ui.SelectField({936, y + 20, 302, 32}, Texts::OptionShown(*options, value), false);
            continue;
        }
        Text(EditorParameter::Label(field, a.articleTab), 937.0f, F(y), 10.0f, Muted, false, 248.0f);
        for (const int x : {ArticleControls::StepButtonsLeft, ArticleControls::PlusButtonLeft}) {
            const Rectangle button{x, y - 3, 22, 18};
            // The frame is one pixel larger on each side than the 22 by 18 button painted over it,
            // which leaves a thin border.
            ui.Panel({x - 1, y - 4, 24, 20}, Frame, 5);
            ui.Panel(button, FieldFill, 4);
            Center(x == ArticleControls::StepButtonsLeft ? "-" : "+", button, 14.0f, Light);
        }
        ui.Panel({938, y + 35, 169, 4}, Track, 2);
        // The knob is 12 high from y + 31 and the track 4 high from y + 35, so both are centred on
        // y + 37.
        ui.Panel({Texts::KnobX(value, field.Min, field.Max), y + 31, 10, 12}, Cyan, 5);
        ArticleButton({ArticleControls::SliderRight, y + 20, 115, 32}, Texts::ValueText(value), false, true);
    }
    context_.spriteBatch->End();
    // Restarts the batch without the clip. Without this the scroll bar and all that is drawn after
    // it would be cut to the field list.
    BeginUi();

    // The bar appears only when the rows overflow the list.
    if (ArticleMaxScroll() > 0.0f) {
        ui.Panel(ArticleStudioRules::ScrollTrack, FieldFill, 3);
        ui.Panel(ArticleScrollThumb(), a.scrollDragging ? Cyan : Muted * 0.5f, 3);
    }
}

void CatalogEditorGame::DrawArticleHistory()
{
    const ArticleStudioState& a = article_;
    const ArticleWorkspace& articles = ArticleModel();
    context_.ui->Panel(Separator, Frame, 0);
    // Undo and redo are enabled by the workspace's own counts, so each is disabled when its count
    // is zero.
    ArticleButton(ArticleControl("undo"), "DESHACER", false, articles.UndoCount() > 0);
    ArticleButton(ArticleControl("redo"), "REHACER", false, articles.RedoCount() > 0);
    ArticleButton(ArticleControl("discard"), "DESCARTAR", false, true);
    ArticleButton(ArticleControl("archive"), "ARCHIVAR", false, true);

    const std::string_view kind = ArticleKind();
    // The test runs over all fields, not the active ones, because the active list depends on
    // showAdvancedFields. The button that reveals the advanced fields must not depend on their
    // being revealed already.
    const std::vector<ArticleField> all = AllArticleFields();
    const bool advanced = std::any_of(all.begin(), all.end(), [this](const ArticleField& f) {
        return AdvancedArticleField(f);
    });
    // One slot has three possible uses, in this order: the loop button for recorded audio of a
    // supported kind, the toggle for advanced fields, or a plain hint about saving. On the Audio
    // tab the loop button therefore wins even when advanced fields exist.
    if (a.articleTab == ArticleTab::Audio && LoopAudio::Supported(kind) && ArticleUsesRecordedAudio())
        ArticleButton(ArticleControl("loop"), Texts::LoopLabel(LoopAudio::Repeats(kind)), false, true);
    else if (advanced) ArticleButton(ArticleControl("advanced"), Texts::AdvancedLabel(a.showAdvancedFields), false, true);
    else Text(Texts::SaveHint, 939.0f, 751.0f, 11.0f, Muted);
}

void CatalogEditorGame::DrawArticlePreviewControls(const NativeArticle& article)
{
    const ArticleStudioState& a = article_;
    const std::string_view kind = ArticleKind();
    if (ArticleKinds::Effect(kind)) {
        ArticleButton(ArticleControl("speed"), Texts::SpeedLabel(a.previewSpeed), false, true);
        ArticleButton(ArticleControl("step"), "AVANZAR UN PASO", false, true);
        ArticleButton(ArticleControl("solo"), Texts::SoloLabel(a.soloLayer, a.selectedLayer), false, true);
        ArticleButton(ArticleControl("frameEffect"), "ENCUADRAR EFECTO", false, true);
        // The effects pointer is null when no preview is built, for example after a failed
        // rebuild. The line then shows zero particles and no budget warning.
        const bool over = a.articleEffects && a.articleEffects->BudgetLimited();
        const int live = a.articleEffects ? a.articleEffects->Count() : 0;
        Text(Texts::ParticleCount(live), 725.0f, 603.0f, 10.0f, over ? Yellow : Muted, false, 171.0f);
        const JsonNode* emitters = article.Emitters.get();
        // Emitters that are missing or not an array count as zero layers.
        const int layers = emitters && emitters->IsArray() ? static_cast<int>(emitters->Items().size()) : 0;
        Text(Texts::ViewLine(a.soloLayer, a.selectedLayer, layers), 725.0f, 618.0f, 9.0f,
             a.soloLayer ? Yellow : Muted, false, 171.0f);
        // The model information of a GLB layer sits above the budget line.
        const bool modelInfo = a.articleTab == ArticleTab::Effects && ModelParticleLayer();
        if (modelInfo) DrawParticleModelInfo();
        // The warning moves from y 136 to 166 when the model information is shown, so the two do
        // not share a line.
        if (over) Text(Texts::BudgetLine(), 18.0f, modelInfo ? 166.0f : 136.0f, 10.0f, Yellow, false, 878.0f);
    }
    if (kind == "engine") {
        ArticleButton(ArticleControl("engineSpeed"), Texts::EngineSpeedLabel(a.engineSpeedStep), false, true);
        ArticleButton(ArticleControl("engineBoost"), Texts::EngineBoostLabel(a.engineBoost), a.engineBoost, true);
    }
    ArticleButton(ArticleControl("review"), ArticleReviewLabel(), false, true);

    Framed(PreviewBar, FieldFill, Frame, 12);
    // Each button's name is also its key for ArticleControl, so a name made by PreviewBar needs a
    // matching control rectangle.
    for (const Texts::BarButton& button : ArticlePreviewButtons())
        ArticleButton(ArticleControl(button.Name), button.Label, false, true);
}

} // namespace kitmoor
