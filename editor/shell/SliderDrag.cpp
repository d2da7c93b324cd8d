/*
 * Splits an inspector slider's drag into begin, move and end, so the edits made by Slide fall
 * inside one document gesture.
 */
#include "editor/shell/SliderDrag.h"

#include "editor/shell/EditorControls.h"
#include "editor/vehicle/EditorWorkspace.h"

namespace kitmoor {

void SliderDrag::Begin(EditorWorkspace& cars) { cars.Document().BeginGesture(); }

bool SliderDrag::Slide(EditorWorkspace& cars, int field, float x, Rectangle track)
{
    const auto [min, max] = VehicleCalibration::Range(field);
    const std::optional<float> value = EditorControls::SliderValue(x, track, min, max);
    if (!value) return false;
    // Change takes a difference, not a target: with 2.0 stored and 2.5 under the pointer, it
    // receives 0.5.
    return cars.Change(field, *value - cars.Document().Current().Value(field), false);
}

void SliderDrag::End(EditorWorkspace& cars)
{
    cars.Document().EndGesture();
    cars.Recover(false);
}

} // namespace kitmoor
