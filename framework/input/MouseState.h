/*
 * A plain value for one mouse reading, compared member by member.
 */
#pragma once

#include "framework/input/ButtonState.h"
#include "framework/math/Point.h"

namespace kitmoor {

// The pointer in window coordinates, its buttons and the wheel counters (120 a notch).
struct MouseState {
    int X = 0;
    int Y = 0;
    // A running total, not the movement since the last read; subtract the previous state's value
    // to get that. Going from 240 to 120 is one notch back.
    int ScrollWheelValue = 0;
    int HorizontalScrollWheelValue = 0;
    ButtonState LeftButton = ButtonState::Released;
    ButtonState MiddleButton = ButtonState::Released;
    ButtonState RightButton = ButtonState::Released;
    ButtonState XButton1 = ButtonState::Released;
    ButtonState XButton2 = ButtonState::Released;

    constexpr MouseState() = default;
    // The parameters do not follow the field order: the horizontal wheel comes last so that it can
    // be left out.
    constexpr MouseState(int x, int y, int scrollWheel, ButtonState left, ButtonState middle, ButtonState right,
                         ButtonState xButton1, ButtonState xButton2, int horizontalScrollWheel = 0)
        : X(x), Y(y), ScrollWheelValue(scrollWheel), HorizontalScrollWheelValue(horizontalScrollWheel),
          LeftButton(left), MiddleButton(middle), RightButton(right), XButton1(xButton1), XButton2(xButton2)
    {
    }

    constexpr Point Position() const { return {X, Y}; }

    constexpr bool operator==(const MouseState&) const = default;
};

} // namespace kitmoor
