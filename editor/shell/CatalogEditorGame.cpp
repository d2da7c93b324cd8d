/*
 * Builds the editor window, creates and releases what it draws with, and routes window events to
 * the open screen. The constructor only sets up the window and its handlers; LoadContent then
 * fills context_ in dependency order, and UnloadContent releases the graphics objects with
 * dependents first. Typed characters pass through Guarded into RouteText, which gives each to one
 * receiver at most, while a dropped file is only stored for a later step. Scripted and preview
 * runs go without the cloud panel and let errors end the run instead of showing them.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/Version.h"
#include "editor/film/CinemaHostState.h"
#include "editor/promotions/PromotionsState.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/ModalFilePicker.h"
#include "editor/shell/Refusal.h"
#include "editor/shell/TextEntry.h"
#include "editor/vehicle/DriveState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "platform/SecretServiceSessionStore.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "support/Errors.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace kitmoor {

namespace {

// Resolves a relative path against the working directory at construction, so a later change of
// directory does not move the capture. No path stays no path.
std::optional<std::string> Absolute(const std::optional<std::string>& path)
{
    if (!path) return std::nullopt;
    return std::filesystem::absolute(*path).string();
}

} // namespace

CatalogEditorGame::CatalogEditorGame(const EditorStart& start, std::shared_ptr<GameClock> clock,
                                     std::optional<std::filesystem::path> garageFolder)
    : Game(clock ? std::move(clock) : GameClock::System()), Properties(start.Properties), graphics_(*this),
      workspaceFolder_(start.WorkspaceFolder), capturePath_(Absolute(start.CapturePath)),
      scriptedRun_(start.ScriptedRun), garageFolder_(std::move(garageFolder)), drive_(std::make_unique<DriveState>()),
      cinema_(std::make_unique<CinemaHostState>()), scripted_(std::make_unique<ScriptedState>())
{
    graphics_.PreferredBackBufferWidth = RenderSurface::LogicalWidth;
    graphics_.PreferredBackBufferHeight = RenderSurface::LogicalHeight;
    graphics_.GraphicsProfile = GraphicsProfile::Reach;
    // Scripted runs do not wait for the display's refresh.
    graphics_.SynchronizeWithVerticalRetrace = !scriptedRun_;
    Window().Title(std::string("Vokra Spyre · Kitmoor ") + ProductVersion);
    Window().AllowUserResizing(true);
    IsMouseVisible(true);

    Window().TextInput += [this](const TextInputEventArgs& args) { TextInput(args.Character); };
    Window().FileDrop += [this](const FileDropEventArgs& args) { FileDrop(args.Files); };
    Deactivated += [this] { OnDeactivated(); };
    Exiting += [this] { OnExiting(); };
}

// Defined here because the header only forward-declares DriveState, CinemaHostState and the other
// states held by unique_ptr, and destroying them needs the complete types.
CatalogEditorGame::~CatalogEditorGame() = default;

void CatalogEditorGame::LoadContent()
{
    EditorContext& c = context_;
    // Comes first: the thumbnails read its catalog and CreateEditorCloud its local store.
    c.carModel = std::make_unique<EditorWorkspace>(workspaceFolder_, scriptedRun_, garageFolder_);
    c.spriteBatch = std::make_unique<SpriteBatch>(GraphicsDevice());
    c.pixel = std::make_unique<Texture2D>(GraphicsDevice(), 1, 1);
    constexpr std::array<std::uint8_t, 4> White{255, 255, 255, 255};
    c.pixel->SetData(White.data(), White.size());
    // Takes the sprite batch and the pixel by reference, so both must exist before it and are
    // released after it in UnloadContent.
    c.ui = std::make_unique<NativeUi>(GraphicsDevice(), *c.spriteBatch, *c.pixel);
    c.surface = std::make_unique<RenderSurface>(GraphicsDevice(), Window());
    c.primitives = std::make_unique<PrimitiveRenderer>(GraphicsDevice());
    CreateEngineThumbnail();
    c.thumbnails = std::make_unique<GarageThumbnails>(GraphicsDevice(), c.carModel->Catalog(), *c.primitives, true);
    RebuildModel();
    // Scripted and preview runs leave cloudPanel null, so code that uses it has to test for that.
    if (!ScriptedOrPreview()) {
        c.cloudPanel = CreateEditorCloud();
        c.cloudPanel->Open();
    }
    c.pendingImport = Properties.ImportAtStartup;
    // A test's host stays.
    if (!filmHost_) filmHost_ = std::make_unique<CinemaFilmHost>(*this);
}

// Each optional object is tested before Dispose, so content that was never created is skipped. The
// car model is not released here.
void CatalogEditorGame::UnloadContent()
{
    EditorContext& c = context_;
    ReleaseCinema();
    if (c.cloudPanel) c.cloudPanel->Dispose();
    c.cloudPanel.reset();
    ReleaseEquipment();
    ReleaseArticleStudio();
    ClearPromotionImages();
    if (drive_->Thumbnails) drive_->Thumbnails->Dispose();
    drive_->Thumbnails.reset();
    if (drive_->EffectsRenderer) drive_->EffectsRenderer->Dispose();
    drive_->EffectsRenderer.reset();
    if (comparison_.referenceRenderer) comparison_.referenceRenderer->Dispose();
    comparison_.referenceRenderer.reset();
    ReleasePreview();
    // The thumbnails were built on the primitive renderer, so they go before it.
    c.thumbnails.reset();
    browserImages_.reset();
    engineThumbnail_.reset();
    c.primitives.reset();
    c.ui.reset();
    c.surface.reset();
    c.pixel.reset();
    c.spriteBatch.reset();
}

std::unique_ptr<NativeCloudPanel> CatalogEditorGame::CreateEditorCloud()
{
    // Outside the try, so a failure to reach the local store is not turned into an offline panel.
    const std::filesystem::path folder = context_.carModel->LocalStore().DirectoryPath();
    try {
        std::shared_ptr<NativeServiceClient> client;
        if (std::optional<NativeServiceConfig> settings = NativeServiceConfig::Load()) {
            // The store must be made before the client, because the next statement moves the
            // settings away.
            auto store = std::make_shared<SecretServiceSessionStore>(
                SecretServiceSessionStore::ForEditor(settings->SessionAccount()));
            client = std::make_shared<NativeServiceClient>(std::move(*settings), nullptr, std::move(store));
        }
        // The panel gets its own share of the client before the context takes the other. Without
        // settings the client is null and the panel is still made.
        auto panel = std::make_unique<NativeCloudPanel>(true, folder, NativeCloudPanel::LoadoutProvider{}, client, true);
        context_.serviceClient = std::move(client);
        return panel;
    } catch (const std::exception&) {
        // The panel shows why it cannot connect when it is opened.
        context_.serviceClient = nullptr;
        return std::make_unique<NativeCloudPanel>(true, folder, NativeCloudPanel::LoadoutProvider{}, nullptr, true);
    }
}

bool CatalogEditorGame::NeedsSignIn() const
{
    // An override decides before the scripted check, so a test that installs one gets the sign-in
    // gate even in a scripted run.
    if (cloudOverride_) return !cloudOverride_->SignedIn();
    if (ScriptedOrPreview()) return false;
    const NativeCloudPanel* panel = context_.cloudPanel.get();
    // A sign-in still in progress counts as not signed in, so typing keeps going to the panel
    // until it ends.
    return panel == nullptr || !panel->SignedIn() || panel->SigningIn();
}

void CatalogEditorGame::TextInput(char32_t character)
{
    Guarded("ESCRIBIR", [&] { RouteText(character); });
}

// The order of the tests is the precedence of the screens: the first open one takes the character,
// and moving a line changes who receives typing when two are open.
void CatalogEditorGame::RouteText(char32_t character)
{
    EditorContext& c = context_;
    const EditorModes& m = modes_;
    NativeCloudPanel* panel = c.cloudPanel.get();
    // A real window must be active and accepting input, which OnDeactivated suspends. Scripted
    // runs skip the test, as their window may not have the focus.
    if (!scriptedRun_ && !(IsActive() && c.surface && c.surface->WindowInput().Accepting())) return;
    // A hidden panel at work swallows typing, so nothing is edited under a running operation.
    if (panel != nullptr && panel->Busy() && !panel->Visible()) return;
    // The panels take UTF-16 code units; a character beyond them is not typeable there.
    const auto toPanel = [&] {
        // Without this limit the cast would cut the value to another character: U+1F600 would
        // arrive as U+F600.
        if (character <= 0xFFFF) panel->Text(static_cast<char16_t>(character));
    };
    if (NeedsSignIn()) return toPanel();
    // The film studio, the drive, the loop editor and the comparison picker type into their own
    // fields.
    if (m.driveActive) return DriveText(character);
    if (m.loopEditor) return LoopText(character);
    if (m.filmStudio) return CinemaText(character);
    if (HomePromotionsPanel* promotions = OpenPromotionsPanel()) return promotions->Text(character);
    if (m.comparisonPickerOpen) return ComparisonText(character);
    // These overlays have no text field; stopping here keeps the character from reaching the
    // screen beneath.
    if (m.readinessOpen || c.choiceDialog.IsOpen() || m.catalogReview || m.categoryPickerOpen || m.actionItemId)
        return;
    if (panel != nullptr && panel->Visible()) return toPanel();
    if (m.interiorEditorOpen) return InteriorText(character);
    // The article studio types into its own fields.
    if (m.articleStudioOpen) return ArticleText(character);
    if (m.closeConfirm) return;
    // The equipment screen and the car data form type into their own fields.
    if (m.equipmentOpen) return EquipmentText(character);
    if (m.formOpen) return MetadataText(character);
    if (m.searchActive) {
        TextEntry::TypeSearch(home_.searchQuery, character);
        // A changed search can leave fewer pages, so the list starts again at the first.
        home_.browserPage = 0;
        return;
    }
    // A negative numberField means no number is being typed, and the character is dropped.
    if (m.numberField >= 0) TextEntry::TypeNumber(modes_.numberText, modes_.replaceNumber, character);
}

void CatalogEditorGame::FileDrop(const std::vector<std::string>& files)
{
    // The film studio opens one dropped project; a body never reaches it.
    if (modes_.filmStudio) {
        if (files.size() == 1) cinema_->DroppedFile = files.front();
        return;
    }
    // One file only becomes the pending import, replacing any earlier one. Any other count imports
    // nothing and leaves a notice.
    if (files.size() == 1) context_.pendingImport = files.front();
    else if (context_.carModel) context_.carModel->Notice("Importá una carrocería GLB por vez.");
}

// A key or button released in another window may never be reported here, so every drag, sound and
// camera motion is ended now rather than resumed on return.
void CatalogEditorGame::OnDeactivated()
{
    if (context_.surface) context_.surface->WindowInput().Suspend();
    PauseCinema();
    studioCamera_.Stop();
    equipmentCamera_.Stop();
    PauseEquipmentPreview();
    StopAuthoringAudio();
    EndSlider();
    EndInteriorSlider();
    // Putting the target where the scroll stands stops the easing at once.
    interior_.interiorScroll.Target = interior_.interiorScroll.Current;
    interior_.interiorOpacityDrag = false;
    opacityDrag_ = false;
    EndStudioDrags();
    if (modes_.driveActive) {
        drive_->Engaged = false;
        IsMouseVisible(true);
    }
}

void CatalogEditorGame::OnExiting()
{
    // Running drags are closed before Recover, so the recovery copy includes their last value.
    EndSlider();
    EndInteriorSlider();
    if (context_.carModel) context_.carModel->Recover(true);
    RecoverCinema();
}

bool CatalogEditorGame::ScriptedOrPreview() const
{
    return scriptedRun_ || Properties.MigrationPreview || Properties.AuthoringPreview || Properties.CaptureCatalog;
}

bool CatalogEditorGame::Guarded(std::string_view action, const std::function<void()>& step)
{
    // A scripted or preview step that fails ends the run with its error.
    if (ScriptedOrPreview()) {
        step();
        return true;
    }
    // A failure comes back as its message: an action "ESCRIBIR" failing with "X" shows "NO SE PUDO
    // ESCRIBIR / X".
    const std::optional<std::string> failure = Failure(step);
    if (!failure) return true;
    ShowFailure("NO SE PUDO " + std::string(action) + " / " + *failure);
    return false;
}

void CatalogEditorGame::ShowFailure(const std::string& notice)
{
    // The article studio's line comes first. The home's notice is used only when neither the drive
    // nor the equipment screen is open over it; otherwise the car model gets the message, which is
    // lost if no model exists yet.
    if (modes_.articleStudioOpen) article_.studioError = notice;
    else if (modes_.catalogHomeOn && !modes_.driveActive && !modes_.equipmentOpen) context_.notice = notice;
    else if (context_.carModel) context_.carModel->Notice(notice);
}

} // namespace kitmoor
