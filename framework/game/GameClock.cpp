/*
 * Supplies the real clock behind the game loop. It reads std::chrono::steady_clock, which never
 * runs backwards, so the difference between two readings cannot be negative.
 */
#include "framework/game/GameClock.h"

#include <chrono>
#include <thread>

namespace kitmoor {

namespace {

class SystemClock final : public GameClock {
public:
    TimeSpan Elapsed() override
    {
        const auto since = std::chrono::steady_clock::now() - start_;
        // Converts to 100-nanosecond ticks, rounding towards zero: 1,250 ns become 12 ticks.
        return TimeSpan(std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since).count());
    }

    void Wait(TimeSpan remaining) override
    {
        // Sleeps overshoot; close to the step the loop yields instead.
        if (remaining >= TimeSpan::FromTicks(2 * TimeSpan::TicksPerMillisecond))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            std::this_thread::yield();
    }

    void Sleep(TimeSpan duration) override
    {
        // The tick count is passed in its own unit, so no precision is lost.
        std::this_thread::sleep_for(std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(duration.Ticks));
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

// Each call makes a separate clock with its own zero point.
std::shared_ptr<GameClock> GameClock::System() { return std::make_shared<SystemClock>(); }

} // namespace kitmoor
