/*
 * Tests the filter that decides, once per Poll, whether keyboard, pad and mouse input reaches the
 * game window, and the reader that turns wheel events into scroll amounts. When input is blocked
 * the filter gives out neutral states: no keys, no buttons and the pointer at (-1, -1). Between
 * polls it watches SDL events, so a click shorter than a frame still shows. The fixture opens a
 * real game window but normally answers the focus and mouse queries itself. Key state is kept by
 * the framework and not by the fixture, so a test must let go of the keys it pressed.
 */
#include "framework/game/Game.h"
#include "framework/input/Keyboard.h"
#include "framework/input/Mouse.h"
#include "shared/render/NativeWheel.h"
#include "shared/render/NativeWindowInput.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <thread>

namespace kitmoor {
namespace {

// Empty braces for a device mean that nothing on it is pressed or moved.
struct IdleCase {
    const char* Name;
    KeyboardState Keyboard;
    GamePadState Pad;
    MouseState Mouse;
    bool Idle;
};

GamePadState Stick(float x, float y)
{
    GamePadState pad;
    pad.IsConnected = true;
    pad.ThumbSticks.Left = {x, y};
    return pad;
}

GamePadState Trigger(float right)
{
    GamePadState pad;
    pad.IsConnected = true;
    pad.Triggers.Right = right;
    return pad;
}

GamePadState Pressing(bool dpad)
{
    GamePadState pad;
    pad.IsConnected = true;
    if (dpad)
        pad.DPad.Down = ButtonState::Pressed;
    else
        pad.Buttons.A = ButtonState::Pressed;
    return pad;
}

// The pointer lies at (5, 5), so the released variant also shows that a position alone does not
// count as use.
MouseState Button(ButtonState middle)
{
    return {5, 5, 0, ButtonState::Released, middle, ButtonState::Released, ButtonState::Released,
            ButtonState::Released};
}

class IdleTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleTest, ControlsAreIdleOnlyWhenEverythingIsReleased)
{
    const IdleCase& c = GetParam();
    EXPECT_EQ(NativeWindowInput::ControlsIdle(c.Keyboard, c.Pad, c.Mouse), c.Idle) << c.Name;
}

// The stick is judged by its length and not by axis: (0.15, 0.15) is about 0.212 long, past the
// limit although each axis is below it. For the trigger, 0.1 itself already counts as pressed.
INSTANTIATE_TEST_SUITE_P(
    Controls, IdleTest,
    ::testing::Values(IdleCase{"nothing", {}, {}, {}, true}, IdleCase{"a key", {Keys::A}, {}, {}, false},
                      IdleCase{"stick resting at 0.19", {}, Stick(0.19f, 0), {}, true},
                      IdleCase{"stick at 0.21", {}, Stick(0, -0.21f), {}, false},
                      IdleCase{"stick diagonal of length 0.2", {}, Stick(0.15f, 0.15f), {}, false},
                      IdleCase{"trigger at 0.09", {}, Trigger(0.09f), {}, true},
                      IdleCase{"trigger at 0.1", {}, Trigger(0.1f), {}, false},
                      IdleCase{"pad button", {}, Pressing(false), {}, false},
                      IdleCase{"pad direction", {}, Pressing(true), {}, false},
                      IdleCase{"mouse button", {}, {}, Button(ButtonState::Pressed), false},
                      IdleCase{"pointer only", {}, {}, Button(ButtonState::Released), true}));

// The window system's answers stand in for SDL's focus and mouse queries, so the filter can be
// driven without a window manager.
class StubbedInput : public NativeWindowInput {
public:
    using NativeWindowInput::NativeWindowInput;

