#pragma once

#include <chrono>

namespace kitmoor {

// The source of the current UTC time; checks inject a fixed one.
class UtcClock {
public:
    virtual ~UtcClock() = default;
    virtual std::chrono::system_clock::time_point GetUtcNow() const = 0;

    static const UtcClock& System();
};

} // namespace kitmoor
