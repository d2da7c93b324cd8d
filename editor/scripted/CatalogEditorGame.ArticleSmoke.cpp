/*
 * Works through the article studio for each of nine kinds, then fits the results to a car and
 * saves its finish and catalog data. Steps 1 to 5 create, edit, preview, save, audition and
 * recover one article and repeat for the next kind; wheel and cannon also pass through three
 * camera steps. Steps 6 to 10 run once and build on the articles saved before them. Helpers mostly
 * act on the game at once, and input is returned only where a typed entry must be confirmed by the
 * next frame. Progress is kept in ScriptedState.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/GarageThumbnails.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

namespace fs = std::filesystem;

constexpr ScriptedGate Gate{"LCW", 6000, "Article smoke timeout"};
constexpr std::string_view Tag = "ARTICLE_GPU";
// The loop over kinds ends at this number, so it has to follow the length of the kind list.
constexpr int KindCount = 9;
// Positions in the kind list, used both to select a kind and to compare with the studio's index.
// Reordering the list means changing them.
constexpr int Wheel = 0, Cannon = 1, Nitro = 4, Engine = 6, Sound = 7;
// Lies outside the ordinary steps 0 to 10, so the camera steps 30 to 32 can be entered from step 2
// and left for step 3 without renumbering the rest.
constexpr int CameraStep = 30;
// Calls spent in step 3 before the save: the first 44 return neutral input, which lets particles
// appear, and the 45th goes on.
constexpr int ArticleWait = 45;
// The same kind of wait in step 5: nine calls pass with the sound as the audition left it and the
// tenth continues.
constexpr int AudioWait = 10;
// Only its being a WAV asset name matters: no file of this name is read.
const std::string PlaceholderWave = std::string(64, '0') + ".wav";
constexpr Rectangle PreviewArea{0, 146, 914, 441};
constexpr int ThumbnailWidth = 600;
constexpr int ThumbnailHeight = 408;
// The blank test counts pixels of exactly this colour. It has to match the background the engine
// picture is drawn on, or an empty picture would count as full.
constexpr Color ThumbnailBackground{23, 23, 41, 255};
constexpr int RowHeight = 59;
constexpr float LayerRow = 235.0f;

// The message is put together only on failure, and the studio's error is added because it often
// explains why a later condition does not hold.
void Check(const CatalogEditorGame& game, bool condition, std::string_view message)
{
    if (!condition) ScriptedRun::Check(Tag, false, std::string(message) + " / " + game.ArticleStudio().studioError);
}

// Throws when no article is open, so callers can read fields from the result without testing it.
const NativeArticle& Current(CatalogEditorGame& game)
{
    const std::optional<NativeArticle>& article = game.ArticleModel().Current();
    if (!article) throw IoError(std::string(Tag) + ": no article open");
    return *article;
}

// Clicks the centre of a control through the studio's own click handler, at once. Several presses
// can therefore follow each other in one step, unlike returned input, which the game handles after
// the step.
void Press(CatalogEditorGame& game, std::string_view control)
{
    const Vector2 at = ScriptedRun::Centre(game.ArticleControl(control));
    game.ArticleClick(at.X, at.Y);
}

// False when there is no voice at all, so asking for Paused also fails if the sound was stopped
// and released.
bool VoiceIs(const CatalogEditorGame& game, SoundState state)
{
    const auto& voice = game.ArticleStudio().articleVoice;
    return voice && voice->State() == state;
}

// Hands input straight to the open dialog with no time passing, so a choice is made and can be
// checked within the same step.
void Feed(CatalogEditorGame& game, const MenuInput& input) { game.Context().choiceDialog.Update(input, 0.0f); }

void PickRow(CatalogEditorGame& game, int row)
{
    Feed(game, ScriptedRun::Press(game.Context().choiceDialog.Row(row)));
}

bool HasKey(const std::vector<ArticleField>& fields, std::string_view key)
{
    return std::any_of(fields.begin(), fields.end(), [&](const ArticleField& f) { return f.Key == key; });
}

// The layer is returned for writing, so a missing or empty list throws here before anything is
// dereferenced.
JsonNode& FirstLayer(NativeArticle& article)
{
    if (!article.Emitters || !article.Emitters->IsArray() || article.Emitters->Count() == 0)
        throw IoError(std::string(Tag) + ": no emitter layer");
    return *article.Emitters->At(0);
}

float FirstLayerValue(CatalogEditorGame& game, std::string_view key)
{
    const JsonPtr& emitters = Current(game).Emitters;
    if (!emitters || !emitters->IsArray() || emitters->Count() == 0)
        throw IoError(std::string(Tag) + ": no emitter layer");
    return ArticleKinds::F(emitters->At(0), key, 0.0f);
}

std::size_t LayerCount(CatalogEditorGame& game)
{
    const JsonPtr& emitters = Current(game).Emitters;
    return emitters && emitters->IsArray() ? emitters->Count() : 0;
}

// Step 2: the name, the kind's edit and every control the kind shows.
void EditKind(CatalogEditorGame& game, const std::map<std::string, std::string, std::less<>>& saved)
{
    ArticleStudioState& a = game.ArticleStudio();
    const std::string kind(game.ArticleKind());
    const bool effect = ArticleKinds::Effect(kind);
    // Step 1 opened the name entry and returned a confirmation. By now the text field must be
    // closed and the typed name in the article.
    Check(game, !a.textField && Current(game).Name == "Native " + kind, "name edit");

    game.ArticleEdit([&](NativeArticle& article) {
        article.Description = "Artículo creado y probado en ARM";
        if (effect) {
            if (!article.Emitters || !article.Emitters->IsArray()) article.Emitters = JsonNode::Array();
            // Adds a second layer to an effect that came with one. The nitro article then has two,
            // which is why Layers expects three after adding another.
            article.Emitters->Push(ArticleWorkspace::Preset(1));
            JsonNode& layer = FirstLayer(article);
            // Goes to the first layer, not to the preset pushed just above, unless the list was
            // empty before.
            layer.Set("blue", 1.0f);
            layer.Set("green", 0.15f);
        }
        if (kind == "pack") {
            if (!article.Links || !article.Links->IsObject()) article.Links = JsonNode::Object();
            // Links the pack to the articles saved so far that have an equipment row. Kinds that
            // come after the pack in the list are not in the map yet.
            for (const auto& [linked, id] : saved)
                if (ArticleKinds::Row(linked) >= 0) article.Links->Set(linked, id);
        }
    });
    Check(game, a.studioError.empty() && a.articleRenderer != nullptr, "model/effect/audio preview");

    const int tab = a.articleTab;
    // The field list depends on the open tab, so the audio tab is set for these checks and the
    // earlier one put back afterwards.
    a.articleTab = ArticleTab::Audio;
    if (kind != "engine") {
        const std::vector<ArticleField> fields = game.AllArticleFields();
        Check(game, !HasKey(fields, "idle") && !HasKey(fields, "speed") && !HasKey(fields, "boost"),
              "engine controls leaked into other sound types");
    }
    if (game.ArticleHasAudio()) {
        // A copy, since the placeholder is about to overwrite the article's sound and the original
        // has to be restored.
        const std::optional<std::string> sound = Current(game).Sound;
        game.ArticleModel().Edit([](NativeArticle& article) { article.Sound = PlaceholderWave; }, false);
        const std::vector<ArticleField> fields = game.AllArticleFields();
        // With a WAV in place only volume, rate and the three engine controls may remain; any
        // other key is a synthesis control that would have no effect.
        const bool synthesis = std::any_of(fields.begin(), fields.end(), [](const ArticleField& f) {
            return f.Key != "volume" && f.Key != "rate" && f.Key != "idle" && f.Key != "speed" && f.Key != "boost";
        });
        game.ArticleModel().Edit([&](NativeArticle& article) { article.Sound = sound; }, false);
        Check(game, !synthesis, "WAV showed unused synthesis controls");
    }
    a.articleTab = tab;

    if (effect) {
        const int kept = a.articleTab;
        game.SetArticleTab(ArticleTab::Effects);
        const std::vector<ArticleField> fields = game.AllArticleFields();
        const auto shape = std::find_if(fields.begin(), fields.end(), [](const ArticleField& f) { return f.Key == "shape"; });
        if (shape == fields.end()) throw IoError(std::string(Tag) + ": no shape field");
        if (game.SelectedArticleLayer() == nullptr) throw IoError(std::string(Tag) + ": no emitter layer");
        const int before = static_cast<int>(ArticleKinds::F(game.SelectedArticleLayer(), "shape", 0.0f));
        Check(game, game.ChooseArticleParameter(*shape) && game.Context().choiceDialog.IsOpen(),
              "particle shape selector missing");
        Feed(game, MenuInput::Moved(0, 1));
        Feed(game, MenuInput::Confirmed());
        const int after = static_cast<int>(ArticleKinds::F(game.SelectedArticleLayer(), "shape", 0.0f));
        // One step down from the current shape, held at 5, the last of the six named shapes: 2
        // becomes 3, and 5 is expected to stay 5.
        Check(game, after == std::min(before + 1, 5), "named shape selection did not apply");
        const std::optional<std::vector<std::string>> options = game.ArticleParameterOptions("shape");
        // The six named shapes, then the model shape where the kind takes particle models.
        const std::size_t named = game.ArticleSupportsParticleModel() ? 7 : 6;
        Check(game, options && options->size() == named, "particle shape option missing");
        const int layer = a.selectedLayer;
        // The selector test changed the shape, so it is set back. Nitro is the exception and
        // leaves with shape 3 whatever it had before.
        const int restored = kind == "nitro" ? 3 : before;
        game.ArticleEdit([&](NativeArticle& article) {
            article.Emitters->At(static_cast<std::size_t>(layer))->Set("shape", static_cast<std::int32_t>(restored));
        });
        game.SetArticleTab(kept);
    }

    const std::vector<ArticleField> all = game.AllArticleFields();
    // Kinds without advanced fields skip this. For the others the list must grow when opened, and
    // it is closed again so that later steps meet the ordinary rows.
    if (std::any_of(all.begin(), all.end(), [&](const ArticleField& f) { return game.AdvancedArticleField(f); })) {
        const std::size_t shown = game.ActiveArticleFields().size();
        Press(game, "advanced");
        Check(game, a.showAdvancedFields && game.ActiveArticleFields().size() > shown, "advanced controls missing");
        Press(game, "advanced");
        Check(game, !a.showAdvancedFields, "advanced collapse failed");
    }

    Check(game, !PreviewArea.Intersects(game.ArticleControl("save")) && !PreviewArea.Intersects(game.ArticleControl("play")),
          "preview overlaps controls");

    if (kind == "wheel") {
        Press(game, "play");
        // Steps the audition by hand for 0.05 seconds, so the spin can be checked now without
        // waiting for frames.
        if (a.articleAudition) a.articleAudition->Step(0.05f);
        Check(game, a.articleAudition && a.articleAudition->Spin() > 0.0f, "wheel preview did not spin");
        Press(game, "play");
        Check(game, !a.previewPlaying && !a.articleAudition->Playing(), "wheel preview did not stop");
    }
}

// Step 30: the orbit and the pan of the studio's camera over the composed car.
void OrbitAndPan(CatalogEditorGame& game)
{
    ArticleStudioState& a = game.ArticleStudio();
    a.showContext = true;
    StudioOrbitCamera& camera = game.ArticleCamera();
    camera.LookFrom(StudioOrbitCamera::DefaultYaw, StudioOrbitCamera::DefaultPitch());
    // Called for its effect on the camera, as the result is not used: it is given the model's
    // bounds before the pointer starts moving.
    if (a.articleRenderer)
        camera.Matrices(GarageThumbnails::Bounds(*a.articleRenderer),
                        static_cast<float>(PreviewArea.Width) / static_cast<float>(PreviewArea.Height), false,
                        game.ArticleKind() == "wheel");
    struct Call {
        Vector2 Pointer;
        bool Orbit;
        bool Pan;
    };
    // Two drags, each made of a starting point and a moved one. The pointer first orbits by 40,
    // 40; the call with both flags off releases it; then it pans by 25, 15. Without the release
    // the pan would follow directly on a held orbit.
    constexpr Call Calls[]{{{500, 300}, true, false},
                           {{540, 340}, true, false},
                           {{540, 340}, false, false},
                           {{540, 340}, false, true},
                           {{565, 355}, false, true}};
    for (const Call& call : Calls)
        camera.Update(call.Pointer, 0.0f, 1.0f / 60.0f, static_cast<float>(PreviewArea.Height), true, call.Orbit,
                      call.Pan);
    Check(game, camera.Pitch > 0.7f && camera.Pan.Length() > 0.0f, "article orbit and pan");
}

std::vector<Color> Pixels(const Texture2D& texture)
{
    std::vector<Color> pixels(static_cast<std::size_t>(texture.Width()) * static_cast<std::size_t>(texture.Height()));
    texture.GetData(pixels);
    return pixels;
}

// Step 3 of the engine: the saved picture is the standalone engine picture.
void EngineThumbnail(CatalogEditorGame& game, const std::vector<Color>& saved, const fs::path& file)
{
    // A missing picture gives an empty vector, which cannot equal the saved pixels because
    // SaveKind has already checked the file's dimensions.
    const RenderTarget2D* picture = game.EngineThumbnailTexture();
    const std::vector<Color> engine = picture ? Pixels(*picture) : std::vector<Color>();
    Check(game, saved == engine, "saved engine thumbnail is not the standalone engine");
    const auto blank = std::count(engine.begin(), engine.end(), ThumbnailBackground);
    // The picture has 600 × 408 = 244800 pixels, so more than 10000 of them, about 4 percent, must
    // differ from the background.
    Check(game, static_cast<long>(engine.size()) - blank > 10000, "engine thumbnail is blank");
    // Compares pointers: the catalog must show this very texture, not another one with the same
    // look.
    Check(game, game.BrowserThumbnail(Current(game)) == picture, "engine icon missing from catalog/equipment selectors");
    if (const std::optional<std::string>& capture = game.CapturePath()) {
        const fs::path copy = fs::path(*capture).parent_path() / "engine-thumbnail.png";
        fs::create_directories(copy.parent_path());
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    }
    SuiteRun::Pass("ENGINE_THUMBNAIL_PASS: standalone saved engine, nonblank pixels, catalog and equipment selectors.");
}

// Step 3 after the wait: the preview's particles, the save and its thumbnail.
void SaveKind(CatalogEditorGame& game, std::map<std::string, std::string, std::less<>>& saved)
{
    ArticleStudioState& a = game.ArticleStudio();
    const std::string kind(game.ArticleKind());
    // Relies on the wait in step 3, because a preview that has just started may have no particles
    // yet.
    if (ArticleKinds::Effect(kind))
        Check(game, a.articleEffects != nullptr && a.articleEffects->Count() > 0, "particles not visible");
    game.Context().pendingCapture = "article-" + kind;

    game.SaveArticle();
    // The article was created in step 1 and is saved here for the first time, hence version 1.
    Check(game, !game.ArticleModel().Dirty() && Current(game).Version == 1, "save article");

    const NativeArticle& article = Current(game);
    // The name is read after the save because the file checked is the one the saved article refers
    // to.
    const fs::path file = game.Context().carModel->LocalStore().Asset(article.Thumbnail.value_or(""));
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw IoError(std::string(Tag) + ": thumbnail missing: " + file.string());
    const std::unique_ptr<Texture2D> thumbnail = Texture2D::FromStream(game.GraphicsDevice(), stream);
    Check(game, thumbnail->Width() == ThumbnailWidth && thumbnail->Height() == ThumbnailHeight, "thumbnail dimensions");
    if (kind == "engine") EngineThumbnail(game, Pixels(*thumbnail), file);
    // EditKind uses this map to fill the pack's links.
    saved[kind] = article.Id.value_or("");
}

// Step 4: the audition of the kind's sound, or no audio tab.
void Audition(CatalogEditorGame& game)
{
    ArticleStudioState& a = game.ArticleStudio();
    const int kind = a.articleKindIndex;
    if (!game.ArticleHasAudio()) {
        Check(game, !game.ArticleTabEnabled(ArticleTab::Audio), "pack exposed audio tab");
        return;
    }
    // The sound article is played with the "play" button itself; other kinds with audio have a
    // separate "audio" button, since "play" runs their motion.
    Press(game, kind == Sound ? "play" : "audio");
    Check(game, VoiceIs(game, SoundState::Playing), "sound audition");
    if (kind == Engine) {
        // The first press starts motion and must leave the running sound alone; the second stops
        // motion and must pause the sound with it.
        Press(game, "play");
        Check(game, a.previewPlaying && VoiceIs(game, SoundState::Playing), "starting motion stopped engine audio");
        Press(game, "play");
        Check(game, !a.previewPlaying && VoiceIs(game, SoundState::Paused), "engine pause left audio playing");
    } else if (kind == Sound) {
        Press(game, "play");
        Check(game, VoiceIs(game, SoundState::Paused), "sound pause stopped instead of paused");
        Press(game, "play");
        Check(game, VoiceIs(game, SoundState::Playing), "sound did not resume");
    }
}

// Step 5 after the wait: an edit survives as a draft another workspace opens, and reload drops it.
void DraftRecovery(CatalogEditorGame& game)
{
    game.StopArticleAudio();
    ArticleWorkspace& articles = game.ArticleModel();
    articles.Edit([](NativeArticle& article) { article.Price = 345; }, true);
    const std::string id = Current(game).Id.value_or("");
    // A second workspace on the same folders shares no memory with the first, so finding the price
    // of 345 there shows that the draft was written to disk. It has to open before the reload,
    // which discards that draft.
    ArticleWorkspace second(game.Context().carModel->LocalStore().DirectoryPath(), articles.Catalog().GarageFolder());
    second.Open(id);
    Check(game, second.Dirty() && second.Current() && second.Current()->Price == 345, "draft recovery");
    articles.Reload();
    // The saved article never had a price set by these steps, so dropping the draft brings back 0.
    Check(game, Current(game).Price == 0, "reload");
}

// Step 6: a click on the hidden top of a clipped row does nothing, one below it opens the entry.
void NumericEntry(CatalogEditorGame& game)
{
    ArticleStudioState& a = game.ArticleStudio();
    game.SelectArticleKind(Nitro);
    a.articleTab = ArticleTab::Effects;
    const std::vector<ArticleField> fields = game.ActiveArticleFields();
    const auto life = std::find_if(fields.begin(), fields.end(), [](const ArticleField& f) { return f.Key == "life"; });
    Check(game, life != fields.end(), "numeric editor");
    // Scrolls so that the top 13 units of the "life" row are hidden above the list. If it were the
    // fourth field, the offset would be 3 × 59 + 13 = 190.
    const float scroll = static_cast<float>((life - fields.begin()) * RowHeight + 13);
    a.articleFieldScroll.Current = scroll;
    // Current and target are set alike so that the list does not go on scrolling between the two
    // clicks.
    a.articleFieldScroll.Target = scroll;
    // This point falls on the hidden strip and must be ignored; the next one, 16 units lower,
    // falls on the visible part of the same row and must open the entry.
    game.ArticleClick(1160.0f, 269.0f);
    Check(game, !a.textField, "clipped partial row accepted input");
    game.ArticleClick(1160.0f, 285.0f);
    Check(game, a.textField.has_value(), "numeric editor");
    // Only fills the buffer. Step 6 returns a confirmation, and Layers checks the stored value in
    // the following step.
    a.textBuffer = "0.7";
}

// Step 7: the typed value, then adding, selecting and redesigning layers.
void Layers(CatalogEditorGame& game)
{
    ArticleStudioState& a = game.ArticleStudio();
    Check(game, a.studioError.empty() && FirstLayerValue(game, "life") == 0.7f, "particle numeric edit");
    game.ArticleClick(1040.0f, LayerRow);
    // Two layers were there already, so the new one is the third, at index 2, and becomes the
    // selected one.
    Check(game, LayerCount(game) == 3 && a.selectedLayer == 2, "add/select new emitter");
    game.ArticleClick(950.0f, LayerRow);
    // Goes back to layer 1 so that the preset is applied to an existing layer and not to the one
    // just added.
    PickRow(game, 1);
    Check(game, a.selectedLayer == 1, "select emitter");
    game.ArticleClick(1190.0f, LayerRow);
    Feed(game, MenuInput::Moved(0, 1));
    Feed(game, MenuInput::Confirmed());
    Check(game, a.presetIndex == 1, "emitter preset");
    game.Context().pendingCapture = "layers";
    game.SaveArticle();
    Check(game, !game.ArticleModel().Dirty(), "save layers");
}

// Step 8: a duplicate archived, then a duplicated car fitted with the articles and a custom finish.
void FitCar(CatalogEditorGame& game)
{
    ArticleWorkspace& articles = game.ArticleModel();
    articles.Duplicate();
    const std::string copy = Current(game).Id.value_or("");
    // Acts on the open article, which after Duplicate is the copy; its id is read beforehand
    // because the article is closed or replaced by this call.
    articles.Delete();
    const std::vector<NativeArticle> stored = articles.Store().Load(true);
    Check(game, std::none_of(stored.begin(), stored.end(), [&](const NativeArticle& a) { return a.Id == copy; }),
          "archive copy");

    game.Modes().articleStudioOpen = false;
    EditorWorkspace& cars = *game.Context().carModel;
    // The car workspace must read the catalog again to offer the articles saved in the studio, and
    // only then can the cycling below reach them.
    cars.RefreshCatalog();
    cars.DuplicateVehicle();
    game.RebuildModel();
    for (int slot = 1; slot <= 7; ++slot) {
        // Cycles a slot until its id begins with "article-", with 100 tries as the limit so that a
        // slot without articles cannot loop forever.
        for (int tries = 0; tries < 100 && !cars.Selection().At(slot).starts_with("article-"); ++tries)
            cars.CycleEquipment(slot);
    }
    // The cycling gives up silently: each slot must have reached an article.
    for (int slot = 1; slot <= 7; ++slot)
        Check(game, cars.Selection().At(slot).starts_with("article-"), "vehicle reference: " + std::to_string(slot));
    cars.SetValue(28, "1");
    cars.SetValue(29, "0.7");
    cars.SetValue(30, "0.2");
    cars.SetValue(32, "0.5");
    // The values go from the form to the model first, then the car is saved; the check after it
    // expects nothing left unsaved.
    game.ApplyDraft();
    game.SaveAuto();
    Check(game, !cars.CurrentDirty(), "save vehicle with finish/reference");
    const std::optional<GarageSelection>& reference = cars.Document().Current().Reference;
    Check(game, reference && reference->Nitro.starts_with("article-"), "vehicle reference");
    game.Modes().catalogHomeOn = false;
    game.HideComparison();
    game.Inspector().layout.RevealField(28);
    game.Context().pendingCapture = "vehicle-finish";
}

void TypeInto(CatalogEditorGame& game, int field, std::string_view text)
{
    game.MetadataInput(ScriptedRun::Press(VehicleDataForm::Bounds[static_cast<std::size_t>(field)]));
    // Sends one byte at a time as a character, so the text must be ASCII, as both callers' is. The
    // cast through unsigned char keeps a byte above 127 from turning into a huge value.
    for (const char c : text) game.MetadataText(static_cast<char32_t>(static_cast<unsigned char>(c)));
}

// Step 9: the car's catalog data staged in its form.
void StageMetadata(CatalogEditorGame& game)
{
    // The edits here stay in the form. Step 10 applies them, which leaves the filled form on
    // screen for the capture in between.
    game.OpenMetadata();
    TypeInto(game, VehicleDataForm::NameField, "Auto nativo ARM");
    game.ChooseVehicleRarity();
    PickRow(game, 2);
    game.ChooseVehicleStatus();
    PickRow(game, 1);
    TypeInto(game, VehicleDataForm::PriceField, "1800");
    game.Context().pendingCapture = "vehicle-metadata";
}

// Step 10: the form applied and the car saved with it.
void SaveMetadata(CatalogEditorGame& game)
{
    // Apply must come before the save, since it is what carries the form's values to the car. The
    // check then expects the typed "1800" as a number and the third step's rarity choice as
    // "epico".
    game.MetadataInput(ScriptedRun::Press(VehicleDataForm::Bounds[VehicleDataForm::ApplyField]));
    game.SaveAuto();
    const LocalVehicle* car = game.EditingCar();
    Check(game, car != nullptr && car->Price == 1800 && car->Rarity == "epico", "vehicle catalog metadata");
}

} // namespace

MenuInput CatalogEditorGame::ArticleSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ScriptedState& s = *scripted_;
    ArticleStudioState& a = article_;
    // Read before the switch, so in step 1 it still names the previous kind; that case asks
    // ArticleKind() again after selecting.
    const std::string kind(ArticleKind());
    // The step moves only when a case changes it, so steps 3 and 5 can wait by returning without
    // advancing.
    switch (s.articleStep) {
    case 0:
        ParticleVolumeGpuTests();
        EnterArticleStudio();
        return ScriptedRun::Advance(s.articleStep);
    case 1:
        SelectArticleKind(s.articleKind);
        Press(*this, "new");
        Check(*this, Current(*this).Kind == ArticleKind(), "create kind");
        OpenArticleEntry("name", "Native " + std::string(ArticleKind()));
        ++s.articleStep;
        // Confirms the name entry just opened; EditKind checks the result in the next step.
        return MenuInput::Confirmed();
    case 2:
        EditKind(*this, s.articleByKind);
        s.articleWait = 0;
        s.articleStep = s.articleKind == Wheel || s.articleKind == Cannon ? CameraStep : 3;
        return MenuInput();
    case CameraStep:
        OrbitAndPan(*this);
        context_.pendingCapture = "camera-" + kind;
        return ScriptedRun::Advance(s.articleStep);
    case CameraStep + 1:
        Press(*this, "frame");
        // Undoes the pan made by OrbitAndPan, so this step has something to verify only when it
        // follows that one.
        Check(*this, studioCamera_.Pan == Vector3() && studioCamera_.Zoom.Current == 1.0f, "reframe button");
        context_.pendingCapture = "context-" + kind;
        return ScriptedRun::Advance(s.articleStep);
    case CameraStep + 2:
        // OrbitAndPan turned the car context on; it is turned off again before the article is
        // previewed and saved.
        a.showContext = false;
        s.articleStep = 3;
        return MenuInput();
    case 3:
        if (++s.articleWait < ArticleWait) return MenuInput();
        SaveKind(*this, s.articleByKind);
        return ScriptedRun::Advance(s.articleStep);
    case 4:
        Audition(*this);
        s.articleWait = 0;
        return ScriptedRun::Advance(s.articleStep);
    case 5:
        if (++s.articleWait < AudioWait) return MenuInput();
        DraftRecovery(*this);
        // Counts the finished kind: while the new index is below nine, step 1 starts the next one,
        // and after index 8 the run goes on to step 6.
        s.articleStep = ++s.articleKind < KindCount ? 1 : 6;
        return MenuInput();
    case 6:
        NumericEntry(*this);
        ++s.articleStep;
        return MenuInput::Confirmed();
    case 7:
        Layers(*this);
        return ScriptedRun::Advance(s.articleStep);
    case 8:
        FitCar(*this);
        return ScriptedRun::Advance(s.articleStep);
    case 9:
        StageMetadata(*this);
        return ScriptedRun::Advance(s.articleStep);
    case 10:
        SaveMetadata(*this);
        SuiteRun::Pass("ARTICLE_GPU_PASS: all nine categories create/edit/preview/save/thumbnail, WAV audition, draft "
                       "recovery, emitter numeric input/add/select/preset, duplication/archive, vehicle paint + seven "
                       "reference slots. Temporary workspace only.");
        Exit();
        return ScriptedRun::Advance(s.articleStep);
    default: return MenuInput();
    }
}

} // namespace kitmoor
