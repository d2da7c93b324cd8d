#pragma once

#include "shared/match/FeedbackKind.h"

namespace kitmoor {

// The two motor strengths of one frame.
struct RumbleLevel {
    float Low = 0.0f;
    float High = 0.0f;

    bool operator==(const RumbleLevel&) const = default;
};

// The game pad's current pulse: a stronger pulse is never cut short by a weaker one.
struct RumbleState {
    double Until = 0.0;
    float Priority = 0.0f;
    float Low = 0.0f;
    float High = 0.0f;

    // Kinds without a pulse (tombstone, pickup, activate, body impact) change nothing.
    void Pulse(FeedbackKind kind, double now);
    // Between pulses: a hum that grows with speed while boosting, else a little skid.
    RumbleLevel Value(double now, bool enabled, bool boosting, float speed, float skid);
    void Stop();
};

} // namespace kitmoor
