#pragma once

#include "editor/vehicle/EditorWorkspace.h"
#include "editor/vehicle/InteriorEditing.h"

#include <functional>
#include <optional>
#include <utility>

namespace kitmoor {

// The interior-box operations on the selected car: every change is one calibration edit through
// the workspace, so it is validated, undoable and protected by the recovery draft. A slider drag
// is one gesture of the document and writes the draft once, when it ends. A light view: the
// editor's state and the frame's typed-field and dragged-slider indices stay with their owner.
class InteriorEditor {
public:
    struct Hooks {
        // The body mesh's bounds in model space, from the preview; empty when there is none.
        BoundingBox BodyMesh;
        // Called after each accepted change, so the preview shows it.
        std::function<void()> Applied;
    };

    InteriorEditor(EditorWorkspace& cars, InteriorState& state, int& editField, int& dragField, Hooks hooks);

    // The group of a calibration, or the empty group when the body or its interiors are absent.
    static InteriorCalibration InteriorsOf(const VehicleCalibration& calibration);
    static BodyCalibration BodyOf(const VehicleCalibration& calibration);
    // The box at index, or nothing when the index is outside the group.
    static std::optional<InteriorBox> BoxAt(const VehicleCalibration& calibration, int index);

    InteriorCalibration Interiors() const;
    std::optional<InteriorBox> Selected() const;
    int Count() const { return static_cast<int>(Interiors().Boxes.size()); }

    // The editor's part of opening: selection, tab, focus, notice and scroll start over.
    void Reset();
    void Select(int index);
    bool ChangeInteriors(const std::function<InteriorCalibration(InteriorCalibration)>& change, bool recover);
    bool ChangeSelected(const std::function<InteriorBox(InteriorBox)>& change, bool recover);

    InteriorBox NewInterior() const;
    bool AddInterior(InteriorBox box);
    bool Duplicate();
    bool MirrorSelected();
    void RemoveInterior();
    void UndoInterior(bool redo);
    bool ToggleBox(int index);
    bool ToggleGroup();
    bool SetColour(int swatch);

    bool StartText(int field);
    bool CommitText();
    void CancelText();
    void Text(char32_t character);

    // The body's bounds in the interior group's frame, which size new boxes and slider spans.
    BoundingBox BodyFrame() const;
    std::pair<float, float> SlideRange(int field) const;
    void BeginSlider(int field, float x);
    void Slide(float x);
    void EndSlider();
    void Step(int field, int direction, bool fine);

private:
    BodyCalibration Body() const { return BodyOf(cars_.Document().Current()); }

    EditorWorkspace& cars_;
    InteriorState& state_;
    int& editField_;
    int& dragField_;
    Hooks hooks_;
};

} // namespace kitmoor
