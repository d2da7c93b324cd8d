#include "shared/match/SharedRandom.h"

#include "support/Errors.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <utility>

namespace kitmoor {

namespace {

struct State {
    std::mutex Lock;
    std::mt19937_64 Engine{std::random_device{}()};
    SharedRandom::Source Override;
};

State& Shared()
{
    static State state;
    return state;
}

} // namespace

double SharedRandom::NextDouble()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.Lock);
    if (state.Override) return state.Override();
    // The top 53 bits: every double in [0, 1) on the 2^-53 lattice, equally likely.
    return static_cast<double>(state.Engine() >> 11) * 0x1.0p-53;
}

int SharedRandom::Next(int maxExclusive)
{
    if (maxExclusive < 0) throw InvalidArgumentError("The upper bound of a random integer cannot be negative.");
    if (maxExclusive == 0) return 0;
    const double scaled = NextDouble() * maxExclusive;
    // A source that returns a value at or above 1 must still land inside the range.
    if (!(scaled < maxExclusive)) return maxExclusive - 1;
    if (!(scaled >= 0.0)) return 0;
    return static_cast<int>(scaled);
}

void SharedRandom::SetSource(Source source)
{
    State& state = Shared();
    const std::lock_guard<std::mutex> guard(state.Lock);
    state.Override = std::move(source);
}

} // namespace kitmoor