    // Null means that the focus is not in this application's window; the same holds for the mouse
    // below.
    SDL_Window* KeyboardWindow = nullptr;
    SDL_Window* MouseWindow = nullptr;
    // A bit mask in SDL's form, one bit for each button, unlike the button numbers that PushButton
    // takes.
    std::uint32_t Buttons = 0;
    int X = 0;
    int Y = 0;

protected:
    SDL_Window* KeyboardFocus() const override { return KeyboardWindow; }
    SDL_Window* MouseFocus() const override { return MouseWindow; }
    std::uint32_t MouseButtons(int& x, int& y) const override
    {
        x = X;
        y = Y;
        return Buttons;
    }
};

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            game_ = std::make_unique<Game>();
        } catch (const IoError& error) {
            // Skipping in SetUp keeps the test body from running, but TearDown still runs and
            // finds input_ empty. Only an IoError counts as a missing display; other exceptions
            // fail the test.
            GTEST_SKIP() << "No display to open a window on: " << error.what();
        }
        input_ = std::make_unique<StubbedInput>(&game_->Window());
        input_->KeyboardWindow = input_->MouseWindow = game_->Window().Handle();
        // The live pointer position. The events pushed in the tests use other coordinates, so a
        // result tells which of the two it came from.
        input_->X = 100;
        input_->Y = 80;
    }

    void TearDown() override
    {
        // The filter goes before the window it was built on, and leftover events are flushed so
        // that the next test does not receive them.
        input_.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        game_.reset();
    }

    // Puts the event in SDL's queue and leaves the stubbed button mask alone, so a press seen
    // after it can only come from the event.
    static void PushButton(Uint32 type, std::uint32_t window, int button, int x, int y)
    {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = window;
        event.button.button = static_cast<Uint8>(button);
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        // SDL returns 1 when the event was queued, 0 when it was filtered out and a negative
        // number on failure.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Sends an event only. Keyboard::OnKeyDown, used elsewhere in these tests, changes the
    // framework's key state directly.
    static void PushKey(Uint32 type, std::uint32_t window, SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = window;
        event.key.keysym.sym = key;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void Poll(bool active = true) { input_->Poll(game_->Window(), active); }
    std::uint32_t Id() const { return game_->Window().Id(); }

    std::unique_ptr<Game> game_;
    std::unique_ptr<StubbedInput> input_;
};

TEST_F(WindowInputTest, NothingPassesBeforeTheFirstPoll)
{
    // Watching begins with construction, but input passes only after a poll has found the controls
    // released.
    EXPECT_TRUE(input_->Installed());
    EXPECT_FALSE(input_->Accepting());
    EXPECT_EQ(input_->Mouse().Position(), Point(-1, -1));
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Released);
    Poll();
    EXPECT_TRUE(input_->Accepting());
    EXPECT_EQ(input_->Mouse().Position(), Point(100, 80));
}

TEST_F(WindowInputTest, AClickWithinOneFrameShowsAtItsPressPosition)
{
    Poll();
    // Pressed and released on another thread between two polls; the pointer has moved on since.
    std::thread clicker([this] {
        PushButton(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, 40, 30);
        PushButton(SDL_MOUSEBUTTONUP, Id(), SDL_BUTTON_LEFT, 40, 30);
        PushButton(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_X2, 41, 31);
        // Another window's presses are not ours.
        PushButton(SDL_MOUSEBUTTONDOWN, Id() + 1, SDL_BUTTON_RIGHT, 7, 7);
    });
    // Joined before the poll, so that all four events are in by the time it runs.
    clicker.join();
    Poll();
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Pressed);
    EXPECT_EQ(input_->Mouse().XButton2, ButtonState::Pressed);
    EXPECT_EQ(input_->Mouse().RightButton, ButtonState::Released);
    // The position of the last press in this window, X2 at (41, 31): not the first press and not
    // the live pointer at (100, 80).
    EXPECT_EQ(input_->Mouse().Position(), Point(41, 31));
    // Seen once: the next frame has the real state again.
    Poll();
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Released);
    EXPECT_EQ(input_->Mouse().Position(), Point(100, 80));
}

TEST_F(WindowInputTest, HeldControlsKeepInputBlockedAfterSuspendUntilReleased)
{
    Keyboard::OnKeyDown(Keys::A);
    Poll();
    EXPECT_FALSE(input_->Accepting()) << "blocked from the start until everything is let go";
    Keyboard::OnKeyUp(Keys::A);
    Poll();
    EXPECT_TRUE(input_->Accepting());

    Keyboard::OnKeyDown(Keys::Space);
    Poll();
    // Once input passes, a newly held key does not close it again; only a stop makes held controls
    // count against it.
    EXPECT_TRUE(input_->Accepting());
    EXPECT_TRUE(input_->Keyboard().IsKeyDown(Keys::Space));

    input_->Suspend();
    // Suspension takes effect at once, without waiting for the next poll.
    EXPECT_FALSE(input_->Accepting());
    // A press while suspended is not latched.
    PushButton(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_LEFT, 3, 3);
    Poll();
    EXPECT_FALSE(input_->Accepting()) << "the key is still held";
    EXPECT_EQ(input_->Keyboard().GetPressedKeyCount(), 0);
    EXPECT_EQ(input_->Mouse().Position(), Point(-1, -1));
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Released);
    Keyboard::OnKeyUp(Keys::Space);
    Poll();
    EXPECT_TRUE(input_->Accepting());
    // The press made during the suspension stays lost after input passes again and does not appear
    // late as a click.
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Released);
}

TEST_F(WindowInputTest, AKeyTappedWhileInputIsStoppedIsNoPressOnceItPassesAgain)
{
    // Stopped by a suspension (a panel opened, the focus went) or by an inactive frame.
    for (const bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "suspended" : "inactive");
        // Nothing is held, so this poll lets input through and each round starts from the same
        // state.
        Poll();
        ASSERT_TRUE(input_->Accepting());
        if (suspended) input_->Suspend();
        else Poll(false);
        // Key down and key up are both queued while input is stopped. By the next poll the tap is
        // over and must not be reported as a press.
        PushKey(SDL_KEYDOWN, Id(), SDLK_f);
        PushKey(SDL_KEYUP, Id(), SDLK_f);
        Poll();
        ASSERT_TRUE(input_->Accepting()) << "nothing is held";
        EXPECT_FALSE(input_->Keyboard().IsKeyDown(Keys::F));
    }
}

TEST_F(WindowInputTest, WhatWasHeldWhenAnotherWindowTookTheInputKeepsNothingClosed)
{
    Poll();
    Keyboard::OnKeyDown(Keys::LeftControl);
    input_->Buttons = SDL_BUTTON_LMASK;
    Poll();
    ASSERT_TRUE(input_->Keyboard().IsKeyDown(Keys::LeftControl));
    input_->Suspend();
    // Without this the held key and button would keep input blocked, as in the suspension test
    // above. Forgetting them hides those two until they go down anew.
    input_->ForgetHeld();
    // Let go in the other window: this one still sees both held, and passes input at once.
    Poll();
    EXPECT_TRUE(input_->Accepting());
    EXPECT_FALSE(input_->Keyboard().IsKeyDown(Keys::LeftControl));
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Released);
    Keyboard::OnKeyDown(Keys::A);
    Poll();
    EXPECT_TRUE(input_->Keyboard().IsKeyDown(Keys::A)) << "other keys pass";
    Keyboard::OnKeyUp(Keys::A);

    // Seen going down again, each counts again.
    PushKey(SDL_KEYDOWN, Id(), SDLK_LCTRL);
    // The button has no event here, so a poll has to see it up before its next press counts. The
    // key is brought back by its key-down event.
    input_->Buttons = 0;
    Poll();
    input_->Buttons = SDL_BUTTON_LMASK;
    Poll();
    EXPECT_TRUE(input_->Keyboard().IsKeyDown(Keys::LeftControl));
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Pressed);
    Keyboard::OnKeyUp(Keys::LeftControl);
}

TEST_F(WindowInputTest, AnInactiveOrUnfocusedWindowPassesNothing)
{
    Poll();
    ASSERT_TRUE(input_->Accepting());
    // Two notches of 120 each make 240. The counter is a running total, so it is kept even in a
    // blocked frame; dropping it to zero would look like a large scroll to whoever compares two
    // frames.
    Mouse::OnWheel(2, 0);
    Poll(false);
    EXPECT_FALSE(input_->Accepting());
    EXPECT_EQ(input_->Mouse().Position(), Point(-1, -1));
    EXPECT_EQ(input_->Mouse().ScrollWheelValue, 240) << "the wheel counter stays";

    Poll();
    EXPECT_TRUE(input_->Accepting());
    // The window still reports itself active in this poll, so it is the lost keyboard focus alone
    // that blocks input.
    input_->KeyboardWindow = nullptr;
    Poll();
    EXPECT_FALSE(input_->Accepting()) << "another window has the keyboard";

    input_->KeyboardWindow = game_->Window().Handle();
    Poll();
    // With the pointer outside, only the mouse goes neutral: the held left button is hidden while
    // keys still pass.
    input_->MouseWindow = nullptr;
    input_->Buttons = SDL_BUTTON_LMASK;
    Poll();
    EXPECT_TRUE(input_->Accepting()) << "the pointer being elsewhere blocks nothing";
    EXPECT_EQ(input_->Mouse().Position(), Point(-1, -1));
    EXPECT_EQ(input_->Mouse().LeftButton, ButtonState::Released);
}

TEST_F(WindowInputTest, WithoutAWindowNothingIsWatched)
{
    NativeWindowInput none(nullptr);
    EXPECT_FALSE(none.Installed());
    // Polling a filter that has no window leaves it closed, even with an active game window passed
    // in.
    none.Poll(game_->Window(), true);
    EXPECT_FALSE(none.Accepting());
    none.Dispose();
}

TEST_F(WindowInputTest, RealFocusAndInjectedEventsReachThePoll)
{
    // The plain class and not the stub, so the focus answers come from SDL itself.
    NativeWindowInput input(&game_->Window());
    SDL_Window* window = game_->Window().Handle();
    game_->Window().Show();
    bool focused = false;
    // Window managers grant focus in their own time, so this asks up to 200 times with 10 ms
    // between, about two seconds. Moving the pointer inside is what brings the mouse focus.
    for (int i = 0; i < 200 && !focused; ++i) {
        SDL_SetWindowInputFocus(window);
        SDL_WarpMouseInWindow(window, 10, 10);
        SDL_PumpEvents();
        focused = SDL_GetKeyboardFocus() == window && SDL_GetMouseFocus() == window;
        if (!focused) SDL_Delay(10);
    }
    if (!focused) GTEST_SKIP() << "the video driver (" << SDL_GetCurrentVideoDriver() << ") gives no window focus";
    input.Poll(game_->Window(), true);
    ASSERT_TRUE(input.Accepting());
    std::thread clicker([&] {
        PushButton(SDL_MOUSEBUTTONDOWN, Id(), SDL_BUTTON_RIGHT, 12, 13);
        PushButton(SDL_MOUSEBUTTONUP, Id(), SDL_BUTTON_RIGHT, 12, 13);
    });
    clicker.join();
    input.Poll(game_->Window(), true);
    // Focus can be lost again between the two polls, which says nothing about the filter.
    if (!input.Accepting()) GTEST_SKIP() << "another window took the focus";
    EXPECT_EQ(input.Mouse().RightButton, ButtonState::Pressed);
    EXPECT_EQ(input.Mouse().Position(), Point(12, 13));
}

class WheelTest : public WindowInputTest {
protected:
    static void PushWheel(std::uint32_t window, float precise)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = window;
        // The whole-step field below holds 1 or -1 whatever the amount. A reader using it would
        // count two half notches as two full ones.
        event.wheel.preciseY = precise;
        event.wheel.y = precise > 0 ? 1 : -1;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
};

TEST_F(WheelTest, PreciseWheelNeedsSdl2018)
{
    using V = NativeWheel::Version;
    EXPECT_FALSE(NativeWheel::PreciseWheelAvailable(V{2, 0, 16}));
    EXPECT_FALSE(NativeWheel::PreciseWheelAvailable(V{2, 0, 17}));
    // Within major version 2 the minor number is compared before the patch: 2.0.18 and 2.26.0
    // qualify and 2.0.17 does not. Versions 1 and 3 are refused.
    EXPECT_TRUE(NativeWheel::PreciseWheelAvailable(V{2, 0, 18}));
    EXPECT_TRUE(NativeWheel::PreciseWheelAvailable(V{2, 0, 22}));
    EXPECT_TRUE(NativeWheel::PreciseWheelAvailable(V{2, 26, 0}));
    EXPECT_FALSE(NativeWheel::PreciseWheelAvailable(V{3, 0, 0}));
    EXPECT_FALSE(NativeWheel::PreciseWheelAvailable(V{1, 2, 15}));

    ::testing::internal::CaptureStdout();
    // The version is passed in, so both branches can be tested whichever SDL is running. An old
    // one installs nothing and prints nothing.
    NativeWheel old(&game_->Window(), V{2, 0, 16});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(old.Installed());
    ::testing::internal::CaptureStdout();
    NativeWheel current(&game_->Window(), V{2, 26, 0});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "PRECISE_WHEEL: SDL 2.26.0; window=" + std::to_string(Id()) + "\n");
    EXPECT_TRUE(current.Installed());
    current.Dispose();
    EXPECT_FALSE(current.Installed());
}

TEST_F(WheelTest, PreciseAmountsSumBetweenReads)
{
    ::testing::internal::CaptureStdout();
    // Output is captured around the constructor because it prints a line when the precise wheel is
    // installed.
    NativeWheel wheel(&game_->Window(), NativeWheel::Version{2, 26, 5});
    ::testing::internal::GetCapturedStdout();
    std::thread scroller([this] {
        PushWheel(Id(), 0.5f);
        PushWheel(Id(), 0.5f);
        PushWheel(Id() + 1, 3.0f);
    });
    scroller.join();
    // Two halves make one notch of 120; the 3.0 sent to another window is left out. Reading
    // empties the sum, so the next read gives 0.
    EXPECT_EQ(wheel.Read(true), 120.0f);
    EXPECT_EQ(wheel.Read(true), 0.0f);
    // A blocked frame drops its movement.
    PushWheel(Id(), -1.25f);
    EXPECT_EQ(wheel.Read(false), 0.0f);
    EXPECT_EQ(wheel.Read(true), 0.0f);
    PushWheel(Id(), -1.25f);
    // 1.25 notches at 120 each, downwards; the equal amount dropped before it does not add to
    // this.
    EXPECT_EQ(wheel.Read(true), -150.0f);
}

TEST_F(WheelTest, WithoutThePreciseWheelTheFrameworkCounterIsRead)
{
    NativeWheel wheel(&game_->Window(), NativeWheel::Version{2, 0, 16});
    PushWheel(Id(), 0.5f);
    Mouse::OnWheel(1, 0);
    // The 120 is the one notch from Mouse::OnWheel; the half notch pushed as an SDL event adds
    // nothing.
    EXPECT_EQ(wheel.Read(true), 120.0f);
    Mouse::OnWheel(-3, 0);
    EXPECT_EQ(wheel.Read(false), 0.0f);
    // The blocked read still moved past the three notches, so they do not turn up here as -360.
    EXPECT_EQ(wheel.Read(true), 0.0f);
}

} // namespace
} // namespace kitmoor
