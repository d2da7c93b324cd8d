#pragma once

#include "core/Controls.h"
#include "editor/article/ArticleStudioState.h"
#include "editor/article/ArticleStudioTexts.h"
#include "editor/article/ParticleModelImportState.h"
#include "editor/article/ArticleWorkspace.h"
#include "editor/article/LoopEditor.h"
#include "editor/shell/BrowserThumbnails.h"
#include "editor/shell/CatalogBrowser.h"
#include "editor/shell/EditorCloud.h"
#include "editor/shell/EditorContext.h"
#include "editor/shell/EditorControls.h"
#include "editor/shell/EditorGame.h"
#include "editor/shell/EditorModes.h"
#include "editor/shell/FilmHost.h"
#include "editor/shell/HomeState.h"
#include "editor/shell/ReadinessPanel.h"
#include "editor/shell/ReadinessState.h"
#include "editor/shell/ReviewState.h"
#include "editor/shell/StudioState.h"
#include "editor/vehicle/EquipmentState.h"
#include "editor/vehicle/FormState.h"
#include "editor/vehicle/ComparisonState.h"
#include "editor/vehicle/InteriorEditor.h"
#include "framework/game/Game.h"
#include "framework/game/GameClock.h"
#include "framework/game/GraphicsDeviceManager.h"
#include "framework/graphics/RasterizerState.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/input/GamePadState.h"
#include "framework/math/Matrix.h"
#include "framework/math/Rectangle.h"
#include "shared/render/MenuInput.h"
#include "shared/render/StudioOrbitCamera.h"
#include "shared/ui/SmoothValue.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

struct CinemaHostState;
class ModalFilePicker;
struct DriveState;
class HomePromotionsPanel;
struct PromotionCardDraft;
struct PromotionsState;
struct ScriptedState;

// The editor's one game object: it owns every screen's state for the life of the window and gives
// each frame to exactly one screen or mode. Screens live in CatalogEditorGame.<Screen>.cpp.
class CatalogEditorGame : public Game, public EditorGame {
public:
    // Tests hand a clock they advance and a garage folder; by default the steady clock and the
    // shipped garage.
    explicit CatalogEditorGame(const EditorStart& start, std::shared_ptr<GameClock> clock = nullptr,
                               std::optional<std::filesystem::path> garageFolder = std::nullopt);
    ~CatalogEditorGame() override;

    void Run() override { Game::Run(); }

    // Set by the entry before the loop, so content loading already sees them.
    ScriptedCheckProperties Properties;

    // ---- Shell ----------------------------------------------------------------------------------
    bool NeedsSignIn() const;
    int FrameCount() const { return frame_; }
    bool ScriptedRun() const { return scriptedRun_; }
    bool VerticalSync() const { return graphics_.SynchronizeWithVerticalRetrace; }
    const std::optional<std::string>& CapturePath() const { return capturePath_; }
    EditorContext& Context() { return context_; }
    const EditorContext& Context() const { return context_; }
    EditorModes& Modes() { return modes_; }
    const EditorModes& Modes() const { return modes_; }
    // A new panel over the car model's local catalog, with a client when settings exist.
    std::unique_ptr<NativeCloudPanel> CreateEditorCloud();
    // Writes the pending capture of a preview or scripted run after the frame is presented.
    void CaptureSmoke();
    // The window's typed character, routed to whichever screen takes typing.
    void TextInput(char32_t character);
    void FileDrop(const std::vector<std::string>& files);
    // Starts a sprite pass of the interface, clipped to the logical rectangle when given.
    void BeginUi(std::optional<Rectangle> clip = std::nullopt);

    // ---- Controls of the catalog home and the car editor, in CatalogEditorGame.Controls.cpp ----
    // The current screen's controls in focus order, read by drawing, hit tests, the focus walk
    // and the scripted drivers.
    ControlList Controls() const;
    Rectangle Bounds(int id) const;
    static Rectangle CatalogBounds(int id) { return EditorControls::CatalogBounds(id); }
    bool Hit(int id, Vector2 point) const;
    std::vector<int> ControlIds() const;
    bool ScenePointer(float x, float y) const;
    HomeState& Home() { return home_; }
    const HomeState& Home() const { return home_; }
    // The number of items the catalog home lists (its browser rows).
    std::size_t BrowserItemCount() const;
    // True when nothing is typed or the typed number was taken; a refusal keeps the typing.
    bool CommitNumber();
    // The dragged inspector slider follows the pointer; EndSlider closes its one undo step and
    // protects the result.
    void Slide(float x);
    void EndSlider();
    float Opacity() const { return opacity_; }
    void SetOpacity(float x);

    // ---- Edit menu of the catalog home and the car editor, in CatalogEditorGame.EditMenu.cpp ---------
    // The input of both id-based screens, keyboard, pad and pointer alike: an open overlay first, then
    // the drags and the typing, then the focus walk and the activation of the focused control.
    void EditMenu(const MenuInput& input, bool shift);
    // What activating a control does: one row per id or run of ids. click is the pointer when a click,
    // not a key, activated the control.
    struct EditMenuAction {
        int First;
        int Last;
        void (*Act)(CatalogEditorGame& game, int id, std::optional<Vector2> click);
    };
    static const std::vector<EditMenuAction>& EditMenuActions();
    // Runs the activation table's row of id; an id without a row does nothing.
    void ActivateControl(int id, std::optional<Vector2> click = std::nullopt);
    // The close confirmation's input while it is open.
    void CloseConfirmInput(const MenuInput& input);
    bool OpacityDrag() const { return opacityDrag_; }

    // ---- Shared widgets, in CatalogEditorGame.Widgets.cpp ----------------------------------------
    void Framed(Rectangle rectangle, Color fill, Color frame, int radius);
    void StudioButton(int id, std::string_view label, bool primary, bool active, bool enabled);
    void CheckBox(int id, std::string_view label, bool on);
    // The big buttons of the catalog home.
    void Button(int id, std::string_view label, bool primary);
    void Text(std::string_view text, float x, float y, float size, std::optional<Color> color = std::nullopt,
              bool title = false, float maximumWidth = UiCanvas::NoMaximum);
    void Center(std::string_view text, Rectangle rectangle, float size, std::optional<Color> color = std::nullopt,
                bool title = false);
    // The article studio's button, also drawn by the readiness and equipment screens.
    void ArticleButton(Rectangle rectangle, std::string_view label, bool primary, bool enabled);
    // The status line and the first open overlay of the catalog home and the car editor.
    void DrawStatus();

