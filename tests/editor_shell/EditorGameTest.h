#pragma once

#include "editor/shell/CatalogEditorGame.h"
#include "framework/graphics/RenderTarget2D.h"
#include "support/Errors.h"
#include "tests/calibration/CalibrationSamples.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/ManualClock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace kitmoor::testing {

// A CatalogEditorGame over a temporary workspace, the built runtime content and the small garage,
// with HOME in the test's folder and frames driven by the clock.
class EditorGameTest : public WorkspaceTest {
public:
    // A screen's test drives the screen itself, so the scripted windows it opens take no
    // scenario's input; the scenarios' own suite turns the dispatch on for its whole program.
    static inline bool ScenarioDispatch = false;

protected:
    EditorGameTest()
    {
        CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_RUNTIME_CONTENT));
        std::filesystem::create_directories(Home());
    }

    std::filesystem::path Home() const { return folder / "home"; }

    EditorStart Start(bool scripted) const
    {
        EditorStart start;
        start.WorkspaceFolder = Workspace();
        start.ScriptedRun = scripted;
        if (scripted) start.CapturePath = (folder / "captures" / "editor.png").string();
        return start;
    }

    static void KeepScenariosOut(CatalogEditorGame& game)
    {
        if (!ScenarioDispatch) game.UseScriptedDriver([] { return MenuInput(); });
    }

    // Null when there is no display to open a window on.
    std::unique_ptr<CatalogEditorGame> Make(const EditorStart& start)
    {
        try {
            auto game = std::make_unique<CatalogEditorGame>(start, clock_, garage.Garage());
            game->InactiveSleepTime(TimeSpan::Zero);
            KeepScenariosOut(*game);
            return game;
        } catch (const IoError&) {
            return nullptr;
        }
    }

    // Content loaded and one frame run.
    std::unique_ptr<CatalogEditorGame> Open(bool scripted)
    {
        auto game = Make(Start(scripted));
        if (game) game->RunOneFrame();
        return game;
    }

    void Frames(CatalogEditorGame& game, int count)
    {
        for (int i = 0; i < count; ++i) {
            clock_->Advance(game.TargetElapsedTime());
            game.RunOneFrame();
        }
    }

    // Shows the window and gives it the keyboard focus the way an X server without a window manager
    // allows, once the window is mapped; true when its input passes input.
    bool Focus(CatalogEditorGame& game)
    {
        game.Window().Show();
        SDL_Window* window = game.Window().Handle();
        for (int attempt = 0; attempt < 500; ++attempt) {
            SDL_SetWindowInputFocus(window);
            Frames(game, 1);
            if (SDL_GetKeyboardFocus() == window && game.IsActive() && game.Context().surface->WindowInput().Accepting())
                return true;
            SDL_Delay(10);
        }
        return false;
    }

    // A key going down or up in the window, as the window system reports it.
    static void PushKey(const CatalogEditorGame& game, Uint32 type, SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = game.Window().Id();
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }

    // The left mouse button going down and up at a point of the window, as the window system
    // reports it.
    static void PushClick(const CatalogEditorGame& game, int x, int y)
    {
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.windowID = game.Window().Id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = x;
            event.button.y = y;
            SDL_PushEvent(&event);
        }
    }

    static Color UiPixel(const CatalogEditorGame& game, int x, int y)
    {
        const RenderTarget2D& target = *game.Context().surface->UiTarget();
        std::vector<Color> pixels(static_cast<std::size_t>(target.Width()) * target.Height());
        target.GetData(pixels);
        return pixels[static_cast<std::size_t>(y) * target.Width() + x];
    }

    static void Push(Uint32 type)
    {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
    }

    ScopedEnvironment home_{"HOME", Home().c_str()};
    ScopedEnvironment data_{"XDG_DATA_HOME", nullptr};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", nullptr};
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

#define OPEN_OR_SKIP(game, scripted)                                                                             \
    auto game = Open(scripted);                                                                                  \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing
