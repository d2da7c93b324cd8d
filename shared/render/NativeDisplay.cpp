/*
 * Asks SDL for a window's size in pixels and in points, which can differ on high-density displays.
 */
#include "shared/render/NativeDisplay.h"

#include "framework/game/GameWindow.h"

#include <SDL.h>

namespace kitmoor {

Point NativeDisplay::DrawableSize(const GameWindow& window, Point fallback, Point& windowSize)
{
    const Rectangle bounds = window.ClientBounds();
    windowSize = {bounds.Width, bounds.Height};
    if (SDL_GL_GetCurrentContext() == nullptr || window.Handle() == nullptr) return fallback;
    int pixelWidth = 0;
    int pixelHeight = 0;
    GetDrawableSize(window.Handle(), pixelWidth, pixelHeight);
    int pointWidth = 0;
    int pointHeight = 0;
    SDL_GetWindowSize(window.Handle(), &pointWidth, &pointHeight);
    // The two sizes are judged separately: a zero point size keeps the client bounds in
    // windowSize, while a positive pixel size is still returned.
    if (pointWidth > 0 && pointHeight > 0) windowSize = {pointWidth, pointHeight};
    if (pixelWidth > 0 && pixelHeight > 0) return {pixelWidth, pixelHeight};
    return fallback;
}

void NativeDisplay::GetDrawableSize(SDL_Window* window, int& width, int& height)
{
    SDL_GL_GetDrawableSize(window, &width, &height);
}

} // namespace kitmoor
