#pragma once

#include "framework/math/Rectangle.h"

namespace kitmoor {

class EditorWorkspace;

// The drag of an inspector slider over the selected car: the whole drag, from the gesture the
// press opens to End, is one undo step, and the recovery copies are written once, at the end.
struct SliderDrag {
    // Opens the gesture of the selected car's document.
    static void Begin(EditorWorkspace& cars);
    // Moves calibration field to the value under x on the track, the ends pinning the range's
    // limits; false when the track has no width or the workspace refused the value.
    static bool Slide(EditorWorkspace& cars, int field, float x, Rectangle track);
    // Closes the gesture and writes the recovery copies; the notice says whether they were written.
    static void End(EditorWorkspace& cars);
};

} // namespace kitmoor
