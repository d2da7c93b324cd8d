#include "shared/match/RumbleState.h"

#include "framework/math/MathHelper.h"

#include <cmath>
#include <optional>

namespace kitmoor {

namespace {

struct PulseRow {
    double Duration;
    float Low;
    float High;
    float Priority;
};

std::optional<PulseRow> PulseOf(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::Fire: return PulseRow{0.072, 0.14f, 0.42f, 0.8f};
    case FeedbackKind::Impact: return PulseRow{0.26, 0.84f, 0.62f, 3.0f};
    case FeedbackKind::Shield: return PulseRow{0.11, 0.25f, 0.18f, 3.0f};
    case FeedbackKind::Explosion: return PulseRow{0.56, 1.0f, 0.9f, 4.0f};
    case FeedbackKind::Shockwave: return PulseRow{0.42, 0.95f, 0.72f, 4.0f};
    case FeedbackKind::Jump: return PulseRow{0.1, 0.12f, 0.2f, 0.5f};
    default: return std::nullopt;
    }
}

} // namespace

void RumbleState::Pulse(FeedbackKind kind, double now)
{
    const std::optional<PulseRow> row = PulseOf(kind);
    if (!row) return;
    if (now < Until && row->Priority < Priority) return;
    Until = now + row->Duration;
    Low = row->Low;
    High = row->High;
    Priority = row->Priority;
}

RumbleLevel RumbleState::Value(double now, bool enabled, bool boosting, float speed, float skid)
{
    if (!enabled) {
        Stop();
        return {};
    }
    if (now < Until) return {Low, High};
    if (boosting) {
        const float k = MathHelper::Clamp(std::fabs(speed) / 19.0f, 0.0f, 1.4f);
        return {0.07f + 0.08f * k, 0.2f + 0.16f * k};
    }
    const float s = MathHelper::Clamp(skid, 0.0f, 1.0f);
    return {0.06f * s, 0.12f * s};
}

void RumbleState::Stop()
{
    Until = 0.0;
    Priority = 0.0f;
    Low = 0.0f;
    High = 0.0f;
}

} // namespace kitmoor
