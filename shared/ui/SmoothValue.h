#pragma once

namespace kitmoor {

// An eased scalar for scrolling and zooming: callers move Target, Step brings Current after it.
class SmoothValue {
public:
    float Current = 0.0f;
    float Target = 0.0f;

    // A minimum above the maximum is an InvalidArgumentError in the three range operations.
    void Clamp(float minimum, float maximum);
    // A delta against the pending motion cancels that motion first, so a reversal acts at once.
    void Add(float delta, float minimum, float maximum);
    // Multiplies the target by e^delta, delta limited to ±20.
    void Scale(float logarithmicDelta, float minimum, float maximum);
    void Step(float elapsedSeconds);
};

} // namespace kitmoor
