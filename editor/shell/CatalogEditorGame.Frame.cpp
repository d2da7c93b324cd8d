/*
 * Runs one editor frame: Update reads the devices and lets a chain of modes compete for the frame,
 * and Draw picks the matching screen and presents it. The modes share context_ for input and
 * panels and modes_ for what is open, so the order of the tests decides who sees a key first. Most
 * paths finish through EndFrame, which stores the input for the next comparison and advances
 * frame_. The scripted previews count on frame_ and leave a name in pendingCapture, which
 * CaptureSmoke turns into a PNG after a draw and then clears.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/SuiteRun.h"

#include "editor/checks/SessionTests.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/EditorPalette.h"
#include "framework/graphics/BlendState.h"
#include "framework/graphics/DepthStencilState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SamplerState.h"
#include "services/NativeServiceClient.h"
#include "support/Errors.h"

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace kitmoor {

namespace {

constexpr Color HomeClear = EditorPalette::Dark;
constexpr Color StudioClear = EditorPalette::StudioDark;
constexpr Color PromotionsClear{21, 17, 38};
// Both viewports are in logical units; DrawScenePass converts them with SceneRect before they
// reach the device.
constexpr Rectangle StudioViewport{0, 0, 914, 800};
constexpr Rectangle EquipmentViewport{320, 150, 560, 360};
// What a frame's step that failed could not do, when no screen named it.
constexpr std::string_view FrameAction = "COMPLETAR LA ACCIÓN";
constexpr std::string_view DrawAction = "MOSTRAR LA PANTALLA";

} // namespace

// ---- Update: the first match takes the frame ------------------------------------------------------

void CatalogEditorGame::Update(const GameTime& gameTime)
{
    // A step that failed before the frame's end still ends it, so its keys are not pressed again.
    const int frame = frame_;
    // EndFrame raises frame_, so an unchanged value shows that it has not run. If frame_ was 7 and
    // the failure came after EndFrame made it 8, a second call would count the frame twice.
    if (!Guarded(FrameAction, [&] { UpdateFrame(gameTime); }) && frame_ == frame) EndFrame(gameTime);
    TakeScreenResults();
}

void CatalogEditorGame::UpdateFrame(const GameTime& gameTime)
{
    EditorContext& c = context_;
    // This path returns before the devices are polled and without EndFrame, so frame_ does not
    // move during a catalog capture.
    if (Properties.CaptureCatalog) {
        CaptureCatalogStep(gameTime);
        return Game::Update(gameTime);
    }
    // Must come before the steps below: it sets c.dt, which the zoom, layout and list animations
    // use, and the keyboard and mouse state that ReadInput passes on.
    PollDevices(gameTime);
    if (!IsActive() && !scriptedRun_) QuietPreviews();
    studio_.camera.Zoom.Step(c.dt);
    inspector_.layout.Step(c.dt);
    InteriorListStep(c.dt);
    // A preview waits for Draw to take its capture (updates that catch up must not skip it), but
    // only when there is a capture path to take it to.
    if ((Properties.AuthoringPreview || Properties.MigrationPreview) && c.pendingCapture && capturePath_)
        return Game::Update(gameTime);
    // The cloud is polled before the sign-in tests, so they judge this frame's state and not the
    // last one's.
    UpdateCloud();
    PostSignInCheck();
    if (Properties.SessionWatch) SessionWatchStep();
    if (NeedsSignIn()) return SignInGate(gameTime);
    RefreshAfterSignIn();
    // While the catalog refreshes behind a hidden panel, the frame ends here: only the loading
    // message takes input, and a dropped file is discarded instead of imported into a catalog that
    // is being replaced.
    if (RefreshingInPlace()) {
        if (modes_.loadingMessage && c.surface->WindowInput().Accepting()) CatalogLoadingInput(ReadInput(false));
        DropPendingFile();
        return EndFrame(gameTime);
    }
    if (ExclusiveModes(gameTime)) return;

    // The main screen.
    if (modes_.loopEditor || modes_.driveActive) DropPendingFile();
    else if (!modes_.readinessOpen) TakePendingFile();
    // Text mode is on while a field can take typing: a form of the main screen, an active loop
    // field (index 0 or higher), or the cloud panel before sign-in.
    c.input = ReadInput(modes_.Typing() || (modes_.loopEditor && loop_.loopActiveField >= 0) ||
                        (c.cloudPanel && c.cloudPanel->Visible() && !c.cloudPanel->SignedIn()));
    if (Properties.MigrationPreview) {
        // The preview replaces real input with an empty one, so a key or pointer movement on the
        // machine cannot change what gets captured.
        c.input = MenuInput();
        MigrationPreviewStep();
    }
    if (scriptedRun_) c.input = ScriptedInput(ScriptedScreen::Main);
    if (Properties.CloudAtStartup && !Properties.CloudSmoke) CloudAtStartupStep();
    if (Properties.CloudSmoke) CloudSmokeStep();
    if (Properties.AuthoringPreview) {
        c.input = MenuInput();
        AuthoringPreviewStep();
    }
    if (modes_.loopEditor) {
        UpdateLoopEditor(c.input, c.keyboard);
        return EndFrame(gameTime);
    }
    if (modes_.catalogReview) return ReviewFrame(gameTime);
    // Readiness sees F6 and F7 first. When it takes the frame, the return keeps the same F7 press
    // from also opening the catalog review below.
    if (!modes_.driveActive && HandleReadiness(c.input, c.Pressed(Keys::F6), c.Pressed(Keys::F7))) return EndFrame(gameTime);
    if (c.Pressed(Keys::F7) && !modes_.actionItemId && !modes_.categoryPickerOpen && !modes_.driveActive && !scriptedRun_)
        OpenCatalogReview();
    // UpdateCloud has already polled in this frame; this second poll also reaches a panel that the
    // startup or smoke step above has just put in place.
    if (c.cloudPanel) c.cloudPanel->Poll();
    ConsumeSharedChanges();
    if (c.Pressed(Keys::F8) && !modes_.actionItemId && !modes_.categoryPickerOpen && !modes_.driveActive && !scriptedRun_)
        OpenStudioAccount();
    if (c.cloudPanel && c.cloudPanel->Visible()) {
        CloudPanelFrame();
        return EndFrame(gameTime);
    }
    // A shortcut that was handled leaves empty input behind, so the handlers further down do not
    // act on the same press again.
    if (DriveShortcut()) c.input = MenuInput();
    if (HandleLighting(c.input, LightingKey()) || HandleViewerViews(c.input)) c.input = MenuInput();
    if (modes_.articleStudioOpen) {
        UpdateArticleStudio();
        return EndFrame(gameTime);
    }
    if (modes_.driveActive) {
        // Driving gets the raw keyboard, pad and mouse beside the menu input, which may have been
        // emptied by the shortcuts above.
        UpdateDrive(c.input, c.keyboard, c.surface->WindowInput().Pad(), c.mouse, gameTime);
        return EndFrame(gameTime);
    }
    // An inactive window stops here, after the modes above had their turn. Scripted runs go on,
    // since they must not depend on the desktop's focus.
    if (!IsActive() && !scriptedRun_) return EndFrame(gameTime);
    // No engine sound plays on the catalog home or in the car studio.
    if (c.previewAudio) c.previewAudio->Stop();
    if (!modes_.articleStudioOpen && !modes_.driveActive) {
        // A command key that was taken skips EditMenu, so Ctrl+S does not also count as menu
        // input.
        if (!CommandKeys()) EditMenu(c.input, ShiftHeld());
        EquipmentFrame();
        // Tested after EditMenu and EquipmentFrame, so leaving or entering the home there already
        // counts in this frame.
        if (!modes_.catalogHomeOn) StudioFrame();
    }
    EndFrame(gameTime);
}

// ---- Draw: the first match draws the whole frame --------------------------------------------------

void CatalogEditorGame::Draw(const GameTime& gameTime)
{
    // The tests follow the precedence of Update, so the screen shown is the one that takes input.
    // The sign-in screen passes false for capture, which leaves a pending capture waiting for a
    // later screen.
    NativeCloudPanel* panel = context_.cloudPanel.get();
    // A test's cloud that signed out has no panel to draw.
    if (NeedsSignIn() && panel) DrawWholeFramePanel(HomeClear, [&] { panel->Draw(*context_.ui); }, false);
    else if (modes_.filmStudio) DrawCinema();
    else if (OpenPromotionsPanel()) DrawWholeFramePanel(PromotionsClear, [this] { DrawPromotions(); }, true);
    else if (modes_.catalogReview) DrawWholeFramePanel(StudioClear, [this] { DrawCatalogReview(); }, true);
    else if (panel && panel->Visible()) DrawWholeFramePanel(StudioClear, [&] { panel->Draw(*context_.ui); }, true);
    else if (modes_.articleStudioOpen) DrawArticleStudio();
    else DrawMainFrame();
    Game::Draw(gameTime);
}

// ---- Update's helpers -----------------------------------------------------------------------------

void CatalogEditorGame::PollDevices(const GameTime& gameTime)
{
    EditorContext& c = context_;
    NativeWindowInput& input = c.surface->WindowInput();
    // Poll goes first: Accepting, Keyboard and Mouse are read from the same input object
    // afterwards. The time step is in seconds, so a 20 ms frame gives 0.02.
    input.Poll(Window(), IsActive());
    c.wheelDelta = c.surface->Wheel().Read(input.Accepting());
    c.dt = static_cast<float>(gameTime.ElapsedGameTime.TotalSeconds());
    c.keyboard = input.Keyboard();
    c.mouse = input.Mouse();
}

void CatalogEditorGame::EndFrame(const GameTime& gameTime)
{
    // Copying the current state into the previous one makes a held key stop counting as newly
    // pressed. A path that ends a main-screen frame must call this once: without it the press
    // repeats, and with two calls the scripts' frame numbers run ahead.
    context_.previousKeyboard = context_.keyboard;
    context_.previousMouse = context_.mouse;
    ++frame_;
    Game::Update(gameTime);
}

void CatalogEditorGame::QuietPreviews()
{
    // Setting each target to its current value ends the easing where it stands: a zoom at 1.4 on
    // its way to 2.0 stays at 1.4. UpdateFrame calls this before the Step calls, so they find no
    // distance left to cover.
    PauseEquipmentPreview();
    equipmentCamera_.Stop();
    studio_.camera.Zoom.Target = studio_.camera.Zoom.Current;
    inspector_.layout.Scroll.Target = inspector_.layout.Scroll.Current;
    article_.articleFieldScroll.Target = article_.articleFieldScroll.Current;
    studioCamera_.Zoom.Target = studioCamera_.Zoom.Current;
}

MenuInput CatalogEditorGame::ReadInput(bool textMode)
{
    const EditorContext& c = context_;
    const Point window = c.surface->WindowSize();
    return context_.menuReader.Read(c.keyboard, c.surface->WindowInput().Pad(), c.mouse, window.X, window.Y,
                                    textMode);
}

void CatalogEditorGame::UpdateCloud()
{
    // The panel may be absent while Cloud() still returns one, so the two are tested separately.
    if (context_.cloudPanel) context_.cloudPanel->Poll();
    ConsumeSharedChanges();
    const EditorCloud* cloud = Cloud();
    // The counter is compared for difference, so several changes cost one refresh: going from 3 to
    // 5 calls RefreshBrowser once. The new count is stored first, so a refresh that fails is not
    // repeated each frame.
    if (cloud && cloud->CatalogChanges() != seenPanelChanges_) {
        seenPanelChanges_ = cloud->CatalogChanges();
        RefreshBrowser();
    }
}

bool CatalogEditorGame::SessionNotice() const
{
    return context_.serviceClient && context_.serviceClient->SessionNotice().has_value();
}

void CatalogEditorGame::PostSignInCheck()
{
    NativeCloudPanel* panel = context_.cloudPanel.get();
    // SignInGate arms this check, and it runs once, when a panel is signed in and no longer
    // signing in. The panel then stays visible only if the service client holds a notice to show.
    if (!signInCheckPending_ || panel == nullptr || !panel->SignedIn() || panel->SigningIn()) return;
    signInCheckPending_ = false;
    panel->SetVisible(SessionNotice());
}

void CatalogEditorGame::SignInGate(const GameTime& gameTime)
{
    EditorContext& c = context_;
    // Whatever could still play or move behind the sign-in screen is stopped on each gated frame.
    // Clearing catalogRefreshed_ makes RefreshAfterSignIn fetch the catalog again for the next
    // session, and signInCheckPending_ arms PostSignInCheck.
    PauseCinema();
    ClosePromotions();
    catalogRefreshed_ = false;
    PauseEquipmentPreview();
    equipmentCamera_.Stop();
    signInCheckPending_ = true;
    StopAuthoringAudio();
    // A test's cloud stands in for the panel.
    if (!c.cloudPanel) return EndFrame(gameTime);
    c.cloudPanel->SetVisible(true);
    c.cloudPanel->Poll();
    c.input = ReadInput(true);
    c.cloudPanel->Update(c.input);
    // Repeats the test of PostSignInCheck right after Update, so a sign-in that completes here
    // hides the panel in the same frame.
    if (c.cloudPanel->SignedIn() && !c.cloudPanel->SigningIn()) c.cloudPanel->SetVisible(SessionNotice());
    DropPendingFile();
    EndFrame(gameTime);
}

bool CatalogEditorGame::RefreshingInPlace() const
{
    const EditorCloud* cloud = Cloud();
    // Busy with a visible panel is not a refresh in place: the panel then shows the work itself
    // and goes on taking its own input.
    return cloud != nullptr && cloud->Busy() && !cloud->Visible();
}

void CatalogEditorGame::RefreshAfterSignIn()
{
    const EditorCloud* cloud = Cloud();
    // Refreshes once per sign-in, and only when no other cloud work is running. The flag is set
    // before the call, so a refresh that fails does not start again on the next frame.
    if (!SharedAuthoring() || cloud == nullptr || cloud->Busy() || catalogRefreshed_) return;
    catalogRefreshed_ = true;
    RefreshCatalogInPlace(std::nullopt);
}

bool CatalogEditorGame::ExclusiveModes(const GameTime& gameTime)
{
    // A true result means the frame is already finished, and UpdateFrame must return without
    // calling EndFrame. The order is the precedence: an open comparison picker takes input before
    // the choice dialog does.
    EditorContext& c = context_;
    // The film studio keeps its own input memory and frame count; its scripted run counts itself.
    if (Properties.CinemaSmoke) {
        CinemaSmokeStep();
        Game::Update(gameTime);
        return true;
    }
    if (modes_.filmStudio) {
        UpdateCinema(gameTime);
        Game::Update(gameTime);
        return true;
    }
    if (PromotionsFrame(gameTime)) return true;
    if (modes_.comparisonPickerOpen) {
        c.input = scriptedRun_ ? ScriptedInput(ScriptedScreen::Dialog) : ReadInput(true);
        ComparisonInput(c.input, c.wheelDelta);
        DropPendingFile();
        EndFrame(gameTime);
        return true;
    }
    if (c.choiceDialog.IsOpen()) {
        // The dialog covers moving previews, so they are halted while it is open; its input then
        // comes from the script or from the devices, not from both.
        PauseEquipmentPreview();
        studioCamera_.Stop();
        equipmentCamera_.Stop();
        c.input = scriptedRun_ ? ScriptedInput(ScriptedScreen::Dialog) : ReadInput(false);
        c.choiceDialog.Update(c.input, c.wheelDelta);
        DropPendingFile();
        EndFrame(gameTime);
        return true;
    }
    return false;
}

void CatalogEditorGame::TakePendingFile()
{
    if (!context_.pendingImport) return;
    // The exchange empties pendingImport before the import begins, so a file whose import throws
    // is not tried again on every following frame.
    const std::string path = *std::exchange(context_.pendingImport, std::nullopt);
    if (modes_.articleStudioOpen) ArticleDrop(path);
    else ImportAuto(path);
}

bool CatalogEditorGame::CommandKeys()
{
    const EditorContext& c = context_;
    const EditorModes& m = modes_;
    const KeyboardState& k = c.keyboard;
    const bool command = k.IsKeyDown(Keys::LeftControl) || k.IsKeyDown(Keys::RightControl) ||
                         k.IsKeyDown(Keys::LeftWindows) || k.IsKeyDown(Keys::RightWindows);
    // While a form, a search, a slider or equipment typing is active, command keys are left to
    // EditMenu. False means nothing was taken.
    if (!command || m.catalogHomeOn || m.closeConfirm || m.formOpen || (m.equipmentOpen && m.equipmentTyping) ||
        m.searchActive || m.sliderField >= 0 || m.interiorSlider >= 0)
        return false;
    // With a number or interior field open, Z is not taken as history here and falls through to
    // the test for S, which returns false.
    if (c.Pressed(Keys::Z) && m.numberField < 0 && m.interiorField < 0) {
        HistoryVehicle(ShiftHeld());
        return true;
    }
    if (!c.Pressed(Keys::S)) return false;
    // The open number is committed first, then the interior text, and the save runs only if both
    // succeed. A refused value thus blocks the save, yet the key still counts as taken.
    if (CommitNumber() && CommitInteriorText()) SaveAuto();
    return true;
}

void CatalogEditorGame::ReviewFrame(const GameTime& gameTime)
{
    PauseEquipmentPreview();
    ReviewInput(context_.input);
    EndFrame(gameTime);
}

void CatalogEditorGame::CloudPanelFrame()
{
    // The caller has checked that the panel exists and ends the frame itself.
    PauseEquipmentPreview();
    equipmentCamera_.Stop();
    context_.cloudPanel->Update(context_.input);
}

void CatalogEditorGame::MigrationPreviewStep()
{
    // Exact frame numbers work because UpdateFrame returns without EndFrame while a capture waits:
    // after the request at 12, frame_ becomes 13 and stays there until Draw has written the file.
    // This needs a capture path; without one the count simply runs on to 41 and exits.
    if (frame_ == 12) context_.pendingCapture = "catalog";
    if (frame_ == 20) {
        SelectMuscleCar();
        context_.pendingCapture = "vehicle";
    }
    if (frame_ > 40) {
        std::cout << "MIGRATION_GPU_PASS: imported catalog and calibrated car rendered" << std::endl;
        Exit();
    }
}

void CatalogEditorGame::AuthoringPreviewStep()
{
    ArticleStudioState& a = article_;
    // Each screen is set up in the same step that requests its capture, except the effects: the
    // layer is rebuilt at 32, framed by its particle bounds at 60 and captured at 65, so the
    // particles have time to appear.
    if (frame_ == 12) {
        SelectMuscleCar();
        OpenVehicleEquipment();
        context_.pendingCapture = "factory";
    }
    if (frame_ == 22) {
        CloseVehicleEquipment();
        OpenCatalogReview();
        context_.pendingCapture = "review";
    }
    if (frame_ == 32) {
        modes_.catalogReview = false;
        EnterArticleStudio();
        SelectArticleKind(4);
        SetArticleTab(ArticleTab::Effects);
        a.soloLayer = true;
        // Slowed to a quarter so the capture shows the layer's particles close to the nozzle.
        a.previewSpeed = 0.25f;
        RebuildArticle();
    }
    if (frame_ == 60 && a.articleEffects && a.articleEffects->Count() > 0) a.effectFrame = ParticleBounds();
    if (frame_ == 65) context_.pendingCapture = "effects";
    if (frame_ > 70) {
        std::cout << "AUTHORING_GPU_PASS: factory picker, review list, particle audition rendered" << std::endl;
        Exit();
    }
}

void CatalogEditorGame::CloudAtStartupStep()
{
    if (frame_ != 12) return;
    // The old panel is disposed before its replacement is created; the equality test makes this
    // happen on one frame only.
    if (context_.cloudPanel) context_.cloudPanel->Dispose();
    context_.cloudPanel = CreateEditorCloud();
    context_.cloudPanel->Open();
    context_.pendingCapture = "cloud";
}

void CatalogEditorGame::CloudSmokeStep()
{
    // Each capture is drawn before the script goes on: a slow build runs several updates per draw.
    if (context_.pendingCapture) return;
    // Unlike the previews, frame_ keeps rising here while a capture waits, so the thresholds use
    // >= and the stage keeps the order. If the first capture is drawn only at frame 26, stage 1
    // still runs then, although 24 has passed.
    int& stage = scripted_->cloudSmokeStage;
    if (stage == 0 && frame_ >= 12) {
        if (context_.cloudPanel) context_.cloudPanel->Dispose();
        // Its sign-in never answers; disposing the panel at exit cancels the wait.
        context_.cloudPanel = SessionTests::PendingLogin();
        context_.pendingCapture = "cloud";
        stage = 1;
    } else if (stage == 1 && frame_ >= 24) {
        context_.pendingCapture = "cloud-spinner";
        stage = 2;
    } else if (stage == 2 && frame_ > 30) {
        SuiteRun::Pass("NATIVE_CLOUD_UI_PASS: blocked login and animated spinner rendered against a delayed simulated "
                     "service; no real network request or publication.");
        Exit();
    }
}

void CatalogEditorGame::SessionWatchStep()
{
    NativeCloudPanel* panel = context_.cloudPanel.get();
    // Nothing advances while the panel is busy, so each stage below sees the outcome of a finished
    // request. UpdateFrame calls this before the sign-in gate, so a signed-out session is reported
    // too.
    if (panel == nullptr || panel->Busy()) return;
    const auto close = [&](const std::string& line) {
        std::cout << "SESSION_WATCH: " << line << "; " << panel->Status() << std::endl;
        Exit();
    };
    switch (sessionWatch_) {
    case SessionWatchStage::Opening:
        // The stored session was restored at the start, or there was none to restore.
        if (!panel->SignedIn()) return close("signed out");
        std::cout << "SESSION_WATCH_READY: " << panel->AccountEmail() << std::endl;
        sessionWatch_ = SessionWatchStage::Waiting;
        break;
    case SessionWatchStage::Waiting: {
        // A file that cannot be looked at yet is not there yet; the frame must not throw for it.
        std::error_code unreadable;
        if (!std::filesystem::exists(*Properties.SessionWatch, unreadable)) return;
        // What "ACTUALIZAR CATÁLOGO" does: the editor's next request to the backend.
        panel->Action(NativeCloudPanel::RefreshAction);
        // A refresh that began leaves the panel busy. If it did not, the next stage would report
        // the old sign-in state as the result of the refresh.
        if (!panel->Busy()) return close("the refresh did not start");
        sessionWatch_ = SessionWatchStage::Refreshing;
        break;
    }
    case SessionWatchStage::Refreshing:
        close(panel->SignedIn() ? "signed in as " + panel->AccountEmail() : "signed out");
        break;
    }
}

void CatalogEditorGame::SelectMuscleCar()
{
    EditorWorkspace& cars = *context_.carModel;
    // The first vehicle with this name wins. Selecting comes before RebuildModel, and the home is
    // closed so that the next draw shows the car; with no match the step throws instead of
    // capturing a different car.
    for (const std::string& id : cars.Vehicles()) {
        if (cars.Catalog().ItemName(0, id) != "Super Muscle") continue;
        cars.Select(id);
        RebuildModel();
        modes_.catalogHomeOn = false;
        return;
    }
    throw InvalidDataError("MIGRATION_GPU: the catalog has no car named Super Muscle");
}

// ---- Draw's helpers -------------------------------------------------------------------------------

void CatalogEditorGame::DrawWholeFramePanel(Color clear, const std::function<void()>& draw, bool capture)
{
    EditorContext& c = context_;
    c.surface->Begin(EditorContext::RenderQuality, EditorContext::Multisamples);
    GraphicsDevice().Clear(clear);
    BeginUi();
    // The guard keeps a failing draw from skipping the lines below, so the batch begun in BeginUi
    // is still ended and the frame still presented.
    Guarded(DrawAction, draw);
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    if (capture) CaptureSmoke();
}

void CatalogEditorGame::DrawMainFrame()
{
    EditorContext& c = context_;
    c.surface->Begin(EditorContext::RenderQuality, EditorContext::Multisamples);
    // The four share one guard: if the first fails, the other three are skipped for this frame,
    // and the rest of the screen is still drawn.
    Guarded(DrawAction, [this] {
        PrepareHomeThumbnails();
        PrepareEquipmentThumbnails();
        PrepareDriveThumbnails();
        PrepareComparisonThumbnails();
    });
    GraphicsDevice().Clear(modes_.catalogHomeOn || modes_.driveActive ? HomeClear : StudioClear);
    // Driving rules out both other scenes, and equipmentOpen separates those two, so at most one
    // scene is drawn. Equipment can also open over the catalog home, which then keeps the home's
    // clear color.
    const bool studio = !modes_.catalogHomeOn && !modes_.driveActive && !modes_.equipmentOpen;
    if (modes_.driveActive) DrawDriveScene();
    if (studio) DrawScenePass(StudioViewport, [this] { DrawStudioScene(); });
    const bool equipment = modes_.equipmentOpen && !modes_.driveActive;
    if (equipment) DrawScenePass(EquipmentViewport, [this] { DrawEquipmentScene(); });
    BeginUi();
    Guarded(DrawAction, [&] {
        // The catalog home's and the car editor's interface go here, each under its status.
        if (modes_.catalogHomeOn && !modes_.equipmentOpen && !modes_.driveActive) DrawCatalogUi();
        if (equipment) DrawVehicleEquipment();
        if (studio) DrawEditorUi();
        if (modes_.driveActive && !modes_.equipmentOpen) DrawDriveUi();
        if (!modes_.equipmentOpen && !modes_.driveActive) DrawStatus();
        // The batch is deferred and draws in the order of the calls, so the selector, dialog and
        // pickers lie over the interface drawn before them.
        DrawLightingSelector();
        c.choiceDialog.Draw(*c.ui);
        DrawComparisonPicker();
        DrawReadiness();
        if (modes_.driveActive) DrawDrivePicker();
    });
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    CaptureSmoke();
}

void CatalogEditorGame::DrawScenePass(Rectangle logical, const std::function<void()>& draw)
{
    kitmoor::GraphicsDevice& device = GraphicsDevice();
    // The full viewport is put back even when the draw fails, because Guarded returns here.
    // Otherwise the interface would be squeezed into the scene's rectangle.
    const Viewport full = device.Viewport;
    device.Viewport = Viewport(context_.surface->SceneRect(logical));
    Guarded(DrawAction, draw);
    device.Viewport = full;
    device.SetVertexBuffer(nullptr);
    device.Indices = nullptr;
}

void CatalogEditorGame::BeginUi(std::optional<Rectangle> clip)
{
    EditorContext& c = context_;
    // Leaves the sprite batch open: the caller draws and must call End. The scissor rectangle
    // takes effect only with scissorState_, so both depend on clip, and UiRect converts the clip
    // from logical units first.
    c.surface->Compose(*c.spriteBatch, true);
    GraphicsDevice().SetVertexBuffer(nullptr);
    GraphicsDevice().Indices = nullptr;
    if (clip) GraphicsDevice().ScissorRectangle = c.surface->UiRect(*clip);
    c.spriteBatch->Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, SamplerState::LinearClamp,
                         DepthStencilState::None, clip ? scissorState_ : RasterizerState::CullNone, nullptr,
                         c.surface->UiTransform());
}

void CatalogEditorGame::CaptureSmoke()
{
    EditorContext& c = context_;
    if (!ScriptedOrPreview() || !c.pendingCapture || !capturePath_) return;
    const std::filesystem::path base(*capturePath_);
    // The pending name is added to the stem: a path of out/shot.png with "vehicle" pending gives
    // out/shot-vehicle.png.
    const std::filesystem::path file = base.parent_path() / (base.stem().string() + "-" + *c.pendingCapture + ".png");
    std::filesystem::create_directories(file.parent_path());
    const RenderTarget2D& target = *c.surface->UiTarget();
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    target.SaveAsPng(stream, target.Width(), target.Height());
    // Closing flushes the last bytes, so the test after it also catches a write that fails only at
    // the end.
    stream.close();
    if (!stream) throw IoError("EDITOR_CAPTURE: could not write " + file.string());
    std::cout << "EDITOR_CAPTURE: " << file.string() << std::endl;
    // Cleared last: a failed write throws before this and leaves the request pending, while
    // success lets a waiting preview continue.
    c.pendingCapture.reset();
}

} // namespace kitmoor
