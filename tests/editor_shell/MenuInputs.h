/*
 * Short builders for the input that tests hand to a menu screen, and the point at which to aim for
 * a rectangle.
 */
#pragma once

#include "framework/math/Rectangle.h"
#include "shared/render/MenuInput.h"

namespace kitmoor::testing {

// Synthetic menu input of one frame, for the id-based screens.
inline MenuInput Move(int y, int x = 0) { return MenuInput::Moved(x, y); }
inline MenuInput Confirm() { return MenuInput::Confirmed(); }
inline MenuInput Cancel() { return MenuInput::Cancelled(); }
inline MenuInput Hover(Vector2 point) { return MenuInput::PointedAt(point); }
inline MenuInput ClickAt(Vector2 point) { return MenuInput::PointedAt(point, true); }

// Halves are taken in floating point: X 10 with Width 5 gives 12.5, not 12.
inline Vector2 Middle(Rectangle r)
{
    return {static_cast<float>(r.X) + static_cast<float>(r.Width) / 2.0f,
            static_cast<float>(r.Y) + static_cast<float>(r.Height) / 2.0f};
}

} // namespace kitmoor::testing
