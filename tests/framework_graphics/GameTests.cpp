/*
 * Runs the Game loop on a clock that stands still unless moved, and checks which callbacks come,
 * in what order and with what times. CountingGame records its calls and lets a test hook in, while
 * FakeClock is shared between the test and the game so that the test decides how much time is
 * owed. Timing tests advance the clock and call Tick; input tests push SDL events first and let
 * RunOneFrame deliver them; the remaining loop tests call Run and depend on an exit or quit
 * request to return.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/game/GameClock.h"
#include "framework/input/Keyboard.h"
#include "framework/input/Mouse.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Time moves only when the test or the loop's waits move it.
class FakeClock final : public GameClock {
public:
    TimeSpan Elapsed() override { return now_; }
    // A wait jumps straight to its end: no real time passes, yet the loop finds the full remaining
    // time gone when it next reads the clock.
    void Wait(TimeSpan remaining) override { now_ += remaining; }
    void Sleep(TimeSpan duration) override { now_ += duration; }
    void Advance(TimeSpan amount) { now_ += amount; }

private:
    TimeSpan now_;
};

// Keeps the GameTime of each update and draw, and the order of content loading and unloading. The
// hooks run after the record is made, so inside OnUpdate the size of Updates already counts the
// current call.
class CountingGame : public Game {
public:
    explicit CountingGame(std::shared_ptr<GameClock> clock) : Game(std::move(clock)) {}

    std::vector<std::string> Calls;
    std::vector<GameTime> Updates;
    std::vector<GameTime> Draws;
    std::function<void()> OnUpdate;
    std::function<void()> OnDraw;
    // While false, no graphics device is touched: BeginDraw answers true so that Draw still runs
    // and is counted, and EndDraw does nothing. Set it after a GraphicsDeviceManager has been
    // attached to the game.
    bool UseDevice = false;

protected:
    void LoadContent() override { Calls.push_back("LoadContent"); }
    void UnloadContent() override { Calls.push_back("UnloadContent"); }
    void Update(const GameTime& time) override
    {
        Updates.push_back(time);
        if (OnUpdate) OnUpdate();
    }
    void Draw(const GameTime& time) override
    {
        Draws.push_back(time);
        if (UseDevice) GraphicsDevice().Clear(Color::CornflowerBlue);
        if (OnDraw) OnDraw();
    }
    bool BeginDraw() override { return UseDevice ? Game::BeginDraw() : true; }
    void EndDraw() override
    {
        if (UseDevice) Game::EndDraw();
    }
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_shared<FakeClock>();
        try {
            // Building the game fails with IoError where no window can be opened. GTEST_SKIP
            // returns from SetUp, so the line after the handler isn't reached with a null game_.
            game_ = std::make_unique<CountingGame>(clock_);
        } catch (const IoError& error) {
            GTEST_SKIP() << "No display to open a window on: " << error.what();
        }
        // Sleeping while inactive would move the fake clock and change how many updates are owed,
        // so that time is set to zero.
        game_->InactiveSleepTime(TimeSpan::Zero);
    }

    // Returns void because ASSERT macros need it. SDL copies the event into its queue, so the
    // local may go away. A result of 0 means an event filter dropped it, hence the comparison with
    // 1.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // Fills in the key code but leaves the scancode zero, so the game has to work from the key
    // code. The window id ties the event to this game's window.
    SDL_Event KeyEvent(Uint32 type, SDL_Keycode code) const
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = game_->Window().Id();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = code;
        return event;
    }

    std::shared_ptr<FakeClock> clock_;
    std::unique_ptr<CountingGame> game_;
};

TEST_F(GameTest, FixedStepUpdatesSixtyTimesASimulatedSecondAndDrawsEachFrame)
{
    const TimeSpan step = game_->TargetElapsedTime();
    EXPECT_EQ(step, TimeSpan::FromTicks(166'667));
    for (int frame = 0; frame < 60; ++frame) {
        // A whole step is handed over before each Tick, so no waiting is needed and each Tick
        // gives one update and one draw.
        clock_->Advance(step);
        game_->Tick();
    }
    EXPECT_EQ(game_->Updates.size(), 60u);
    EXPECT_EQ(game_->Draws.size(), 60u);
    EXPECT_EQ(game_->Updates.back().TotalGameTime, step * 60);
    EXPECT_EQ(game_->Updates.back().ElapsedGameTime, step);
    EXPECT_FALSE(game_->Updates.back().IsRunningSlowly);

    // Time arriving in uneven slices still gives one update per whole step owed.
    const std::size_t before = game_->Updates.size();
    const TimeSpan slice = TimeSpan::FromMilliseconds(7);
    for (int i = 0; i < 1000; ++i) {
        clock_->Advance(slice);
        // Ticking after each third slice hands over 21 ms, more than one step of about 16.7 ms, so
        // some ticks owe two updates.
        if (i % 3 == 2) game_->Tick();
    }
    game_->Tick();
    // 7 s is 70,000,000 ticks, and divided by 166,667 that leaves 419 whole steps. The last Tick
    // may find less than a step pending and wait for the rest, which accounts for the one extra
    // update allowed.
    const auto owed = static_cast<std::size_t>((slice * 1000).Ticks / step.Ticks);
    EXPECT_GE(game_->Updates.size() - before, owed);
    EXPECT_LE(game_->Updates.size() - before, owed + 1);
}

TEST_F(GameTest, ATickWaitsForAWholeStep)
{
    // The clock hasn't moved, so the loop has to call Wait, which brings the clock to exactly one
    // step before the update runs.
    game_->Tick();
    EXPECT_EQ(game_->Updates.size(), 1u);
    EXPECT_EQ(clock_->Elapsed(), game_->TargetElapsedTime());
}

TEST_F(GameTest, CatchUpRunsTheOwedUpdatesAndDrawsOnce)
{
    const TimeSpan step = game_->TargetElapsedTime();
    clock_->Advance(step);
    game_->Tick();
    // Five steps arrive at once: one Tick makes five updates, six in all, but a single draw whose
    // elapsed time spans all five.
    clock_->Advance(step * 5);
    game_->Tick();
    ASSERT_EQ(game_->Updates.size(), 6u);
    EXPECT_EQ(game_->Draws.size(), 2u);
    EXPECT_TRUE(game_->Updates.back().IsRunningSlowly);
    EXPECT_EQ(game_->Draws.back().ElapsedGameTime, step * 5);
    EXPECT_EQ(game_->Draws.back().TotalGameTime, step * 6);

    // A long stall is cut to half a second of updates.
    clock_->Advance(TimeSpan::FromSeconds(3));
    game_->Tick();
    // Half a second is 5,000,000 ticks, and 5,000,000 / 166,667 gives 29 whole steps, so the 3 s
    // stall adds 29 updates and one draw.
    EXPECT_EQ(game_->Updates.size(), 6u + static_cast<std::size_t>(game_->MaxElapsedTime().Ticks / step.Ticks));
    EXPECT_EQ(game_->Draws.size(), 3u);
}

TEST_F(GameTest, ExitEndsTheTickWithoutDrawingIt)
{
    const TimeSpan step = game_->TargetElapsedTime();
    // Four updates are owed and the second asks to exit. The other two and the draw are dropped,
    // and a later Tick does nothing more.
    game_->OnUpdate = [this] {
        if (game_->Updates.size() == 2) game_->Exit();
    };
    clock_->Advance(step * 4);
    game_->Tick();
    EXPECT_EQ(game_->Updates.size(), 2u);
    EXPECT_TRUE(game_->Draws.empty());
    clock_->Advance(step);
    game_->Tick();
    EXPECT_EQ(game_->Updates.size(), 2u);
}

TEST_F(GameTest, VariableStepUpdatesOnceWithTheRealElapsedTime)
{
    game_->IsFixedTimeStep(false);
    // 5 ms is less than a fixed step and 40 ms more than two. Without the fixed step neither is
    // waited for or split: each Tick passes on what has elapsed.
    clock_->Advance(TimeSpan::FromMilliseconds(5));
    game_->Tick();
    clock_->Advance(TimeSpan::FromMilliseconds(40));
    game_->Tick();
    ASSERT_EQ(game_->Updates.size(), 2u);
    EXPECT_EQ(game_->Updates[1].ElapsedGameTime, TimeSpan::FromMilliseconds(40));
    EXPECT_EQ(game_->Draws.size(), 2u);
}

TEST_F(GameTest, WindowEventsReachTheirEvents)
{
    std::vector<char32_t> typed;
    std::vector<std::vector<std::string>> drops;
    int deactivated = 0;
    game_->Window().TextInput += [&](const TextInputEventArgs& args) { typed.push_back(args.Character); };
    game_->Window().FileDrop += [&](const FileDropEventArgs& args) { drops.push_back(args.Files); };
    game_->Deactivated += [&] { ++deactivated; };

    // SDL sends no text event for Backspace, Tab or Return, so their characters have to come from
    // the key events. Left has no character and must add none.
    Push(KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = game_->Window().Id();
    // One event carries characters of one, two, three and four UTF-8 bytes, and each must arrive
    // as a single code point.
    std::strcpy(text.text.text, "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80");
    Push(text);
    Push(KeyEvent(SDL_KEYDOWN, SDLK_TAB));
    Push(KeyEvent(SDL_KEYDOWN, SDLK_RETURN));
    Push(KeyEvent(SDL_KEYDOWN, SDLK_LEFT));
    // Files between the begin and complete events are gathered into one FileDrop call.
    for (Uint32 type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPFILE, SDL_DROPCOMPLETE}) {
        SDL_Event drop{};
        drop.type = type;
        drop.drop.windowID = game_->Window().Id();
        // SDL leaves the receiver of a drop event to release the name with SDL_free, so it must be
        // allocated by SDL and can't be a literal.
        if (type == SDL_DROPFILE) drop.drop.file = SDL_strdup(drops.empty() && typed.empty() ? "/tmp/one.glb" : "x");
        Push(drop);
    }
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = game_->Window().Id();
    wheel.wheel.y = -2;
    Push(wheel);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = game_->Window().Id();
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);

    // The wheel value accumulates, so the test compares against its value before the frame. Two
    // notches down count as 2 * -120 = -240.
    const int wheelBefore = Mouse::GetState().ScrollWheelValue;
    game_->RunOneFrame();

    EXPECT_EQ(typed, (std::vector<char32_t>{8, U'a', U'ñ', U'€', U'\U0001F600', 9, 13}));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].size(), 2u);
    EXPECT_EQ(drops[0][0], "/tmp/one.glb");
    EXPECT_EQ(Mouse::GetState().ScrollWheelValue - wheelBefore, -240);
    EXPECT_TRUE(Keyboard::GetState().IsKeyDown(Keys::Left));
    EXPECT_TRUE(Keyboard::GetState().IsKeyDown(Keys::Back));
    EXPECT_EQ(deactivated, 1);
    EXPECT_FALSE(game_->IsActive());

    // Left stayed down after the focus was lost. Its own key-up event releases it.
    Push(KeyEvent(SDL_KEYUP, SDLK_LEFT));
    game_->RunOneFrame();
    EXPECT_FALSE(Keyboard::GetState().IsKeyDown(Keys::Left));
}

TEST_F(GameTest, RunOpensTheWindowAndClosesInOrder)
{
    GraphicsDeviceManager graphics(*game_);
    graphics.PreferredBackBufferWidth = 320;
    graphics.PreferredBackBufferHeight = 200;
    graphics.SynchronizeWithVerticalRetrace = false;
    game_->UseDevice = true;
    game_->Window().Title("Kitmoor test");
    game_->Window().AllowUserResizing(true);
    // Logged into the same list as the content calls, so that one comparison checks the order of
    // all three.
    game_->Exiting += [this] { game_->Calls.push_back("Exiting"); };
    bool shown = false;
    game_->OnDraw = [&] {
        // The window flags are read during a draw, while Run has the window open. Exit in the
        // third draw lets that draw finish and no fourth begins.
        shown = (SDL_GetWindowFlags(game_->Window().Handle()) & SDL_WINDOW_SHOWN) != 0;
        if (game_->Draws.size() == 3) game_->Exit();
    };
    game_->Run();

    EXPECT_TRUE(shown);
    EXPECT_EQ(game_->Draws.size(), 3u);
    // One update with a zero clock comes before the first frame.
    ASSERT_GE(game_->Updates.size(), 4u);
    EXPECT_EQ(game_->Updates[0].TotalGameTime, TimeSpan::Zero);
    EXPECT_EQ(game_->Calls, (std::vector<std::string>{"LoadContent", "Exiting", "UnloadContent"}));
    EXPECT_EQ(game_->Window().Title(), "Kitmoor test");
    // SDL's offscreen driver keeps no window flags.
    if (std::string(SDL_GetCurrentVideoDriver()) != "offscreen") {
        EXPECT_TRUE(game_->Window().AllowUserResizing());
    }
    EXPECT_EQ(game_->Window().ClientBounds().Width, 320);
    EXPECT_EQ(game_->Window().ClientBounds().Height, 200);
    EXPECT_EQ(game_->GraphicsDevice().PresentationParameters().BackBufferWidth, 320);
}

TEST_F(GameTest, QuitRequestEndsTheRun)
{
    // Each update queues a quit request, so the loop finds one the next time it reads events. Run
    // returns just because of that request.
    game_->OnUpdate = [] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    };
    game_->Run();
    EXPECT_EQ(game_->Calls.back(), "UnloadContent");
}

TEST_F(GameTest, MouseVisibilityFollowsTheGame)
{
    game_->IsMouseVisible(true);
    // SDL_QUERY reports the cursor state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    game_->IsMouseVisible(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

} // namespace
} // namespace kitmoor::testing
