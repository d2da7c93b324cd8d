/*
 * Turns one frame of mouse and keyboard input into edits of the current article and keeps its
 * preview running. UpdateArticleStudio wraps the frame, which lets open dialogs and drags take the
 * input first and passes a fresh click through ArticleClick to ArticlePress. Presses, sliders and
 * typed entries change the article through the workspace's Edit, and RebuildArticle then refreshes
 * what is shown. An open entry is marked both by textField and by modes_.articleField, which must
 * change together. Errors thrown on the way end up as text in studioError.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleControls.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/article/LoopAudio.h"
#include "editor/shell/Refusal.h"
#include "editor/vehicle/EditorCommerce.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/render/MenuInputReader.h"
#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Layout = ArticleControls;

// PreviewStep is the fixed length of a single step, while MaxPreviewStep caps a running frame, so
// a long stall cannot make the preview jump far ahead.
constexpr float PreviewStep = 1.0f / 60.0f;
constexpr float MaxPreviewStep = 0.05f;
// Negative, so a positive wheel delta moves the list back towards its start.
constexpr float WheelScroll = -0.45f;
constexpr int EngineSpeedStep = 8;
constexpr int EngineSpeedSteps = 40;
constexpr std::string_view LayerLimitNotice = "MÁXIMO DE 8 CAPAS · EDITÁ UNA EXISTENTE";
constexpr std::string_view ReviewNotice = "REVISIÓN REGISTRADA / GUARDÁ EL ARTÍCULO";

// The Windows keys count as Control, so the save and undo shortcuts work with either.
bool CommandHeld(const KeyboardState& k)
{
    return k.IsKeyDown(Keys::LeftControl) || k.IsKeyDown(Keys::RightControl) || k.IsKeyDown(Keys::LeftWindows) ||
           k.IsKeyDown(Keys::RightWindows);
}

// Returns a copy, which stays valid even when the list passed in was a temporary.
std::optional<ArticleField> FieldOf(const std::vector<ArticleField>& fields, std::string_view key)
{
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const ArticleField& f) { return f.Key == key; });
    if (found == fields.end()) return std::nullopt;
    return *found;
}

// The object of the article that a tab's field edits write to.
JsonNode& EditedValues(NativeArticle& article, int tab, int layer)
{
    // Stays null on a tab without editable values, for a missing part of the article and for a
    // layer index out of range. The check below turns these cases into one error, so callers get a
    // usable object or an exception.
    JsonNode* values = nullptr;
    if (tab == ArticleTab::Model || tab == ArticleTab::Paint) values = article.Model.get();
    else if (tab == ArticleTab::Audio) values = article.Audio.get();
    else if (tab == ArticleTab::Effects && article.Emitters && layer >= 0 &&
             static_cast<std::size_t>(layer) < article.Emitters->Count())
        values = article.Emitters->At(static_cast<std::size_t>(layer));
    if (values == nullptr || !values->IsObject()) throw InvalidOperationError("El artículo no tiene esos valores.");
    return *values;
}

} // namespace

// ---- The studio's frame ------------------------------------------------------------------------------

void CatalogEditorGame::UpdateArticleStudio()
{
    const std::optional<std::string> refusal = Refusal([this] { ArticleStudioFrame(); });
    if (refusal) article_.studioError = *refusal;
}

// The order of the checks is the priority of the input: category picker, lost focus, text entry,
// archive question, shortcuts, cancel, drags, then a new click. A stage that takes the frame
// returns, and stops the camera where the view must not keep moving behind it.
void CatalogEditorGame::ArticleStudioFrame()
{
    EditorContext& c = context_;
    ArticleStudioState& a = article_;
    const MenuInput& input = c.input;
    const bool modifier = CommandHeld(c.keyboard);
    if (modes_.categoryPickerOpen) {
        studioCamera_.Stop();
        return CategoryInput(input);
    }
    // Without focus the camera and the sound stop and no input is read, unless the run is scripted
    // or one of the two property modes keeps the studio going.
    if (!IsActive() && !scriptedRun_ && !Properties.AuthoringPreview && !Properties.CaptureCatalog) {
        studioCamera_.Stop();
        return StopArticleAudio();
    }
    // Runs before the entry and archive checks, so it still advances while either is open.
    // StepArticlePreview at the end of the frame does not.
    ArticleStudioStep(c.dt);
    const bool clicked = input.Click && input.PointerPosition.has_value();
    const Vector2 at = input.PointerPosition.value_or(Vector2());
    const auto pressed = [&](Rectangle r) { return clicked && r.Contains(at); };

    // An open entry holds the whole frame: shortcuts and clicks elsewhere are ignored until it is
    // cancelled or applied. Cancel is tested first and wins if both arrive together.
    if (a.textField) {
        studioCamera_.Stop();
        if (input.CancelPressed || pressed(Layout::EntryCancel)) CloseArticleEntry();
        else if (input.ConfirmPressed || pressed(Layout::EntryApply)) CommitArticleInput();
        return;
    }
    if (a.archiveConfirmOpen) {
        studioCamera_.Stop();
        if (input.CancelPressed || pressed(Layout::ArchiveCancel)) a.archiveConfirmOpen = false;
        else if (input.ConfirmPressed || pressed(Layout::ArchiveConfirm)) ArchiveCurrentArticle();
        return;
    }
    // The slider gesture is closed before saving or undoing, so a drag in progress cannot go on
    // writing to the article afterwards.
    if (modifier && c.Pressed(Keys::S)) {
        EndArticleDrags();
        return SaveArticle();
    }
    // Shift turns the shortcut into a redo, since Undo takes true for that direction. The rebuild
    // follows because the preview still shows the article from before.
    if (modifier && c.Pressed(Keys::Z)) {
        EndArticleDrags();
        ArticleModel().Undo(ShiftHeld());
        return RebuildArticle();
    }
    if (input.CancelPressed) return LeaveArticleStudio();

    // Drags need the pointer and the held buttons on each frame, while input.Click reports the
    // press that begins one.
    const Point window = c.surface->WindowSize();
    const std::optional<Vector2> pointer = MenuInputReader::Pointer(c.mouse.X, c.mouse.Y, window.X, window.Y);
    const bool left = c.mouse.LeftButton == ButtonState::Pressed;
    const bool right = c.mouse.RightButton == ButtonState::Pressed;
    if (a.scrollDragging) {
        studioCamera_.Stop();
        if (!left) a.scrollDragging = false;
        else if (pointer) DragArticleScroll(pointer->Y);
        return;
    }
    if (a.activeSlider) {
        studioCamera_.Stop();
        // Releasing the button closes the gesture and does the full rebuild once. During the drag
        // SetArticleSlider makes only lighter preview updates, and a frame without a pointer keeps
        // the last value.
        if (!left) {
            EndArticleDrags();
            RebuildArticle();
        } else if (pointer) {
            SetArticleSlider(false, pointer->X);
        }
    } else if (clicked) {
        ArticleClick(at.X, at.Y);
    }
    // The click just handled may have started a drive or left the studio, and then the camera and
    // preview must not be touched.
    if (modes_.driveActive || !modes_.articleStudioOpen) return;

    // Tested again after the click, because that same press may have opened a dialog or begun a
    // drag. Otherwise the held button would also turn the camera.
    if (a.activeSlider || a.scrollDragging || a.textField || a.archiveConfirmOpen || modes_.categoryPickerOpen ||
        c.choiceDialog.IsOpen()) {
        studioCamera_.Stop();
    } else {
        if (pointer && Layout::FieldList.Contains(*pointer) && a.articleTab != ArticleTab::Data)
            a.articleFieldScroll.Add(c.wheelDelta * WheelScroll, 0.0f, ArticleMaxScroll());
        const bool over = pointer && Layout::Scene.Contains(*pointer) && !OverViewerControls(*pointer);
        studioCamera_.Update(pointer, c.wheelDelta, c.dt, static_cast<float>(Layout::Scene.Height), over, left,
                             right);
    }
    // Comes last, so a step or play press handled above takes effect in the same frame.
    StepArticlePreview(c.dt);
}

void CatalogEditorGame::StepArticlePreview(float elapsed)
{
    ArticleStudioState& a = article_;
    // Returns before stepOnce is cleared, so a requested step stays pending while there is no
    // audition to advance.
    if (!(a.previewPlaying || a.stepOnce) || !a.articleAudition) return;
    const bool single = a.stepOnce;
    // A single step ignores the frame time and the speed. When running, a frame of 0.2 s at speed
    // 0.5 is first capped to 0.05 and then advances the clock by 0.025 s.
    const float dt = single ? PreviewStep : std::min(elapsed, MaxPreviewStep) * a.previewSpeed;
    a.stepOnce = false;
    a.previewClock += dt;
    EquipmentAudition& audition = *a.articleAudition;
    if (!audition.Playing()) {
        // Toggling would restart an explosion, and every single step would show its first frame.
        if (single) audition.Resume();
        else audition.Toggle();
    }
    audition.Step(dt);
    // Pauses again after a single step, so the next frame does not carry the effect on.
    if (single && !a.previewPlaying) audition.Pause();
}

// ---- Named controls ----------------------------------------------------------------------------------

Rectangle CatalogEditorGame::ArticleControl(std::string_view name) const
{
    return ArticleControls::Control(name, ArticleTools());
}

// Tests articleWorkspace_ directly, so it can be called before a workspace exists. A scroll drag
// is not ended here; the frame ends it when the button is up.
void CatalogEditorGame::EndArticleDrags()
{
    article_.activeSlider.reset();
    if (articleWorkspace_) {
        articleWorkspace_->GestureOpen = false;
        articleWorkspace_->GestureRecorded = false;
    }
}

// Takes the strings by value, so text read from the article stays intact while the entry is
// edited. The 0 in articleField is the mark BeginArticleDrive tests to know that an entry is open.
void CatalogEditorGame::OpenArticleEntry(std::string key, std::string text)
{
    ArticleStudioState& a = article_;
    a.textField = std::move(key);
    a.textBuffer = std::move(text);
    a.replaceOnType = true;
    a.studioError.clear();
    modes_.articleField = 0;
}

// Drops the typed text without writing it. CommitArticleInput calls this only after the value was
// accepted, and the reason of an earlier refusal goes with the entry.
void CatalogEditorGame::CloseArticleEntry()
{
    article_.textField.reset();
    article_.studioError.clear();
    modes_.articleField = -1;
}

void CatalogEditorGame::ResetArticleCamera()
{
    article_.effectFrame.reset();
    studioCamera_.Frame();
    studioCamera_.Stop();
}

// Current and Target are both set, so the list is at its start at once with no movement left over.
void CatalogEditorGame::ResetArticleScroll()
{
    article_.articleFieldScroll.Current = 0.0f;
    article_.articleFieldScroll.Target = 0.0f;
}

// ---- Presses -----------------------------------------------------------------------------------------

void CatalogEditorGame::ArticleClick(float x, float y)
{
    // Has its own Refusal inside the frame's, so an error in a press does not cut the frame short
    // and the camera and preview still advance.
    const std::optional<std::string> refusal = Refusal([&] { ArticlePress(x, y); });
    if (refusal) article_.studioError = *refusal;
}

// The first control that contains the point takes the press, so the order of the tests matters
// where areas or conditions overlap. Navigation, drive, new and template work without an article;
// the tests after them need a current one.
void CatalogEditorGame::ArticlePress(float x, float y)
{
    ArticleStudioState& a = article_;
    const int kind = a.articleKindIndex;
    const auto hit = [&](std::string_view name) { return ArticleControl(name).Contains(x, y); };
    using Rules = ArticleStudioRules;

    if (a.articleTab != ArticleTab::Data && ArticleMaxScroll() > 0.0f && Layout::ScrollHit.Contains(x, y)) {
        a.scrollDragging = true;
        return DragArticleScroll(y);
    }
    if (hit("back")) return LeaveArticleStudio();
    if (hit("drive")) return TryArticleDrive();
    if (hit("new")) return NewArticle();
    if (hit("template")) return ChooseTemplate();
    ArticleWorkspace& articles = ArticleModel();
    if (!articles.Current()) return;
    // Refers to the workspace's current article. Each branch that changes the article returns
    // straight away, so the reference is not read after an edit.
    const NativeArticle& article = *articles.Current();

    if (hit("frame")) return ResetArticleCamera();
    if (hit("frameEffect") && Rules::HasEffects(kind) && a.articleEffects && a.articleEffects->Count() > 0) {
        // The bounds are stored after the reset because ResetArticleCamera clears effectFrame.
        const BoundingBox bounds = ParticleBounds();
        ResetArticleCamera();
        a.effectFrame = bounds;
        return;
    }
    if (hit("review")) {
        if (a.studioError.empty()) ReviewArticle();
        return;
    }
    if (hit("speed") && Rules::HasEffects(kind)) return ChoosePreviewSpeed();
    if (hit("step") && Rules::HasEffects(kind)) {
        // Playback and the voice stop here, so the sound does not run on while the picture moves
        // one step at a time.
        a.previewPlaying = false;
        a.stepOnce = true;
        if (a.articleVoice) a.articleVoice->Pause();
        return;
    }
    if (hit("solo") && Rules::HasEffects(kind)) {
        a.soloLayer = !a.soloLayer;
        return RebuildArticle();
    }
    if (hit("engineSpeed") && kind == Rules::Engine) {
        // Cycles through 0, 8, 16, 24 and 32; the next press gives (32 + 8) % 40 = 0.
        a.engineSpeedStep = static_cast<float>((static_cast<int>(a.engineSpeedStep) + EngineSpeedStep) % EngineSpeedSteps);
        return UpdateEngineAudition();
    }
    if (hit("engineBoost") && kind == Rules::Engine) {
        a.engineBoost = !a.engineBoost;
        return UpdateEngineAudition();
    }
    if (hit("name")) return OpenArticleEntry("name", article.Name.value_or(""));
    for (const int tab : VisibleArticleTabs()) {
        if (ArticleTabBounds(tab).Contains(x, y)) return SetArticleTab(tab);
    }
    if (hit("undo") && articles.UndoCount() > 0) {
        articles.Undo(false);
        return RebuildArticle();
    }
    if (hit("redo") && articles.RedoCount() > 0) {
        articles.Undo(true);
        return RebuildArticle();
    }
    if (hit("discard")) return AskDiscardItem(article.Id.value_or(""));
    if (hit("archive")) {
        a.archiveConfirmOpen = true;
        return;
    }
    if (hit("save")) return SaveArticle();
    const bool playable = Rules::Animated(kind) || kind == Rules::Sound;
    if (hit("play") && playable) return ToggleArticlePlayback();
    if (hit("restart") && playable) {
        // Read before the rebuild, so that a restart brings the sound back only if it was playing.
        const bool sounding = a.articleVoice && a.articleVoice->State() == SoundState::Playing;
        RebuildArticle();
        if (sounding) ToggleArticleAudio();
        return;
    }
    if (hit("context") && kind != Rules::Sound && kind != Rules::Engine && kind != Rules::Pack) {
        a.showContext = !a.showContext;
        return ResetArticleCamera();
    }
    if (hit("audio") && Rules::HasAudio(kind)) return ToggleArticleAudio();
    if (a.articleTab == ArticleTab::Audio && LoopAudio::Supported(Rules::Kind(kind)) && ArticleUsesRecordedAudio() &&
        hit("loop"))
        return OpenLoopEditor();
    if (hit("advanced")) {
        const std::vector<ArticleField> all = AllArticleFields();
        // The toggle works only if some field is advanced. Showing or hiding those fields changes
        // the length of the list, so the old scroll position is dropped.
        if (std::any_of(all.begin(), all.end(), [&](const ArticleField& f) { return AdvancedArticleField(f); })) {
            a.showAdvancedFields = !a.showAdvancedFields;
            ResetArticleScroll();
            return;
        }
    }
    if (hit("model") && (Rules::HasModel(kind) || Rules::SupportsParticleModel(kind))) return ChooseArticleFile("glb");
    if (hit("sound")) return ChooseArticleFile("wav");
    if (hit("duplicate")) {
        articles.Duplicate();
        return RebuildArticle();
    }
    if (a.articleTab == ArticleTab::Effects && Rules::HasEffects(kind) && LayerPress(x, y)) return;
    if (a.articleTab == ArticleTab::Audio && Layout::AudioSource.Contains(x, y)) return ChooseArticleAudioSource();
    if (a.articleTab == ArticleTab::Data) return ArticleMetadataClick(article, x, y);
    FieldPress(x, y);
}

void CatalogEditorGame::NewArticle()
{
    ArticleStudioState& a = article_;
    ArticleWorkspace& articles = ArticleModel();
    const std::string_view kind = ArticleStudioRules::Kind(a.articleKindIndex);
    std::optional<std::string> templateId;
    const int row = ArticleKinds::Row(kind);
    // An empty category gives no base: the article starts from the kind's defaults.
    if (row >= 0) {
        // The index wraps around the category: template 7 among 3 entries gives 7 % 3 = 1, and a
        // negative index counts as 0. The count is checked first because a modulo by zero is
        // undefined.
        const std::size_t count = articles.Catalog().Count(row);
        if (count > 0) templateId = articles.Catalog().Id(row, static_cast<std::size_t>(std::max(0, a.templateIndex)) % count);
    }
    if (templateId) articles.Create(kind, *templateId);
    else articles.Create(kind);
    // The earlier selection may name a layer that the new article does not have.
    a.selectedLayer = 0;
    RebuildArticle();
}

void CatalogEditorGame::ReviewArticle()
{
    ArticleWorkspace& articles = ArticleModel();
    // Compiled before the edit, so a draft that does not compile throws without changing the
    // article. The compiled entry is then put in place before PresentationContent reads the
    // article for the stamp.
    const NativeArticle compiled = articles.Compile(true);
    articles.Edit(
        [&](NativeArticle& article) {
            article.Entry = JsonNode::Clone(compiled.Entry.get());
            const JsonPtr content = CatalogReadiness::PresentationContent(article);
            article.PresentationReview = CatalogReadiness::Stamp(content.get());
        },
        true);
    articles.SetNotice(std::string(ReviewNotice));
}

// A chosen file takes the same path as one dropped on the window. Closing the picker without a
// choice changes nothing.
void CatalogEditorGame::ChooseArticleFile(std::string_view type)
{
    if (std::optional<std::string> path = FilePicker().Body(type)) ArticleDrop(*path);
}

// Returns true when a layer control took the press, even if it could do nothing, as at the layer
// limit. Otherwise ArticlePress would go on to test the controls behind it.
bool CatalogEditorGame::LayerPress(float x, float y)
{
    ArticleStudioState& a = article_;
    ArticleWorkspace& articles = ArticleModel();
    const std::size_t count = ArticleStudioRules::LayerCount(*articles.Current());
    if (Layout::ChooseLayer.Contains(x, y)) {
        ChooseEffectLayer();
        return true;
    }
    if (Layout::LayerDesign.Contains(x, y)) {
        ChooseEffectPreset();
        return true;
    }
    if (Layout::AddLayer.Contains(x, y)) {
        if (count >= NativeArticle::MaxEmitters) {
            articles.SetNotice(std::string(LayerLimitNotice));
            return true;
        }
        articles.Edit(
            [&](NativeArticle& article) {
                // A missing list, or a value that is not an array, is replaced by an empty array
                // before the push.
                if (!article.Emitters || !article.Emitters->IsArray()) article.Emitters = JsonNode::Array();
                article.Emitters->Push(ArticleWorkspace::Preset(a.presetIndex));
            },
            true);
        // The count was taken before the push, so it equals the index of the new layer: with 3
        // layers the added one is number 3.
        a.selectedLayer = static_cast<int>(count);
        ResetArticleScroll();
        RebuildArticle();
        return true;
    }
    if (Layout::RemoveLayer.Contains(x, y)) {
        // The last layer cannot be removed, and the press still counts as handled. This also keeps
        // the clamp below in a valid range.
        if (count < 2) return true;
        const int old = std::clamp(a.selectedLayer, 0, static_cast<int>(count) - 1);
        articles.Edit(
            [&](NativeArticle& article) {
                JsonPtr kept = JsonNode::Array();
                for (std::size_t i = 0; i < article.Emitters->Count(); ++i) {
                    if (i != static_cast<std::size_t>(old)) kept->Push(JsonNode::Clone(article.Emitters->At(i)));
                }
                article.Emitters = std::move(kept);
            },
            true);
        // Removing the last of 3 layers, index 2, selects min(1, 2) = 1. Removing index 0 keeps 0,
        // which is now the layer that followed it.
        a.selectedLayer = std::min(static_cast<int>(count) - 2, old);
        RebuildArticle();
        return true;
    }
    return false;
}

void CatalogEditorGame::FieldPress(float x, float y)
{
    ArticleStudioState& a = article_;
    const JsonNode* values = ActiveArticleValues();
    // Rows scrolled past the edge of the list still have positions, so the press must fall inside
    // the list itself before a row is tested.
    if (values == nullptr || !Layout::FieldList.Contains(x, y)) return;
    const std::vector<ArticleField> fields = ActiveArticleFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int top = ArticleFieldY(static_cast<int>(i));
        if (!Layout::FieldRow(top).Contains(x, y)) continue;
        const ArticleField& field = fields[i];
        // Stops any scroll still under way, so the row does not slide from under the pointer.
        a.articleFieldScroll.Target = a.articleFieldScroll.Current;
        if (a.articleTab == ArticleTab::Paint && PaintControlClick(field.Key)) return;
        if (ChooseArticleParameter(field)) return;
        // A value absent from the article counts as the field's default, so a step starts from
        // there.
        const float value = ArticleKinds::F(values, field.Key, field.Default);
        const ArticleRowPart part = ArticleValues::RowPart(x, y, top);
        switch (part) {
        case ArticleRowPart::Minus:
        case ArticleRowPart::Plus:
            WriteArticleValue(field, JsonNode::Number(ArticleValues::Stepped(value, field, part == ArticleRowPart::Plus)));
            return RebuildArticle();
        case ArticleRowPart::Slider:
            a.activeSlider = field.Key;
            // The gesture is opened before the first write. That write passes true for record and
            // the later moves pass false, so a whole drag is recorded once.
            ArticleModel().GestureOpen = true;
            ArticleModel().GestureRecorded = false;
            return SetArticleSlider(true, x);
        case ArticleRowPart::Entry:
            return OpenArticleEntry(field.Key, Numbers::Format(value, "0.###"));
        }
        return;
    }
}

// Tab and layer decide which object of the article receives the value. The number is cloned, so
// the article does not share a node with the caller, and EditedValues throws if that object does
// not exist.
void CatalogEditorGame::WriteArticleValue(const ArticleField& field, const JsonPtr& number, bool record)
{
    const int tab = article_.articleTab;
    const int layer = article_.selectedLayer;
    ArticleModel().Edit(
        [&](NativeArticle& article) { EditedValues(article, tab, layer).Set(field.Key, JsonNode::Clone(number.get())); },
        record);
}

void CatalogEditorGame::ArticleMetadataClick(const NativeArticle& article, float x, float y)
{
    if (Layout::Description.Contains(x, y)) return OpenArticleEntry("description", article.Description);
    if (Layout::Rarity.Contains(x, y)) return ChooseArticleRarity(article);
    if (Layout::Status.Contains(x, y)) return ChooseArticleStatus(article);
    if (Layout::Price.Contains(x, y)) {
        // An article sold for money takes its price text from the commerce data, while the others
        // use the plain Price number.
        const std::string price =
            article.Acquisition == "money" ? EditorCommerce::Price(article.Commerce) : std::to_string(article.Price);
        return OpenArticleEntry("price", price);
    }
    if (Layout::Acquisition.Contains(x, y)) return ChooseAcquisition(article);
    const std::vector<std::string> links = ArticleLinks();
    for (std::size_t i = 0; i < links.size(); ++i)
        if (Layout::LinkRow(static_cast<int>(i)).Contains(x, y)) return ChooseArticleLink(links[i]);
}

void CatalogEditorGame::SetArticleSlider(bool first, float x)
{
    ArticleStudioState& a = article_;
    if (!a.activeSlider) return;
    // The field is looked up by key on each move. If it is no longer in the active list, the move
    // is ignored.
    const std::optional<ArticleField> field = FieldOf(ActiveArticleFields(), *a.activeSlider);
    if (!field) return;
    WriteArticleValue(*field, ArticleValues::Number(ArticleValues::Slid(x, *field), *field), first);
    ApplyArticlePaintPreview();
    // Updates the effect in place from the edited layer, which avoids a full rebuild on each
    // pointer move.
    if (a.articleTab == ArticleTab::Effects && a.articleEffects) {
        if (const JsonNode* emitter = SelectedArticleLayer()) LiveLayerUpdate(*emitter);
        ApplyLayerAudition();
    }
}

// ---- Typing and the commit of the entry ----------------------------------------------------------------

void CatalogEditorGame::ArticleText(char32_t character)
{
    if (!article_.textField) return;
    ArticleValues::Type(article_.textBuffer, article_.replaceOnType, character);
}

// Writes the typed text to the field named by the key. On a refusal the entry stays open with its
// text and reason, and BeginArticleDrive relies on this to see that the value was not accepted.
void CatalogEditorGame::CommitArticleInput()
{
    ArticleStudioState& a = article_;
    if (!a.textField) return;
    const std::string key = *a.textField;
    const std::string text = a.textBuffer;
    const std::optional<std::string> refusal = Refusal([&] {
        ArticleWorkspace& articles = ArticleModel();
        if (key == "name") {
            articles.Edit([&](NativeArticle& article) { article.Name = Text::Trim(text); }, true);
        } else if (key == "description") {
            articles.Edit([&](NativeArticle& article) { article.Description = Text::Trim(text); }, true);
        } else if (key == "price") {
            articles.Edit([&](NativeArticle& article) { EditorCommerce::SetPrice(article, text); }, true);
        } else {
            // Keys other than name, description and price belong to a numeric field of the current
            // tab. Text that Parse does not accept raises the field's range message, and nothing
            // is written.
            const std::optional<ArticleField> field = FieldOf(ActiveArticleFields(), key);
            if (!field) throw InvalidOperationError("El campo ya no está en la lista.");
            const std::optional<float> value = ArticleValues::Parse(text, *field);
            if (!value) throw InvalidDataError(ArticleValues::RangeMessage(*field));
            WriteArticleValue(*field, ArticleValues::Number(*value, *field));
        }
    });
    if (refusal) {
        a.studioError = *refusal;
        return;
    }
    // Reached only when the edit succeeded, so the rebuild shows the new value with the entry
    // already closed.
    CloseArticleEntry();
    RebuildArticle();
}

} // namespace kitmoor
