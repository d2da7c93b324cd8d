#pragma once

#include <optional>
#include <string>

namespace kitmoor {

class FeedbackQueue;
class Vehicle;

// The jump and body-impact cues that come from one car's own motion.
struct VehicleSoundFeedback {
    static constexpr float ImpactThreshold = 2.5f;
    static constexpr double ImpactSpacing = 0.22;

    // The earliest time of the next body-impact cue.
    double NextImpact = 0.0;

    // Call once after the car stepped; a jump and an impact in one step give two cues, jump first.
    void Emit(const Vehicle& vehicle, FeedbackQueue& queue, bool local, const std::optional<std::string>& sourceId,
              double now);
};

} // namespace kitmoor
