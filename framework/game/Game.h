#pragma once

#include "framework/game/Event.h"
#include "framework/game/GameClock.h"
#include "framework/game/GameTime.h"
#include "framework/game/GameWindow.h"

#include <memory>

union SDL_Event;

namespace kitmoor {

class GraphicsDevice;
class GraphicsDeviceManager;

// The game loop. Run initializes (device, then Initialize, which loads content), runs one update, shows
// the window and then ticks until Exit. With the fixed time step (the default, 1/60 s), a tick waits
// until a step has passed, runs one Update per whole step owed (at most half a second's worth), and
// then one Draw; Exit during the updates ends the tick without drawing.
class Game {
public:
    Game();
    // The loop reads time from the given clock.
    explicit Game(std::shared_ptr<GameClock> clock);
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void Run();
    // Initializes when needed, handles pending window events and ticks once.
    void RunOneFrame();
    void Tick();
    // Ends the loop after the current tick, which draws nothing more.
    void Exit();
    // Forgets the time owed, so the next tick starts a fresh step.
    void ResetElapsedTime();
    // While a call blocks the game thread: takes in the window system's events, so the desktop
    // sees the window answer; they wait in the queue for the loop's next tick.
    static void PumpWindowEvents();

    // The window has the input focus.
    bool IsActive() const { return active_; }
    bool IsMouseVisible() const { return mouseVisible_; }
    void IsMouseVisible(bool visible);
    bool IsFixedTimeStep() const { return fixedTimeStep_; }
    void IsFixedTimeStep(bool fixed) { fixedTimeStep_ = fixed; }
    TimeSpan TargetElapsedTime() const { return targetElapsedTime_; }
    // Throws InvalidArgumentError for a non-positive step.
    void TargetElapsedTime(TimeSpan step);
    TimeSpan InactiveSleepTime() const { return inactiveSleepTime_; }
    void InactiveSleepTime(TimeSpan pause) { inactiveSleepTime_ = pause; }
    TimeSpan MaxElapsedTime() const { return maxElapsedTime_; }
    void MaxElapsedTime(TimeSpan limit) { maxElapsedTime_ = limit; }

    GameWindow& Window() { return *window_; }
    const GameWindow& Window() const { return *window_; }
    // Throws InvalidOperationError before the device exists.
    kitmoor::GraphicsDevice& GraphicsDevice() const;
    bool HasGraphicsDevice() const;

    Event<> Activated;
    Event<> Deactivated;
    Event<> Exiting;

protected:
    // Loads the content; called once, after the device exists.
    virtual void Initialize();
    virtual void LoadContent() {}
    virtual void UnloadContent() {}
    virtual void Update(const GameTime& gameTime);
    virtual void Draw(const GameTime& gameTime);
    // False skips this frame's Draw and EndDraw.
    virtual bool BeginDraw();
    // Presents the back buffer.
    virtual void EndDraw();
    virtual void BeginRun() {}
    virtual void EndRun() {}

private:
    friend class GraphicsDeviceManager;

    void DoInitialize();
    void PumpEvents();
    void HandleEvent(const SDL_Event& event);

    std::shared_ptr<GameClock> clock_;
    std::unique_ptr<GameWindow> window_;
    GraphicsDeviceManager* graphics_ = nullptr;
    bool initialized_ = false;
    bool running_ = false;
    bool shouldExit_ = false;
    bool active_ = true;
    bool mouseVisible_ = false;
    bool fixedTimeStep_ = true;
    TimeSpan targetElapsedTime_ = TimeSpan::FromTicks(166'667);
    TimeSpan inactiveSleepTime_ = TimeSpan::FromTicks(20 * TimeSpan::TicksPerMillisecond);
    TimeSpan maxElapsedTime_ = TimeSpan::FromTicks(500 * TimeSpan::TicksPerMillisecond);
    TimeSpan accumulated_;
    TimeSpan previousTicks_;
    GameTime gameTime_;
};

} // namespace kitmoor
