/*
 * Exposes the X11 window id behind the SDL window.
 */
#include "framework/game/GameWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace kitmoor {

std::uint64_t GameWindow::NativeHandle() const
{
    SDL_SysWMinfo info;
    // SDL checks this version before filling the structure, so it must be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<std::uint64_t>(info.info.x11.window);
}

} // namespace kitmoor