    // ---- Catalog home: the list in CatalogEditorGame.Browser.cpp, the screen in .Home.cpp ------------
    CatalogBrowser& Browser() const;
    const std::vector<NativeArticle>& BrowserArticles() const;
    std::vector<const NativeArticle*> CategoryArticles() const;
    const std::map<std::string, BrowserRow, std::less<>>& BrowserRows() const;
    std::vector<BrowserRow> SearchedBrowserRows() const;
    std::array<int, CatalogBrowser::FilterCount> BrowserFilterCounts() const;
    std::vector<std::string> BrowserItems() const;
    // The car ids that match the search, for the scripted checks.
    std::vector<std::string> Cars() const;
    int CategoryCount(int category) const;
    void ChooseBrowserFilter();
    void ChooseBrowserSort();
    // Drops the lists and pictures and keeps the page on an existing one.
    void RefreshBrowser();
    void ClearBrowserImages();
    // Engines share the engine picture; other articles their own asset; null without one.
    Texture2D* BrowserThumbnail(const NativeArticle& article);
    std::size_t BrowserThumbnailCount() const;
    const std::string& Notice() const { return context_.notice; }
    // The catalog home's first status line: the refresh's progress while one runs, else the newer
    // of the editor's notice and the car workspace's.
    std::string HomeStatusLine() const;
    void DrawCatalogUi();
    void ChooseCategory(int category);
    static Rectangle CategoryBox(int i);
    void CategoryInput(const MenuInput& input);
    void DrawCategoryPicker();
    // Opens the item at index of BrowserItems; out of range does nothing.
    void OpenBrowserItem(int index);
    void OpenBrowserActions(int index);
    void BrowserActionInput(const MenuInput& input);
    void DrawBrowserActions();
    static Rectangle BrowserActionButton(int i);
    // The EDITAR (or REINTENTAR) button drawn on a card of the home's list.
    static Rectangle CardEditButton(const Rectangle& card);
    const BrowserRow& ActionRow() const { return actionRow_; }
    void OpenStudioAccount();
    // Card slot of the page showing the item; its picture is drawn when given.
    void DrawBrowserCard(UiCanvas& ui, int slot, const std::string& id, Texture2D* picture);
    // The in-place refresh's bar over the page buttons, while it runs.
    void DrawLoadingBar(UiCanvas& ui);
    // Seconds since the running refresh started.
    double RefreshSeconds() const;
    // Minutes, ":" and two-digit seconds.
    static std::string ElapsedClock(double seconds);
    // The engine picture, drawn into the current target, and its texture made at loading.
    void DrawEngineThumbnail(float aspect);
    void CreateEngineThumbnail();
    RenderTarget2D* EngineThumbnailTexture() const { return engineThumbnail_.get(); }

    // ---- Car studio view, in CatalogEditorGame.StudioView.cpp --------------------------------------
    // Rebuilds every preview object from the selected car and frames it.
    void RebuildModel();
    // Pushes the current calibration into the preview without rebuilding meshes or reframing.
    void ApplyDraft();
    // Fits the car for the current view mode, zoom 1, no pan.
    void Reframe();
    BoundingBox PreviewBounds() const;
    Vector3 ViewDirection() const { return studio_.camera.ViewDirection(); }
    // A view preset id (13 to 16, 19, 29): its mode and angles, then the framing.
    void ViewPreset(int id);
    StudioState& Studio() { return studio_; }
    // View switch 17: the collider box and the height card.
    bool& ColliderSwitch() { return showCollider_; }
    const StudioState& Studio() const { return studio_; }
    // The "VISTAS DEL MODELO" selector over the equipment screen's and the article studio's cameras.
    bool ViewerViewsVisible() const;
    Rectangle ViewerViewsBounds() const;
    bool OverViewerControls(Vector2 point) const;
    // True when the press was consumed.
    bool HandleViewerViews(const MenuInput& input);
    static void ApplyViewerPreset(StudioOrbitCamera& camera, int index);
    void DrawViewerViews();

    // Id 42: the body on the floor, shown at once; a failure the author can act on becomes the notice.
    void GroundBody();

    // ---- Factory equipment screen, in CatalogEditorGame.Equipment.cpp ----------------------------------
    void OpenVehicleEquipment();
    void CloseVehicleEquipment();
    // Stops the animation and its sound.
    void PauseEquipmentPreview();
    void SelectEquipmentRow(int slot);
    // The audition, its sound and the framing of the selected slot.
    void RebuildEquipmentPreview();
    void StepEquipmentPreview(float dt, bool mayRun);
    void UpdateEquipmentCamera(float wheel, float dt, std::optional<Vector2> pointer, bool orbit, bool pan,
                               bool allowed);
    void EquipmentText(char32_t character);
    void VehicleEquipmentInput(const MenuInput& input);
    void DrawEquipmentScene();
    void DrawVehicleEquipment();
    // The selected car's local entry; none for a shipped car.
    const LocalVehicle* EditingCar() const;
    // A body sold with optional accessories: the screen sets the suggested ones.
    bool OptionalAccessories() const;
    const CatalogReadiness::Offers& Offers();
    std::vector<std::string> EquipmentItems();
    std::optional<std::string> SlotProblem(int slot);
    static std::string OfferPrice(const NativeArticle& article, std::int32_t amount);
    EquipmentState& Equipment() { return equipment_; }
    StudioOrbitCamera& EquipmentCamera() { return equipmentCamera_; }

    // ---- Interior-box editor, in CatalogEditorGame.Interiors.cpp --------------------------------
    InteriorState& Interior() { return interior_; }
    const InteriorState& Interior() const { return interior_; }
    InteriorCalibration Interiors() const;
    std::optional<InteriorBox> SelectedInterior() const;
    // False when a typed number of the studio (or of the editor, on closing) was refused.
    bool OpenInteriorEditor();
    bool CloseInteriorEditor();
    void SelectInterior(int index);
    bool ChangeInteriors(const std::function<InteriorCalibration(InteriorCalibration)>& change, bool recover);
    bool ChangeSelected(const std::function<InteriorBox(InteriorBox)>& change, bool recover);
    InteriorBox NewInterior();
    bool AddInterior(InteriorBox box);
    void RemoveInterior();
    void UndoInterior(bool redo);
    bool StartInteriorText(int field);
    bool CommitInteriorText();
    void InteriorText(char32_t character);
    std::pair<float, float> InteriorSlideRange(int field);
    void BeginInteriorSlider(int field, float x);
    void SlideInterior(float x);
    void EndInteriorSlider();
    void StepInterior(int field, int direction, bool fine);
    void SetInteriorOpacity(float x);
    void FrameInterior();
    std::vector<InteriorControl> InteriorControls() const;
    void InteriorInput(const MenuInput& input, bool fine);
    void ActivateInterior(int id);
    void ScrollInteriors(float wheel, float x, float y);
    void DrawInteriorUi();

