#pragma once

#include "framework/math/Point.h"

#include <cstdint>

struct SDL_Window;

namespace kitmoor {

class GameWindow;

// The window system's view of the editor window's drawable.
struct NativeDisplay {
    // The drawable's size in pixels, and in windowSize the window's size in points. Without a current
    // OpenGL context, or when a size is not positive, windowSize stays the client bounds size and the
    // fallback is returned.
    static Point DrawableSize(const GameWindow& window, Point fallback, Point& windowSize);

    static void GetDrawableSize(SDL_Window* window, int& width, int& height);
};

} // namespace kitmoor
