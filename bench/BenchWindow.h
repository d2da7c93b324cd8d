#pragma once

#include "framework/game/Game.h"
#include "framework/game/GraphicsDeviceManager.h"
#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kitmoor::bench {

// A 1280 x 800 game window with its device; no vertical sync, so a frame costs what it draws.
class BenchWindow {
public:
    static constexpr int Width = 1280;
    static constexpr int Height = 800;

    // False, with the reason in error, when there is no display to draw on.
    bool Open(std::string& error)
    {
        try {
            host_ = std::make_unique<Game>();
            graphics_ = std::make_unique<GraphicsDeviceManager>(*host_);
            graphics_->PreferredBackBufferWidth = Width;
            graphics_->PreferredBackBufferHeight = Height;
            graphics_->SynchronizeWithVerticalRetrace = false;
            graphics_->ApplyChanges();
        } catch (const KitmoorError& e) {
            graphics_.reset();
            host_.reset();
            error = e.what();
            return false;
        }
        return true;
    }

    Game& Host() const { return *host_; }
    GraphicsDevice& Device() const { return *graphics_->GraphicsDevice(); }

private:
    std::unique_ptr<Game> host_;
    std::unique_ptr<GraphicsDeviceManager> graphics_;
};

// Marks the run skipped for want of a display.
inline void SkipWithoutDisplay(benchmark::State& state, const std::string& error)
{
    state.SkipWithError(("no display: " + error).c_str());
}

// Frames a second over the timed loop.
inline void CountFrames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace kitmoor::bench
