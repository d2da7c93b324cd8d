#pragma once

namespace kitmoor {

class Vehicle;
struct Controls;

// The chase penalties a car carries and what they do to its driver's controls; shared by the offline
// rules and the online replica.
struct OnlineChase {
    // Counts the car's penalty timers down; the heat decays once its hold has run out.
    static void Tick(Vehicle& car, double dt);
    // A copy of the controls with the car's nitro lock and slow penalty applied.
    static Controls Adjust(const Vehicle& car, const Controls& controls);
};

} // namespace kitmoor
