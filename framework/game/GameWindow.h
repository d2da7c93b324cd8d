#pragma once

#include "framework/game/Event.h"
#include "framework/input/Keys.h"
#include "framework/math/Rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace kitmoor {

// One typed character. Backspace, Tab and Enter arrive here too, as 8, 9 and 13, once per key press
// and key repeat.
struct TextInputEventArgs {
    char32_t Character = 0;
    Keys Key = Keys::None;
};

// Every file of one drop, in the order the system gave them.
struct FileDropEventArgs {
    std::vector<std::string> Files;
};

// The game's SDL window.
class GameWindow {
public:
    // Creates a hidden OpenGL window of the given client size; throws IoError when SDL cannot.
    GameWindow(int width, int height);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    SDL_Window* Handle() const { return window_; }
    std::uint32_t Id() const { return id_; }

    std::string Title() const;
    void Title(const std::string& title);
    bool AllowUserResizing() const;
    void AllowUserResizing(bool allow);
    // Position on the desktop and size of the client area, in window points.
    Rectangle ClientBounds() const;
    // Sets the client size; a window not shown yet is centred again at that size, so it opens
    // wholly on a screen that holds it.
    void Resize(int width, int height);
    void Show();
    // Brings the shown window to the front and gives it the keyboard, whatever had them before.
    void Activate();
    // The window as the window system names it: its X window id; 0 off X11.
    std::uint64_t NativeHandle() const;

    Event<const TextInputEventArgs&> TextInput;
    Event<const FileDropEventArgs&> FileDrop;
    Event<> ClientSizeChanged;

    // Event-loop side: events of this window.
    void OnTextInput(const TextInputEventArgs& args) { TextInput.Invoke(args); }
    void OnDropBegin() { dropping_.clear(); }
    void OnDropFile(std::string path) { dropping_.push_back(std::move(path)); }
    void OnDropComplete();

private:
    SDL_Window* window_ = nullptr;
    std::uint32_t id_ = 0;
    std::vector<std::string> dropping_;
};

} // namespace kitmoor
