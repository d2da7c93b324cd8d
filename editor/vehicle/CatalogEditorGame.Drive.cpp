/*
 * Runs the test drive, where the selected car can be driven with temporary parts. BeginDrive
 * copies the choice into a loadout, RebuildDrive builds renderer and audio for it, and ResetDrive
 * puts arena, camera and effects at the start. DriveFrame then handles the picker, pause and
 * buttons before StepDrive advances the simulation, and drawing reads the resulting state. The
 * drive takes over the studio's preview renderer and audio in context_, so every exit goes through
 * EndDrive, which calls RebuildModel to restore them.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "core/WeaponAim.h"
#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/DriveRules.h"
#include "editor/vehicle/DriveState.h"
#include "framework/graphics/DepthStencilState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/math/MathHelper.h"
#include "shared/render/AudioPreferences.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

constexpr Rectangle BackButton{18, 24, 304, 48};
constexpr Rectangle FactoryButton{18, 726, 304, 43};
constexpr Rectangle ResetButton{344, 733, 228, 43};
constexpr Rectangle ColliderButton{1020, 733, 236, 43};
constexpr Rectangle HomeShortcut{854, 27, 244, 40};
constexpr Rectangle LeftColumn{0, 0, 336, 800};
constexpr Rectangle Banner{494, 574, 612, 57};
constexpr Rectangle BannerText{505, 583, 590, 38};
constexpr std::string_view OpenAction = "ABRIR EL SALÓN";
constexpr int MuzzleParticles = 3;
constexpr float MuzzleSize = 1.25f;
constexpr int ImpactParticles = 8;
constexpr float ImpactSize = 5.0f;
// Seconds of flight by which smoke trails its shot. At a speed of 100 units per second it appears
// 0.9 units behind.
constexpr float SmokeLead = 0.009f;
constexpr float NearPlane = 0.1f;
constexpr float FarPlane = 180.0f;
// Width over height of the picture, about 1.65. It has to match the shape of the drive viewport,
// or the scene looks stretched.
constexpr float Aspect = 912.0f / 552.0f;
constexpr double DefaultSpin = 8.0;

// A design with layers is fed on every step with the elapsed time; one without them gets bursts at
// intervals. StepDrive makes that choice for nitro and for smoke.
bool HasLayers(const JsonNode* design) { return design != nullptr && design->Get("nativeLayers") != nullptr; }

double Spin(const JsonNode* projectile)
{
    // A missing projectile, a missing value or one that is not a number falls back to DefaultSpin.
    const JsonNode* spin = projectile ? projectile->Get("spin") : nullptr;
    return spin && spin->IsNumber() ? spin->GetDouble() : DefaultSpin;
}

} // namespace

DriveState& CatalogEditorGame::Drive() { return *drive_; }
const DriveState& CatalogEditorGame::Drive() const { return *drive_; }

// Slots are 74 apart and 66 high, which leaves a gap of 8. Slot 7 starts at 112 + 74 * 7 = 630 and
// ends at 696, above the factory button at 726. Drawing and clicks both use these rectangles.
Rectangle CatalogEditorGame::DriveSlot(int i) { return {18, 112 + 74 * i, 304, 66}; }

// ---- Opening, rebuilding and leaving -------------------------------------------------------------

void CatalogEditorGame::BeginDrive()
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    // A car or a sound that does not load leaves the studio as it was, with the notice.
    Guarded(OpenAction, [&] {
        try {
            c.carModel->RefreshCatalog();
            // The loadout is filled first because RebuildDrive composes from it and ResetDrive
            // needs the data that this produces.
            d.Loadout.emplace(DriveLoadout::Of(*c.carModel));
            d.FromArticle = false;
            d.Caption.clear();
            d.PickerSlot = -1;
            d.PickerNotice.clear();
            d.Engaged = false;
            RebuildDrive(d.Loadout->Selection());
            // Set only after everything loaded, so no frame runs on a half-built drive.
            modes_.driveActive = true;
            IsMouseVisible(true);
        } catch (const KitmoorError&) {
            // Undoes whatever was already set, then passes the error on so that Guarded can report
            // it.
            EndDrive();
            throw;
        }
    });
}

void CatalogEditorGame::RebuildDrive(const GarageSelection& selection)
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    // Everything that can fail while loading is built into locals first. The preview in use is not
    // touched until the new renderer and audio both exist.
    auto data = std::make_shared<CatalogData>(d.Loadout->Compose(selection));
    auto renderer = std::make_unique<CatalogRenderer>(GraphicsDevice(), data);
    std::unique_ptr<GameAudio> audio;
    try {
        audio = std::make_unique<GameAudio>(AudioPreferences(), data.get(), false);
    } catch (...) {
        // The renderer was built before the audio failed and nobody else owns it yet, so it is
        // released here.
        renderer->Dispose();
        throw;
    }
    if (c.previewAudio) {
        // The old audio is stopped and released along with the old renderer before the new pair
        // takes their place.
        c.previewAudio->Stop();
        c.previewAudio->Dispose();
    }
    if (c.previewRenderer) c.previewRenderer->Dispose();
    c.previewAudio = std::move(audio);
    c.previewRenderer = std::move(renderer);
    // GameAudio was given a plain pointer to this data. The shared ownership held here and in
    // d.Data keeps the data alive for it.
    c.previewData = data;
    d.Data = data;
    // The loadout records the choice only now, so after a failed load it still names the previous
    // parts.
    d.Loadout->Select(selection);
    d.Arena.UseCatalog(data);
    ResetDrive();
}

void CatalogEditorGame::ResetDrive()
{
    DriveState& d = *drive_;
    // Silences sounds of the run being dropped, such as those of an engine or a boost.
    if (context_.previewAudio) context_.previewAudio->Stop();
    d.Motion.Reset();
    // The arena is reset first; the changes below adjust its fresh state, and the camera is then
    // placed by the new position of the player.
    d.Arena.Reset();
    // The drive has no practice targets and never drops a nitro crate.
    d.Arena.Targets.clear();
    d.Arena.CrateCooldown = std::numeric_limits<float>::max();
    d.Camera.Reset(*d.Arena.Player);
    // Effects start from the same seed on each reset and use the design of the current data, so
    // d.Data must be set before. Their renderer is created once and kept.
    d.Effects = std::make_unique<CatalogEffects>(EffectDesign(*d.Data), DriveState::EffectsSeed);
    if (!d.EffectsRenderer) d.EffectsRenderer = std::make_unique<EffectsRenderer>(GraphicsDevice());
    d.NitroTimer = d.SmokeTimer = 0.0f;
}

void CatalogEditorGame::EndDrive()
{
    // Also called after a failed start, when the loadout, thumbnails or audio may not exist, so
    // each of them is tested or can be reset while empty.
    EditorContext& c = context_;
    DriveState& d = *drive_;
    modes_.driveActive = false;
    d.Engaged = false;
    d.PickerSlot = -1;
    d.PickerNotice.clear();
    d.EndRequested = false;
    if (c.previewAudio) c.previewAudio->Stop();
    IsMouseVisible(true);
    if (d.Thumbnails) d.Thumbnails->Dispose();
    d.Thumbnails.reset();
    d.Loadout.reset();
    // FromArticle is read before it is cleared, because it decides whether the article studio
    // opens again.
    if (d.FromArticle) ReopenArticleStudio();
    d.FromArticle = false;
    d.Caption.clear();
    // Comes last, with the drive fully closed, and gives the preview back to the car in the
    // editor.
    RebuildModel();
}

// ---- One frame -------------------------------------------------------------------------------------

bool CatalogEditorGame::DriveShortcut()
{
    const EditorModes& m = modes_;
    const MenuInput& input = context_.input;
    // The shortcut answers only on the catalog home with no other dialog, studio or loading
    // message over it. The return value tells the caller that the click was used.
    if (m.driveActive || !m.catalogHomeOn || m.articleStudioOpen || m.categoryPickerOpen || m.actionItemId ||
        m.closeConfirm || m.loadingMessage || !input.Click || !input.PointerPosition ||
        !HomeShortcut.Contains(*input.PointerPosition))
        return false;
    BeginDrive();
    return true;
}

void CatalogEditorGame::UpdateDrive(const MenuInput& input, const KeyboardState& keyboard, const GamePadState& pad,
                                    const MouseState& mouse, const GameTime& time)
{
    // A reset or a rebuild that fails closes the drive and gives the studio its preview back.
    Guarded(OpenAction, [&] {
        try {
            DriveFrame(input, keyboard, pad, mouse, time);
        } catch (const KitmoorError&) {
            // The same way out as in BeginDrive: close the drive first, then let Guarded report
            // the error.
            EndDrive();
            throw;
        }
    });
}

void CatalogEditorGame::DriveFrame(const MenuInput& input, const KeyboardState& keyboard, const GamePadState& pad,
                                   const MouseState& mouse, const GameTime& time)
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    IsMouseVisible(true);
    const Point window = c.surface->WindowSize();
    // Falls back to the raw mouse position when the input has no pointer of its own. It can still
    // be empty, so each use tests it.
    const std::optional<Vector2> pointer =
        input.PointerPosition ? input.PointerPosition : MenuInputReader::Pointer(mouse.X, mouse.Y, window.X, window.Y);
    // Taken before this frame's click can change it, so the scene controls know whether the car
    // was already being driven. The click that starts the drive can thus be told from a shot.
    const bool engaged = d.Engaged;
    // The mouse steers the aim only while driving, with no picker open and the window accepting
    // input.
    const bool mouseDrives = d.Engaged && d.PickerSlot < 0 && c.surface->WindowInput().Accepting();
    // Read on every frame, even a paused one, ahead of all the returns below.
    kitmoor::Controls controls =
        c.driveInput.Read(keyboard, pad, mouse, mouseDrives, d.Arena.Player->Grounded, window.X, window.Y, false);
    // Stored before any return. If a paused frame skipped this, a button held through it would
    // look newly pressed later.
    const GamePadState previousPad = std::exchange(d.PreviousPad, pad);
    const auto padPressed = [&](Buttons button) { return pad.IsButtonDown(button) && previousPad.IsButtonUp(button); };
    const auto stopAudio = [&] {
        if (c.previewAudio) c.previewAudio->Stop();
    };

    if (scriptedRun_ && d.EndRequested) return EndDrive();
    // An open picker takes all the input. The simulation stands still and its sounds are stopped.
    if (d.PickerSlot >= 0) {
        stopAudio();
        return DrivePickerInput(input);
    }
    // Only a fresh press counts. Otherwise holding Escape would pause on one frame and leave the
    // drive on the next.
    const bool escape = (keyboard.IsKeyDown(Keys::Escape) && c.previousKeyboard.IsKeyUp(Keys::Escape)) ||
                        padPressed(Buttons::Start) || padPressed(Buttons::Back);
    if ((!d.Engaged && input.CancelPressed) || escape) {
        // Two steps out: the first press pauses, and a press while paused returns to the editor.
        if (!d.Engaged) return EndDrive();
        d.Engaged = false;
        return stopAudio();
    }
    if (input.Click && pointer) {
        // Buttons are tested before the viewport, and each one ends the frame, so a click on them
        // does not also start or pause the drive.
        if (BackButton.Contains(*pointer)) return EndDrive();
        for (int slot = 0; slot < 8; ++slot)
            if (DriveSlot(slot).Contains(*pointer)) return OpenDrivePicker(slot);
        // Choosing the current car again as item 0 is what the factory equipment button does.
        if (FactoryButton.Contains(*pointer)) return ChooseDriveItem(0, d.Loadout->Selection().Vehicle);
        if (ResetButton.Contains(*pointer)) return ResetDrive();
        if (ColliderButton.Contains(*pointer)) {
            d.ShowCollider = !d.ShowCollider;
            return;
        }
        // A click on the track starts driving; a click anywhere else that is not a button pauses.
        d.Engaged = DriveRules::Viewport.Contains(*pointer);
    }
    if (!d.Engaged && input.ConfirmPressed) {
        d.Engaged = true;
        // The frame that starts driving does not step the car, so the confirm key is not also read
        // as a control.
        return;
    }
    // Paused or in the background, time does not pass: nothing below runs and the sound stops.
    // Scripted runs go on without focus.
    if (!scriptedRun_ && (!IsActive() || !d.Engaged)) return stopAudio();
    if (keyboard.IsKeyDown(Keys::R) && c.previousKeyboard.IsKeyUp(Keys::R)) ResetDrive();
    controls = DriveSceneControls(controls, pointer, engaged);
    // Scripted runs replace the player's controls with ones derived from the arena's clock, except
    // in the two smoke modes named here.
    if (scriptedRun_ && !Properties.ShowroomSmoke && !Properties.ArticleDriveSmoke)
        controls = DriveRules::Scripted(d.Arena.Elapsed, Properties.LightingSmoke);
    StepDrive(controls, static_cast<float>(time.ElapsedGameTime.TotalSeconds()), time.TotalGameTime.TotalSeconds());
}

kitmoor::Controls CatalogEditorGame::DriveSceneControls(const kitmoor::Controls& controls, std::optional<Vector2> pointer,
                                               bool engaged) const
{
    return DriveRules::Scene(controls, pointer, engaged);
}

void CatalogEditorGame::StepDrive(const kitmoor::Controls& controls, float dt, double total)
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    Vehicle& car = *d.Arena.Player;
    // The aim is set before the arena steps, so a shot fired in this step follows it. It comes
    // from the camera as the previous step left it.
    d.Arena.Aim = WeaponAim::Direction(car, d.Camera.AimYaw, d.Camera.AimPitch);
    kitmoor::Controls step = controls;
    // Whatever the player presses, the powerup control does not reach the arena.
    step.Powerup = false;
    d.Arena.Step(step, dt);
    // The camera moves after the car and so follows its new position.
    d.Camera.Step(car, step, dt, d.Arena.Elapsed);
    CatalogEffects& effects = *d.Effects;
    // Existing particles advance before the cues below add new ones, which first age on the next
    // step.
    effects.Step(dt);
    d.Motion.Step(dt, car, effects, d.Arena.MapId());

    // The cues become particles here and stay queued for the audio, which drains them.
    const EffectDesign& design = effects.Design();
    // The queue is emptied into a list first. Putting each cue back while still reading would keep
    // the loop from ending.
    std::vector<FeedbackCue> cues;
    while (std::optional<FeedbackCue> cue = d.Arena.Feedback.TryDequeue()) cues.push_back(std::move(*cue));
    for (const FeedbackCue& cue : cues) {
        switch (cue.Kind) {
        case FeedbackKind::Fire: {
            // Read from left to right: the muzzle point is turned by pitch and yaw, moved to the
            // weapon's mount on the car, then turned and moved with the car. Changing the order
            // would swing the mount around the wrong centre.
            const Matrix mount = Matrix::CreateRotationX(d.Camera.AimPitch) * Matrix::CreateRotationY(-d.Camera.AimYaw) *
                                 Matrix::CreateTranslation(d.Data->WeaponPoint) *
                                 Matrix::CreateFromQuaternion(car.Orientation) * Matrix::CreateTranslation(car.Position);
            effects.Burst(Vector3::Transform(design.Muzzle(), mount), design.Accent(), MuzzleParticles, MuzzleSize);
            break;
        }
        case FeedbackKind::Impact:
        case FeedbackKind::BodyImpact: effects.Burst(cue.Position, design.Accent(), ImpactParticles, ImpactSize); break;
        case FeedbackKind::Explosion: effects.Elimination(cue.Position); break;
        default: break;
        }
    }
    // Returned in their original order, after all of them were turned into particles.
    for (FeedbackCue& cue : cues) d.Arena.Feedback.Enqueue(std::move(cue));

    d.NitroTimer -= dt;
    d.SmokeTimer -= dt;
    const bool nitroLayers = HasLayers(design.Nitro());
    // With layers, boost effects are fed on every step; without them they wait until the timer
    // runs out. A disabled car emits none.
    if (!car.Disabled && car.Boosting && (nitroLayers || d.NitroTimer <= 0.0f)) {
        effects.Boost(effects.NitroSocket(car, *d.Data), car.Orientation, design.VisualScale(), dt);
        d.NitroTimer = DriveRules::NitroInterval(design.Nitro());
    }
    const bool smokeLayers = HasLayers(design.Projectile());
    if (smokeLayers || d.SmokeTimer <= 0.0f) {
        // With layers each shot gets this step's dt. Without them it gets a whole SmokeInterval,
        // the time that one puff stands for.
        for (const Shot& shot : d.Arena.Shots)
            effects.Smoke(shot.Position - shot.Velocity * SmokeLead, shot.HomingTarget != nullptr,
                          smokeLayers ? dt : DriveRules::SmokeInterval);
        d.SmokeTimer = DriveRules::SmokeInterval;
    }

    // Runs last, so the sound hears the cues of this same step and the camera's new position.
    if (c.previewAudio)
        c.previewAudio->Update(d.Arena.Feedback, car, true, DriveRules::ListenerRight(d.Camera.Position, d.Camera.Target),
                               total, true, c.driveInput.PadMode());
}

// ---- Drawing ---------------------------------------------------------------------------------------

Matrix CatalogEditorGame::DriveView() const
{
    return Matrix::CreateLookAt(drive_->Camera.Position, drive_->Camera.Target, Vector3::Up);
}

Matrix CatalogEditorGame::DriveProjection() const
{
    return Matrix::CreatePerspectiveFieldOfView(MathHelper::ToRadians(drive_->Camera.FieldOfView), Aspect, NearPlane,
                                                FarPlane);
}

void CatalogEditorGame::DrawDriveScene()
{
    // The loadout exists from BeginDrive to EndDrive, so this also stops drawing once the drive
    // has closed.
    if (!drive_->Loadout) return;
    DrawScenePass(DriveRules::Viewport, [this] { DrawDrive(DriveView(), DriveProjection()); });
}

void CatalogEditorGame::PrepareDriveThumbnails()
{
    if (!modes_.driveActive) return;
    // The drive's own thumbnails come before the shared ones. DrivePicture chooses in the same
    // way, so the pictures prepared here are the ones drawn.
    GarageThumbnails* thumbnails = drive_->Thumbnails ? drive_->Thumbnails.get() : context_.thumbnails.get();
    if (!thumbnails) return;
    std::vector<GarageThumbnails::Key> visible;
    for (auto& [slot, id] : DriveThumbnails()) visible.push_back({std::move(id), slot});
    const std::vector<RenderTargetBinding> bound = GraphicsDevice().GetRenderTargets();
    thumbnails->PrepareOne(visible, bound.empty() ? nullptr : bound.front().RenderTarget);
}

void CatalogEditorGame::DrawDrive(const Matrix& view, const Matrix& projection)
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    // Both are missing if the drive has not been built, and then there is no scene to draw.
    if (!c.previewRenderer || !d.Effects) return;
    CatalogRenderer& renderer = *c.previewRenderer;
    const Vehicle& car = *d.Arena.Player;
    c.primitives->CalibrationArena(d.Arena, view, projection, c.gameLight);
    renderer.Begin(view, projection, c.PreviewLight());
    if (!car.Disabled) renderer.Car(car, d.Camera.AimYaw, *c.primitives, d.Camera.AimPitch, true, d.Motion.BodyTransform);
    for (const Tombstone& tombstone : d.Arena.Tombstones)
        renderer.Tombstone(tombstone.Position, tombstone.Yaw, c.primitives.get());
    // Multiplied in double and narrowed at the end, which keeps precision in long runs. With the
    // default spin of 8, two seconds give a roll of 16.
    const auto roll = static_cast<float>(static_cast<double>(d.Arena.Elapsed) * Spin(d.Effects->Design().Projectile()));
    for (const Shot& shot : d.Arena.Shots)
        renderer.Draw("projectile", CatalogRenderer::ProjectileTransform(shot.Position, shot.Velocity, roll));
    d.EffectsRenderer->Draw(*d.Effects, view, projection);
    if (d.ShowCollider && !car.Disabled) {
        c.primitives->Begin(view, projection, std::nullopt);
        // The depth state is copied, changed and put back. Without depth testing the collider
        // shows through the car body, and later drawing keeps the state it expects.
        const kitmoor::DepthStencilState depth = GraphicsDevice().DepthStencilState;
        GraphicsDevice().DepthStencilState = DepthStencilState::None;
        c.primitives->Collider(car);
        GraphicsDevice().DepthStencilState = depth;
    }
}

void CatalogEditorGame::DrawDriveUi()
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    NativeUi& ui = *c.ui;
    // Needs a loadout, so it may be called only while the drive is open.
    const GarageSelection& selection = d.Loadout->Selection();
    const GarageCatalog& catalog = d.Loadout->Catalog();
    const Point window = c.surface->WindowSize();
    const std::optional<Vector2> pointer = MenuInputReader::Pointer(c.mouse.X, c.mouse.Y, window.X, window.Y);
    const auto hovered = [&](Rectangle r) { return pointer && r.Contains(*pointer); };

    ui.Panel(LeftColumn, EditorPalette::StudioDark, 0);
    ui.Button(BackButton, "VOLVER AL EDITOR", hovered(BackButton), false, true);
    Text("EQUIPAMIENTO · TOCÁ PARA CAMBIAR", 20, 89, 11, EditorPalette::Focus);
    for (int slot = 0; slot < 8; ++slot) {
        const Rectangle r = DriveSlot(slot);
        ui.Panel({r.X - 1, r.Y - 1, r.Width + 2, r.Height + 2}, EditorPalette::Frame, 11);
        ui.Panel(r, EditorPalette::Fill, 10);
        // With no picture ready, the frame and texts are drawn and the space stays empty.
        if (Texture2D* picture = DrivePicture(slot, selection.At(slot)))
            c.spriteBatch->Draw(*picture, Rectangle(r.X + 5, r.Y + 7, 76, 52), Color::White);
        Text(DriveState::SlotLabels[static_cast<std::size_t>(slot)], static_cast<float>(r.X + 87),
             static_cast<float>(r.Y + 11), 10, EditorPalette::Focus);
        Text(DriveItemName(catalog, slot, selection.At(slot)), static_cast<float>(r.X + 87), static_cast<float>(r.Y + 29),
             16, EditorPalette::Light);
        Text(">", static_cast<float>(r.X + r.Width - 18), static_cast<float>(r.Y + 28), 16, EditorPalette::Muted);
    }

    Text("SALÓN DE PRUEBA", 344, 27, 32, EditorPalette::Light, true);
    // The usual note says the combination is temporary; a caption, when set, takes its place in
    // the focus colour.
    if (d.Caption.empty())
        Text("Combinación temporal · tus artículos y borradores se conservan", 345, 73, 14, EditorPalette::Muted, false, 880);
    else
        Text(d.Caption, 345, 73, 14, EditorPalette::Focus, false, 880);
    if (!d.Engaged) {
        ui.Panel(Banner, EditorPalette::Dark * 0.9f, 10);
        Center("CLIC EN LA PISTA O ENTER PARA CONDUCIR", BannerText, 21, EditorPalette::Accent, true);
    }
    Text("WASD: manejar · Espacio: saltar · Shift: nitro · X: frenar", 344, 674, 16, EditorPalette::Light, false, 910);
    Text("Clic: disparar · Botón derecho: apuntar · K: explosión y lápida", 344, 699, 15, EditorPalette::Muted, false, 910);
    ui.Button(ResetButton, "REINICIAR PISTA · R", hovered(ResetButton), false, true);
    Text(d.Engaged ? "Esc: pausar y elegir piezas" : "Pausado · Esc: volver al editor", 590, 748, 16, EditorPalette::Focus,
         false, 415);
    ui.Button(ColliderButton, d.ShowCollider ? "OCULTAR COLISIÓN" : "VER COLISIÓN", hovered(ColliderButton), false, true);
    ui.Button(FactoryButton, "EQUIPO DE FÁBRICA", hovered(FactoryButton), false, true);
    Text("También podés conducir con mando.", 345, 782, 11, EditorPalette::Muted);
    if (!d.PickerNotice.empty()) Text(d.PickerNotice, 345, 78, 12, EditorPalette::Error, false, 900);
}

Texture2D* CatalogEditorGame::DrivePicture(int slot, std::string_view id)
{
    // Slot 7 has a fixed picture of its own, whichever item is chosen; the others come from the
    // thumbnails.
    if (slot == 7) return EngineThumbnailTexture();
    GarageThumbnails* thumbnails = drive_->Thumbnails ? drive_->Thumbnails.get() : context_.thumbnails.get();
    return thumbnails ? thumbnails->Get(slot, id) : nullptr;
}

std::string CatalogEditorGame::DriveItemName(const GarageCatalog& catalog, int slot, std::string_view id)
{
    // An id that the catalog lacks, or an item without a text name, is shown by its id, so the row
    // is not left blank.
    if (!catalog.Contains(slot, id)) return std::string(id);
    const JsonNode* name = catalog.Item(slot, id).Get("name");
    return name && name->IsString() ? name->GetString() : std::string(id);
}

} // namespace kitmoor
