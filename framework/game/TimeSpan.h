/*
 * Holds time as a signed count of whole ticks, so adding and comparing spans is exact integer
 * work. Fractions appear only on the way in, through the From functions, and on the way out,
 * through the Total ones.
 */
#pragma once

#include <compare>
#include <cstdint>

namespace kitmoor {

// A span of time in ticks of 100 ns, the game loop's unit.
struct TimeSpan {
    std::int64_t Ticks = 0;

    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : Ticks(ticks) {}

    static const TimeSpan Zero;

    static constexpr TimeSpan FromTicks(std::int64_t ticks) { return TimeSpan(ticks); }
    // Rounded to the nearest tick.
    static TimeSpan FromSeconds(double seconds);
    static TimeSpan FromMilliseconds(double milliseconds);

    // The cast comes before the division, so the fraction is kept: 15,000,000 ticks give 1.5.
    constexpr double TotalSeconds() const { return static_cast<double>(Ticks) / TicksPerSecond; }
    constexpr double TotalMilliseconds() const { return static_cast<double>(Ticks) / TicksPerMillisecond; }

    constexpr TimeSpan& operator+=(TimeSpan o) { Ticks += o.Ticks; return *this; }
    constexpr TimeSpan& operator-=(TimeSpan o) { Ticks -= o.Ticks; return *this; }
    constexpr auto operator<=>(const TimeSpan&) const = default;
};

// Defined out here because TimeSpan is still incomplete inside its own body.
inline constexpr TimeSpan TimeSpan::Zero{0};

constexpr TimeSpan operator+(TimeSpan a, TimeSpan b) { return a += b; }
constexpr TimeSpan operator-(TimeSpan a, TimeSpan b) { return a -= b; }
constexpr TimeSpan operator*(TimeSpan a, std::int64_t n) { return TimeSpan(a.Ticks * n); }

} // namespace kitmoor
