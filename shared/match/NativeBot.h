#pragma once

#include "core/Controls.h"
#include "framework/math/Vector3.h"
#include "shared/match/BotActor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

class GridNavigator;
class OfflineRuptureArena;
class PhysicsWorld;
class Vehicle;

// What a driver hands the arena for one car and one tick: its controls and a unit aim direction
// (zero when it aims at nothing).
struct DriverCommand {
    kitmoor::Controls Controls;
    Vector3 Aim;
};

// Attitude inputs for the air controls.
struct AirInput {
    float Pitch = 0.0f;
    float Yaw = 0.0f;
    float Roll = 0.0f;
};

// Drives one computer car of an offline match: picks a target, plans grid paths toward it, steers
// around cars and obstacles, aims, fires and jumps, and recovers from flips and dead ends. Every
// random choice comes from its own generator seeded by its index, so a match replays exactly.
class NativeBot {
public:
    // Returns the pursued car of a chase, or nothing.
    using PursuedProvider = std::function<const Vehicle*()>;

    // Preset of the difficulty.
    double LeadTime = 0.0;
    double AimCone = 0.0;
    double FireInterval = 0.0;
    double Reaction = 0.0;
    double SteerGain = 0.0;

    // "basic", "medium" or "hard"; anything else is an InvalidArgumentError "Unknown bot difficulty".
    // The pursued provider is given only in the chase mode, the rupture arena only on a rupture floor.
    NativeBot(std::shared_ptr<BotActor> actor, std::vector<std::shared_ptr<BotActor>> actors,
              std::shared_ptr<const PhysicsWorld> world, std::shared_ptr<const GridNavigator> navigator, int index,
              Vector3 homePoint, const std::string& difficulty, bool practice, PursuedProvider pursued = {},
              std::shared_ptr<OfflineRuptureArena> ruptureArena = nullptr, int ruptureSlot = 0);

    // One decision tick; on a rupture floor it is StepRupture's.
    DriverCommand Step(double dt);
    // The tick on a rupture floor: holds its slot's spot, crosses to a newly opened platform.
    DriverCommand StepRupture(double dt);

    // The next number in [0, 1) of the bot's generator.
    double Random();
    // A free point drawn with the bot's generator, else the free point nearest home, else home.
    Vector3 RandomPoint();
    // Into [−π, π] by whole turns.
    static double Angle(double radians);

    void ChooseTarget();
    Vector3 DesiredPoint();
    Vector3 NavigationPoint(Vector3 desired, double dt);
    // Teleports a stuck car to a free point facing its way on; false when there is none.
    bool Rescue();
    // Adds the push away from nearby cars to the steering vector; returns the congestion ahead, 0 to 1.
    static double Traffic(Vector3& steering, const Vehicle& own, const std::vector<const Vehicle*>& cars,
                          const Vehicle* ignored, double weight);
    // Free distance along a heading over the low obstacles grown by the radius; the world's edges
    // are not tested.
    static double Clearance(const PhysicsWorld& world, Vector3 position, double heading, double range,
                            double radius);
    static AirInput Air(const Vehicle& car, double steer, bool boost);

    const std::shared_ptr<BotActor>& Actor() const { return actor_; }
    const std::shared_ptr<BotActor>& Target() const { return target_; }
    const std::vector<Vector3>& Path() const { return path_; }
    std::size_t PathIndex() const { return pathIndex_; }
    Vector3 LastDesiredPoint() const { return lastDesired_; }
    Vector3 WanderPoint() const { return wander_; }
    double OrbitPhase() const { return orbitPhase_; }
    double RupturePhaseOffset() const { return rupturePhaseOffset_; }
    // Starts at the phase offset and runs with the rupture ticks.
    double RuptureClock() const { return ruptureClock_; }
    double Odometer() const { return odometer_; }
    int ReverseSide() const { return reverseSide_; }
    int Reversals() const { return reversals_; }
    int Rescues() const { return rescues_; }
    int Shots() const { return shots_; }
    std::uint32_t GeneratorState() const { return state_; }

private:
    DriverCommand Reversing() const;
    // Jumps and turns a car lying on its side or roof back onto its wheels.
    DriverCommand Recover();
    const Vehicle& Car() const;
    Vehicle& Car();

    std::shared_ptr<BotActor> actor_;
    std::vector<std::shared_ptr<BotActor>> actors_;
    std::shared_ptr<const PhysicsWorld> world_;
    std::shared_ptr<const GridNavigator> navigator_;
    int index_ = 0;
    int ruptureSlot_ = 0;
    Vector3 home_;
    bool practice_ = false;
    std::string difficulty_;
    PursuedProvider pursued_;
    std::shared_ptr<OfflineRuptureArena> ruptureArena_;

    std::shared_ptr<BotActor> target_;
    std::vector<Vector3> path_;
    std::size_t pathIndex_ = 0;
    Vector3 lastDesired_;
    Vector3 wander_;
    double orbitPhase_ = 0.0;
    double rupturePhaseOffset_ = 0.0;
    double ruptureClock_ = 0.0;

    double targetTimer_ = 0.0;
    double fireTimer_ = 0.0;
    double jumpTimer_ = 0.0;
    double repathTimer_ = 0.0;
    double avoidTimer_ = 0.0;
    double reverseTimer_ = 0.0;
    double stuckTimer_ = 0.0;
    double offGridTimer_ = 0.0;
    double stuckCount_ = 0.0;
    double odometer_ = 0.0;
    int reverseSide_ = 1;
    int avoidSide_ = 1;
    int reversals_ = 0;
    int rescues_ = 0;
    int shots_ = 0;
    std::uint32_t state_ = 0;
    Vector3 lastPosition_;
    // Reused each tick for the traffic scan.
    std::vector<const Vehicle*> cars_;
};

} // namespace kitmoor
