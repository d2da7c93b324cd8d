/*
 * Combines SDL's current pointer and buttons with wheel totals summed here, since SDL reports the
 * wheel through events rather than as a state to query. The totals therefore depend on the event
 * loop calling OnWheel.
 */
#include "framework/input/Mouse.h"

#include <SDL.h>

namespace kitmoor {

namespace {

struct Wheel {
    int Vertical = 0;
    int Horizontal = 0;
};

Wheel& Counters()
{
    static Wheel wheel;
    return wheel;
}

ButtonState Button(Uint32 mask, int button)
{
    return (mask & SDL_BUTTON(button)) != 0 ? ButtonState::Pressed : ButtonState::Released;
}

} // namespace

MouseState Mouse::GetState()
{
    int x = 0;
    int y = 0;
    // Without the video subsystem the pointer reads as (0, 0) with no buttons, but the wheel
    // totals are still returned.
    const Uint32 mask = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetMouseState(&x, &y) : 0;
    return {x,
            y,
            Counters().Vertical,
            Button(mask, SDL_BUTTON_LEFT),
            Button(mask, SDL_BUTTON_MIDDLE),
            Button(mask, SDL_BUTTON_RIGHT),
            Button(mask, SDL_BUTTON_X1),
            Button(mask, SDL_BUTTON_X2),
            Counters().Horizontal};
}

void Mouse::SetPosition(int x, int y)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_Window* window = SDL_GetMouseFocus();
    if (window == nullptr) window = SDL_GetKeyboardFocus();
    if (window != nullptr) SDL_WarpMouseInWindow(window, x, y);
}

void Mouse::OnWheel(int vertical, int horizontal)
{
    // Adds up over time: two notches up and one down leave 120.
    Counters().Vertical += vertical * 120;
    Counters().Horizontal += horizontal * 120;
}

void Mouse::Reset() { Counters() = Wheel(); }

} // namespace kitmoor
