/*
 * Collects wheel movement between two calls of Read. With the event watch installed, Watch adds to
 * a sum under the lock and Read takes it and sets it to zero; otherwise Read uses the change in
 * the framework's counter.
 */
#include "shared/render/NativeWheel.h"

#include "framework/game/GameWindow.h"
#include "framework/input/Mouse.h"

#include <SDL.h>

#include <cmath>
#include <iostream>

namespace kitmoor {

namespace {

NativeWheel::Version LoadedVersion()
{
    SDL_version version;
    SDL_GetVersion(&version);
    return {version.major, version.minor, version.patch};
}

} // namespace

NativeWheel::NativeWheel(GameWindow* window) : NativeWheel(window, LoadedVersion()) {}

NativeWheel::NativeWheel(GameWindow* window, Version version)
{
    // Taken first, so scrolling from before construction is not reported by the first Read.
    previousCounter_ = Mouse::GetState().ScrollWheelValue;
    if (!PreciseWheelAvailable(version) || window == nullptr || window->Handle() == nullptr) return;
    windowId_ = SDL_GetWindowID(window->Handle());
    if (windowId_ == 0) return;
    // SDL keeps this pointer until Dispose removes the same pair of callback and pointer, and
    // Watch needs windowId_ already set.
    SDL_AddEventWatch(&NativeWheel::Watch, this);
    installed_ = true;
    std::cout << "PRECISE_WHEEL: SDL " << version.Major << "." << version.Minor << "." << version.Patch
              << "; window=" << windowId_ << std::endl;
}

NativeWheel::~NativeWheel() { Dispose(); }

void NativeWheel::Dispose()
{
    if (!installed_) return;
    SDL_DelEventWatch(&NativeWheel::Watch, this);
    installed_ = false;
}

bool NativeWheel::PreciseWheelAvailable(Version version)
{
    if (version.Major != 2) return false;
    // 2.0.17 fails, while 2.0.18 and 2.1.0 pass.
    return version.Minor > 0 || version.Patch >= 18;
}

int NativeWheel::Watch(void* userData, SDL_Event* event)
{
    auto* self = static_cast<NativeWheel*>(userData);
    if (event->type != SDL_MOUSEWHEEL || event->wheel.windowID != self->windowId_) return 0;
    const float amount = event->wheel.preciseY;
    // One NaN or infinity would spoil the whole sum until the next Read.
    if (!std::isfinite(amount)) return 0;
    std::lock_guard<std::mutex> guard(self->lock_);
    self->accumulated_ += amount * 120.0f;
    return 0;
}

float NativeWheel::Read(bool accepting)
{
    const int counter = Mouse::GetState().ScrollWheelValue;
    const int delta = counter - previousCounter_;
    // Updated even when the watch supplies the value, so a Read after Dispose reports only new
    // movement.
    previousCounter_ = counter;
    float value = 0.0f;
    {
        std::lock_guard<std::mutex> guard(lock_);
        value = installed_ ? accumulated_ : static_cast<float>(delta);
        accumulated_ = 0.0f;
    }
    return accepting ? value : 0.0f;
}

} // namespace kitmoor
