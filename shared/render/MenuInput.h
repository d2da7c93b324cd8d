#pragma once

#include "framework/math/Vector2.h"

#include <optional>

namespace kitmoor {

// One frame of menu navigation: steps and presses count in the frame they go down.
struct MenuInput {
    int MoveY = 0;
    int MoveX = 0;
    bool ConfirmPressed = false;
    bool CancelPressed = false;
    // In interface units; only when the pointer means something this frame.
    std::optional<Vector2> PointerPosition;
    bool Click = false;
    bool PointerDown = false;
    bool Menu = false;

    MenuInput() = default;
    MenuInput(int moveY, int moveX, bool confirmPressed, bool cancelPressed, std::optional<Vector2> pointerPosition,
              bool click, bool pointerDown, bool menu)
        : MoveY(moveY), MoveX(moveX), ConfirmPressed(confirmPressed), CancelPressed(cancelPressed),
          PointerPosition(pointerPosition), Click(click), PointerDown(pointerDown), Menu(menu)
    {
    }

    // Single-event frames, for scripted runs and tests.
    static MenuInput Moved(int moveX, int moveY) { return {moveY, moveX, false, false, std::nullopt, false, false, false}; }
    static MenuInput Confirmed() { return {0, 0, true, false, std::nullopt, false, false, false}; }
    static MenuInput Cancelled() { return {0, 0, false, true, std::nullopt, false, false, false}; }
    // The pointer over a point; with click, pressed there this frame and held.
    static MenuInput PointedAt(Vector2 position, bool click = false, bool down = false)
    {
        return {0, 0, false, false, position, click, down, false};
    }

    bool operator==(const MenuInput&) const = default;
};

} // namespace kitmoor
