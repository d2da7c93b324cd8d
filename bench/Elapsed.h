#pragma once

#include <chrono>

namespace kitmoor::bench {

// Seconds of the steady clock since start, for benchmarks that time their own parts.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace kitmoor::bench
