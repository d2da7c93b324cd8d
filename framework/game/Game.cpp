/*
 * Drives a game: starts SDL, owns the window, and turns elapsed clock time into Update and Draw
 * calls. Run and RunOneFrame share one path, in which DoInitialize acts once, PumpEvents routes
 * SDL events to the window, keyboard and mouse, and Tick advances time. accumulated_ holds the
 * time not yet simulated and previousTicks_ the last clock reading; both carry over between ticks.
 * Exit merely sets shouldExit_, which the loops test, so the handler or update that calls it still
 * finishes.
 */
#include "framework/game/Game.h"

#include "framework/game/GraphicsDeviceManager.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/input/Keyboard.h"
#include "framework/input/Mouse.h"
#include "support/Errors.h"

#include <SDL.h>

#include <string_view>

namespace kitmoor {

namespace {

// Start and quit use the same mask, because SDL counts references for each subsystem.
constexpr Uint32 Subsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;

// Code points of UTF-8 text; malformed bytes are skipped.
template <class Sink>
void DecodeUtf8(std::string_view text, Sink&& sink)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text is skipped byte by byte, so nothing is read
        // past it.
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        // Keeps the lead's payload bits; each following byte adds six. E2 82 AC starts as 2,
        // becomes 0x82 and ends as 0x20AC.
        char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) valid = false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (valid) sink(code);
        // After a bad sequence only the lead is skipped, so a valid character beginning inside it
        // is still found.
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
}

} // namespace

Game::Game() : Game(GameClock::System()) {}

Game::Game(std::shared_ptr<GameClock> clock) : clock_(std::move(clock))
{
    if (SDL_InitSubSystem(Subsystems) != 0)
        throw IoError(std::string("Could not start SDL's video: ") + SDL_GetError());
    try {
        window_ = std::make_unique<GameWindow>(800, 480);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the subsystems are released
        // here.
        SDL_QuitSubSystem(Subsystems);
        throw;
    }
    Keyboard::Reset();
    Mouse::Reset();
    IsMouseVisible(false);
    ResetElapsedTime();
}

Game::~Game()
{
    // The window must be destroyed while SDL's video subsystem is still running.
    window_.reset();
    SDL_QuitSubSystem(Subsystems);
}

