/*
 * Builds the preview of the car being edited, frames it for the studio camera, offers preset views
 * of equipment and article models, and turns mouse movement into drags. A rebuild composes one
 * data object, hands it to the renderer and the sound, and keeps it as previewData, which later
 * draft edits change in place. Framing starts from the renderer's mesh bounds, so a rebuild has to
 * come before it. Each studio frame first continues the drags under way, then stops early if
 * another mode holds the pointer, and only after that lets the scrollbar and camera react.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "framework/graphics/GraphicsDevice.h"
#include "shared/render/AudioPreferences.h"
#include "support/Errors.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr Rectangle EquipmentViews{324, 466, 184, 36};
constexpr Rectangle ArticleViews{18, 547, 184, 36};
constexpr Rectangle EquipmentResetButton{516, 466, 64, 36};
// Zero-based position of "Encuadrar" in the rows of HandleViewerViews; moving that row means
// changing this value too.
constexpr int FrameRow = 4;

} // namespace

// ---- The preview of the selected car ---------------------------------------------------------------

void CatalogEditorGame::RebuildModel()
{
    EditorContext& c = context_;
    if (!c.carModel) return;
    if (!studio_.guides) studio_.guides = std::make_unique<EditorGuides>(GraphicsDevice());
    auto data = std::make_shared<CatalogData>(c.carModel->Compose());
    // The new data and renderer are built before the old renderer is disposed, so an exception
    // from either leaves the previous preview in place.
    auto renderer = std::make_unique<CatalogRenderer>(GraphicsDevice(), data);
    if (c.previewRenderer) c.previewRenderer->Dispose();
    c.previewRenderer = std::move(renderer);
    c.previewData = data;
    data->Apply(c.previewVehicle);
    // Set after Apply, so the previewed car stands at the origin whatever position it had before.
    c.previewVehicle.Position = Vector3::Zero;
    CloseComparisonOf(c.carModel->Selection().Vehicle);
    Reframe();
    // Scripted runs take the defaults, so stored settings cannot change their mouse input. Only
    // the two mouse settings are read from this object; the sound below gets default preferences
    // either way.
    const AudioPreferences preferences = scriptedRun_ ? AudioPreferences() : AudioPreferences::Load();
    if (c.previewAudio) {
        c.previewAudio->Stop();
        c.previewAudio->Dispose();
    }
    // Cleared before the attempt, so a failed load leaves a null pointer that the checks here and
    // in ReleasePreview skip, not an object already disposed.
    c.previewAudio.reset();
    try {
        c.previewAudio = std::make_unique<GameAudio>(AudioPreferences(), data.get(), false);
    } catch (const KitmoorError& failure) {
        // The studio plays no sound: a car whose sound set does not load can still be edited.
        c.carModel->Notice(std::string("NO SE PUDO CARGAR EL SONIDO / ") + failure.what());
    }
    c.driveInput.MouseSensitivity = preferences.MouseSensitivity;
    c.driveInput.InvertMouseY = preferences.InvertMouseY;
    if (modes_.equipmentOpen) RebuildEquipmentPreview();
}

// Carries unsaved calibration edits into the existing preview without composing again. The order
// matters: the calibration changes previewData first, and the vehicle is then updated from it.
// Does nothing until RebuildModel has run, and leaves the camera framing alone.
void CatalogEditorGame::ApplyDraft()
{
    EditorContext& c = context_;
    if (!c.carModel || !c.previewData) return;
    c.carModel->Document().Current().Apply(*c.previewData);
    c.previewData->Apply(c.previewVehicle);
}

// Every step checks for null, so this can run twice or before any preview exists; the next
// RebuildModel creates the guides again.
void CatalogEditorGame::ReleasePreview()
{
    EditorContext& c = context_;
    // The sound was given a bare pointer to previewData, which does not keep the data alive, so it
    // is stopped and destroyed before the data is released.
    if (c.previewAudio) {
        c.previewAudio->Stop();
        c.previewAudio->Dispose();
    }
    c.previewAudio.reset();
    if (c.previewRenderer) c.previewRenderer->Dispose();
    c.previewRenderer.reset();
    c.previewData.reset();
    if (studio_.guides) studio_.guides->Dispose();
    studio_.guides.reset();
}

// Gathers the boxes of the body, the wheels placed at their mounts and, only while it is shown,
// the cannon. Without a renderer the result is a default box.
BoundingBox CatalogEditorGame::PreviewBounds() const
{
    const CatalogRenderer* renderer = context_.previewRenderer.get();
    if (renderer == nullptr) return {};
    const CatalogData& data = renderer->Data();
    std::vector<StudioCamera::PlacedBounds> wheels;
    for (const WheelMount& mount : data.Wheels)
        wheels.push_back({renderer->MeshBounds(mount.Mesh), mount.Transform(0.0f, 0.0f)});
    std::optional<BoundingBox> cannon;
    if (studio_.showCannon) cannon = renderer->MeshBounds("cannon");
    return StudioCamera::PreviewBounds(renderer->MeshBounds("body"), wheels, cannon, data.WeaponPoint);
}

void CatalogEditorGame::Reframe()
{
    BoundingBox b = PreviewBounds();
    if (context_.carModel) {
        const VehicleCalibration& calibration = context_.carModel->Document().Current();
        // The calibration box reaches half its size to each side of its centre: a size of 2 around
        // 0.5 spans -0.5 to 1.5. Merging it keeps the whole box in view even where it extends past
        // the meshes.
        const Vector3 half = calibration.Size * 0.5f;
        b = BoundingBox::CreateMerged(b, BoundingBox(calibration.Center - half, calibration.Center + half));
    }
    // The interior editor frames the edited car alone; elsewhere the comparison scene may widen
    // the box.
    if (!modes_.interiorEditorOpen) b = ComparisonSceneBounds(b);
    studio_.camera.Reframe(b);
}

void CatalogEditorGame::ViewPreset(int id)
{
    if (studio_.camera.ApplyPreset(id)) Reframe();
}

// ---- The viewer views selector of the equipment screen and the article studio ---------------------

bool CatalogEditorGame::ViewerViewsVisible() const
{
    if (!LightingVisible() || modes_.driveActive) return false;
    if (modes_.equipmentOpen) return true;
    // A sound or a pack has no model to turn.
    return modes_.articleStudioOpen && ArticleKind() != "sound" && ArticleKind() != "pack";
}

Rectangle CatalogEditorGame::ViewerViewsBounds() const { return modes_.equipmentOpen ? EquipmentViews : ArticleViews; }

// The reset button counts whenever the equipment screen is open, even while the views selector is
// hidden.
bool CatalogEditorGame::OverViewerControls(Vector2 point) const
{
    if (OverLighting(point.X, point.Y)) return true;
    if (ViewerViewsVisible() && ViewerViewsBounds().Contains(point)) return true;
    return modes_.equipmentOpen && EquipmentResetButton.Contains(point);
}

// Returns true only when the click opened the dialog; any other input leaves both cameras
// untouched.
bool CatalogEditorGame::HandleViewerViews(const MenuInput& input)
{
    if (!LightingEnabled() || !ViewerViewsVisible()) return false;
    if (!input.Click || !input.PointerPosition || !ViewerViewsBounds().Contains(*input.PointerPosition)) return false;
    equipmentCamera_.Stop();
    studioCamera_.Stop();
    // The row index goes straight to ApplyViewerPreset, so this order must match its cases.
    const std::vector<UiChoice> rows{{"Frontal ¾", ""},
                                     {"Lateral", ""},
                                     {"Trasera ¾", ""},
                                     {"Superior", ""},
                                     {"Encuadrar", "Centra el modelo y conserva la orientación."}};
    // The camera is picked when a row is chosen, not when the dialog opens, so it follows the
    // screen open at that moment.
    const auto choose = [this](int row) {
        ApplyViewerPreset(modes_.equipmentOpen ? equipmentCamera_ : studioCamera_, row);
    };
    context_.choiceDialog.Open("VISTA DEL MODELO", "La cámara y la iluminación solo cambian la vista previa.", rows,
                               -1, choose);
    return true;
}

// The angles are radians. The side view is a quarter turn, and the rear view is the front one
// turned half round: -0.65 + 3.1415927 = 2.4915929. The top view's 1.4 stops just short of a right
// angle. An index outside the rows changes nothing.
void CatalogEditorGame::ApplyViewerPreset(StudioOrbitCamera& camera, int index)
{
    switch (index) {
    case 0: camera.LookFrom(-0.65f, 0.55f); break;
    case 1: camera.LookFrom(1.5707964f, 0.0f); break;
    case 2: camera.LookFrom(2.4915929f, 0.55f); break;
    case 3: camera.LookFrom(0.0f, 1.4f); break;
    case FrameRow: camera.Frame(); break;
    default: break;
    }
}

void CatalogEditorGame::DrawViewerViews()
{
    if (!ViewerViewsVisible() || modes_.formOpen || modes_.closeConfirm) return;
    context_.ui->SelectField(ViewerViewsBounds(), "VISTAS DEL MODELO", false);
}

// ---- Pointer drags of the car studio ---------------------------------------------------------------

void CatalogEditorGame::StudioFrame()
{
    EditorContext& c = context_;
    const EditorModes& m = modes_;
    const MenuInput& input = c.input;
    const Point window = c.surface->WindowSize();
    // Drags need the pointer on every frame, not just on clicks. While it is empty, a held drag
    // keeps its last value.
    const std::optional<Vector2> pointer = MenuInputReader::Pointer(c.mouse.X, c.mouse.Y, window.X, window.Y);
    const bool leftDown = c.mouse.LeftButton == ButtonState::Pressed;
    const bool rightDown = c.mouse.RightButton == ButtonState::Pressed;
    const bool click = input.Click && input.PointerPosition;

    // Ends any scrolling still gliding towards its target, so the rows stay still under the click.
    if (click && InspectorLayout::InspectorArea.Contains(*input.PointerPosition))
        inspector_.layout.Scroll.Target = inspector_.layout.Scroll.Current;

    // These drags follow the real mouse, whose released button would end a slider that a script is
    // holding, so scripted runs skip them.
    if (!scriptedRun_) {
        if (m.sliderField >= 0) {
            // The button is checked before the pointer, so a release ends the drag even when there
            // is no pointer position.
            if (!leftDown) EndSlider();
            else if (pointer) Slide(pointer->X);
        }
        if (opacityDrag_) {
            if (!leftDown) opacityDrag_ = false;
            else if (pointer) SetOpacity(pointer->X);
        }
        if (inspector_.thumbDrag) {
            if (!leftDown) inspector_.thumbDrag = false;
            else if (pointer) ThumbScroll(pointer->Y);
        }
        InteriorDrags(leftDown, pointer, c.wheelDelta);
    }
    const bool rightClick = rightDown && c.previousMouse.RightButton != ButtonState::Pressed;
    if (m.comparisonShown && rightClick && pointer && Hit(ControlId::Compare, *pointer)) HideComparison();

    // While one of these holds the pointer, no scrollbar or camera drag starts and the wheel does
    // nothing. A drag flag cleared above no longer blocks this same frame.
    if (m.categoryPickerOpen || m.catalogHomeOn || m.numberField >= 0 || m.interiorField >= 0 || m.sliderField >= 0 ||
        m.interiorSlider >= 0 || m.closeConfirm || m.formOpen || m.equipmentOpen || opacityDrag_ ||
        inspector_.thumbDrag || interior_.interiorOpacityDrag)
        return;

    if (!m.interiorEditorOpen && click && inspector_.layout.MaxScroll() > 0.0f &&
        EditorControls::ScrollTrack.Contains(*input.PointerPosition)) {
        const Rectangle thumb = ScrollThumb();
        const float y = input.PointerPosition->Y;
        // Remembers where the thumb was taken, so it does not jump: with its top at 200, a press
        // at 215 stores 15. A press elsewhere on the track stores half the height, which centres
        // the thumb on the pointer.
        inspector_.thumbGrab = thumb.Contains(*input.PointerPosition) ? y - static_cast<float>(thumb.Y)
                                                                      : static_cast<float>(thumb.Height) / 2.0f;
        inspector_.thumbDrag = true;
        ThumbScroll(y);
    }

    const bool leftPress = leftDown && c.previousMouse.LeftButton != ButtonState::Pressed;
    const bool rightPress = rightDown && c.previousMouse.RightButton != ButtonState::Pressed;
    const bool onScene = pointer && ScenePointer(pointer->X, pointer->Y);
    const auto& parameters = GraphicsDevice().PresentationParameters();
    // The smaller ratio to a 1280 by 800 layout wins: a 1920 by 1000 back buffer gives min(1.5,
    // 1.25) = 1.25.
    const float scale = std::min(static_cast<float>(parameters.BackBufferWidth) / 1280.0f,
                                 static_cast<float>(parameters.BackBufferHeight) / 800.0f);
    // Only a press on the scene is reported as a press, while the held state is passed wherever
    // the pointer is, so a drag can go on after leaving the scene.
    studio_.camera.Drag(leftDown, leftPress && onScene, rightDown, rightPress && onScene,
                        static_cast<float>(c.mouse.X - c.previousMouse.X),
                        static_cast<float>(c.mouse.Y - c.previousMouse.Y), scale);

    if (!pointer) return;
    // The wheel serves one target per frame, and the inspector comes first.
    if (InspectorLayout::InspectorArea.Contains(*pointer)) ScrollInspector(c.wheelDelta, pointer->X, pointer->Y);
    else if (onScene) studio_.camera.Wheel(c.wheelDelta);
}

// Slider, opacity and interior drags have their own flags and are not ended here.
void CatalogEditorGame::EndStudioDrags()
{
    studio_.camera.EndDrags();
    inspector_.thumbDrag = false;
}

} // namespace kitmoor
