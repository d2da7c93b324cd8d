/*
 * Edits the interior boxes of the current calibration: selection, adding, copying, removing, typed
 * values, colours and slider drags. An edit is a function handed to ChangeInteriors, directly or
 * through ChangeSelected, which applies it to a copy, validates the result and replaces the whole
 * calibration in the workspace. The boxes are read afresh from the document, so the selection is
 * just an index in the shared state and must be clamped when boxes disappear. The typed field and
 * the dragged slider are the caller's integers, with -1 for none. A drag runs through BeginSlider,
 * Slide and EndSlider in that order.
 */
#include "editor/vehicle/InteriorEditor.h"

#include "support/Errors.h"

#include <algorithm>

namespace kitmoor {

namespace {

constexpr char32_t Tab = 9;

} // namespace

InteriorEditor::InteriorEditor(EditorWorkspace& cars, InteriorState& state, int& editField, int& dragField,
                               Hooks hooks)
    : cars_(cars), state_(state), editField_(editField), dragField_(dragField), hooks_(std::move(hooks))
{
}

InteriorCalibration InteriorEditor::InteriorsOf(const VehicleCalibration& calibration)
{
    if (!calibration.Body || !calibration.Body->Interiors) return InteriorCalibration::Empty();
    return *calibration.Body->Interiors;
}

BodyCalibration InteriorEditor::BodyOf(const VehicleCalibration& calibration)
{
    return calibration.Body ? *calibration.Body : BodyCalibration{};
}

std::optional<InteriorBox> InteriorEditor::BoxAt(const VehicleCalibration& calibration, int index)
{
    const InteriorCalibration interiors = InteriorsOf(calibration);
    if (index < 0 || index >= static_cast<int>(interiors.Boxes.size())) return std::nullopt;
    return interiors.Boxes[static_cast<std::size_t>(index)];
}

InteriorCalibration InteriorEditor::Interiors() const { return InteriorsOf(cars_.Document().Current()); }

std::optional<InteriorBox> InteriorEditor::Selected() const
{
    return BoxAt(cars_.Document().Current(), state_.interiorIndex);
}

void InteriorEditor::Reset()
{
    state_.interiorIndex = Count() > 0 ? 0 : -1;
    state_.interiorFocus = -1;
    state_.interiorTab = 0;
    state_.interiorNotice.clear();
    state_.interiorScroll = SmoothValue();
}

void InteriorEditor::Select(int index)
{
    // With -1 as the lower bound an empty group needs no special case: both limits are then -1, so
    // whatever index comes in clears the selection.
    state_.interiorIndex = std::clamp(index, -1, Count() - 1);
    state_.interiorNotice.clear();
    if (state_.interiorIndex < 0) return;
    const float scroll = InteriorEditing::ScrollTo(state_.interiorIndex, state_.interiorScroll.Current);
    // Current and Target get the same scroll, so the list is not left heading for an older row.
    state_.interiorScroll.Current = scroll;
    state_.interiorScroll.Target = scroll;
}

// Works on copies, so a group that fails Validate never reaches the workspace; the reason of
// either refusal ends up in the notice. The change function runs outside the try, so whatever it
// throws passes on to the caller.
bool InteriorEditor::ChangeInteriors(const std::function<InteriorCalibration(InteriorCalibration)>& change,
                                     bool recover)
{
    VehicleCalibration calibration = cars_.Document().Current();
    BodyCalibration body = Body();
    InteriorCalibration next = change(body.Interiors ? *body.Interiors : InteriorCalibration::Empty());
    try {
        next.Validate();
    } catch (const KitmoorError& error) {
        state_.interiorNotice = error.what();
        return false;
    }
    body.Interiors = std::move(next);
    calibration.Body = std::move(body);
    if (!cars_.ReplaceCalibration(calibration, recover)) {
        state_.interiorNotice = cars_.Message();
        return false;
    }
    if (hooks_.Applied) hooks_.Applied();
    return true;
}

bool InteriorEditor::ChangeSelected(const std::function<InteriorBox(InteriorBox)>& change, bool recover)
{
    const int index = state_.interiorIndex;
    // The lambda below indexes without a check of its own. This test keeps the index in range,
    // since both read the same current document.
    if (!Selected()) return false;
    return ChangeInteriors(
        [&](InteriorCalibration interiors) {
            InteriorBox& box = interiors.Boxes[static_cast<std::size_t>(index)];
            box = change(box);
            return interiors;
        },
        recover);
}

BoundingBox InteriorEditor::BodyFrame() const
{
    return InteriorEditing::BodyInFrame(hooks_.BodyMesh, Interiors(), Body());
}

InteriorBox InteriorEditor::NewInterior() const
{
    return InteriorEditing::NewBox(InteriorEditing::NextName(Interiors()), BodyFrame());
}

bool InteriorEditor::AddInterior(InteriorBox box)
{
    if (Count() >= InteriorEditing::BoxLimit) return false;
    const bool added = ChangeInteriors(
        [&](InteriorCalibration interiors) {
            interiors.Boxes.push_back(box);
            return interiors;
        },
        true);
    // The box was appended, so after the change the last index is its own.
    if (added) Select(Count() - 1);
    return added;
}

bool InteriorEditor::Duplicate()
{
    const std::optional<InteriorBox> box = Selected();
    return box && AddInterior(InteriorEditing::Copy(*box, " copia"));
}

bool InteriorEditor::MirrorSelected()
{
    const std::optional<InteriorBox> box = Selected();
    return box && AddInterior(InteriorEditing::Mirror(*box));
}

void InteriorEditor::RemoveInterior()
{
    const int index = state_.interiorIndex;
    if (!Selected()) return;
    const bool removed = ChangeInteriors(
        [&](InteriorCalibration interiors) {
            interiors.Boxes.erase(interiors.Boxes.begin() + index);
            return interiors;
        },
        true);
    if (!removed) return;
    // Selects the box that moved into the freed place, or the new last one: removing index 2 of 3
    // selects 1, and removing the only box gives -1.
    Select(std::min(index, Count() - 1));
    cars_.Notice("PIEZA ELIMINADA · Podés recuperarla con Deshacer.");
}

void InteriorEditor::UndoInterior(bool redo)
{
    // An open drag is closed first, so that its gesture has ended before the history moves.
    EndSlider();
    cars_.Undo(redo);
    if (hooks_.Applied) hooks_.Applied();
    // The calibration now current may hold fewer boxes than before, so the index is cut to the
    // last one.
    Select(std::min(state_.interiorIndex, Count() - 1));
}

bool InteriorEditor::ToggleBox(int index)
{
    if (index < 0 || index >= Count()) return false;
    const bool changed = ChangeInteriors(
        [&](InteriorCalibration interiors) {
            InteriorBox& box = interiors.Boxes[static_cast<std::size_t>(index)];
            box.Enabled = !box.Enabled;
            return interiors;
        },
        true);
    Select(index);
    return changed;
}

bool InteriorEditor::ToggleGroup()
{
    return ChangeInteriors(
        [](InteriorCalibration interiors) {
            interiors.Enabled = !interiors.Enabled;
            return interiors;
        },
        true);
}

bool InteriorEditor::SetColour(int swatch)
{
    if (swatch < 0 || swatch >= static_cast<int>(InteriorEditing::Palette.size())) return false;
    return ChangeSelected(
        [&](InteriorBox box) {
            box.Color = std::string(InteriorEditing::Palette[static_cast<std::size_t>(swatch)]);
            return box;
        },
        true);
}

bool InteriorEditor::StartText(int field)
{
    const std::optional<InteriorBox> box = Selected();
    if (!box) return false;
    state_.interiorNotice.clear();
    editField_ = field;
    state_.interiorText = InteriorEditing::StartText(*box, field);
    state_.interiorReplaceText = true;
    return true;
}

// Returns true also when there is nothing to commit; false means the field must stay open. After a
// refusal editField_ and the typed text are kept beside the notice, so the author can correct the
// entry.
bool InteriorEditor::CommitText()
{
    const int field = editField_;
    const std::optional<InteriorBox> box = Selected();
    if (field < 0 || !box) return true;
    std::optional<InteriorBox> next;
    if (field < InteriorEditing::FieldCount) {
        const std::optional<float> value = InteriorEditing::ParseValue(field, state_.interiorText);
        if (!value) {
            state_.interiorNotice = InteriorEditing::RangeNotice(field);
            return false;
        }
        next = box->With(field, *value);
    } else {
        next = InteriorEditing::WithText(*box, field, state_.interiorText);
        if (!next) {
            state_.interiorNotice = std::string(InteriorEditing::TextNotice(field));
            return false;
        }
    }
    // The lambda can ignore its argument because next was built from the same selected box, so the
    // other fields keep their values.
    if (!ChangeSelected([&](const InteriorBox&) { return *next; }, true)) return false;
    editField_ = -1;
    state_.interiorNotice.clear();
    return true;
}

void InteriorEditor::CancelText()
{
    editField_ = -1;
    state_.interiorNotice.clear();
}

void InteriorEditor::Text(char32_t character)
{
    const int field = editField_;
    if (field < 0) return;
    if (character == Tab) {
        // NextField needs the field saved above, because a successful CommitText sets editField_
        // to -1. A refused value keeps the typing where it is.
        if (CommitText()) StartText(InteriorEditing::NextField(field, state_.interiorTab));
        return;
    }
    // Backspace (8) and printable characters clear an old notice; the other control codes, 0 to 31
    // and 127 to 159, leave it readable.
    const bool counts = character == 8 || (character > 31 && (character < 127 || character > 159));
    InteriorEditing::Type(field, state_.interiorText, state_.interiorReplaceText, character);
    if (counts) state_.interiorNotice.clear();
}

std::pair<float, float> InteriorEditor::SlideRange(int field) const
{
    // During a drag the range stays as it was at the press. The computed range depends on the
    // value, so recomputing it would make one pointer position stand for a different value after
    // each move.
    if (field == dragField_ && dragField_ >= 0) return state_.interiorDragRange;
    const std::optional<InteriorBox> box = Selected();
    return InteriorEditing::SlideRange(field, box ? box->Value(field) : 0.0f, BodyFrame());
}

void InteriorEditor::BeginSlider(int field, float x)
{
    // Must come before dragField_ is set: afterwards SlideRange would return the range stored by
    // an earlier drag.
    state_.interiorDragRange = SlideRange(field);
    dragField_ = field;
    // The gesture opens before the first Slide, so the change made by the press itself belongs to
    // it.
    cars_.Document().BeginGesture();
    Slide(x);
}

void InteriorEditor::Slide(float x)
{
    const int field = dragField_;
    if (field < 0) return;
    // Each tab holds three fields, so field / 3 is the tab on which this slider is laid out: field
    // 7 gives tab 2.
    const float value = InteriorEditing::SlideValue(x, InteriorEditing::SliderBounds(field, field / 3),
                                                    state_.interiorDragRange);
    // Passes false for recovery on each pointer move; EndSlider asks for it once instead.
    ChangeSelected([&](const InteriorBox& box) { return box.With(field, value); }, false);
}

void InteriorEditor::EndSlider()
{
    // UndoInterior calls this without checking for a drag. Without the guard it would end a
    // gesture that was never begun.
    if (dragField_ < 0) return;
    dragField_ = -1;
    cars_.Document().EndGesture();
    cars_.Recover(false);
}

// Each step is an edit of its own that asks for recovery at once, with no gesture around it.
void InteriorEditor::Step(int field, int direction, bool fine)
{
    ChangeSelected(
        [&](const InteriorBox& box) {
            return box.With(field, InteriorEditing::Stepped(field, box.Value(field), direction, fine));
        },
        true);
}

} // namespace kitmoor
