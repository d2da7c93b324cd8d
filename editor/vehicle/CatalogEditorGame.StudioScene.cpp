/*
 * Draws the car calibration screen: the 3D preview with its floor grid, shadow, guides and
 * reference, and the 2D controls that go with it. Both halves read the same show flags, opacity
 * and camera, so a checkbox and the part of the model it governs agree. Interior mode swaps the
 * body guides for interior ones in the scene and hands the whole interface to DrawInteriorUi.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "framework/graphics/BasicEffect.h"
#include "support/Numbers.h"

#include <cmath>
#include <string>

namespace kitmoor {

namespace {

using Palette = EditorPalette;

constexpr Rectangle HeaderBand{0, 0, 1280, 84};
constexpr Rectangle SwitchesBox{18, 721, 445, 56};
constexpr Rectangle ViewsBox{475, 721, 429, 56};
constexpr float ShadowStrength = 0.38f;

} // namespace

// ---- The 3D scene ----------------------------------------------------------------------------------

void CatalogEditorGame::DrawStudioScene()
{
    EditorContext& c = context_;
    CatalogRenderer* renderer = c.previewRenderer.get();
    // Without a renderer or guides nothing is drawn, not even the grid, so the later uses of both
    // need no check of their own.
    if (renderer == nullptr || !studio_.guides) return;
    const StudioCamera::ViewMatrices m = studio_.camera.Matrices();
    const std::optional<std::string_view> light = c.PreviewLight();
    c.primitives->Begin(m.View, m.Projection, std::nullopt);
    renderer->Begin(m.View, m.Projection, light);
    // Set after Begin, so that fog is off for the preview even if Begin turns it on.
    renderer->Effect().FogEnabled = false;
    studio_.guides->Grid(m.View, m.Projection);
    const BoundingBox body = renderer->MeshBounds("body");
    // The shadow takes its footprint from the body mesh: X from -0.9 to 0.9 gives a width of 1.8.
    // The 0.001 lifts it just clear of the y = 0 plane. Hiding the body drops the shadow too.
    if (studio_.showBody)
        c.primitives->SoftShadow({0.0f, 0.001f, 0.0f}, {body.Max.X - body.Min.X, 0.01f, body.Max.Z - body.Min.Z}, 0.0f,
                                 ShadowStrength);
    const bool interiors = modes_.interiorEditorOpen;
    // Interior mode leaves out the cannon whatever its switch says, and passes an extra 1.0 that
    // is otherwise unset; body and wheels still follow their switches.
    renderer->CalibrationPreview(studio_.showBody, studio_.showWheels, !interiors && studio_.showCannon, std::nullopt,
                                 interiors ? std::optional<float>(1.0f) : std::nullopt, opacity_);
    if (!interiors)
        studio_.guides->Draw(m.View, m.Projection, renderer->Data(), body, showCollider_, studio_.showGuides,
                             studio_.guidesThrough);
    const std::optional<InteriorBox> box = SelectedInterior();
    if (interiors && interior_.interiorGuides && box) {
        const VehicleCalibration& calibration = c.carModel->Document().Current();
        studio_.guides->Interior(m.View, m.Projection, *box, InteriorEditor::InteriorsOf(calibration),
                                 InteriorEditor::BodyOf(calibration));
    }
    DrawReference(m.View, m.Projection, light);
}

// ---- The car screen's interface --------------------------------------------------------------------

void CatalogEditorGame::DrawEditorUi()
{
    if (modes_.interiorEditorOpen) return DrawInteriorUi();
    NativeUi& ui = *context_.ui;
    EditorWorkspace& cars = *context_.carModel;
    const std::string& id = cars.Selection().Vehicle;

    ui.Panel(HeaderBand, Palette::StudioFill, 0);
    StudioButton(ControlId::BackToCatalog, "< CATÁLOGO", false, false, true);
    Text("KITMOOR / AUTOS", 192.0f, 18.0f, 10.0f, Palette::Focus);
    Text(cars.Catalog().ItemName(0, id).value_or(id), 192.0f, 35.0f, 28.0f, Palette::Light, true, 290.0f);
    DrawSaveState(192.0f, 68.0f, 540.0f);

    // The loading button replaces the save button only while the panel works out of sight; with no
    // panel, or a visible one, the normal button stays. Frame 90 gives an animation time of 1.5.
    const bool cloudBusy = context_.cloudPanel && context_.cloudPanel->Busy() && !context_.cloudPanel->Visible();
    if (cloudBusy) ui.LoadingButton(Bounds(ControlId::SaveCar), "GUARDANDO", static_cast<double>(frame_) / 60.0);
    else StudioButton(ControlId::SaveCar, SaveLabel(), true, false, true);
    StudioButton(ControlId::TestDrive, "PROBAR EN SALÓN", false, false, true);
    if (cars.Catalog().LocalVehicleOf(id) != nullptr)
        StudioButton(ControlId::CarData, "DATOS DEL AUTO", false, false, true);
    StudioButton(ControlId::Equipment, "EQUIPAMIENTO", false, false, true);
    StudioButton(ControlId::GroundBody, "APOYAR EN PISO", false, false, true);
    StudioButton(ControlId::Compare, "COMPARAR AUTO", false, false, true);
    StudioButton(ControlId::Duplicate, "DUPLICAR", false, false, true);
    // Read once and compared by five buttons, one here and four in the lower views box, so at most
    // one of them is highlighted.
    const StudioView view = studio_.camera.ViewMode;
    StudioButton(ControlId::ViewFront, "FRONTAL", false, view == StudioView::Front, true);
    StudioButton(ControlId::InteriorEditor, "CHASIS E INTERIORES", false, false, true);

    if (showCollider_) DrawHeightCard();
    DrawComparisonToolbar();

    Text("Arrastrá: girar · Botón derecho: desplazar · Rueda: zoom", 280.0f, 704.0f, 10.0f, Palette::Muted, false,
         610.0f);

    Framed(SwitchesBox, Palette::StudioFill, Palette::Frame, 9);
    CheckBox(ControlId::ShowBody, "Carrocería", studio_.showBody);
    CheckBox(ControlId::ShowWheels, "Ruedas", studio_.showWheels);
    CheckBox(ControlId::ShowGuides, "Guías", studio_.showGuides);
    CheckBox(ControlId::ShowCollider, "Collider", showCollider_);
    // The divider and the opacity label use screen positions, not offsets from SwitchesBox, so
    // moving the box means moving them too.
    ui.Panel({317, 733, 1, 31}, Palette::Frame, 0);
    Text("Opacidad  " + Numbers::Format(opacity_ * 100.0f, "0") + "%", 329.0f, 731.0f, 9.0f, Palette::Muted);
    const Rectangle knob = Bounds(ControlId::BodyOpacity);
    ui.Panel({knob.X, knob.Y + 28, knob.Width, 3}, Palette::Frame, 0);
    // Taking 8 off the width stops the knob short of the right end: with a width of 108, opacity
    // 0.5 puts kx 50 past the left edge and 1.0 puts it at 100. The two squares, 10 and 6 wide,
    // are both centred on kx.
    const int kx = knob.X + static_cast<int>(std::trunc(static_cast<float>(knob.Width - 8) * opacity_));
    ui.Panel({kx - 5, knob.Y + 24, 10, 10}, Palette::Accent * 0.35f, 0);
    ui.Panel({kx - 3, knob.Y + 26, 6, 6}, Palette::Accent, 0);

    Framed(ViewsBox, Palette::StudioFill, Palette::Frame, 9);
    StudioButton(ControlId::ViewThreeQuarter, "FRONTAL ¾", false, view == StudioView::Orbit, true);
    StudioButton(ControlId::ViewSide, "LATERAL", false, view == StudioView::Side, true);
    StudioButton(ControlId::ViewRearThreeQuarter, "TRASERA ¾", false, view == StudioView::RearThreeQuarter, true);
    StudioButton(ControlId::ViewTop, "SUPERIOR", false, view == StudioView::Top, true);
    StudioButton(ControlId::FrameCar, "ENCUADRAR", false, false, true);

    DrawInspectorPanel();
    // Undo and redo are the only buttons here whose last argument varies; it follows the
    // document's history, while the others pass true.
    const CalibrationDocument& history = context_.carModel->Document();
    StudioButton(ControlId::Undo, "DESHACER", false, false, history.CanUndo());
    StudioButton(ControlId::Redo, "REHACER", false, false, history.CanRedo());
    StudioButton(ControlId::BaseCalibration, "BASE", false, false, true);
    StudioButton(ControlId::DiscardChanges, "DESCARTAR", false, false, true);
    DrawInspectorHelp();
}

} // namespace kitmoor
