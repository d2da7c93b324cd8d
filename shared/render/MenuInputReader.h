#pragma once

#include "framework/input/GamePadState.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"
#include "shared/render/MenuInput.h"

namespace kitmoor {

// Menu navigation from the filtered device states, edge-detected against the previous frame.
class MenuInputReader {
public:
    // textEditing keeps letter keys, Tab and Space out of navigation while a text field has the keyboard.
    MenuInput Read(const KeyboardState& keyboard, const GamePadState& pad, const MouseState& mouse, int windowWidth,
                   int windowHeight, bool textEditing);
    // The pointer in the 1280 by 800 interface space; nothing on a letterbox bar or for an empty window.
    static std::optional<Vector2> Pointer(int x, int y, int windowWidth, int windowHeight);

private:
    KeyboardState previousKeyboard_;
    GamePadState previousPad_;
    int previousX_ = 0;
    int previousY_ = 0;
    int previousWheel_ = 0;
    ButtonState previousLeft_ = ButtonState::Released;
    ButtonState previousRight_ = ButtonState::Released;
    ButtonState previousMiddle_ = ButtonState::Released;
    int previousStickX_ = 0;
    int previousStickY_ = 0;
};

} // namespace kitmoor