    // ---- Comparison with a reference car, in CatalogEditorGame.Comparison.cpp ---------------------
    ComparisonState& Comparison() { return comparison_; }
    const ComparisonState& Comparison() const { return comparison_; }
    std::vector<std::string> ComparisonItems() const;
    void ChooseComparison();
    void ComparisonInput(const MenuInput& input, float wheel);
    void ComparisonText(char32_t character);
    void ApplyComparison();
    void HideComparison();
    BoundingBox ReferenceBounds() const;
    Vector3 ComparisonOffset() const;
    // The box of the edited car widened by the reference car.
    BoundingBox ComparisonSceneBounds(const BoundingBox& bounds) const;
    // Closes the comparison when its reference car is the newly selected one.
    void CloseComparisonOf(const std::string& vehicleId);
    void DrawComparisonPicker();
    void DrawComparisonToolbar();

    // ---- Inspector, in CatalogEditorGame.Inspector.cpp -------------------------------------------
    InspectorState& Inspector() { return inspector_; }
    const InspectorState& Inspector() const { return inspector_; }
    // The section whose header last reached the top of the column.
    int InspectorSection() const;
    // The section list (id 45).
    void ChooseInspectorSection();
    // Scrolls the inspector just enough to show the focused panel control.
    void RevealFocus();
    void ScrollInspector(float wheel, float x, float y);
    void DrawInspectorContents();
    void DrawHeightCard();

    // ---- Studio scene, in CatalogEditorGame.StudioScene.cpp --------------------------------------
    void DrawStudioScene();
    void DrawEditorUi();

    // ---- Preview lighting, in CatalogEditorGame.Lighting.cpp -------------------------------------
    bool LightingVisible() const;
    bool LightingEnabled() const;
    Rectangle LightingBounds() const;
    // "JUEGO" for game, else "ESTUDIO".
    Rectangle LightingOption(bool game) const;
    // True when consumed; keyPressed is L on its press edge without Control, Command or Option.
    bool HandleLighting(const MenuInput& input, bool keyPressed);
    // L on its press edge, with neither Control, Command nor Option held.
    bool LightingKey() const;
    void DrawLightingSelector();

    // ---- File panels, in CatalogEditorGame.FilePanels.cpp ------------------------------------------
    // The open and save panels; tests hand in their own through the context. While one is open the
    // window keeps answering the desktop and showing its last frame, and ignores input.
    IFilePicker& FilePicker();
    // How many times the window was kept alive while panels were open.
    int FilePanelRounds() const;

    // ---- Body import, car save and thumbnail, in CatalogEditorGame.BodyImport.cpp ----------------
    // New item (id 33) on the cars: a chosen GLB becomes the pending import.
    void ChooseBody();
    // A failure keeps the car selected before and becomes the notice "NO SE PUDO IMPORTAR / ...".
    void ImportAuto(const std::string& path);
    // Refuses a body whose embedded pictures exceed 8192 on a side, from their headers alone.
    void CheckBodyTextures(const ImportedBody& body);
    // Save (id 7, Command+S): the picture, the local save, then the shared save.
    void SaveAuto();
    // The 600 x 408 PNG of a composed car, lit as in the game.
    std::vector<std::uint8_t> Thumbnail(const CatalogData& data);

    // ---- Car data form and body finish choice, in CatalogEditorGame.DataForm.cpp ----------------
    // Only for a local car: the staged values start from its document.
    void OpenMetadata();
    void MetadataText(char32_t character);
    void MetadataInput(const MenuInput& input);
    void MoveMetadataFocus(int direction);
    void DrawMetadata();
    void ChooseVehicleRarity();
    void ChooseVehicleStatus();
    void ChooseVehicleAcquisition();
    void PreviewConversion();
    // Left, right or a click on the finish selector (field 28).
    void ChooseBodyFinish();
    // One undo step of the selected car, protected by its recovery copy.
    void SetBodyFinish(int index);
    bool BodyPrice() const { return form_.fields.BodyPrice(); }
    bool CanConvert() const { return form_.fields.CanConvert(); }
    const FormState& DataForm() const { return form_; }

    // ---- Shared authoring and in-place refresh, in CatalogEditorGame.SharedCatalog.cpp -----------
    struct SaveStateLine {
        std::string Text;
        Color Tint;
    };
    // Null without a cloud panel; the window's own is a view of the panel, unless a test handed
    // one in, which also counts as an unscripted run.
    EditorCloud* Cloud() const;
    void UseEditorCloud(std::unique_ptr<EditorCloud> cloud);
    bool SharedAuthoring() const;
    // The open article in the article studio, else the selected car.
    std::string CurrentItemId() const;
    std::optional<std::string> SaveError() const;
    std::string SaveLabel() const;
    SaveStateLine SaveState() const;
    void DrawSaveState(float x, float y, float width);
    void HistoryVehicle(bool redo);
    void SaveSharedItem(const std::string& id);
    void AskDiscardItem(const std::string& id);
    // No id refreshes the whole catalog; an id refreshes it and then opens the item.
    void RefreshCatalogInPlace(const std::optional<std::string>& id);
    void CatalogLoadingInput(const MenuInput& input);
    std::string CancelRefreshLabel() const;
    // A failure becomes the catalog home's notice "NO SE PUDO ABRIR / ...".
    void OpenLocalItem(const std::string& id);
    void ConsumeSharedChanges();
    // A car of the shipped catalog without a local document: its calibration is saved here only.
    bool ShippedCar(std::string_view id) const;
    // Made on first use over the local catalog; dropped when the shared catalog changed under it.
    ArticleWorkspace& ArticleModel();
    ArticleWorkspace* OpenArticleModel() const { return articleWorkspace_.get(); }
    const std::map<std::string, std::string, std::less<>>& SaveErrors() const { return saveErrors_; }
    std::map<std::string, std::string, std::less<>>& SaveErrors() { return saveErrors_; }
    const std::optional<std::filesystem::path>& GarageFolder() const { return garageFolder_; }
    const std::optional<std::string>& FailedItemId() const { return failedItemId_; }
    const std::optional<std::string>& ReadinessFocusId() const { return readinessFocusId_; }
    const std::map<std::string, std::vector<std::string>, std::less<>>& ReviewedIssues() const
    {
        return reviewedIssues_;
    }
    // Id 33 on an article category: a new article of the shown kind, in the article studio.
    void NewBrowserArticle();

    // ---- Readiness panel, in CatalogEditorGame.Readiness.cpp -----------------------------------
    // The panel's buttons in the order a press tries them; drawing and hit tests read this list.
    struct ReadinessControl {
        enum class Kind { Close, Previous, Next, OpenData, Save, Review, Issue };
        Kind Action;
        Rectangle Bounds;
        std::string Label;
        bool Primary;
        bool Enabled;
        // The issue an action button corrects.
        int IssueIndex;
        bool Shown = true;
    };
    const ReadinessState& Readiness() const { return readiness_; }
    Rectangle ReadinessBadge() const;
    bool ReadinessAvailable() const;
    bool ReadinessUnobstructed() const;
    // Milliseconds of a monotonic clock; tests hand their own.
    void UseReadinessClock(std::function<std::int64_t()> now);
    // Without force at most every 250 ms; an unchanged open copy is not evaluated again.
    void RefreshReadiness(bool force);
    void OpenReadiness();
    // True when the panel took the frame.
    bool HandleReadiness(const MenuInput& input, bool f6, bool f7);
    void CorrectReadiness(const CatalogReadiness::Issue& issue);
    // Word-wrapped at the width, lines size x 1.5 apart.
    void ReadinessText(std::string_view text, float x, float y, float width, Color color, float size);
    static Rectangle ReadinessAction(int i) { return ReadinessPanel::Action(i); }
    std::vector<ReadinessControl> ReadinessControls() const;
    void DrawReadiness();

    // ---- Catalog review and capture mode, in CatalogEditorGame.Review.cpp and .Capture.cpp -------
    const ReviewState& Review() const { return review_; }
    void OpenCatalogReview();
    void ReviewInput(const MenuInput& input);
    void DrawCatalogReview();
    // "Página N/M · Flechas: navegar · Esc: volver"
    std::string ReviewPageLine() const;
    // One step of the capture or acceptance run; the frame gives it every frame in capture mode.
    void CaptureCatalogStep(const GameTime& gameTime);
    // The item's document as the workspace stores it, drafts included.
    JsonPtr ReviewPayload(const std::string& id, const std::string& kind) const;
    // Approved hashes by id; a file that is not an array of distinct ids with text hashes is an IoError.
    static std::map<std::string, std::string, std::less<>> ReadApprovedReview(const std::filesystem::path& path);

    // ---- Article studio: entry, kinds, tabs and fields in article/CatalogEditorGame.ArticleStudio.cpp,
    // the preview in .ArticlePreview.cpp, the input in .ArticleInput.cpp, the drawing in .ArticleDraw.cpp
    ArticleStudioState& ArticleStudio() { return article_; }
    const ArticleStudioState& ArticleStudio() const { return article_; }
    StudioOrbitCamera& ArticleCamera() { return studioCamera_; }
    // Opens the studio on the wheels.
    void EnterArticleStudio();
    // An entry that goes on to open an article in the studio calls it last: the article's notice is
    // then the line the studio opened with, no result of the visit.
    void OpenedArticleStudio();
    // Back to the catalog home, on the category of the studio's kind.
    void LeaveArticleStudio();
    // A kind index of ArticleKinds; its first article opens, or none when it has none.
    void SelectArticleKind(int kind);
    void SetArticleTab(int tab);
    bool ArticleTabEnabled(int tab) const;
    std::vector<int> VisibleArticleTabs() const;
    std::string ArticleTabName(int tab) const;
    Rectangle ArticleTabBounds(int tab) const;
    // The kind's capabilities, read afresh on every call.
    std::string_view ArticleKind() const;
    bool ArticleAnimated() const;
    bool ArticleHasAudio() const;
    std::string ArticleAudioLabel() const;
    bool ArticleSupportsParticleModel() const;
    // The effects tab edits a layer of the GLB model shape.
    bool ModelParticleLayer() const;
    bool ArticleUsesRecordedAudio() const;
    std::vector<std::string> ArticleTools() const;
    std::vector<std::string> ArticleLinks() const;
    // The open tab's fields, then those the advanced switch leaves, then the values they edit.
    std::vector<ArticleField> AllArticleFields() const;
    std::vector<ArticleField> ActiveArticleFields() const;
    const JsonNode* ActiveArticleValues() const;
    // The emitter the effects tab edits; none when selectedLayer is past the layers.
    const JsonNode* SelectedArticleLayer() const;
    bool VisibleEmitterField(const ArticleField& field) const;
    ArticleField EmitterFieldLabel(const ArticleField& field) const;
    bool AdvancedArticleField(const ArticleField& field) const;
    int ArticleFieldY(int index) const;
    float ArticleMaxScroll() const;
    Rectangle ArticleScrollThumb() const;
    // The thumb follows the pointer's y.
    void DragArticleScroll(float y);
    // Before the studio's input each frame: the field scroll kept in range and eased.
    void ArticleStudioStep(float dt);
    // The studio's frame, given by Update and Draw while it is open.
    void UpdateArticleStudio();
    void DrawArticleStudio();
    // Every preview object built again from the current article; a failure becomes studioError.
    void RebuildArticle();
    // One recorded change of the current article, then the rebuild; a refused change keeps the
    // draft and becomes studioError.
    void ArticleEdit(const ArticleWorkspace::Change& change);
    void StopArticleAudio();
    void ToggleArticleAudio();
    // The "play" button.
    void ToggleArticlePlayback();
    // The box of the preview's live particles; call it only while one lives.
    BoundingBox ParticleBounds() const;
    // A slider drag on the effects tab shows the edited emitter at once, without a rebuild.
    void LiveLayerUpdate(const JsonNode& emitter);
    // Before the graphics device goes: the preview objects and the studio's particle renderer.
    void ReleaseArticleStudio();

    // ---- Article studio input in article/CatalogEditorGame.ArticleInput.cpp; saving, archiving and
    // dropped files in .ArticleSave.cpp
    // The rectangle of a named control: a tool of the kind, a fixed control, or empty.
    Rectangle ArticleControl(std::string_view name) const;
    // One pointer press; the first rule that matches takes it, and a refusal becomes studioError.
    void ArticleClick(float x, float y);
    void ArticleMetadataClick(const NativeArticle& article, float x, float y);
    // One typed character into the open text entry.
    void ArticleText(char32_t character);
    // Applies the open text entry; a refused value keeps it open with its text and the reason.
    void CommitArticleInput();
    // The dragged field follows the pointer's x; only the first edit of a drag records an undo step.
    void SetArticleSlider(bool first, float x);
    // Ends a slider drag and its undo gesture.
    void EndArticleDrags();
    // The draft compiled with its assets, its picture rendered, both saved, then the shared save.
    void SaveArticle();
    // The 600 x 408 PNG of the article's scene, seeded so an unchanged article gives the same picture.
    std::vector<std::uint8_t> ArticleThumbnail();
    void ArchiveCurrentArticle();
    // A dropped or chosen file: a WAV becomes the article's sound, anything else its mesh.
    void ArticleDrop(const std::string& path);

