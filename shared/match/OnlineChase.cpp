/*
 * Counts a car's chase penalties down, and while they last scales its steering, acceleration and
 * speed or locks its nitro.
 */
#include "shared/match/OnlineChase.h"

#include "core/Controls.h"
#include "core/Vehicle.h"

#include <algorithm>

namespace kitmoor {

void OnlineChase::Tick(Vehicle& car, double dt)
{
    car.ChaseHitCooldown = std::max(car.ChaseHitCooldown - dt, 0.0);
    car.ChaseHeatHold = std::max(car.ChaseHeatHold - dt, 0.0);
    car.ChaseSlowTime = std::max(car.ChaseSlowTime - dt, 0.0);
    car.ChaseNitroLockTime = std::max(car.ChaseNitroLockTime - dt, 0.0);
    // Cooling starts in the very tick that ends the hold and takes 9 a second: heat 20 is 15.5
    // after half a second.
    if (car.ChaseHeatHold == 0.0) car.ChaseHeat = std::max(car.ChaseHeat - 9.0 * dt, 0.0);
}

Controls OnlineChase::Adjust(const Vehicle& car, const Controls& controls)
{
    Controls adjusted = controls;
    if (car.ChaseNitroLockTime > 0.0) adjusted.NitroDisabled = true;
    if (car.ChaseSlowTime > 0.0) {
        adjusted.Steer *= 0.88f;
        adjusted.AccelerationScale *= 0.78f;
        adjusted.SpeedScale *= 0.9f;
    }
    return adjusted;
}

} // namespace kitmoor
