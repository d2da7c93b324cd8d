/*
 * Pushes SDL key events at a game window and checks that the menu input still sees taps that begin
 * and end between two frames. Key queues an event and then updates the static Keyboard, Frame
 * polls the window's input and passes the result through one MenuInputReader, and Count runs
 * several frames and counts those with a given edge. The SDL queue and Keyboard are shared by the
 * whole process, so the fixture clears them after each test. Without a display the tests are
 * skipped.
 */
#include "framework/game/Game.h"
#include "framework/input/Keyboard.h"
#include "shared/render/MenuInputReader.h"
#include "shared/render/NativeWindowInput.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

namespace kitmoor {
namespace {

// The window's input with the keyboard focus on the window, without a window manager.
class FocusedInput final : public NativeWindowInput {
public:
    using NativeWindowInput::NativeWindowInput;
    // Both focus overrides answer with this, so it must be the game's window handle before the
    // first poll; SetUp sees to that.
    SDL_Window* Window = nullptr;

protected:
    SDL_Window* KeyboardFocus() const override { return Window; }
    SDL_Window* MouseFocus() const override { return Window; }
    std::uint32_t MouseButtons(int& x, int& y) const override
    {
        // A fixed position without buttons keeps the real mouse out of the results.
        x = 10;
        y = 10;
        return 0;
    }
};

// Keys as the game's event loop sees them: the event goes out, then the keyboard follows it.
class KeyTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            game_ = std::make_unique<Game>();
        } catch (const IoError& error) {
            // The skip ends SetUp here with game_ and input_ still null, and TearDown still runs,
            // so it may only reset them.
            GTEST_SKIP() << "No display to open a window on: " << error.what();
        }
        input_ = std::make_unique<FocusedInput>(&game_->Window());
        input_->Window = game_->Window().Handle();
        Keyboard::Reset();
        // One spare frame gives the reader an idle state to compare the first real press with.
        Frame();
    }

    void TearDown() override
    {
        // The input was built on the game's window, so it goes before the game.
        input_.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Keyboard::Reset();
        game_.reset();
    }

    void Key(bool down, SDL_Keycode code, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = game_->Window().Id();
        event.key.keysym.sym = code;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        // After a down and an up, Keyboard already reports the key as released, so by the next
        // poll only the queued events still tell of the tap.
        const Keys key = Keyboard::FromSdlKeycode(code);
        if (down) Keyboard::OnKeyDown(key);
        else Keyboard::OnKeyUp(key);
    }

    MenuInput Frame()
    {
        input_->Poll(game_->Window(), true);
        return reader_.Read(input_->Keyboard(), GamePadState(), input_->Mouse(), 1280, 800, false);
    }

    // How many of the next frames saw the edge.
    template <class Edge>
    int Count(int frames, Edge edge)
    {
        int count = 0;
        for (int i = 0; i < frames; ++i)
            if (edge(Frame())) ++count;
        return count;
    }

    std::unique_ptr<Game> game_;
    std::unique_ptr<FocusedInput> input_;
    MenuInputReader reader_;
};

TEST_F(KeyTapTest, AKeyDownAndUpBetweenTwoFramesCountsOnceAndAHeldKeyOnce)
{
    const auto confirmed = [](const MenuInput& input) { return input.ConfirmPressed; };
    Key(true, SDLK_RETURN);
    Key(false, SDLK_RETURN);
    // One of the four frames shows the press; a tap lost gives 0 and a tap left in place gives
    // more than 1.
    EXPECT_EQ(Count(4, confirmed), 1);
    EXPECT_FALSE(input_->Keyboard().IsKeyDown(Keys::Enter));

    Key(true, SDLK_RETURN);
    EXPECT_EQ(Count(2, confirmed), 1);
    // Repeats of a held key are no new presses.
    Key(true, SDLK_RETURN, true);
    EXPECT_EQ(Count(2, confirmed), 0);
    EXPECT_TRUE(input_->Keyboard().IsKeyDown(Keys::Enter));
    Key(false, SDLK_RETURN);
    EXPECT_EQ(Count(2, confirmed), 0);
    EXPECT_FALSE(input_->Keyboard().IsKeyDown(Keys::Enter));
}

TEST_F(KeyTapTest, BackAndTabStepsAreTakenFromShortTapsToo)
{
    Key(true, SDLK_ESCAPE);
    Key(false, SDLK_ESCAPE);
    EXPECT_EQ(Count(3, [](const MenuInput& input) { return input.CancelPressed; }), 1);
    Key(true, SDLK_TAB);
    Key(false, SDLK_TAB);
    // Either axis counts, so the test fixes one step for the tap but not its direction.
    EXPECT_EQ(Count(3, [](const MenuInput& input) { return input.MoveY != 0 || input.MoveX != 0; }), 1);
}

TEST_F(KeyTapTest, ATapWithCtrlShowsBothKeysDownForOneFrame)
{
    Key(true, SDLK_LCTRL);
    Key(true, SDLK_s);
    Key(false, SDLK_s);
    Key(false, SDLK_LCTRL);
    Frame();
    EXPECT_TRUE(input_->Keyboard().IsKeyDown(Keys::LeftControl));
    EXPECT_TRUE(input_->Keyboard().IsKeyDown(Keys::S));
    Frame();
    EXPECT_EQ(input_->Keyboard().GetPressedKeyCount(), 0);
}

TEST_F(KeyTapTest, AnotherWindowsAndASuspendedWindowsTapsAreNotTaken)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    // An id other than the game window's. Keyboard is not told of this key, so F7 could only come
    // from the queued event.
    event.key.windowID = game_->Window().Id() + 1;
    event.key.keysym.sym = SDLK_F7;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    Frame();
    EXPECT_FALSE(input_->Keyboard().IsKeyDown(Keys::F7));

    Key(true, SDLK_F8);
    Key(false, SDLK_F8);
    // The tap is already queued when the input is suspended, and the poll after it must not bring
    // it back.
    input_->Suspend();
    Frame();
    EXPECT_FALSE(input_->Keyboard().IsKeyDown(Keys::F8));
}

} // namespace
} // namespace kitmoor