    // ---- Article studio drawing: the frame, scene, data form and overlays in
    // article/CatalogEditorGame.ArticleDraw.cpp, the panels and controls in .ArticlePanels.cpp
    // The 3D preview into the current viewport; a thumbnail frames from a fixed direction.
    void DrawArticleScene(bool thumbnail, float aspect);
    // What the scene's camera frames: the preview's bounds, or for an effect its particles.
    BoundingBox ArticleSceneBox(bool thumbnail) const;
    // The test drive's button takes presses: an article is open and no save runs.
    bool ArticleDriveEnabled() const;
    std::string ArticleReviewLabel() const;
    void DrawArticleMetadata(const NativeArticle& article);
    // A car at rest under the article.
    void DrawStudioCar(CatalogRenderer& renderer, const Matrix& view, const Matrix& projection, bool thumbnail);
    void DrawArticleWorkspace();
    // The open article, or none.
    const NativeArticle* OpenArticle() const;
    // A cloud operation other than the catalog refresh runs: a save is on its way.
    bool ArticleSaveRunning() const;
    // The preview bar's buttons as they are drawn now; none without an article.
    std::vector<ArticleStudioTexts::BarButton> ArticlePreviewButtons() const;
    // What a link slot of the article names, from the catalog or the local articles.
    std::string ArticleLinkedName(const NativeArticle& article, std::string_view slot) const;

    // ---- Article studio choices, in article/CatalogEditorGame.ArticleChoices.cpp ------------------
    // Each opens the choice dialog and returns; the chosen row applies when the author confirms it.
    // The base of the next new article, for kinds with catalog items.
    void ChooseTemplate();
    void ChooseArticleRarity(const NativeArticle& article);
    void ChooseArticleStatus(const NativeArticle& article);
    void ChooseAcquisition(const NativeArticle& article);
    void ChooseEffectLayer();
    // Replaces the selected layer by a design, one undo step; later added layers use it too.
    void ChooseEffectPreset();
    // The "speed" button of the effect kinds.
    void ChoosePreviewSpeed();
    // The option labels of a choice-valued key on the open tab; none for any other key or tab.
    std::optional<std::vector<std::string>> ArticleParameterOptions(std::string_view key) const;
    static std::string_view ArticleParameterLabel(std::string_view key);
    // False, opening nothing, when the field's key has no options.
    bool ChooseArticleParameter(const ArticleField& field);
    static std::string_view LinkName(std::string_view slot);

    // ---- Paint controls in article/CatalogEditorGame.PaintControls.cpp, particle-model import in
    // .ParticleModelImport.cpp
    // The mesh parts of the article's model in the preview; 0 without a preview or a model.
    int PaintPartCount() const;
    // True when the key is one of the paint tab's five special rows and the press was taken.
    bool PaintControlClick(std::string_view key);
    // Draws a special paint row and returns true; false, drawing nothing, for the other rows.
    bool DrawPaintControl(const ArticleField& field, int y, const NativeArticle& article);
    // The article's paint into the preview at once, without a rebuild (a slider drag).
    void ApplyArticlePaintPreview();
    ParticleModelImportState& ParticleModelImport() { return particleImport_; }
    // Asks how the textures are prepared, then imports the GLB as the selected layer's model.
    void BeginParticleModelImport(const std::string& path);
    // Refuses a texture above 1024 x 1024, by its header before anything is decoded.
    void ValidateParticleModelTextures(const ImportedBody& model);
    // The selected layer's model and the load it puts on the effect.
    void DrawParticleModelInfo();

    // ---- Test drive and its slot picker, in vehicle/CatalogEditorGame.Drive.cpp and .DrivePicker.cpp
    DriveState& Drive();
    const DriveState& Drive() const;
    // A composition or sound that fails leaves the studio with "NO SE PUDO ABRIR EL SALÓN / ...".
    void BeginDrive();
    void RebuildDrive(const GarageSelection& selection);
    void ResetDrive();
    void EndDrive();
    void UpdateDrive(const MenuInput& input, const KeyboardState& keyboard, const GamePadState& pad,
                     const MouseState& mouse, const GameTime& time);
    void StepDrive(const kitmoor::Controls& controls, float dt, double total);
    kitmoor::Controls DriveSceneControls(const kitmoor::Controls& controls, std::optional<Vector2> pointer,
                                         bool engaged) const;
    Matrix DriveView() const;
    Matrix DriveProjection() const;
    void DrawDrive(const Matrix& view, const Matrix& projection);
    void DrawDriveUi();
    static Rectangle DriveSlot(int i);
    void OpenDrivePicker(int slot);
    std::vector<std::string> DriveItems() const;
    void DriveText(char32_t character);
    void ChooseDriveItem(int slot, const std::string& id);
    void DrivePickerInput(const MenuInput& input);
    void DrawDrivePicker();
    static Rectangle DriveCard(int i);
    // The article drive, in article/CatalogEditorGame.ArticleDrive.cpp: the open article's draft on
    // the selected car; a sound article first asks where it is heard.
    void TryArticleDrive();
    void BeginArticleDrive(int role);

    // ---- Studio selector's choice and the drive's pictures, in CatalogEditorGame.StudioSelector.cpp
    void UseFilmHost(std::unique_ptr<FilmHost> host);
    // Row 1 opens the film studio, row 0 keeps its recovery copy and closes it.
    void ChooseStudio(int row);
    // A take's car; an item the catalog no longer has is an IoError naming it.
    CatalogData ComposeFilmLoadout(const GarageSelection& loadout) const;
    // The (slot, id) pictures a drive shows: the picker's page first, then slots 0 to 6.
    std::vector<std::pair<int, std::string>> DriveThumbnails() const;

    // ---- Loop editor, in article/CatalogEditorGame.LoopEditor.cpp ----------------------------------
    // Its state while open; the frame's loopEditor flag says whether it is.
    LoopEditorState& Loop() { return loop_; }
    const LoopEditorState& Loop() const { return loop_; }
    // Only for an article whose sound is a WAV; a refusal becomes the studio's error line.
    void OpenLoopEditor();
    // Stops the preview and leaves the draft untouched.
    void CloseLoopEditor();
    void UpdateLoopEditor(const MenuInput& input, const KeyboardState& keyboard);
    void DrawLoopEditor();
    void LoopText(char32_t character);
    // True when nothing is typed or the typed value was taken; a playing preview restarts with it.
    bool CommitLoopText();
    void MoveLoopHandle(double fraction);
    void PlayLoopPreview();
    void StopLoopPreview();
    bool LoopPreviewPlaying() const;
    // "DETENER" while the preview plays, else what listening plays in this mode.
    std::string_view LoopListenLabel() const;
    // One undo step of the seven parameters, then the editor closes.
    void ApplyLoopEditor();
    Rectangle LoopField(int i) const;
    double LoopValue(int i) const;

    // ---- Article audio source, links and auditions, in article/CatalogEditorGame.ArticleAudioSource.cpp
    std::string ArticleAudioSourceLabel() const;
    void ChooseArticleAudioSource();
    void ChooseArticleLink(std::string_view key);
    // With solo on, only the selected layer of the running effect emits.
    void ApplyLayerAudition();
    // The engine voice's pitch follows the simulated speed and nitro.
    void UpdateEngineAudition();

