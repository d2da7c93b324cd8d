#pragma once

#include "editor/shell/BrowserThumbnails.h"
#include "editor/shell/CatalogBrowser.h"
#include "editor/shell/EditorContext.h"
#include "editor/shell/EditorControls.h"
#include "editor/shell/EditorGame.h"
#include "editor/shell/EditorModes.h"
#include "editor/shell/HomeState.h"
#include "editor/shell/StudioState.h"
#include "framework/game/Game.h"
#include "framework/game/GameClock.h"
#include "framework/game/GraphicsDeviceManager.h"
#include "framework/graphics/RasterizerState.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/math/Rectangle.h"
#include "shared/render/StudioOrbitCamera.h"
#include "shared/ui/SmoothValue.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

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
    // The status line and the first open overlay of the catalog home and the car editor.
    void DrawStatus();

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

    // The comparison and equipment screens' entries that the studio calls; no-ops until they land.
    // Closes the comparison when its reference car is the newly selected one.
    void CloseComparisonOf(const std::string&) {}
    // The box of the edited car widened by the reference car.
    BoundingBox ComparisonSceneBounds(const BoundingBox& edited) const { return edited; }
    void RebuildEquipmentPreview() {}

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
    void DrawCatalogUi();
    void ChooseCategory(int category);
    static Rectangle CategoryBox(int i);
    void CategoryInput(const MenuInput& input);
    void DrawCategoryPicker();
    void OpenBrowserActions(int index);
    void BrowserActionInput(const MenuInput& input);
    void DrawBrowserActions();
    static Rectangle BrowserActionButton(int i);
    const BrowserRow& ActionRow() const { return actionRow_; }
    void OpenStudioAccount();
    // The engine picture, drawn into the current target, and its texture made at loading.
    void DrawEngineThumbnail(float aspect);
    void CreateEngineThumbnail();
    RenderTarget2D* EngineThumbnailTexture() const { return engineThumbnail_.get(); }

protected:
    void LoadContent() override;
    void UnloadContent() override;
    void Draw(const GameTime& gameTime) override;
    void Update(const GameTime& gameTime) override;

private:
    // Window events.
    void OnDeactivated();
    void OnExiting();

    // Frame steps, in CatalogEditorGame.Frame.cpp.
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
    void CloudPanelFrame();
    void MigrationPreviewStep();
    void CloudAtStartupStep();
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
    // The car studio's part of the frame: running drags, the scroll thumb, orbit, pan and wheel.
    void StudioFrame();
    void EndStudioDrags();
    void ReleasePreview();
    Rectangle ScrollThumb() const;
    void ThumbScroll(float y);
    void DrawInspectorPanel();
    void DrawInspectorField(int field, Rectangle rectangle, Color accent, bool enabled);
    void DrawInspectorHelp();

    void DrawHomeStatus();
    // Catalog home.
    void TakeBrowserNotice();
    void CloseBrowserActions();
    void ActivateBrowserAction();
    void ActivateListAction(int action);
    void ArchiveBrowserItem();
    void RestoreBrowserItem();
    void DrawBrowserCard(int slot, const std::string& id);
    // Renders at most one missing car picture of the home's page.
    void PrepareHomeThumbnails();

    // Runs a screen's step; the project's errors become the car model's notice "NO SE PUDO <action>
    // / <message>", except in scripted and preview runs, where they end the loop.
    void Guarded(std::string_view action, const std::function<void()>& step);

    GraphicsDeviceManager graphics_;
    const std::optional<std::filesystem::path> workspaceFolder_;
    const std::optional<std::string> capturePath_;
    const bool scriptedRun_;
    const std::optional<std::filesystem::path> garageFolder_;

    EditorContext context_;
    EditorModes modes_;

    // Shell state.
    int frame_ = 0;
    std::int64_t seenPanelChanges_ = -1;
    bool signInCheckPending_ = true;
    bool catalogRefreshed_ = false;
    const RasterizerState scissorState_{CullMode::None, FillMode::Solid, true};

    // Catalog home.
    HomeState home_;
    mutable std::unique_ptr<CatalogBrowser> browser_;
    std::unique_ptr<BrowserThumbnails> browserImages_;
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

    // Interiors.
    SmoothValue interiorScroll_;

};

} // namespace kitmoor
