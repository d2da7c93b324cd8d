/*
 * Checks that the game and studio lights change what they should and nothing else, first by
 * comparing rendered images and then by using the selector across the editor. LightingCheck draws
 * the same car and course under different lights, and Run compares the results. LightingSmokeInput
 * starts with those renders, then visits the car, interior, equipment, drive and article views.
 * The choice lives in the shared context's gameLight, so each view must inherit what the last one
 * left. A returned click takes effect after the step, and later steps check it.
 */
#include "core/Controls.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/LightingRenders.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/match/Arena.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/GarageThumbnails.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Errors.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

// No frame limit: every step acts once.
constexpr ScriptedGate Gate{"WC"};
// Steps 0 to 8 have their own case and 9 falls to the default.
constexpr int LastStep = 9;
constexpr std::string_view Tag = "LIGHTING_UI";
constexpr std::string_view GpuPass = "LIGHTING_GPU_PASS: game/garage pixel parity, distinct studio light, fixed game "
                                     "thumbnails and lit calibration course.";
constexpr std::string_view UiPass = "LIGHTING_UI_PASS: default, car/interior/equipment/article/drive continuity, "
                                    "clicks, L, camera isolation, modal/text guards, unchanged calibration.";

constexpr int Side = 240;
constexpr Color Background{23, 23, 41};
// Thresholds for the shipped "super-muscle" and course.
constexpr int StudioChange = 400;
constexpr int CourseChange = 500;
constexpr float Second = 1.0f / 60.0f;

[[noreturn]] void Fail(std::string_view message) { throw IoError("LIGHTING_GPU: " + std::string(message)); }

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

// The renders share one target and the camera on the car preview's bounds.
class LightingCheck {
public:
    // Needs a loaded car preview and throws without one. The eye sits one box diagonal from the
    // centre, so a box of 3 by 4 by 0 is seen from 5 units away, and larger cars are framed from
    // further back.
    explicit LightingCheck(CatalogEditorGame& game)
        : context_(game.Context()), check_(game.GraphicsDevice(), Side, Side),
          projection_(Matrix::CreatePerspectiveFieldOfView(0.7f, 1.0f, 0.03f, 200.0f))
    {
        if (!context_.previewRenderer) throw InvalidOperationError("No car preview to light.");
        const BoundingBox bounds = GarageThumbnails::Bounds(*context_.previewRenderer);
        const Vector3 centre = (bounds.Min + bounds.Max) * 0.5f;
        const Vector3 eye = centre + Vector3::Normalize({-1.0f, 0.6f, -1.0f}) * (bounds.Max - bounds.Min).Length();
        view_ = Matrix::CreateLookAt(eye, centre, Vector3::UnitY);
    }

    // Before the device comes back, the game light.
    ~LightingCheck() { context_.gameLight = true; }
    // A copy's destructor would also write gameLight, switching the light while the other object
    // was still drawing.
    LightingCheck(const LightingCheck&) = delete;
    LightingCheck& operator=(const LightingCheck&) = delete;

    // Callable only on a temporary, so the destructor puts the game light back as soon as the call
    // ends, even when Fail throws.
    LightingImages Run() &&
    {
        LightingImages images;
        images.Game = Render(true, false, false, false);
        images.Studio = Render(false, false, false, false);
        images.Garage = Render(true, true, false, false);
        // Garage and thumbnail must match the game image exactly, while a change of light must
        // alter at least a set amount. The thumbnail is drawn with studio light chosen, so a match
        // shows that the forced game light won.
        if (Changed(images.Game, images.Garage) != 0) Fail("game preview differs from garage");
        if (Changed(images.Game, images.Studio) < StudioChange) Fail("selector did not change model lighting");
        images.Thumbnail = Render(false, false, true, false);
        if (Changed(images.Game, images.Thumbnail) != 0) Fail("studio preference leaked into thumbnail");
        images.CourseGame = Render(true, false, false, true);
        images.CourseStudio = Render(false, false, false, true);
        if (Changed(images.CourseGame, images.CourseStudio) < CourseChange) Fail("course did not respond to lighting");
        return images;
    }

private:
    // Everything but the light is the same between two images of one subject, so a difference can
    // only come from the lighting. With course set, garage and forceGame have no effect.
    std::vector<Color> Render(bool gameLight, bool garage, bool forceGame, bool course)
    {
        context_.gameLight = gameLight;
        check_.Bind();
        check_.Device().Clear(Background);
        if (course) {
            // About 40.8 units from the origin, well inside the shared projection's far plane of
            // 200.
            const Matrix view = Matrix::CreateLookAt({20.0f, 22.0f, 28.0f}, Vector3::Zero, Vector3::UnitY);
            context_.primitives->CalibrationArena(course_, view, projection_, gameLight);
        } else {
            // The garage's own rig, else the preview's choice, a picture's forced game light included.
            const std::optional<std::string_view> light =
                garage ? std::optional<std::string_view>(GarageThumbnails::Lighting) : context_.PreviewLight(forceGame);
            CatalogRenderer& renderer = *context_.previewRenderer;
            renderer.Begin(view_, projection_, light);
            renderer.CalibrationPreview(true, true, true, std::nullopt, std::nullopt, 1.0f, 0.0f);
        }
        check_.Unbind();
        return check_.Pixels();
    }