    // ---- Promotions host, in promotions/CatalogEditorGame.Promotions.cpp ----------------------------
    // The catalog home's "PROMOCIONES HOME": the panel of the signed-in account, built on its first
    // opening and kept, with its unsaved edition, while the account stays the same.
    void OpenPromotions();
    // Null before the first opening.
    const PromotionsState* Promotions() const { return promotions_.get(); }
    // The panel's picture check: a picture above 2048 on a side is refused from its header.
    void ValidatePromotionTexture(std::span<const std::uint8_t> bytes);
    // A card's own picture, else its article's thumbnail, fitted whole into the rectangle.
    void DrawPromotionPicture(const PromotionCardDraft& card, Rectangle rectangle);
    void ClearPromotionImages();

    // ---- Film studio host, in film/CatalogEditorGame.Cinema.cpp and film/CatalogEditorGame.CinemaFrame.cpp
    // The choice of the two studios: the catalog home's studio control and the panel's "studio".
    void OpenStudioSelector();
    // The first opening builds the stage and its panel and reads the recovery copy; later ones only
    // show the studio again.
    void OpenCinema();
    // Stops a live or playing stage and keeps its recovery copy.
    void PauseCinema();
    // Writes the recovery copy when there are changes; a refusal becomes the panel's notice.
    void RecoverCinema();
    // Keeps unsaved work before a project is replaced.
    void BackupCinema();
    // Nothing changes when the file is not a valid project.
    void LoadCinema(const std::filesystem::path& path);
    // The panel's one-word commands; a failure reaches the panel.
    void CinemaCommand(const std::string& command);
    void UpdateCinema(const GameTime& gameTime);
    void MoveCinemaCamera(float elapsed, const KeyboardState& keyboard, const MouseState& mouse,
                          const GamePadState& pad);
    void DrawCinema();
    // "recovery.json" in the folder "cinema" of the workspace folder.
    std::filesystem::path CinemaRecovery() const;
    CinemaHostState& CinemaHost() { return *cinema_; }
    const CinemaHostState& CinemaHost() const { return *cinema_; }

    // ---- Scripted checks: the dispatch in scripted/CatalogEditorGame.ScriptedInput.cpp, each
    // scenario in scripted/CatalogEditorGame.<Scenario>.cpp
    // Where the frame takes a driver's input: the main screens read the devices first, the
    // comparison picker and the choice dialog do not read them.
    enum class ScriptedScreen { Main, Dialog };
    // One row of a dispatch table; the first row whose flag is set takes the frame. A row without
    // a flag always matches; a row without a driver gives the empty input.
    struct ScriptedDriver {
        std::string_view Name;
        bool ScriptedCheckProperties::*Flag;
        MenuInput (CatalogEditorGame::*Run)();
        // Also drives the comparison picker and the choice dialog.
        bool Dialogs = false;
    };
    // The frame's precedence of scenarios.
    static const std::vector<ScriptedDriver>& ScriptedDrivers();
    // The per-feature scenarios that run behind the navigation driver, in their order.
    static const std::vector<ScriptedDriver>& FeatureDrivers();
    // The row that takes a frame of the screen; null when none matches.
    static const ScriptedDriver* PickDriver(const std::vector<ScriptedDriver>& table,
                                            const ScriptedCheckProperties& flags,
                                            ScriptedScreen screen = ScriptedScreen::Main);
    // The frame's input in a scripted run: the installed driver, else the table's.
    MenuInput ScriptedInput(ScriptedScreen screen);
    // A test's driver, in place of the tables.
    void UseScriptedDriver(std::function<MenuInput()> driver);
    // Its fields live in scripted/ScriptedState.h, so a scenario's new field rebuilds only the
    // scenarios.
    ScriptedState& Scripted() { return *scripted_; }
    const ScriptedState& Scripted() const { return *scripted_; }
    // The drivers: each returns the frame's input and may act on the editor directly.
    MenuInput SmokeMenu();
    MenuInput ImportSmokeMenu();
    MenuInput LightingSmokeInput();
    MenuInput PaintSmokeInput();
    MenuInput TransparencySmokeInput();
    MenuInput NavigationSmokeInput();
    MenuInput ArchiveSmokeInput();
    MenuInput ColliderFitSmokeInput();
    MenuInput ReadinessSmokeInput();
    MenuInput PromotionsSmokeInput();
    MenuInput ArticleSmokeInput();
    MenuInput CommerceSmokeInput();
    MenuInput ArticleDriveSmokeInput();
    MenuInput ShowroomSmokeInput();
    MenuInput AudioLoopSmokeInput();
    MenuInput ExtendedAudioSmokeInput();
    MenuInput ExpandingEffectSmokeInput();
    MenuInput ParticleLayerSmokeInput();
    MenuInput ParticleModelSmokeInput();
    MenuInput ParticleTextureSmokeInput();
    // Takes the whole update in place of the film studio's own and calls the studio directly.
    void CinemaSmokeStep();
    // Render checks: each prints its pass line or raises its failure.
    void LightingGpuTests();
    void ItemPaintGpu();
    void TransparencyGpuTests();
    void ParticleVolumeGpuTests();
    void AudioSourceSmoke();
    void ExpandingRenderTests();
    void ParticleLayerRenderTest();
    void ParticleModelRenderTest();
    void ParticleTextureChecks();

protected:
    void LoadContent() override;
    void UnloadContent() override;
    void Draw(const GameTime& gameTime) override;
    void Update(const GameTime& gameTime) override;

private:
    // File panels: what is held stops counting, the window stays drawn, the frame does not catch up.
    void BeginFilePanel();
    void KeepWindowDrawn();
    void EndFilePanel();

    // Window events.
    void RouteText(char32_t character);
    void OnDeactivated();
    void OnExiting();

