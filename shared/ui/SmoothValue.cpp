/*
 * Moves a goal within a range by addition or by a factor, then closes the gap to it exponentially
 * as time is stepped.
 */
#include "shared/ui/SmoothValue.h"

#include "support/Errors.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

void RequireRange(float minimum, float maximum)
{
    if (minimum > maximum) throw InvalidArgumentError("The minimum cannot be greater than the maximum.");
}

float ClampTo(float value, float minimum, float maximum) { return std::min(std::max(value, minimum), maximum); }

// Rejecting NaN matters because ClampTo passes NaN through, and it would then stick in Target.
bool Usable(float delta) { return delta != 0.0f && std::isfinite(delta); }

} // namespace

void SmoothValue::Clamp(float minimum, float maximum)
{
    RequireRange(minimum, maximum);
    Current = ClampTo(Current, minimum, maximum);
    Target = ClampTo(Target, minimum, maximum);
}

void SmoothValue::Add(float delta, float minimum, float maximum)
{
    RequireRange(minimum, maximum);
    if (!Usable(delta)) return;
    // With Current 10, Target 30 and delta -5, Target drops to 10 first and ends at 5, not 25.
    if ((Target - Current) * delta < 0.0f) Target = Current;
    Target = ClampTo(Target + delta, minimum, maximum);
}

void SmoothValue::Scale(float logarithmicDelta, float minimum, float maximum)
{
    RequireRange(minimum, maximum);
    if (!Usable(logarithmicDelta)) return;
    if ((Target - Current) * logarithmicDelta < 0.0f) Target = Current;
    Target = ClampTo(Target * std::exp(ClampTo(logarithmicDelta, -20.0f, 20.0f)), minimum, maximum);
}

void SmoothValue::Step(float elapsedSeconds)
{
    if (!(elapsedSeconds > 0.0f) || !std::isfinite(elapsedSeconds)) return;
    // Exponential decay makes the result independent of frame rate: two half steps leave the same
    // gap as one whole step.
    Current += (Target - Current) * (1.0f - std::exp(-elapsedSeconds / 0.055f));
    if (std::abs(Target - Current) < 0.00001f) Current = Target;
}

} // namespace kitmoor
