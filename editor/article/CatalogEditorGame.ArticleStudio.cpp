/*
 * Handles entering and leaving the article studio, switching kind and tab, and the field list with
 * its scrolling. SelectArticleKind resets the view state, opens an article of the kind if there is
 * one and rebuilds the preview. Most of the smaller methods hold no logic: they pass the kind
 * index, tab, layer or scroll from article_ to ArticleStudioRules, so the rules stay free of
 * editor state. The fields flow from AllArticleFields through ActiveArticleFields, whose count
 * also sets the scroll range.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleStudioRules.h"
#include "shared/catalog/ArticleKinds.h"

#include <string>
#include <vector>

namespace kitmoor {

using Rules = ArticleStudioRules;

namespace {

// Both values are set, because a target left at the old place would make the list glide back
// there.
void ResetScroll(SmoothValue& scroll)
{
    scroll.Current = 0.0f;
    scroll.Target = 0.0f;
}

} // namespace

// ---- Entering, leaving, kinds and tabs -------------------------------------------------------------

void CatalogEditorGame::EnterArticleStudio()
{
    ArticleModel();
    // Created on the first entry and kept for later ones, until ReleaseArticleStudio drops it.
    if (!article_.effectsRenderer) article_.effectsRenderer = std::make_unique<EffectsRenderer>(GraphicsDevice());
    modes_.articleStudioOpen = true;
    SelectArticleKind(0);
    OpenedArticleStudio();
}

void CatalogEditorGame::OpenedArticleStudio() { article_.opened = StampedNotice::Mark(); }

void CatalogEditorGame::SelectArticleKind(int kind)
{
    const std::string_view name = Rules::Kind(kind);
    ArticleStudioState& a = article_;
    // The loop editor and the sound belong to the previous kind, so they are closed before the
    // index changes.
    CloseLoopEditor();
    StopArticleAudio();
    a.articleKindIndex = kind;
    a.templateIndex = 0;
    a.selectedLayer = 0;
    ResetScroll(a.articleFieldScroll);
    a.showAdvancedFields = false;
    a.selectedPaintPart = 0;
    a.isolatePaintPart = false;
    // Only kinds with effects start running by themselves; the others wait for the play button.
    a.previewPlaying = Rules::HasEffects(kind);
    a.showContext = kind == Rules::Wheel || kind == Rules::Cannon || kind == Rules::Nitro || kind == Rules::Engine;
    // Current and target are set together so the zoom jumps to 1 and does not ease towards it.
    studioCamera_.Zoom.Current = 1.0f;
    studioCamera_.Zoom.Target = 1.0f;
    a.soloLayer = false;
    a.articleTab = Rules::FirstTab(kind);
    ArticleWorkspace& articles = ArticleModel();
    const std::vector<NativeArticle> items = articles.Items(name);
    // The first item of the kind is opened. If there is none, the workspace is replaced by an
    // empty one, so that no article of the previous kind stays open; a reference taken before that
    // must not be used afterwards.
    if (!items.empty()) articles.Open(items.front().Id.value_or(""));
    else articleWorkspace_ = std::make_unique<ArticleWorkspace>(context_.carModel->LocalStore().DirectoryPath(),
                                                                 garageFolder_);
    RebuildArticle();
}

void CatalogEditorGame::SetArticleTab(int tab)
{
    article_.articleTab = tab;
    ResetScroll(article_.articleFieldScroll);
    // A drag in progress belongs to a field of the old tab and must not carry on in the new one.
    EndArticleDrags();
}

void CatalogEditorGame::LeaveArticleStudio()
{
    CloseLoopEditor();
    // Browser categories are one higher than kind indexes, so kind 2 returns to category 3.
    // NewBrowserArticle subtracts the same 1.
    home_.browserCategory = article_.articleKindIndex + 1;
    // The catalog is refreshed before RefreshBrowser and RebuildModel below, so both work from the
    // articles as they were left.
    context_.carModel->RefreshCatalog();
    modes_.articleStudioOpen = false;
    modes_.catalogHomeOn = true;
    EndArticleDrags();
    studioCamera_.Stop();
    // The audition is paused but not destroyed; the preview's renderer and effects stay until the
    // next rebuild or release.
    if (article_.articleAudition && article_.articleAudition->Playing()) article_.articleAudition->Pause();
    StopArticleAudio();
    RefreshBrowser();
    RebuildModel();
}

CatalogEditorGame::ResultLine CatalogEditorGame::ArticleStudioResult() const
{
    // Before a workspace exists there is no notice to report, only whether the studio is open.
    if (!articleWorkspace_) return {modes_.articleStudioOpen, std::nullopt, {}};
    return {modes_.articleStudioOpen, articleWorkspace_->NoticeLine(), article_.opened};
}

void CatalogEditorGame::NewBrowserArticle()
{
    EnterArticleStudio();
    // EnterArticleStudio has just selected kind 0, so the kind wanted by the browser is chosen
    // after it.
    SelectArticleKind(home_.browserCategory - 1);
    const std::string_view kind = ArticleKind();
    ArticleWorkspace& articles = ArticleModel();
    std::optional<std::string> templateId;
    // The first catalog item of the row serves as template. A kind without a row, or with an empty
    // one, is created without a template, and the order of the tests keeps Count from being called
    // with a negative row.
    if (const int row = ArticleKinds::Row(kind); row >= 0 && articles.Catalog().Count(row) > 0)
        templateId = articles.Catalog().Id(row, 0);
    if (templateId) articles.Create(kind, *templateId);
    else articles.Create(kind);
    article_.selectedLayer = 0;
    // SelectArticleKind built its preview from whatever was open then, so the new article needs a
    // rebuild of its own.
    RebuildArticle();
    modes_.catalogHomeOn = false;
    // Marks the opening again, after the article is created, and ArticleStudioResult returns this
    // later mark.
    OpenedArticleStudio();
}

bool CatalogEditorGame::ArticleTabEnabled(int tab) const { return Rules::TabEnabled(article_.articleKindIndex, tab); }

std::vector<int> CatalogEditorGame::VisibleArticleTabs() const { return Rules::VisibleTabs(article_.articleKindIndex); }

std::string CatalogEditorGame::ArticleTabName(int tab) const { return Rules::TabName(article_.articleKindIndex, tab); }

Rectangle CatalogEditorGame::ArticleTabBounds(int tab) const { return Rules::TabBounds(article_.articleKindIndex, tab); }

// ---- The kind's capabilities ---------------------------------------------------------------------------

std::string_view CatalogEditorGame::ArticleKind() const { return Rules::Kind(article_.articleKindIndex); }

bool CatalogEditorGame::ArticleAnimated() const { return Rules::Animated(article_.articleKindIndex); }

bool CatalogEditorGame::ArticleHasAudio() const { return Rules::HasAudio(article_.articleKindIndex); }

std::string CatalogEditorGame::ArticleAudioLabel() const { return Rules::AudioLabel(article_.articleKindIndex); }

bool CatalogEditorGame::ArticleSupportsParticleModel() const
{
    return Rules::SupportsParticleModel(article_.articleKindIndex);
}

bool CatalogEditorGame::ModelParticleLayer() const
{
    // Outside the Effects tab the answer is no, whatever the layer holds. A missing shape counts
    // as 0, and the comparison is exact because shapes are whole numbers kept as floats.
    if (article_.articleTab != ArticleTab::Effects) return false;
    const JsonNode* layer = SelectedArticleLayer();
    return layer != nullptr && ArticleKinds::F(layer, "shape", 0.0f) == static_cast<float>(Rules::ModelShape);
}

bool CatalogEditorGame::ArticleUsesRecordedAudio() const
{
    return articleWorkspace_ && articleWorkspace_->Current() &&
           ArticleWorkspace::UsesRecordedAudio(*articleWorkspace_->Current());
}

std::vector<std::string> CatalogEditorGame::ArticleTools() const { return Rules::Tools(article_.articleKindIndex); }

std::vector<std::string> CatalogEditorGame::ArticleLinks() const { return Rules::Links(article_.articleKindIndex); }

// ---- The field table ------------------------------------------------------------------------------

const JsonNode* CatalogEditorGame::SelectedArticleLayer() const
{
    if (!articleWorkspace_ || !articleWorkspace_->Current()) return nullptr;
    // Asks for the Effects values whatever tab is open, unlike ActiveArticleValues, which follows
    // the tab.
    return Rules::Values(*articleWorkspace_->Current(), ArticleTab::Effects, article_.selectedLayer);
}

std::vector<ArticleField> CatalogEditorGame::AllArticleFields() const
{
    // Without an article there is nothing to edit.
    if (!articleWorkspace_ || !articleWorkspace_->Current()) return {};
    return Rules::AllFields(article_.articleKindIndex, article_.articleTab, SelectedArticleLayer(),
                            ArticleUsesRecordedAudio());
}

std::vector<ArticleField> CatalogEditorGame::ActiveArticleFields() const
{
    // Filters the full list by the advanced setting. Rows, scroll range and thumb all use this
    // list, so their indexes and counts agree.
    return Rules::ActiveFields(AllArticleFields(), article_.articleTab, article_.showAdvancedFields);
}

const JsonNode* CatalogEditorGame::ActiveArticleValues() const
{
    if (!articleWorkspace_ || !articleWorkspace_->Current()) return nullptr;
    return Rules::Values(*articleWorkspace_->Current(), article_.articleTab, article_.selectedLayer);
}

bool CatalogEditorGame::VisibleEmitterField(const ArticleField& field) const
{
    return Rules::VisibleEmitterField(article_.articleKindIndex, SelectedArticleLayer(), field);
}

ArticleField CatalogEditorGame::EmitterFieldLabel(const ArticleField& field) const
{
    return Rules::EmitterFieldLabel(SelectedArticleLayer(), field);
}

bool CatalogEditorGame::AdvancedArticleField(const ArticleField& field) const
{
    return Rules::AdvancedField(article_.articleTab, field);
}

// ---- The field list's scroll ----------------------------------------------------------------------

int CatalogEditorGame::ArticleFieldY(int index) const
{
    return Rules::FieldY(index, article_.articleFieldScroll.Current);
}

// The range follows the number of active fields, so it changes when the tab, the layer or the
// advanced setting does.
float CatalogEditorGame::ArticleMaxScroll() const { return Rules::MaxScroll(ActiveArticleFields().size()); }

Rectangle CatalogEditorGame::ArticleScrollThumb() const
{
    return Rules::ScrollThumb(ActiveArticleFields().size(), article_.articleFieldScroll.Current);
}

void CatalogEditorGame::DragArticleScroll(float y)
{
    const float scroll = Rules::DragScroll(y, ActiveArticleFields().size());
    // Current and target move together, so the list follows the pointer directly with no easing
    // behind it.
    article_.articleFieldScroll.Current = scroll;
    article_.articleFieldScroll.Target = scroll;
}

void CatalogEditorGame::ArticleStudioStep(float dt)
{
    // Clamping comes before the step, so a list that has become shorter is pulled back into range
    // before the scroll moves on.
    article_.articleFieldScroll.Clamp(0.0f, ArticleMaxScroll());
    article_.articleFieldScroll.Step(dt);
}

} // namespace kitmoor