    // Frame steps, in CatalogEditorGame.Frame.cpp.
    void UpdateFrame(const GameTime& gameTime);
    void PollDevices(const GameTime& gameTime);
    // Remembers this frame's devices, counts the frame and runs the base update.
    void EndFrame(const GameTime& gameTime);
    void DropPendingFile() { context_.pendingImport.reset(); }
    // While the window is inactive nothing moves on its own.
    void QuietPreviews();
    MenuInput ReadInput(bool textMode);
    void UpdateCloud();
    // The backend client carries a notice the author must read.
    bool SessionNotice() const;
    void PostSignInCheck();
    void SignInGate(const GameTime& gameTime);
    // The panel works while closed: the shared catalog refreshes in place.
    bool RefreshingInPlace() const;
    bool ExclusiveModes(const GameTime& gameTime);
    void TakePendingFile();
    // Command+Z and Command+S of the car screens; true when one of them fired.
    bool CommandKeys();
    // Once after every sign-in, with shared authoring on: the whole shared catalog in place.
    void RefreshAfterSignIn();
    void CloudPanelFrame();
    void ReviewFrame(const GameTime& gameTime);
    void MigrationPreviewStep();
    void CloudAtStartupStep();
    void CloudSmokeStep();
    void SessionWatchStep();
    void AuthoringPreviewStep();
    void DrawWholeFramePanel(Color clear, const std::function<void()>& draw, bool capture);
    void DrawMainFrame();
    // A 3D pass in the scene rectangle of a logical rectangle; the full viewport comes back after.
    void DrawScenePass(Rectangle logical, const std::function<void()>& draw);
    // Selects the first car whose catalog name is "Super Muscle" and leaves the home.
    void SelectMuscleCar();
    // A scripted check or a built-in preview drives the window: no sign-in, captures allowed.
    bool ScriptedOrPreview() const;
    // The inspector's own rows of the car editor's controls, in their focus order.
    ControlList InspectorControls() const;
    // The track of an inspector field's slider, from the inspector's layout.
    Rectangle SliderTrack(int id) const;
    bool OverLighting(float x, float y) const;
    void DrawCloseConfirm();
    // The first open overlay of the two screens takes the input; false when none is open.
    bool EditMenuOverlay(const MenuInput& input, bool shift);
    // Left or right on the focused inspector field.
    void InspectorFieldStep(int direction, bool shift);
    // Confirm or a click on the focused inspector field.
    void InspectorFieldInput(const MenuInput& input, bool clicked, bool shift);
    // A custom finish value while the finish selector is off: drawn disabled, it takes no input.
    bool DisabledFinishValue(int id) const;
    // Walks the focus by one place, wrapping, from the focused id.
    void WalkFocus(const std::vector<int>& ids, int direction);
    // Changes an inspector field by one keyboard step and shows it.
    void StepField(int field, int direction, bool shift);
    bool ShiftHeld() const;
    // Back from the car studio: the catalog home with the focus on its first row.
    void ReturnToCatalog();
    void OpenCloseConfirm();
    void DrawHomeStatus();
    // A screen that takes the window from the home, with a result line of its own: whether it is
    // open, its line (none while it has none), and the moment it last opened, which the screen
    // stamps as the call that opened it ends. When it closes after it showed a line set since that
    // moment, the last one becomes the notice, so the home reads what the author did last wherever
    // it was, whichever way the author left, however soon the screen's work ended.
    struct ResultLine {
        bool Open = false;
        std::optional<StampedNotice> Line;
        StampedNotice Opened;
    };
    using ResultScreen = ResultLine (CatalogEditorGame::*)() const;
    // One row a screen, each defined beside its screen.
    static const std::vector<ResultScreen>& ResultScreens();
    ResultLine AccountResult() const;
    ResultLine PromotionsResult() const;
    ResultLine CinemaResult() const;
    ResultLine ArticleStudioResult() const;
    // Once a frame, after the screens had it.
    void TakeScreenResults();
    // Catalog home.
    void TakeBrowserNotice();
    void CloseBrowserActions();
    void ActivateBrowserAction();
    void ActivateListAction(int action);
    void ArchiveBrowserItem();
    void RestoreBrowserItem();
    // The card's picture, when it has one, goes through the sprite batch.
    Texture2D* BrowserPicture(const std::string& id);
    void DuplicateArticle(const std::string& id);
    void DuplicateCar(const std::string& id);
    // Renders at most one missing car picture of the home's page.
    void PrepareHomeThumbnails();

    // The car studio's part of the frame: running drags, the scroll thumb, orbit, pan and wheel.
    void StudioFrame();
    void EndStudioDrags();
    void ReleasePreview();
    Rectangle ScrollThumb() const;
    void ThumbScroll(float y);
    void DrawInspectorPanel();
    void DrawInspectorField(int field, Rectangle rectangle, Color accent, bool enabled);
    void DrawInspectorHelp();

    // Interior-box editor: the operations over the selected car, the frame's part, the drawing.
    InteriorEditor InteriorModel();
    // The list scroll's easing and the selection kept inside the list.
    void InteriorListStep(float dt);
    // Running slider and opacity drags follow the pointer; the wheel scrolls the list.
    void InteriorDrags(bool leftDown, std::optional<Vector2> pointer, float wheel);
    void ActivateInteriorView(int view);
    void InteriorButton(int id, Rectangle rectangle, std::string_view label, bool enabled, bool selected,
                        bool primary, bool danger);
    void DrawInteriorInput(Rectangle rectangle, std::string_view text, int field);
    void DrawInteriorHeader();
    void DrawInteriorList();
    void DrawInteriorBox(const InteriorBox& box);
    // Comparison: the picker's zones and the reference drawn in the studio scene.
    void ActivateComparisonZone(int zone);
    void CloseComparisonPicker();
    void DrawReference(const Matrix& view, const Matrix& projection, std::optional<std::string_view> light);
    // Renders at most one missing card picture of the picker's page.
    void PrepareComparisonThumbnails();

    // The one edge of every screen: runs a step, and a project error becomes the open screen's notice
    // "NO SE PUDO <action> / <message>" (false), except in scripted and preview runs, whose checks it
    // ends.
    bool Guarded(std::string_view action, const std::function<void()>& step);
    // The open screen's notice line: the article studio's error line, the catalog home's notice, else
    // the car model's.
    void ShowFailure(const std::string& notice);

    GraphicsDeviceManager graphics_;
    const std::optional<std::filesystem::path> workspaceFolder_;
    const std::optional<std::string> capturePath_;
    const bool scriptedRun_;
    const std::optional<std::filesystem::path> garageFolder_;

    EditorContext context_;
    EditorModes modes_;

    // Shell state.
    int frame_ = 0;
    std::unique_ptr<ModalFilePicker> filePanels_;
    std::int64_t seenPanelChanges_ = -1;
    bool signInCheckPending_ = true;
    bool catalogRefreshed_ = false;
    enum class SessionWatchStage { Opening, Waiting, Refreshing };
    SessionWatchStage sessionWatch_ = SessionWatchStage::Opening;
    const RasterizerState scissorState_{CullMode::None, FillMode::Solid, true};

    // Catalog home.
    HomeState home_;
    mutable std::unique_ptr<CatalogBrowser> browser_;
    std::unique_ptr<BrowserThumbnails> browserImages_;
    // A screen's stay open: the last line it showed since it opened, else the moment it opened.
    // By row of ResultScreens; none while the screen is closed.
    std::vector<std::optional<StampedNotice>> resultVisits_;
    BrowserRow actionRow_;
    std::unique_ptr<RenderTarget2D> engineThumbnail_;

    // Car studio view.
    float opacity_ = 1.0f;
    bool opacityDrag_ = false;
    bool showCollider_ = true;
    StudioState studio_;
    InspectorState inspector_;
    StudioOrbitCamera studioCamera_;

