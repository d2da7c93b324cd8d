#pragma once

#include "framework/input/GamePadState.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"

#include <cstdint>
#include <mutex>

struct SDL_Window;
union SDL_Event;

namespace kitmoor {

class GameWindow;

// The editor window's input, filtered once per frame: nothing passes while the window is not the
// active, focused one, nor after that until every control has been let go; a mouse press that starts
// and ends between two frames still shows for one frame, where it was pressed, and so does a key.
class NativeWindowInput {
public:
    // Watches the window's mouse presses from now on; with no window it watches nothing.
    explicit NativeWindowInput(GameWindow* window);
    virtual ~NativeWindowInput();
    NativeWindowInput(const NativeWindowInput&) = delete;
    NativeWindowInput& operator=(const NativeWindowInput&) = delete;

    // Computes this frame's states; windowActive is whether the game counts its window as active.
    void Poll(GameWindow& window, bool windowActive);
    // Passes nothing until every control is released again, and forgets pending presses.
    void Suspend();
    // What is held now stops counting, down or up, until the window sees it go down or up again:
    // another program's window takes the keys and buttons from here, and this window may never see
    // them let go.
    void ForgetHeld();
    void Dispose();

    bool Accepting() const;
    const KeyboardState& Keyboard() const { return keyboard_; }
    const GamePadState& Pad() const { return pad_; }
    const MouseState& Mouse() const { return mouse_; }
    bool Installed() const { return installed_; }

    // No key or pad button down, triggers below 0.1, sticks shorter than 0.2, no mouse button down.
    static bool ControlsIdle(const KeyboardState& keyboard, const GamePadState& pad, const MouseState& mouse);

protected:
    // The window system's answers; SDL's unless a test stands in.
    virtual SDL_Window* KeyboardFocus() const;
    virtual SDL_Window* MouseFocus() const;
    // SDL's button mask (bit 0 left … bit 4 second extra) and the pointer in window coordinates.
    virtual std::uint32_t MouseButtons(int& x, int& y) const;

private:
    static int Watch(void* userData, SDL_Event* event);

    mutable std::mutex lock_;
    std::uint32_t windowId_ = 0;
    bool installed_ = false;
    std::uint32_t pendingButtons_ = 0;
    int pendingX_ = 0;
    int pendingY_ = 0;
    // Keys that went down since the last poll, held or not by now.
    KeyboardState pendingKeys_;
    // What ForgetHeld left out, until seen going down or up.
    KeyboardState forgottenKeys_;
    std::uint32_t forgottenButtons_ = 0;
    bool accepting_ = false;
    bool blocked_ = true;
    KeyboardState keyboard_;
    GamePadState pad_;
    MouseState mouse_{-1, -1, 0, ButtonState::Released, ButtonState::Released, ButtonState::Released,
                      ButtonState::Released, ButtonState::Released};
};

} // namespace kitmoor