    EditorContext& context_;
    RenderCheck check_;
    const Matrix projection_;
    Matrix view_;
    kitmoor::Arena course_;
};

} // namespace

LightingImages LightingRenders(CatalogEditorGame& game) { return LightingCheck(game).Run(); }

void CatalogEditorGame::LightingGpuTests()
{
    LightingRenders(*this);
    SuiteRun::Pass(GpuPass);
}

MenuInput CatalogEditorGame::LightingSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    const auto choose = [this](bool game) { return ScriptedRun::Click(LightingOption(game)); };
    // The counter is consumed before the step runs, so unlike a step that waits, none of these is
    // repeated.
    const int step = ScriptedRun::Consume(scripted_->lightingStep);
    if (step > LastStep) return MenuInput();
    switch (step) {
    case 0:
        Check(c.gameLight, "default must be game");
        // The car must be selected and its model rebuilt before the render tests, which use the
        // preview renderer and thresholds meant for this car.
        c.carModel->Select("super-muscle");
        RebuildModel();
        modes_.catalogHomeOn = false;
        LightingGpuTests();
        TransparencyGpuTests();
        c.pendingCapture = "car-game";
        return MenuInput();
    case 1: c.pendingCapture = "car-studio"; return choose(false);
    case 2: {
        Check(!c.gameLight, "selector did not change light");
        const Vector2 centre = ScriptedRun::Centre(LightingBounds());
        Check(!ScenePointer(centre.X, centre.Y), "selector rotates car");
        // Copied by value, so the comparison below sees the calibration as it was before the light
        // was switched.
        const VehicleCalibration recorded = c.carModel->Document().Current();
        // Each guard is raised, tested and lowered before the next, so a refusal can only come
        // from the one under test. The shortcut is then tried with none raised and must work.
        modes_.numberField = 400;
        const bool typing = HandleLighting(MenuInput(), true);
        Check(!typing && !c.gameLight, "shortcut active during numeric input");
        modes_.numberField = -1;
        modes_.formOpen = true;
        const bool modal = HandleLighting(choose(true), false);
        Check(!modal, "click leaked through modal");
        modes_.formOpen = false;
        const bool key = HandleLighting(MenuInput(), true);
        Check(key && c.gameLight, "L shortcut did not switch");
        Check(c.carModel->Document().Current() == recorded && !c.carModel->CurrentDirty(), "lighting dirtied document");
        OpenInteriorEditor();
        c.pendingCapture = "interior-game";
        return MenuInput();
    }
    case 3:
        CloseInteriorEditor();
        OpenVehicleEquipment();
        c.pendingCapture = "equipment-game";
        return MenuInput();
    case 4: c.pendingCapture = "equipment-studio"; return choose(false);
    case 5: {
        const float yaw = equipmentCamera_.Yaw;
        const Vector2 centre = ScriptedRun::Centre(LightingBounds());
        UpdateEquipmentCamera(120.0f, Second, centre, true, false, true);
        // The pointer moves 20 pixels each way from the selector's centre with the flags
        // unchanged, and neither yaw nor zoom may follow.
        UpdateEquipmentCamera(0.0f, Second, centre + Vector2(20.0f, 20.0f), true, false, true);
        Check(equipmentCamera_.Yaw == yaw && equipmentCamera_.Zoom.Target == 1.0f, "selector moved equipment camera");
        equipmentCamera_.Stop();
        CloseVehicleEquipment();
        BeginDrive();
        // Ninety steps of 1/60 make 1.5 seconds of driving within one call, with the time passed
        // in running from 0 to 89/60.
        for (int i = 0; i < 90; ++i) StepDrive(kitmoor::Controls{}, Second, i / 60.0);
        c.pendingCapture = "drive-studio";
        return MenuInput();
    }
    case 6:
        // Studio light was chosen in the equipment view two steps earlier and must have survived
        // closing it and starting the drive.
        Check(!c.gameLight, "drive lost selection");
        c.pendingCapture = "drive-game";
        return choose(true);
    case 7:
        Check(c.gameLight, "article lost selection");
        EndDrive();
        // Built over the car model's own local folder, and given a wheel to edit before the studio
        // is entered.
        articleWorkspace_ = std::make_unique<ArticleWorkspace>(c.carModel->LocalStore().DirectoryPath(), garageFolder_);
        articleWorkspace_->Create("wheel");
        EnterArticleStudio();
        c.pendingCapture = "article-game";
        return MenuInput();
    case 8: c.pendingCapture = "article-studio"; return choose(false);
    default: {
        // With a text entry open, L must count as typing. The studio light chosen in step 8
        // therefore has to remain.
        OpenArticleEntry("name", "Wheel");
        const bool typing = HandleLighting(MenuInput(), true);
        Check(!typing && !c.gameLight, "shortcut active during text input");
        CloseArticleEntry();
        SuiteRun::Pass(UiPass);
        Exit();
        return MenuInput();
    }
    }
}

} // namespace kitmoor