    // Equipment screen.
    StudioOrbitCamera equipmentCamera_;
    EquipmentState equipment_;
    void EquipmentStep(const MenuInput& input);
    std::optional<std::string> FactoryPiece(int slot) const;
    std::optional<std::string> CurrentPiece(int slot) const;
    // At most one missing picture of the page's pieces a frame.
    void PrepareEquipmentThumbnails();
    // The frame's step of the preview and of its camera.
    void EquipmentFrame();
    void ReleaseEquipment();

    // Interior-box editor and comparison.
    InteriorState interior_;
    ComparisonState comparison_;

    // Car data form.
    FormState form_;
    void ActivateMetadata(int field);
    void ApplyMetadata();
    void ConfirmArchive();
    void CloseMetadata();

    // Article studio.
    ArticleStudioState article_;
    // Article studio drawing.
    void DrawArticleWaveform(float aspect);
    void DrawMuzzle();
    void DrawArticleEntry();
    void DrawArticleArchive();
    void DrawArticleTabHead(const NativeArticle& article);
    void DrawArticleFields();
    void DrawArticleHistory();
    void DrawArticlePreviewControls(const NativeArticle& article);

    // Paint controls and particle-model import.
    ParticleModelImportState particleImport_;
    void ImportParticleModelAs(const std::string& path, const std::string& articleId, int layer, int row);
    ImportedBody PrepareParticleModel(ImportedBody model, int row);
    // Checks every texture's header against the side, then decodes each at most that side and
    // releases it before the next.
    void CheckTextureSides(const ImportedBody& body, int side, std::string_view refusal);

    // Shared authoring.
    std::optional<std::string> openingItemId_;
    std::optional<std::string> failedItemId_;
    // The line the last item's refresh that failed set, until a refresh succeeds.
    std::optional<std::string> refreshFailure_;
    std::optional<std::string> pendingOpenId_;
    std::int64_t refreshStarted_ = 0;
    std::map<std::string, std::string, std::less<>> saveErrors_;
    // Shipped cars saved on this machine since the window opened.
    std::set<std::string, std::less<>> savedShippedCars_;
    std::optional<std::string> readinessFocusId_;
    std::map<std::string, std::vector<std::string>, std::less<>> reviewedIssues_;
    bool readinessStale_ = false;
    std::unique_ptr<ArticleWorkspace> articleWorkspace_;
    std::unique_ptr<EditorCloud> cloudOverride_;
    mutable std::unique_ptr<EditorCloud> panelCloud_;
    mutable const NativeCloudPanel* panelCloudOf_ = nullptr;
    void StopAuthoringAudio();
    void OpenItem(const std::string& id);

    // Readiness panel and catalog review.
    ReadinessState readiness_;
    ReviewState review_;
    // The article studio's error message; empty outside it.
    std::string ReadinessStudioError() const;
    void SaveReadinessItem();
    void CorrectArticleReadiness(const CatalogReadiness::Issue& issue);
    // The first particle layer of the GLB model shape that has no model yet.
    void SelectModelLayer();
    // Shared authoring signed in with no operation running: the server's publication review.
    bool ServerReviewAvailable() const;
    void BuildCaptureList();
    // True when the item is done.
    bool CaptureItemStep(const CaptureItem& item);
    void OpenCaptureItem(const CaptureItem& item);
    // The live particles of an effect's preview, which is framed on them; 0 for other kinds.
    std::optional<int> FrameCaptureParticles(bool effect);
    void AcceptCaptureItem(const CaptureItem& item);
    void FinishCapture();

    // Test drive.
    bool DriveShortcut();
    void DriveFrame(const MenuInput& input, const KeyboardState& keyboard, const GamePadState& pad,
                    const MouseState& mouse, const GameTime& time);
    void TurnDrivePage(int step, int count);
    Texture2D* DrivePicture(int slot, std::string_view id);
    static std::string DriveItemName(const GarageCatalog& catalog, int slot, std::string_view id);
    // Renders at most one missing picture of the drive, in its own cache when it has one.
    void PrepareDriveThumbnails();
    void DrawDriveScene();
    // Article studio input.
    void ArticleStudioFrame();
    void StepArticlePreview(float elapsed);
    void ArticlePress(float x, float y);
    void NewArticle();
    void ReviewArticle();
    void ChooseArticleFile(std::string_view type);
    // The layer buttons of the effects tab; false when the press missed them.
    bool LayerPress(float x, float y);
    void FieldPress(float x, float y);
    // One edit of a field of the open tab's values.
    void WriteArticleValue(const ArticleField& field, const JsonPtr& number, bool record = true);
    void OpenArticleEntry(std::string key, std::string text);
    void CloseArticleEntry();
    // Pan and zoom back at rest, with no effect framed.
    void ResetArticleCamera();
    void ResetArticleScroll();
    // The drive takes the window from the studio and gives it back as it was: the catalog home
    // is not shown in between, and the car preview the drive plays stays.
    void SuspendArticleStudio() { modes_.articleStudioOpen = false; }
    void ReopenArticleStudio()
    {
        modes_.articleStudioOpen = true;
        modes_.catalogHomeOn = false;
    }
    void ShowArticleError(std::string message) { ArticleModel().SetNotice(std::move(message)); }
    std::unique_ptr<DriveState> drive_;
    std::unique_ptr<FilmHost> filmHost_;

    // Promotions host.
    std::unique_ptr<PromotionsState> promotions_;
    // The panel while it is open, else null.
    HomePromotionsPanel* OpenPromotionsPanel() const;
    // Closing keeps the panel for the next opening on the same account.
    void ClosePromotions();
    // False while the panel is closed; else the panel took the frame.
    bool PromotionsFrame(const GameTime& gameTime);
    // The panel's input of this frame; the scripted promotions run gives its own here.
    MenuInput PromotionsInput();
    void DrawPromotions();
    std::unique_ptr<Texture2D> DecodePromotionPicture(std::span<const std::uint8_t> bytes);
    // The decoded picture of a stored image, or null when it is missing or failed.
    Texture2D* PromotionPicture(const std::string& name);
    Texture2D* PromotionItemThumbnail(const std::string& itemId);

    // Film studio host.
    std::unique_ptr<CinemaHostState> cinema_;
    void CinemaText(char32_t character);
    // Disposes the export and the stage, then waits for the exports' clean-ups.
    void ReleaseCinema();

    // Loop editor.
    // A press inside the overlay; false when it hit nothing, so the keys get the frame.
    bool LoopClick(Vector2 point);
    LoopEditorState loop_;

    // Scripted checks.
    std::unique_ptr<ScriptedState> scripted_;
    // The row's driver, or the empty input for an empty row or none.
    MenuInput RunDriver(const ScriptedDriver* row);
};

} // namespace kitmoor
