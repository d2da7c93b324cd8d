#pragma once

#include "framework/math/Rectangle.h"
#include "shared/render/MenuInput.h"

namespace kitmoor::testing {

// Synthetic menu input of one frame, for the id-based screens.
inline MenuInput Move(int y, int x = 0)
{
    MenuInput input;
    input.MoveY = y;
    input.MoveX = x;
    return input;
}

inline MenuInput Confirm()
{
    MenuInput input;
    input.ConfirmPressed = true;
    return input;
}

inline MenuInput Cancel()
{
    MenuInput input;
    input.CancelPressed = true;
    return input;
}

inline MenuInput Hover(Vector2 point)
{
    MenuInput input;
    input.PointerPosition = point;
    return input;
}

inline MenuInput ClickAt(Vector2 point)
{
    MenuInput input = Hover(point);
    input.Click = true;
    return input;
}

inline Vector2 Middle(Rectangle r)
{
    return {static_cast<float>(r.X) + static_cast<float>(r.Width) / 2.0f,
            static_cast<float>(r.Y) + static_cast<float>(r.Height) / 2.0f};
}

} // namespace kitmoor::testing
