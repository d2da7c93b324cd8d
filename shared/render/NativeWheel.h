#pragma once

#include <mutex>
#include <cstdint>

union SDL_Event;

namespace kitmoor {

class GameWindow;

// The wheel movement of each frame in units of 120 a notch: SDL's fractional (precise) amounts summed
// from an event watch where SDL has them (2.0.18 and later), the framework's wheel counter otherwise.
class NativeWheel {
public:
    struct Version {
        int Major = 0;
        int Minor = 0;
        int Patch = 0;
    };

    // Uses the version of the SDL library loaded.
    explicit NativeWheel(GameWindow* window);
    NativeWheel(GameWindow* window, Version version);
    ~NativeWheel();
    NativeWheel(const NativeWheel&) = delete;
    NativeWheel& operator=(const NativeWheel&) = delete;

    // This frame's movement; 0, and the movement dropped, when not accepting.
    float Read(bool accepting);
    void Dispose();
    bool Installed() const { return installed_; }

    static bool PreciseWheelAvailable(Version version);

private:
    static int Watch(void* userData, SDL_Event* event);

    std::mutex lock_;
    std::uint32_t windowId_ = 0;
    bool installed_ = false;
    float accumulated_ = 0.0f;
    int previousCounter_ = 0;
};

} // namespace kitmoor
