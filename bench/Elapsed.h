#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace kitmoor::bench {

// Seconds of the steady clock since start, for benchmarks that time their own parts.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds the calling thread has run, for costs that a driver's own threads would blur.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The middle value (the upper of the two middle ones for an even count), so one disturbed round of
// a ratio taken in alternating rounds does not decide it.
inline double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace kitmoor::bench
