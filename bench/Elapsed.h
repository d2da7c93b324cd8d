#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kitmoor::bench {

// Seconds of the steady clock since start, for benchmarks that time their own parts.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle value (the upper of the two middle ones for an even count), so one disturbed round of
// a ratio taken in alternating rounds does not decide it.
inline double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace kitmoor::bench
