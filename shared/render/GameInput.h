#pragma once

#include "core/Controls.h"
#include "framework/input/GamePadState.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"

namespace kitmoor {

// Driving controls from the keyboard and mouse or the game pad, whichever was used last.
class GameInput {
public:
    float MouseSensitivity = 1.0f;
    bool InvertMouseY = false;

    // recentreMouse keeps the pointer at the window centre while the right button looks around.
    Controls Read(const KeyboardState& keyboard, const GamePadState& pad, const MouseState& mouse, bool enabled,
                  bool cameraKey, int windowWidth, int windowHeight, bool recentreMouse);

    static float Deadzone(float value, float deadZone);

    bool PadMode() const { return padMode_; }
    Vector2 MouseLook() const { return look_; }

private:
    Controls KeyboardControls(const KeyboardState& keyboard, const MouseState& mouse, bool cameraKey, int windowWidth,
                              int windowHeight, bool recentreMouse);
    Controls PadControls(const GamePadState& pad) const;

    bool padMode_ = false;
    Vector2 look_;
    KeyboardState previousKeyboard_;
    GamePadState previousPad_;
    MouseState previousMouse_;
};

} // namespace kitmoor
