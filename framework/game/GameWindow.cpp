/*
 * Wraps the SDL window in which the game draws. The constructor fixes the OpenGL settings and
 * creates the window hidden, so it can be sized before Show. Files of one drop collect in
 * dropping_ between the event loop's begin and complete calls and go out as a single FileDrop
 * event.
 */
#include "framework/game/GameWindow.h"

#include "support/Errors.h"

#include <SDL.h>

namespace kitmoor {

GameWindow::GameWindow(int width, int height)
{
    // These attributes must be set before SDL_CreateWindow, as SDL uses them to choose the
    // window's pixel format; the context version and profile apply when a context is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    // The destructor does not run after this throw, and there is no window to destroy.
    if (window_ == nullptr) throw IoError(std::string("Could not create the window: ") + SDL_GetError());
    id_ = SDL_GetWindowID(window_);
}

GameWindow::~GameWindow()
{
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::string GameWindow::Title() const { return SDL_GetWindowTitle(window_); }

void GameWindow::Title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

bool GameWindow::AllowUserResizing() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE) != 0; }

void GameWindow::AllowUserResizing(bool allow) { SDL_SetWindowResizable(window_, allow ? SDL_TRUE : SDL_FALSE); }

Rectangle GameWindow::ClientBounds() const
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
    return {x, y, width, height};
}

void GameWindow::Resize(int width, int height)
{
    SDL_SetWindowSize(window_, width, height);
    // Only a hidden window is centred again; a visible one stays where the user has put it.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) == 0)
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void GameWindow::Show() { SDL_ShowWindow(window_); }

void GameWindow::Activate()
{
    SDL_RaiseWindow(window_);
    // Without a window manager, or with one that refuses focus stealing, the focus stays where the
    // last window left it (often the root, where no key reaches anything): take it.
    SDL_SetWindowInputFocus(window_);
}

void GameWindow::OnDropComplete()
{
    // A drop that delivered no files raises no event.
    if (dropping_.empty()) return;
    FileDropEventArgs args;
    args.Files = std::move(dropping_);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly, and before the
    // handlers run, so a drop begun meanwhile starts with an empty list.
    dropping_.clear();
    FileDrop.Invoke(args);
}

} // namespace kitmoor
