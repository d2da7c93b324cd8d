#pragma once

#include <functional>

namespace kitmoor {

// The process-wide generator of the match rules: unseeded, so draws differ from run to run, and safe
// to share between threads. Tests put in their own source to make the draws repeatable.
class SharedRandom {
public:
    // Returns numbers in [0, 1).
    using Source = std::function<double()>;

    // A number in [0, 1).
    static double NextDouble();
    // An integer in [0, maxExclusive); 0 when maxExclusive is 0. A negative bound is an InvalidArgumentError.
    static int Next(int maxExclusive);

    // Replaces the generator for every caller; an empty source brings back the system's generator.
    static void SetSource(Source source);
};

} // namespace kitmoor