void Game::IsMouseVisible(bool visible)
{
    mouseVisible_ = visible;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Game::TargetElapsedTime(TimeSpan step)
{
    if (step <= TimeSpan::Zero) throw InvalidArgumentError("The time step must be positive.");
    targetElapsedTime_ = step;
}

kitmoor::GraphicsDevice& Game::GraphicsDevice() const
{
    if (!HasGraphicsDevice()) throw InvalidOperationError("The game has no graphics device yet.");
    return *graphics_->GraphicsDevice();
}

bool Game::HasGraphicsDevice() const { return graphics_ != nullptr && graphics_->GraphicsDevice() != nullptr; }

void Game::Initialize() { LoadContent(); }

void Game::Update(const GameTime&) {}

void Game::Draw(const GameTime&) {}

bool Game::BeginDraw()
{
    // A minimized window skips drawing, while updates go on.
    return HasGraphicsDevice() && (SDL_GetWindowFlags(window_->Handle()) & SDL_WINDOW_MINIMIZED) == 0;
}

void Game::EndDraw() { GraphicsDevice().Present(); }

void Game::Exit() { shouldExit_ = true; }

void Game::ResetElapsedTime()
{
    previousTicks_ = clock_->Elapsed();
    accumulated_ = TimeSpan::Zero;
}

void Game::DoInitialize()
{
    if (initialized_) return;
    if (graphics_ != nullptr && graphics_->GraphicsDevice() == nullptr) graphics_->CreateDevice();
    // Set before Initialize runs, so a RunOneFrame call from inside it does not initialize again.
    // An Initialize that throws is not repeated either.
    initialized_ = true;
    Initialize();
}

void Game::Run()
{
    if (running_) throw InvalidOperationError("The game is already running.");
    running_ = true;
    // Clears running_ on every way out of Run, exceptions included, so the game can be run again.
    struct Running {
        bool& Flag;
        ~Running() { Flag = false; }
    } running{running_};

    shouldExit_ = false;
    DoInitialize();
    BeginRun();
    window_->Show();
    // Drops the time spent on loading and showing the window, which would otherwise be owed as
    // catch-up updates.
    ResetElapsedTime();
    // The framework updates once before the first frame.
    Update(GameTime());
    while (!shouldExit_) {
        PumpEvents();
        // An event may have called Exit, in which case no further tick runs.
        if (!shouldExit_) Tick();
    }
    EndRun();
    Exiting.Invoke();
    UnloadContent();
}

void Game::RunOneFrame()
{
    DoInitialize();
    PumpEvents();
    Tick();
}

void Game::Tick()
{
    // Gathers time until a whole step is owed. A variable time step or a pending exit leaves on
    // the first pass.
    for (;;) {
        // Sleeping before the clock is read makes the pause count towards the accumulated time.
        if (!active_ && inactiveSleepTime_ > TimeSpan::Zero) clock_->Sleep(inactiveSleepTime_);
        const TimeSpan now = clock_->Elapsed();
        accumulated_ += now - previousTicks_;
        previousTicks_ = now;
        if (!fixedTimeStep_ || accumulated_ >= targetElapsedTime_ || shouldExit_) break;
        clock_->Wait(targetElapsedTime_ - accumulated_);
    }
    // Limits catch-up after a stall. With the defaults, 5,000,000 ticks are kept at most, which is
    // 29 steps of 166,667.
    if (accumulated_ > maxElapsedTime_) accumulated_ = maxElapsedTime_;

    if (fixedTimeStep_) {
        gameTime_.ElapsedGameTime = targetElapsedTime_;
        // Set when at least two steps are owed as the tick begins.
        gameTime_.IsRunningSlowly = accumulated_ >= targetElapsedTime_ * 2;
        std::int64_t steps = 0;
        // With 400,000 ticks owed and the default step, two updates run and 66,666 ticks remain
        // for the next tick.
        while (accumulated_ >= targetElapsedTime_ && !shouldExit_) {
            gameTime_.TotalGameTime += targetElapsedTime_;
            accumulated_ -= targetElapsedTime_;
            ++steps;
            Update(gameTime_);
        }
        // Draw sees the whole time its frame covers.
        gameTime_.ElapsedGameTime = targetElapsedTime_ * steps;
    } else {
        gameTime_.ElapsedGameTime = accumulated_;
        gameTime_.TotalGameTime += accumulated_;
        gameTime_.IsRunningSlowly = false;
        accumulated_ = TimeSpan::Zero;
        if (!shouldExit_) Update(gameTime_);
    }
    if (shouldExit_) return;
    if (BeginDraw()) {
        Draw(gameTime_);
        EndDraw();
    }
}

// Gathers events into SDL's queue without dispatching them, so no handler runs inside the blocking
// call.
void Game::PumpWindowEvents() { SDL_PumpEvents(); }

void Game::PumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

void Game::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: Exit(); break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != window_->Id()) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The flag ensures that Activated and Deactivated fire only on a real change, even if
            // SDL repeats a focus event.
            if (!active_) {
                active_ = true;
                Activated.Invoke();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (active_) {
                active_ = false;
                Deactivated.Invoke();
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: window_->ClientSizeChanged.Invoke(); break;
        case SDL_WINDOWEVENT_CLOSE: Exit(); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode code = event.key.keysym.sym;
        const Keys key = Keyboard::FromSdlKeycode(code);
        Keyboard::OnKeyDown(key);
        // The framework delivers these control keys as typed characters too.
        if (code == SDLK_BACKSPACE || code == SDLK_TAB || code == SDLK_RETURN)
            window_->OnTextInput({static_cast<char32_t>(code), key});
        break;
    }
    case SDL_KEYUP: Keyboard::OnKeyUp(Keyboard::FromSdlKeycode(event.key.keysym.sym)); break;
    case SDL_TEXTINPUT:
        DecodeUtf8(event.text.text, [this](char32_t code) {
            // Only ASCII characters are mapped to a key; others arrive with Keys::None.
            window_->OnTextInput({code, code < 0x80 ? Keyboard::FromSdlKeycode(static_cast<int>(code)) : Keys::None});
        });
        break;
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports reversed values, so the sign is undone to give one direction
        // throughout.
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        Mouse::OnWheel(event.wheel.y * sign, event.wheel.x * sign);
        break;
    }
    case SDL_DROPBEGIN: window_->OnDropBegin(); break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
            window_->OnDropFile(event.drop.file);
            // SDL hands over ownership of the path; OnDropFile has taken its own string copy by
            // now.
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE: window_->OnDropComplete(); break;
    default: break;
    }
}

} // namespace kitmoor
