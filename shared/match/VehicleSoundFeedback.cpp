#include "shared/match/VehicleSoundFeedback.h"

#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"
#include "shared/match/FeedbackQueue.h"

namespace kitmoor {

void VehicleSoundFeedback::Emit(const Vehicle& vehicle, FeedbackQueue& queue, bool local,
                                const std::optional<std::string>& sourceId, double now)
{
    if (vehicle.Disabled) return;
    if (vehicle.Jumped) queue.Enqueue({FeedbackKind::Jump, vehicle.Position, local, &vehicle, sourceId, 1.0f});
    if (vehicle.ImpactSpeed >= ImpactThreshold && now >= NextImpact) {
        NextImpact = now + ImpactSpacing;
        const float gain = MathHelper::Clamp(vehicle.ImpactSpeed / 14.0f, 0.22f, 1.0f);
        queue.Enqueue({FeedbackKind::BodyImpact, vehicle.Position, local, &vehicle, sourceId, gain});
    }
}

} // namespace kitmoor
