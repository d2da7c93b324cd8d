/*
 * Supplies the live clock as one shared const instance, built on the first System call and never
 * copied.
 */
#include "services/UtcClock.h"

namespace kitmoor {

namespace {

class SystemClock final : public UtcClock {
public:
    std::chrono::system_clock::time_point GetUtcNow() const override { return std::chrono::system_clock::now(); }
};

} // namespace

const UtcClock& UtcClock::System()
{
    static const SystemClock clock;
    return clock;
}

} // namespace kitmoor
