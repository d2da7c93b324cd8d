/*
 * Runs the mode in which the boxes of a car's interior are edited: opening and closing it,
 * keyboard and pointer input, camera views and drawing. Edits go through a short-lived
 * InteriorEditor made by InteriorModel, while selection, focus, tab, scroll and typed text persist
 * in interior_ and modes_. InteriorInput turns a confirm or click into an id for ActivateInterior,
 * and InteriorDrags carries on the slider and opacity drags that InteriorInput starts. Opening
 * saves the opacity and visibility settings and closing puts them back, so the two must be paired.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kitmoor {

namespace {

using Palette = EditorPalette;
using Id = InteriorControlId;
using Rules = InteriorEditing;

constexpr Color HeaderFill{23, 23, 41};
constexpr Color Selected{49, 39, 67};
constexpr Color Hovered{42, 37, 58};
constexpr Color Hot{43, 39, 62};
constexpr Color ColumnFill{33, 29, 50};
// Indexed by field number modulo 3, like AxisLetters, so field 5 gets the Z colour and letter.
constexpr std::array<Color, 3> AxisColors{Color{249, 125, 151}, Color{114, 222, 168}, Color{88, 189, 247}};
constexpr std::array<std::string_view, 3> AxisLetters{"X", "Y", "Z"};
constexpr Rectangle Toolbar{18, 104, 886, 54};
constexpr Rectangle BottomBar{18, 719, 886, 57};
// The hit area is taller than the drawn track: it starts at y 111 and takes in the label, while
// the track lies 28 pixels down at y 139.
constexpr Rectangle OpacitySlider{277, 111, 165, 39};
// Half a turn from the orbit view's yaw of -0.65: 3.141593 - 0.65 = 2.491593. Changing one of the
// two angles alone breaks that symmetry.
constexpr float RearYaw = 2.491593f;
constexpr float ViewPitch = 0.34f;

int Sign(int value) { return (value > 0) - (value < 0); }

// A colour that can't be turned into a tint falls back to the frame colour. Rows, swatches and the
// selected piece are drawn through this, and an exception escaping from there would cut the
// drawing short with a sprite batch still open.
Color Tint(const InteriorBox& box)
{
    try {
        return box.Tint();
    } catch (const KitmoorError&) {
        return Palette::Frame;
    }
}

} // namespace

// ---- Operations ------------------------------------------------------------------------------------

InteriorEditor CatalogEditorGame::InteriorModel()
{
    // A new editor is built for each call, so whatever must last from BeginSlider to EndSlider has
    // to live in interior_, modes_ or the document. The body bounds are read at this moment and
    // are a default BoundingBox while there is no renderer. A car model is required.
    const CatalogRenderer* renderer = context_.previewRenderer.get();
    return InteriorEditor(*context_.carModel, interior_, modes_.interiorField, modes_.interiorSlider,
                          {renderer ? renderer->MeshBounds("body") : BoundingBox(), [this] { ApplyDraft(); }});
}

InteriorCalibration CatalogEditorGame::Interiors() const
{
    return InteriorEditor::InteriorsOf(context_.carModel->Document().Current());
}

std::optional<InteriorBox> CatalogEditorGame::SelectedInterior() const
{
    // The result is a copy, so changing it leaves the document alone; edits go through
    // ChangeSelected. Callers must allow for an empty result when nothing is selected.
    return InteriorEditor::BoxAt(context_.carModel->Document().Current(), interior_.interiorIndex);
}

bool CatalogEditorGame::OpenInteriorEditor()
{
    // A number pending in the inspector is committed first. If it is refused, the editor stays
    // closed and no view setting has been touched.
    if (!CommitNumber()) return false;
    modes_.interiorEditorOpen = true;
    InteriorModel().Reset();
    // Must run before opacity_ and showBody are overwritten below. Opening while already open
    // would save the editor's own values over the studio's, and closing would then restore the
    // wrong ones. Wheel visibility is saved as well because the wheels button can change it in the
    // meantime.
    interior_.savedViewOpacity = opacity_;
    interior_.savedBodyVisible = studio_.showBody;
    interior_.savedWheelsVisible = studio_.showWheels;
    opacity_ = 1.0f;
    studio_.showBody = true;
    studio_.camera.EndDrags();
    return true;
}

bool CatalogEditorGame::CloseInteriorEditor()
{
    // Typed text that is refused keeps the editor open. The view settings are put back only once
    // this has passed, so a refused close leaves the view as it was.
    if (!CommitInteriorText()) return false;
    EndInteriorSlider();
    modes_.interiorEditorOpen = false;
    interior_.interiorOpacityDrag = false;
    opacity_ = interior_.savedViewOpacity;
    studio_.showBody = interior_.savedBodyVisible;
    studio_.showWheels = interior_.savedWheelsVisible;
    studio_.camera.EndDrags();
    return true;
}

void CatalogEditorGame::SelectInterior(int index) { InteriorModel().Select(index); }

bool CatalogEditorGame::ChangeInteriors(const std::function<InteriorCalibration(InteriorCalibration)>& change,
                                        bool recover)
{
    return InteriorModel().ChangeInteriors(change, recover);
}

bool CatalogEditorGame::ChangeSelected(const std::function<InteriorBox(InteriorBox)>& change, bool recover)
{
    return InteriorModel().ChangeSelected(change, recover);
}

InteriorBox CatalogEditorGame::NewInterior() { return InteriorModel().NewInterior(); }

bool CatalogEditorGame::AddInterior(InteriorBox box) { return InteriorModel().AddInterior(std::move(box)); }

void CatalogEditorGame::RemoveInterior() { InteriorModel().RemoveInterior(); }

void CatalogEditorGame::UndoInterior(bool redo) { InteriorModel().UndoInterior(redo); }

bool CatalogEditorGame::StartInteriorText(int field) { return InteriorModel().StartText(field); }

bool CatalogEditorGame::CommitInteriorText() { return InteriorModel().CommitText(); }

void CatalogEditorGame::InteriorText(char32_t character) { InteriorModel().Text(character); }

std::pair<float, float> CatalogEditorGame::InteriorSlideRange(int field) { return InteriorModel().SlideRange(field); }

void CatalogEditorGame::BeginInteriorSlider(int field, float x) { InteriorModel().BeginSlider(field, x); }

void CatalogEditorGame::SlideInterior(float x) { InteriorModel().Slide(x); }

void CatalogEditorGame::EndInteriorSlider()
{
    // InteriorModel dereferences carModel, and InteriorDrags calls this on a button release
    // without checking for a model itself.
    if (context_.carModel) InteriorModel().EndSlider();
}

void CatalogEditorGame::StepInterior(int field, int direction, bool fine)
{
    InteriorModel().Step(field, direction, fine);
}

// x is the pointer's screen position, not an opacity; Rules::Opacity does the conversion.
void CatalogEditorGame::SetInteriorOpacity(float x) { opacity_ = Rules::Opacity(x); }

void CatalogEditorGame::FrameInterior()
{
    const std::optional<InteriorBox> box = SelectedInterior();
    if (!box) return;
    const VehicleCalibration& calibration = context_.carModel->Document().Current();
    const BoundingBox b =
        Rules::PlacedBounds(*box, InteriorEditor::InteriorsOf(calibration), InteriorEditor::BodyOf(calibration));
    StudioCamera& camera = studio_.camera;
    camera.Focus = (b.Min + b.Max) * 0.5f;
    // Length gives the box's diagonal, so the size doesn't depend on the angle of view. A box of 3
    // by 4 by 12 has a diagonal of 13 and gets 20.8. The floor of 0.15 takes over below a diagonal
    // of about 0.094, so a tiny or flat piece can't shrink the frame to nothing.
    camera.FrameSize = std::max(0.15f, 1.6f * (b.Max - b.Min).Length());
    camera.Zoom = {1.0f, 1.0f};
    camera.PanTarget = Vector3::Zero;
}

// ---- Controls and input ----------------------------------------------------------------------------

std::vector<InteriorControl> CatalogEditorGame::InteriorControls() const
{
    // Gathers what decides the controls and lets Rules::Controls build the list. The list is a
    // snapshot, so InteriorInput asks for it after committing text, which may change the document.
    const CalibrationDocument& document = context_.carModel->Document();
    InteriorScreen screen;
    screen.BoxCount = static_cast<int>(Interiors().Boxes.size());
    screen.Selected = SelectedInterior().has_value();
    screen.Tab = interior_.interiorTab;
    screen.CanUndo = document.CanUndo();
    screen.CanRedo = document.CanRedo();
    screen.Scroll = interior_.interiorScroll.Current;
    return Rules::Controls(screen);
}

void CatalogEditorGame::InteriorInput(const MenuInput& input, bool fine)
{
    InteriorState& s = interior_;
    // Stored before the early returns, because the drawing code needs it for hover effects during
    // a drag as well.
    s.interiorPointer = input.PointerPosition;
    // A running drag owns the pointer until the button is released; InteriorDrags moves and ends
    // it.
    if (modes_.interiorSlider >= 0 || s.interiorOpacityDrag) return;
    const bool click = input.Click && input.PointerPosition.has_value();
    // Kept from the start of the call: a sideways key press may change interiorTab below, and a
    // click in the same step must still be tested against the tab that was on screen.
    const int tab = s.interiorTab;

    const int typed = modes_.interiorField;
    // While text is open, cancel drops it and confirm commits it. Both end the step, so the same
    // press can't also close the editor or activate the focused control.
    if (typed >= 0) {
        if (input.CancelPressed) return InteriorModel().CancelText();
        if (input.ConfirmPressed) {
            CommitInteriorText();
            return;
        }
        if (!click) return;
        // The name and colour rectangles repeat those in DrawInteriorBox and must change with
        // them. The numbers come three to a tab, so typed / 3 is the tab: field 7 is on tab 2.
        const Rectangle box = typed == Rules::NameField     ? Rectangle(930, 451, 318, 34)
                              : typed == Rules::ColourField ? Rectangle(1100, 730, 148, 32)
                                                            : Rules::NumberBounds(typed, typed / 3);
        // A click in the typed box keeps the typing as it is.
        if (box.Contains(*input.PointerPosition)) return;
        // After a successful commit the click carries on to whatever it hit, so one click can end
        // typing and press a button. A refused commit swallows the click.
        if (!CommitInteriorText()) return;
    } else if (input.CancelPressed) {
        CloseInteriorEditor();
        return;
    }

    const std::vector<InteriorControl> controls = InteriorControls();
    const std::vector<int> order = Rules::FocusOrder(controls);
    if (input.MoveY != 0 && !order.empty()) {
        const auto at = std::find(order.begin(), order.end(), s.interiorFocus);
        const int index = at == order.end() ? -1 : static_cast<int>(at - order.begin());
        const int count = static_cast<int>(order.size());
        // C++ keeps the sign of the dividend in %, so count is added before the second %. With 5
        // entries, moving up from the first gives -1 % 5 = -1, then 4, the last one. A focus
        // missing from the order counts as -1, so moving down reaches entry 0.
        s.interiorFocus = order[static_cast<std::size_t>(((index + Sign(input.MoveY)) % count + count) % count)];
        // Moving onto a row or its visibility toggle also selects that box, so the properties
        // shown follow the keyboard.
        if (Id::Row(s.interiorFocus)) SelectInterior(s.interiorFocus - Id::FirstRow);
        else if (Id::Visibility(s.interiorFocus)) SelectInterior(s.interiorFocus - Id::FirstVisibility);
    }

    if (input.MoveX != 0) {
        const int step = Sign(input.MoveX);
        const int focus = s.interiorFocus;
        if (Id::Number(focus)) StepInterior(focus - Id::FirstNumber, step, fine);
        else if (Id::Tab(focus)) {
            // Adding 3 keeps a step to the left from going negative: from tab 0 it gives (0 - 1 +
            // 3) % 3 = 2. Focus moves to the new tab so that further presses carry on from it.
            s.interiorTab = (s.interiorTab + step + 3) % 3;
            s.interiorFocus = Id::FirstTab + s.interiorTab;
        } else if (focus == Id::OpacitySlider) {
            opacity_ = std::clamp(opacity_ + 0.05f * static_cast<float>(step), Rules::MinimumOpacity, 1.0f);
        }
    }

    if (click) {
        const Vector2 p = *input.PointerPosition;
        bool handled = false;
        // The order decides who gets the click: the opacity slider, then sliders and step buttons
        // of the selected box, then the listed controls, then the scroll bar. handled keeps one
        // click from acting twice.
        if (OpacitySlider.Contains(p)) {
            s.interiorOpacityDrag = true;
            SetInteriorOpacity(p.X);
            handled = true;
        } else if (SelectedInterior()) {
            for (int f = tab * 3; f < tab * 3 + 3 && !handled; ++f) {
                if (Rules::SliderBounds(f, tab).Contains(p)) {
                    BeginInteriorSlider(f, p.X);
                    handled = true;
                } else {
                    for (const int direction : {-1, 1})
                        if (!handled && Rules::StepBounds(f, tab, direction).Contains(p)) {
                            StepInterior(f, direction, fine);
                            handled = true;
                        }
                }
            }
        }
        if (!handled) {
            // Searched in two passes, toggles first, because a visibility toggle lies within its
            // row and the row could otherwise take the click.
            const auto under = [&](bool toggles) {
                return std::find_if(controls.begin(), controls.end(), [&](const InteriorControl& c) {
                    return c.Enabled && Id::Visibility(c.Id) == toggles && c.Contains(p);
                });
            };
            auto hit = under(true);
            if (hit == controls.end()) hit = under(false);
            if (hit != controls.end()) {
                s.interiorFocus = hit->Id;
                ActivateInterior(hit->Id);
                handled = true;
            }
        }
        if (!handled && Rules::ScrollBar.Contains(p)) {
            const float max = Rules::MaxScroll(static_cast<int>(Interiors().Boxes.size()));
            // Goes to the clicked point in proportion: on a bar 200 high with a max of 300, a
            // click 50 below the top gives 50 / 200 * 300 = 75. Both values of the scroll pair are
            // set to it.
            const float scroll = std::clamp((p.Y - static_cast<float>(Rules::ScrollBar.Y)) /
                                                static_cast<float>(Rules::ScrollBar.Height) * max,
                                            0.0f, max);
            s.interiorScroll = {scroll, scroll};
        }
    }

    if (input.ConfirmPressed) {
        const auto focused = std::find_if(controls.begin(), controls.end(),
                                          [&](const InteriorControl& c) { return c.Id == s.interiorFocus; });
        if (focused != controls.end() && focused->Enabled) ActivateInterior(focused->Id);
    }
}

void CatalogEditorGame::ActivateInterior(int id)
{
    InteriorState& s = interior_;
    InteriorEditor editor = InteriorModel();
    // These groups are id ranges whose offset carries an index, so they are resolved before the
    // switch on single ids. Nothing here checks whether the control is enabled; InteriorInput does
    // that for clicks and for confirm.
    if (Id::Row(id)) return SelectInterior(id - Id::FirstRow);
    if (Id::Visibility(id)) {
        editor.ToggleBox(id - Id::FirstVisibility);
        return;
    }
    if (Id::Tab(id)) {
        s.interiorTab = id - Id::FirstTab;
        return;
    }
    if (Id::Number(id)) {
        StartInteriorText(id - Id::FirstNumber);
        return;
    }
    if (Id::Swatch(id)) {
        editor.SetColour(id - Id::FirstSwatch);
        return;
    }
    if (Id::View(id)) return ActivateInteriorView(id - Id::FirstView);
    switch (id) {
    case Id::Back: CloseInteriorEditor(); break;
    case Id::Save: SaveAuto(); break;
    case Id::Undo: UndoInterior(false); break;
    case Id::Redo: UndoInterior(true); break;
    case Id::AddBox: AddInterior(NewInterior()); break;
    case Id::ShowInteriors: editor.ToggleGroup(); break;
    case Id::DuplicateBox: editor.Duplicate(); break;
    case Id::MirrorBox: editor.MirrorSelected(); break;
    case Id::RemoveBox: RemoveInterior(); break;
    case Id::NameBox: StartInteriorText(Rules::NameField); break;
    case Id::ColourBox: StartInteriorText(Rules::ColourField); break;
    case Id::NormalView: opacity_ = 1.0f; break;
    case Id::SeeInside: opacity_ = 0.2f; break;
    case Id::Wheels: studio_.showWheels = !studio_.showWheels; break;
    case Id::Guides: s.interiorGuides = !s.interiorGuides; break;
    case Id::FramePiece: FrameInterior(); break;
    default: break;
    }
}

void CatalogEditorGame::ActivateInteriorView(int view)
{
    StudioCamera& camera = studio_.camera;
    // Side and Top leave yaw and pitch as they were. An index of 4 falls to default, which keeps
    // mode and angles, so just the Reframe below takes effect.
    switch (view) {
    case 0:
        camera.ViewMode = StudioView::Orbit;
        camera.Yaw = -0.65f;
        camera.Pitch = ViewPitch;
        break;
    case 1: camera.ViewMode = StudioView::Side; break;
    case 2:
        camera.ViewMode = StudioView::RearThreeQuarter;
        camera.Yaw = RearYaw;
        camera.Pitch = ViewPitch;
        break;
    case 3: camera.ViewMode = StudioView::Top; break;
    default: break;
    }
    Reframe();
}

void CatalogEditorGame::ScrollInteriors(float wheel, float x, float y)
{
    if (wheel == 0.0f || !Rules::ListArea.Contains(Vector2(x, y))) return;
    // Text being typed is committed before the list moves, and a refused commit leaves the list
    // where it is.
    if (!CommitInteriorText()) return;
    interior_.interiorScroll.Add(-0.45f * wheel, 0.0f, Rules::MaxScroll(static_cast<int>(Interiors().Boxes.size())));
}

void CatalogEditorGame::InteriorListStep(float dt)
{
    if (!modes_.interiorEditorOpen || !context_.carModel) return;
    const int count = static_cast<int>(Interiors().Boxes.size());
    // Removing boxes shortens the list, so the scroll is clamped before it steps on, and a
    // selection past the end drops to the last box: index 3 with 3 boxes left becomes 2. With none
    // left, an index of 0 asks for -1.
    interior_.interiorScroll.Clamp(0.0f, Rules::MaxScroll(count));
    interior_.interiorScroll.Step(dt);
    if (interior_.interiorIndex >= count) SelectInterior(count - 1);
}

void CatalogEditorGame::InteriorDrags(bool leftDown, std::optional<Vector2> pointer, float wheel)
{
    // Releasing the button ends a drag. While it is held without a pointer position, the drag
    // stays open but doesn't move. The wheel reaches the list only when neither drag is running.
    if (modes_.interiorSlider >= 0) {
        if (!leftDown) EndInteriorSlider();
        else if (pointer) SlideInterior(pointer->X);
    }
    if (interior_.interiorOpacityDrag) {
        if (!leftDown) interior_.interiorOpacityDrag = false;
        else if (pointer) SetInteriorOpacity(pointer->X);
    }
    if (modes_.interiorEditorOpen && modes_.interiorSlider < 0 && !interior_.interiorOpacityDrag && pointer)
        ScrollInteriors(wheel, pointer->X, pointer->Y);
}

// ---- Drawing -----------------------------------------------------------------------------------------

void CatalogEditorGame::InteriorButton(int id, Rectangle rectangle, std::string_view label, bool enabled,
                                       bool selected, bool primary, bool danger)
{
    // This draws and nothing more. Clicks are tested against InteriorControls, so a rectangle
    // passed in here has to match the one there. An id of -1 marks a button that can't show focus,
    // as with the step buttons.
    const std::optional<Vector2>& pointer = interior_.interiorPointer;
    const bool focused = id >= 0 && interior_.interiorFocus == id;
    const bool hot = enabled && (focused || (pointer && rectangle.Contains(*pointer)));
    // The tests run by priority. An enabled primary button keeps its fill when selected or hot,
    // and hot then shows in the border alone. For border and text, disabled comes first.
    const Color fill = primary && enabled ? Palette::Accent : selected ? Selected : hot ? Hot : Palette::StudioFill;
    const Color border = !enabled  ? Palette::Frame * 0.4f
                         : hot     ? Palette::Focus
                         : selected ? Palette::Focus * 0.65f
                                   : Palette::Frame;
    Framed(rectangle, fill, border, 8);
    // Buttons under 38 pixels get the small label: one 30 high uses size 11, one 44 high uses 18.
    const bool small = rectangle.Height < 38;
    const Color text = !enabled  ? Palette::Muted * 0.4f
                       : primary ? Palette::StudioDark
                       : danger  ? Palette::Error
                                 : Palette::Light;
    context_.ui->ButtonLabel(label, rectangle, small ? 11.0f : 18.0f, text, !small);
}

void CatalogEditorGame::DrawInteriorInput(Rectangle rectangle, std::string_view text, int field)
{
    NativeUi& ui = *context_.ui;
    const bool typed = modes_.interiorField == field;
    const bool notice = !interior_.interiorNotice.empty();
    const Color border = typed ? (notice ? Palette::Error : Palette::Focus) : Palette::Frame;
    Framed(rectangle, Palette::StudioFill, border, 6);
    const float x = static_cast<float>(rectangle.X + 10);
    const float y = static_cast<float>(rectangle.Y) + static_cast<float>(rectangle.Height) / 2.0f - 7.0f;
    const float width = static_cast<float>(rectangle.Width - 20);
    // The text argument is used only here. While the field is being typed in, the live
    // interiorText is drawn instead.
    if (!typed) return Text(text, x, y, 12.0f, Palette::Light, false, width);
    if (interior_.interiorReplaceText) {
        Rectangle highlight = rectangle;
        highlight.Inflate(-5, -4);
        ui.Panel(highlight, Palette::Focus * 0.16f, 3);
    }
    const std::string shown(interior_.interiorText);
    Text(shown, x, y, 12.0f, Palette::Light, false, width);
    // The caret follows the measured text but stops at the inner width, so long text can't push it
    // out of the box.
    const float after = x + std::min(width, ui.Measure(shown, 12.0f));
    Text("|", after, y, 12.0f, Palette::Accent);
}

void CatalogEditorGame::DrawInteriorHeader()
{
    NativeUi& ui = *context_.ui;
    EditorWorkspace& cars = *context_.carModel;
    const std::string& id = cars.Selection().Vehicle;
    const CalibrationDocument& document = cars.Document();
    ui.Panel({0, 0, 1280, 86}, HeaderFill, 0);
    InteriorButton(Id::Back, {18, 27, 163, 40}, "< VOLVER AL AUTO", true, false, false, false);
    // A name before :: is looked up among types and namespaces, so Text:: reaches the support
    // helpers even though Text is also the drawing function called here. A car without a catalog
    // name is shown by its id.
    Text(Text::ToUpperInvariant(cars.Catalog().ItemName(0, id).value_or(id)) + " / AUTOS", 204.0f, 17.0f, 10.0f,
         Palette::Focus);
    Text("CHASIS E INTERIORES", 204.0f, 34.0f, 30.0f, Palette::Light, true);
    DrawSaveState(204.0f, 69.0f, 680.0f);
    InteriorButton(Id::Undo, {812, 25, 86, 44}, "DESHACER", document.CanUndo(), false, false, false);
    InteriorButton(Id::Redo, {909, 25, 86, 44}, "REHACER", document.CanRedo(), false, false, false);
    // The busy button replaces the save button only while the cloud panel is working out of sight.
    // Dividing frame_ by 60 turns frames into time, 90 frames giving 1.5.
    const bool cloudBusy = context_.cloudPanel && context_.cloudPanel->Busy() && !context_.cloudPanel->Visible();
    if (cloudBusy) ui.LoadingButton({1006, 25, 248, 44}, "GUARDANDO", static_cast<double>(frame_) / 60.0);
    else InteriorButton(Id::Save, {1006, 25, 248, 44}, SaveLabel(), true, false, true, false);
}

void CatalogEditorGame::DrawInteriorList()
{
    NativeUi& ui = *context_.ui;
    const InteriorState& s = interior_;
    const InteriorCalibration interiors = Interiors();
    const int count = static_cast<int>(interiors.Boxes.size());
    // Returns before the batch swap below, so the caller's batch is still open on this path too.
    if (count == 0) {
        ui.Icon("garage", {1069, 243, 40, 40}, Palette::Muted);
        Center("TODAVÍA NO HAY PIEZAS", {937, 292, 304, 24}, 17.0f, Palette::Light);
        Center("Usá Agregar caja para empezar.", {937, 321, 304, 25}, 11.0f, Palette::Muted);
        return;
    }
    // Rows partly scrolled out must be cut at the list's edge, which takes a new batch with a
    // clip. The swap after the loop restores the unclipped one for the scroll bar.
    context_.spriteBatch->End();
    BeginUi(Rules::ListArea);
    for (int i = 0; i < count; ++i) {
        const Rectangle row = Rules::Row(i, s.interiorScroll.Current);
        if (!row.Intersects(Rules::ListArea)) continue;
        const InteriorBox& box = interiors.Boxes[static_cast<std::size_t>(i)];
        // Both areas are tested because a partly scrolled row has a rectangle that reaches past
        // the list, where the pointer is over something else.
        const bool hovered = s.interiorPointer && Rules::ListArea.Contains(*s.interiorPointer) &&
                             row.Contains(*s.interiorPointer);
        const bool focused = s.interiorFocus == Id::FirstRow + i;
        const Color fill = i == s.interiorIndex ? Selected : hovered ? Hovered : Palette::StudioFill;
        Framed(row, fill, focused ? Palette::Focus : Palette::Frame, 8);
        ui.Panel({row.X + 10, row.Y + 8, 17, 17}, Tint(box), 3);
        Text(box.Name, static_cast<float>(row.X + 36), static_cast<float>(row.Y + 9), 12.0f, Palette::Light, false,
             236.0f);
        const Rectangle toggle = Rules::VisibilityToggle(i, s.interiorScroll.Current);
        const bool toggleFocus = s.interiorFocus == Id::FirstVisibility + i;
        Framed({toggle.X + 7, toggle.Y + 7, 15, 15}, box.Enabled ? Palette::Focus : Palette::StudioFill,
               toggleFocus ? Palette::Light : Palette::Frame, 3);
        if (box.Enabled) ui.Icon("check", {toggle.X + 9, toggle.Y + 9, 11, 11}, Palette::StudioDark);
    }
    context_.spriteBatch->End();
    BeginUi();
    const float max = Rules::MaxScroll(count);
    if (max > 0.0f) {
        const Rectangle bar = Rules::ScrollBar;
        ui.Panel(bar, Palette::StudioFill, 2);
        // The thumb's share of the bar is the visible share of the rows: with a bar and list area
        // of 200 and ten rows of 40, 200 * 200 / 400 = 100. Multiplying first keeps integer
        // division from giving 0, and the floor of 18 keeps a usable thumb. Scrolled halfway, it
        // then sits 50 pixels down.
        const int thumb = std::max(18, bar.Height * Rules::ListHeight / (Rules::RowHeight * count));
        const int y = bar.Y + static_cast<int>((bar.Height - thumb) * (s.interiorScroll.Current / max));
        ui.Panel({bar.X, y, bar.Width, thumb}, Palette::Muted, 2);
    }
}

void CatalogEditorGame::DrawInteriorBox(const InteriorBox& box)
{
    NativeUi& ui = *context_.ui;
    const InteriorState& s = interior_;
    const int tab = s.interiorTab;
    Text("PIEZA SELECCIONADA", 931.0f, 433.0f, 10.0f, Palette::Muted);
    DrawInteriorInput({930, 451, 318, 34}, modes_.interiorField == Rules::NameField ? s.interiorText : box.Name,
                      Rules::NameField);
    for (int t = 0; t < 3; ++t)
        InteriorButton(Id::FirstTab + t, Rules::TabBounds(t), Rules::Tabs[static_cast<std::size_t>(t)], true,
                       t == tab, false, false);
    for (int f = tab * 3; f < tab * 3 + 3; ++f) {
        const Rectangle card = Rules::FieldCard(f, tab);
        const Color axis = AxisColors[static_cast<std::size_t>(f % 3)];
        ui.Panel({card.X, card.Y, 21, 19}, axis * 0.16f, 4);
        Center(AxisLetters[static_cast<std::size_t>(f % 3)], {card.X, card.Y, 21, 19}, 10.0f, axis);
        Text(Rules::Field(f).Label, static_cast<float>(card.X + 29), static_cast<float>(card.Y + 3), 11.0f,
             Palette::Light, false, 230.0f);
        const Rectangle slider = Rules::SliderBounds(f, tab);
        const auto [minimum, maximum] = InteriorSlideRange(f);
        // An empty range gives 0 instead of dividing by zero, and the clamp keeps the knob on the
        // track for a value outside the range. For -10 to 30, a value of 0 gives 0.25, which is 50
        // pixels along a track of 200.
        const float t = maximum > minimum ? std::clamp((box.Value(f) - minimum) / (maximum - minimum), 0.0f, 1.0f)
                                          : 0.0f;
        const int middle = slider.Y + slider.Height / 2;
        const int knob = slider.X + static_cast<int>(std::round(t * static_cast<float>(slider.Width)));
        ui.Panel({slider.X, middle - 2, slider.Width, 4}, Palette::Frame, 2);
        ui.Panel({slider.X, middle - 2, knob - slider.X, 4}, axis * 0.5f, 2);
        ui.Circle(static_cast<float>(knob), static_cast<float>(middle), 5.0f, axis);
        InteriorButton(-1, Rules::StepBounds(f, tab, -1), "-", true, false, false, false);
        InteriorButton(-1, Rules::StepBounds(f, tab, 1), "+", true, false, false, false);
        const bool typed = modes_.interiorField == f;
        DrawInteriorInput(Rules::NumberBounds(f, tab), typed ? s.interiorText : Numbers::Format(box.Value(f), "0.###"),
                          f);
        // DrawInteriorInput's border marks typing but not keyboard focus, so a focused number gets
        // this underline.
        if (s.interiorFocus == Id::FirstNumber + f && !typed) {
            const Rectangle number = Rules::NumberBounds(f, tab);
            ui.Panel({number.X + 4, number.Y + number.Height - 3, number.Width - 8, 1}, Palette::Focus, 0);
        }
    }
    Text(tab == 2 ? "Ángulos en grados · Shift: ajuste fino" : "Medidas del modelo · Shift: ajuste fino", 930.0f,
         706.0f, 9.0f, Palette::Muted);
    for (int k = 0; k < static_cast<int>(Rules::Palette.size()); ++k) {
        const Rectangle swatch = Rules::Swatch(k);
        const std::string_view colour = Rules::Palette[static_cast<std::size_t>(k)];
        // A throwaway box carries the palette code, so swatches go through the same conversion and
        // fallback as real pieces.
        InteriorBox sample;
        sample.Color = std::string(colour);
        // Letter case is ignored so that a code typed by hand still marks its swatch.
        const bool chosen = Text::EqualsOrdinalIgnoreCase(box.Color, colour);
        const bool focused = s.interiorFocus == Id::FirstSwatch + k;
        Framed(swatch, Tint(sample), chosen || focused ? Palette::Focus : Palette::Frame, 5);
        if (chosen) ui.Icon("check", {swatch.X + 7, swatch.Y + 8, 12, 12}, k < 3 ? Palette::Light : Palette::StudioDark);
    }
    DrawInteriorInput({1100, 730, 148, 32}, modes_.interiorField == Rules::ColourField ? s.interiorText : box.Color,
                      Rules::ColourField);
    if (!s.interiorNotice.empty()) Text(s.interiorNotice, 930.0f, 771.0f, 9.0f, Palette::Error, false, 318.0f);
    else Text("Color mate · elegí una muestra o escribí el código", 930.0f, 771.0f, 9.0f, Palette::Muted, false, 318.0f);
}

void CatalogEditorGame::DrawInteriorUi()
{
    NativeUi& ui = *context_.ui;
    const InteriorState& s = interior_;
    const InteriorCalibration interiors = Interiors();
    const std::optional<InteriorBox> box = SelectedInterior();
    const int count = static_cast<int>(interiors.Boxes.size());
    // Gates adding, duplicating and mirroring, which each need space for one more box. The 16 in
    // the texts below is written out, so a change to BoxLimit has to be carried over there.
    const bool room = count < Rules::BoxLimit;

    DrawInteriorHeader();

    Framed(Toolbar, Palette::StudioFill, Palette::Frame, 12);
    // The two buttons light up by the current opacity, not by which was pressed last: any value
    // under 0.99 counts as seeing inside, although that button sets 0.2.
    InteriorButton(Id::NormalView, {30, 116, 94, 30}, "NORMAL", true, opacity_ > 0.99f, false, false);
    InteriorButton(Id::SeeInside, {130, 116, 122, 30}, "VER INTERIOR", true, opacity_ < 0.99f, false, false);
    Text("Opacidad " + Numbers::Format(opacity_ * 100.0f, "0") + "%", 277.0f, 111.0f, 9.0f, Palette::Muted);
    const int track = OpacitySlider.Y + 28;
    // The offset is opacity times width: at 0.2 it is 0.2 * 165 = 33, which puts the knob at x
    // 310.
    const int knob = OpacitySlider.X + static_cast<int>(std::round(opacity_ * static_cast<float>(OpacitySlider.Width)));
    ui.Panel({OpacitySlider.X, track, OpacitySlider.Width, 3}, Palette::Frame, 0);
    ui.Panel({OpacitySlider.X, track, knob - OpacitySlider.X, 3}, Palette::Accent, 0);
    ui.Circle(static_cast<float>(knob), static_cast<float>(track) + 1.5f, 5.0f,
              s.interiorFocus == Id::OpacitySlider ? Palette::Focus : Palette::Accent);
    InteriorButton(Id::Wheels, {466, 116, 92, 30}, "RUEDAS", true, studio_.showWheels, false, false);
    InteriorButton(Id::Guides, {570, 116, 100, 30}, "GUÍAS", true, s.interiorGuides, false, false);
    InteriorButton(Id::FramePiece, {714, 116, 176, 30}, "ENFOCAR PIEZA", box.has_value(), false, false, false);

    if (!box) {
        Text("Agregá una caja y ajustala sobre el auto.", 28.0f, 176.0f, 12.0f, Palette::Light);
    } else {
        ui.Panel({24, 174, 7, 7}, Tint(*box), 0);
        Text(box->Name, 39.0f, 171.0f, 12.0f, Palette::Light, false, 600.0f);
        // The switch for the whole group is tested first, so its message wins over the piece's own
        // hidden state.
        const std::string_view state = !interiors.Enabled ? "Interiores desactivados"
                                       : !box->Enabled    ? "Pieza oculta · activala desde la lista"
                                                          : "Contorno celeste: pieza seleccionada";
        Text(state, 39.0f, 190.0f, 10.0f, Palette::Muted);
    }
    // Repeats the rectangle of the mirror button drawn below; the two must move together for the
    // hint to match the button.
    const bool overMirror = s.interiorPointer && Rectangle(1037, 379, 109, 31).Contains(*s.interiorPointer);
    Text(overMirror ? "Reflejar X crea una copia de la pieza al otro lado del auto."
                    : "Arrastrá: girar · Botón derecho: desplazar · Rueda: zoom",
         30.0f, 696.0f, 10.0f, Palette::Muted, false, 820.0f);

    Framed(BottomBar, Palette::StudioFill, Palette::Frame, 12);
    const StudioView mode = studio_.camera.ViewMode;
    // Matched to Rules::Views by index, so Views may have at most five entries. The empty last
    // entry equals no view mode, so a button there is never drawn as selected.
    const std::array<std::optional<StudioView>, 5> modes{StudioView::Orbit, StudioView::Side,
                                                         StudioView::RearThreeQuarter, StudioView::Top, std::nullopt};
    for (int v = 0; v < static_cast<int>(Rules::Views.size()); ++v)
        InteriorButton(Id::FirstView + v, Rules::ViewButton(v), Rules::Views[static_cast<std::size_t>(v)], true,
                       modes[static_cast<std::size_t>(v)] == mode, false, false);

    Framed(Rules::Column, ColumnFill * 0.98f, Palette::Frame, 18);
    Text("PIEZAS DEL AUTO", 930.0f, 108.0f, 23.0f, Palette::Light, true);
    Text(std::to_string(count) + " / 16", 1193.0f, 116.0f, 12.0f, Palette::Muted);
    InteriorButton(Id::AddBox, {930, 147, 318, 36}, room ? "+ AGREGAR CAJA" : "LÍMITE DE 16 CAJAS", room, false, false,
                   false);
    if (count > 0) ui.ToggleField({930, 191, 318, 28}, "Mostrar interiores", interiors.Enabled);
    else Text("Agregá piezas para editar su visibilidad", 940.0f, 199.0f, 11.0f, Palette::Muted);
    DrawInteriorList();

    InteriorButton(Id::DuplicateBox, {930, 379, 99, 31}, "DUPLICAR", box && room, false, false, false);
    InteriorButton(Id::MirrorBox, {1037, 379, 109, 31}, "REFLEJAR X", box && room, false, false, false);
    InteriorButton(Id::RemoveBox, {1154, 379, 94, 31}, "ELIMINAR", box.has_value(), false, false, true);
    ui.Panel({930, 422, 318, 1}, Palette::Frame, 0);

    if (!box) {
        Center("SELECCIONÁ UNA PIEZA", {943, 483, 290, 38}, 23.0f, Palette::Light, true);
        Center("Acá podés ajustar su posición,", {943, 536, 290, 25}, 12.0f, Palette::Muted);
        Center("tamaño, rotación y color.", {943, 562, 290, 25}, 12.0f, Palette::Muted);
    } else {
        DrawInteriorBox(*box);
    }
}

} // namespace kitmoor
