/*
 * Lists, scrolls and draws the inspector column for a car's calibration values, along with its
 * help text and the height card. The control list and the drawing both take their rectangles from
 * inspector_.layout, which also holds the scroll and the expanded sections, so what is shown and
 * what can be hit move together. Values come from the current calibration of the car model. Wheel
 * scrolling first commits a number being typed and stops if that fails. DrawInspectorPanel draws
 * the column inside a clipped sprite batch and needs a batch already open when it is called.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/EditorParameter.h"
#include "editor/vehicle/KeyHints.h"
#include "support/Numbers.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;
using Layout = InspectorLayout;

// This field is the finish switch, on from 0.5 up. The fields after it are enabled only while it
// is on. The literal 29 in DrawInspectorContents is this number plus one and has to change with
// it.
constexpr int FinishField = 28;
// Indexed by section number, as is SectionDescriptions, not by place on screen. SectionOrder gives
// the order on screen and Position turns a section number into its place there.
constexpr std::array<std::string_view, Layout::SectionTotal> SectionNames{
    "COLLIDER", "EJE DELANTERO", "EJE TRASERO", "MONTAJES", "CARROCERÍA", "ACABADO DE PINTURA"};
constexpr std::array<std::string_view, Layout::SectionTotal> SectionDescriptions{
    "Volumen de colisión y puntos de contacto.",      "Posición, separación y tamaño de las ruedas.",
    "Posición, separación y tamaño de las ruedas.",   "Puntos de montaje del cañón y del nitro.",
    "Escala, altura y orientación del modelo.",       "Material y color de la carrocería."};
constexpr Color FieldBox{18, 17, 30};
constexpr Color CardFill{23, 21, 38};
constexpr Color CardFrame{43, 74, 87};
constexpr Color ThumbIdle{52, 117, 139};

// Header ids come in two runs: sections 0 to 3 count up from ColliderHeader and the later ones
// from BodyHeader, so section 5 gives BodyHeader + 1.
int HeaderId(int section)
{
    return section <= 3 ? ControlId::ColliderHeader + section : ControlId::BodyHeader + section - 4;
}

int ButtonId(int section) { return ControlId::RecalculateCollider + section; }

// The bounds are tested upwards, so each relies on the earlier ones failing: field 20 passes over
// 6 and 16 and stops at 22. Field 23 must come before the test for 28, which would otherwise take
// it.
std::string_view HelpLine(int field)
{
    if (field <= 6) return "Collider: volumen de colisión del auto.";
    if (field <= 16) return "Ejes: ubicación y tamaño de las ruedas.";
    if (field <= 22) return "Punto de montaje sobre la carrocería.";
    if (field == 23) return "Escala visual; revisá también ejes y collider.";
    if (field <= 28) return "Transformación visual de la carrocería.";
    return "Acabado visual; no cambia las estadísticas.";
}

} // namespace

// ---- The inspector's controls ------------------------------------------------------------------------

ControlList CatalogEditorGame::InspectorControls() const
{
    // Controls of a collapsed section are listed as disabled rather than left out, and so are the
    // finish fields while the finish is off. Each control carries ColumnClip because scrolling can
    // move its rectangle past the visible column.
    const Layout& layout = inspector_.layout;
    // Cut to whole pixels because rectangles hold integers: a scroll of 30.7 gives 30 and moves
    // the two check boxes from y 200 to 170.
    const int s = static_cast<int>(layout.Scroll.Current);
    const bool finish = context_.carModel && context_.carModel->Document().Current().Value(FinishField) >= 0.5f;
    ControlList controls;
    controls.push_back({ControlId::GuidesThrough, {940, 200 - s, 139, 27}, true, Layout::ColumnClip});
    controls.push_back({ControlId::ShowCannon, {1090, 200 - s, 139, 27}, true, Layout::ColumnClip});
    for (int section : Layout::SectionOrder) {
        const bool open = layout.Expanded[section];
        controls.push_back({HeaderId(section), layout.Header(section), true, Layout::ColumnClip});
        if (Layout::HasButton(section)) {
            const Rectangle button = section == 0 ? layout.RecalculateCollider() : layout.GroundAxle(section == 1);
            controls.push_back({ButtonId(section), button, open, Layout::ColumnClip});
        }
        for (int f = Layout::SectionFirst[section]; f < Layout::SectionFirst[section] + Layout::SectionCount[section];
             ++f)
            controls.push_back(
                {ControlId::FirstField + f, layout.Field(f), open && (f <= FinishField || finish), Layout::ColumnClip});
    }
    return controls;
}

Rectangle CatalogEditorGame::SliderTrack(int id) const
{
    if (!ControlId::Field(id)) return {};
    return Layout::Slider(inspector_.layout.Field(id - ControlId::FirstField));
}

int CatalogEditorGame::InspectorSection() const { return inspector_.layout.SectionAtTop(); }

void CatalogEditorGame::ChooseInspectorSection()
{
    std::vector<UiChoice> rows;
    for (int section : Layout::SectionOrder)
        rows.push_back({std::string(SectionNames[section]), std::string(SectionDescriptions[section])});
    // The dialog works in rows and the layout in section numbers. Position turns the section at
    // the top into the row to preselect, and the callback goes back through SectionOrder. The
    // callback captures this, so the game object must outlive any call to it.
    context_.choiceDialog.Open("PARÁMETROS DEL AUTO", "Elegí una sección para ir directo a sus controles.", rows,
                               Layout::Position(InspectorSection()), [this](int row) {
                                   // A row outside the list has to be rejected before it indexes
                                   // SectionOrder; scroll and focus then stay as they were.
                                   if (row < 0 || row >= Layout::SectionTotal) return;
                                   const int section = Layout::SectionOrder[row];
                                   inspector_.layout.Jump(section);
                                   context_.focusId = ControlId::FirstField + Layout::SectionFirst[section];
                               });
}

void CatalogEditorGame::RevealFocus()
{
    if (modes_.catalogHomeOn || !EditorControls::PanelControl(context_.focusId)) return;
    inspector_.layout.Reveal(Bounds(context_.focusId));
}

void CatalogEditorGame::ScrollInspector(float wheel, float x, float y)
{
    const EditorModes& m = modes_;
    if (m.catalogHomeOn || m.interiorEditorOpen || m.closeConfirm || m.formOpen || m.driveActive) return;
    if (m.sliderField >= 0 || opacityDrag_ || inspector_.thumbDrag) return;
    if (!Layout::InspectorArea.Contains(x, y) || wheel == 0.0f) return;
    // The commit comes after the tests above, so turning the wheel elsewhere leaves typing alone.
    // If the number is refused, the column stays where it is.
    if (!CommitNumber()) return;
    Layout& layout = inspector_.layout;
    // The factor is negative, so a wheel value of -120 adds 54 pixels and moves down the column,
    // within 0 and MaxScroll.
    layout.Scroll.Add(-0.45f * wheel, 0.0f, layout.MaxScroll());
}

Rectangle CatalogEditorGame::ScrollThumb() const
{
    const Layout& layout = inspector_.layout;
    return EditorControls::ScrollThumb(static_cast<float>(layout.ContentHeight()), layout.Scroll.Current,
                                       layout.MaxScroll());
}

void CatalogEditorGame::ThumbScroll(float y)
{
    Layout& layout = inspector_.layout;
    const float travel = static_cast<float>(Layout::ColumnClip.Height - ScrollThumb().Height);
    // With no travel the thumb fills the column, and the division below would be by zero.
    if (!(travel > 0.0f)) return;
    // Subtracting thumbGrab keeps the thumb at the same offset under the pointer instead of
    // snapping its top to it. With a travel of 400, a MaxScroll of 800 and the thumb top wanted
    // 100 pixels below the clip's top, the scroll becomes 100 / 400 * 800 = 200.
    layout.Set((y - inspector_.thumbGrab - static_cast<float>(Layout::ColumnClip.Y)) / travel * layout.MaxScroll());
}

// ---- Drawing ---------------------------------------------------------------------------------------

void CatalogEditorGame::DrawInspectorContents()
{
    NativeUi& ui = *context_.ui;
    const Layout& layout = inspector_.layout;
    const VehicleCalibration& calibration = context_.carModel->Document().Current();
    CheckBox(ControlId::GuidesThrough, "Guías a través del auto", studio_.guidesThrough);
    CheckBox(ControlId::ShowCannon, "Mostrar cañón", studio_.showCannon);
    const bool finish = calibration.Value(FinishField) >= 0.5f;
    for (int s = 0; s < Layout::SectionTotal; ++s) {
        const Rectangle r{927, layout.Top(s), 319, layout.SectionHeight(s) - 8};
        if (!Layout::Visible(r)) continue;
        const int header = HeaderId(s);
        Framed(r, Palette::StudioFill * 0.8f, context_.focusId == header ? Palette::Focus : Palette::Frame, 0);
        // The rear axle has its own accent, which is also passed on to its knobs, so it can be
        // told from the front axle that shares its description.
        const Color accent = s == 2 ? Palette::Focus : Palette::Accent;
        ui.Panel({r.X + 11, r.Y + 10, 23, 22}, accent, 0);
        // The loop runs over section numbers while the badge shows the place on screen, so a
        // Position of 2 is drawn as "03".
        Text("0" + std::to_string(Layout::Position(s) + 1), static_cast<float>(r.X + 16), static_cast<float>(r.Y + 15),
             10.0f, Palette::StudioDark);
        Text(SectionNames[s], static_cast<float>(r.X + 44), static_cast<float>(r.Y + 12), 18.0f, Palette::Light, false,
             240.0f);
        Text(layout.Expanded[s] ? "-" : "+", static_cast<float>(r.X + r.Width - 19), static_cast<float>(r.Y + 13),
             15.0f, Palette::Muted);
        if (!layout.Expanded[s]) continue;
        if (Layout::HasButton(s)) {
            const int id = ButtonId(s);
            StudioButton(id, s == 0 ? "RECALCULAR COLLIDER" : "APOYAR EN EL PISO", false, false, true);
            const Rectangle button = Bounds(id);
            Text(s == 0 ? "Carrocería y ruedas · reemplaza ajustes manuales"
                        : "Ajusta la altura de este eje · conserva el radio",
                 static_cast<float>(r.X + 12), static_cast<float>(button.Bottom() + 6), 9.0f, Palette::Muted, false,
                 static_cast<float>(r.Width - 24));
        }
        for (int f = Layout::SectionFirst[s]; f < Layout::SectionFirst[s] + Layout::SectionCount[s]; ++f) {
            const Rectangle field = layout.Field(f);
            if (Layout::Visible(field)) DrawInspectorField(f, field, accent, f < 29 || finish);
        }
    }
}

void CatalogEditorGame::DrawInspectorField(int f, Rectangle r, Color accent, bool enabled)
{
    NativeUi& ui = *context_.ui;
    const VehicleCalibration& calibration = context_.carModel->Document().Current();
    const int id = ControlId::FirstField + f;
    const float value = calibration.Value(f);
    const float x = static_cast<float>(r.X);
    const float y = static_cast<float>(r.Y);
    // This field is drawn as a choice, not a slider, hence the early return. Below 0.5 it reads as
    // original; from there up GameFinish decides, and a calibration with no Body counts as custom.
    if (f == FinishField) {
        Text("APLICAR ACABADO", x + 2.0f, y + 5.0f, 12.0f, Palette::Muted);
        const bool gameFinish = calibration.Body && calibration.Body->GameFinish;
        const std::string_view shown = value < 0.5f ? "Original" : gameFinish ? "Del juego" : "Personalizado";
        ui.SelectField({r.X + 2, r.Y + 25, r.Width - 4, 32}, shown, context_.focusId == id);
        return;
    }
    const Color label = enabled ? Palette::Muted : Palette::Muted * 0.5f;
    Text(std::string(VehicleCalibration::Labels[f]) + "  " + std::string(EditorParameter::VehicleUnit(f)), x + 2.0f,
         y + 5.0f, 12.0f, label, false, static_cast<float>(r.Width - 42));
    if (enabled) {
        Text("-", x + static_cast<float>(r.Width - 27), y + 4.0f, 13.0f, Palette::Light);
        Text("+", x + static_cast<float>(r.Width - 12), y + 4.0f, 13.0f, Palette::Light);
    }
    const Rectangle slider = Layout::Slider(r);
    ui.Panel({r.X + 4, r.Y + 40, r.Width - 113, 3}, Palette::Frame, 0);
    const auto [min, max] = VehicleCalibration::Range(f);
    // Maps the range onto the slider's pixels: for a range of 0 to 2, a value of 0.5 on a slider
    // 200 wide lands 50 pixels in. It relies on max being above min.
    const int px = slider.X + static_cast<int>((value - min) * static_cast<float>(slider.Width) / (max - min));
    const Color knob = enabled ? accent : Palette::Frame;
    ui.Panel({px - 7, slider.Y + 7, 15, 15}, knob * 0.35f, 0);
    ui.Panel({px - 4, slider.Y + 10, 9, 9}, knob, 0);
    const Rectangle number = Layout::Number(r);
    const bool typing = modes_.numberField == id;
    Framed(number, FieldBox, context_.focusId == id || typing ? Palette::Focus : Palette::Frame, 0);
    // While typing, the raw text is shown with a caret, since a half-typed number may not be a
    // valid value yet.
    if (typing) Center(modes_.numberText + "|", number, 15.0f, Palette::Accent);
    else Center(Numbers::Format(value, "0.000"), number, 15.0f, enabled ? Palette::Light : Palette::Muted * 0.5f);
}

void CatalogEditorGame::DrawInspectorPanel()
{
    NativeUi& ui = *context_.ui;
    Framed(Layout::InspectorArea, Palette::StudioFill * 0.98f, Palette::Frame, 0);
    Text("PROPIEDADES", 934.0f, 109.0f, 23.0f, Palette::Light, true);
    ui.SelectField(Bounds(ControlId::SectionList), SectionNames[InspectorSection()],
                   context_.focusId == ControlId::SectionList);
    // A batch must end before one with another clip can begin. The same swap after the contents
    // removes the clip again and leaves the caller with an open batch.
    context_.spriteBatch->End();
    BeginUi(Layout::ColumnClip);
    DrawInspectorContents();
    context_.spriteBatch->End();
    BeginUi();
    if (inspector_.layout.MaxScroll() > 0.0f) {
        ui.Panel(EditorControls::ScrollTrack, CardFill, 0);
        ui.Panel(ScrollThumb(), inspector_.thumbDrag ? Palette::Focus : ThumbIdle, 0);
    }
    ui.Panel({928, 687, 316, 1}, Palette::Frame, 0);
}

void CatalogEditorGame::DrawInspectorHelp()
{
    const int focus = context_.focusId;
    // A focused field gets its range, unit and normal step, the false argument asking for the step
    // without Shift. Any other focus gets the save hint.
    if (ControlId::Field(focus)) {
        const int f = focus - ControlId::FirstField;
        const auto [min, max] = VehicleCalibration::Range(f);
        Text(Numbers::Format(min, "0.###") + " a " + Numbers::Format(max, "0.###") + " " +
                 std::string(EditorParameter::VehicleUnit(f)) + " · +/- " +
                 Numbers::Format(EditorParameter::VehicleStep(f, false), "0.###") + " · Shift: fino",
             940.0f, 735.0f, 10.0f, Palette::Focus, false, 306.0f);
        Text(HelpLine(f), 940.0f, 749.0f, 9.0f, Palette::Muted);
    } else {
        Text(KeyHints::Save, 940.0f, 741.0f, 11.0f, Palette::Muted);
    }
    Text(KeyHints::History, 940.0f, 769.0f, 9.0f, Palette::Muted);
}

void CatalogEditorGame::DrawHeightCard()
{
    NativeUi& ui = *context_.ui;
    const CatalogRenderer* renderer = context_.previewRenderer.get();
    if (renderer == nullptr) return;
    const BoundingBox body = renderer->MeshBounds("body");
    const VehicleCalibration& calibration = context_.carModel->Document().Current();
    // Center is the middle of the collider, so its top lies half the height above: a Center.Y of
    // 20 and a Size.Y of 36 give 38.
    const float colliderTop = calibration.Center.Y + calibration.Size.Y / 2.0f;
    const HeightCardText text = HeightCardText::Of(body.Min.Y, body.Max.Y, colliderTop);
    Framed({18, 145, 239, 133}, CardFill * 0.96f, CardFrame, 0);
    ui.Panel({18, 150, 3, 123}, Palette::Accent, 0);
    Text("ALTURA VISUAL DESDE EL PISO", 30.0f, 158.0f, 9.0f, Palette::Light);
    Text(text.BodyTop, 30.0f, 177.0f, 35.0f, Palette::Accent, true);
    Text("u del juego", 139.0f, 198.0f, 8.0f, Palette::Muted);
    ui.Panel({30, 223, 5, 5}, Palette::Accent, 0);
    Text(text.Mesh, 40.0f, 220.0f, 9.0f, Palette::Light);
    ui.Panel({141, 223, 5, 5}, Palette::Error, 0);
    Text(text.Collider, 151.0f, 220.0f, 9.0f, Palette::Light);
    ui.Panel({30, 240, 212, 1}, Palette::Frame, 0);
    Text(text.Verdict, 30.0f, 252.0f, 9.5f, Palette::Light, false, 213.0f);
}

} // namespace kitmoor
