#pragma once

#include "framework/math/Vector3.h"
#include "shared/match/PowerupSlot.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

class Arena;
class PhysicsWorld;
class Vehicle;
struct Shot;

// Where a powerup can be collected.
struct PowerupCrate {
    std::string Id;
    // Seconds until an inactive crate becomes active again.
    float Respawn = 0.0f;
    // The kind last collected here, never handed out twice in a row.
    int LastKind = 0;
    bool Active = true;
    Vector3 Position;
};

// A shock wave, kept for display.
struct PowerupWave {
    float Remaining = 0.0f;
    Vector3 Position;
};

// The powerup crates of one offline combat match and what the cars do with them. Kinds: 1 nitro
// overcharge, 2 shield, 3 shock wave, 4 homing ammunition; 0 is none.
class OfflinePowerups {
public:
    static constexpr float PickupDelay = 0.7f;
    static constexpr float CrateRespawn = 12.0f;
    static constexpr float EffectTime = 5.0f;
    static constexpr float WaveRadius = 8.0f;
    static constexpr float HomingTurnRate = 1.605702911834783f;

    // (event name, position, car, kind) for "powerup-pickup" and "powerup-activate".
    using EventListener = std::function<void(const std::string& name, Vector3 position, Vehicle* car, int kind)>;

    std::vector<PowerupCrate> Crates;
    std::vector<PowerupWave> Waves;
    // Indexed by kind.
    std::array<int, 5> Activations{};
    int Pickups = 0;
    // Activations by cars other than the player's.
    int OtherActivations = 0;
    EventListener Listener;

    // Slots for the round's participants; arena crates unless the match is on a rupture floor.
    explicit OfflinePowerups(Arena& arena);

    // Once per combat tick, after the cars moved.
    void Advance(float dt);
    bool Collect(Vehicle& car, int kind, PowerupCrate& crate);
    bool BotShouldActivate(const Vehicle& car) const;
    bool Activate(Vehicle& car);
    // The homing target for a new shot of this car, or none.
    std::shared_ptr<Vehicle> Target(const Vehicle& shooter) const;
    void Guide(Shot& shot, float dt) const;
    // Empties the car's slot and ends its timed effects.
    void Reset(Vehicle& car);
    // When the match ends.
    void Clear();
    // Keeps the rupture crates in step with the floor; nothing without one.
    void UpdateRuptureCrates();

    // None when the car is not a participant.
    PowerupSlot* Slot(const Vehicle& car);
    const PowerupSlot* Slot(const Vehicle& car) const;

    // The kinds 1 to 4 without the excluded one, picked by r in [0, 1).
    static int RandomKind(int excluded, double r);
    // The push of a wave on a car at the target position, none outside its reach.
    static std::optional<Vector3> WaveImpulse(Vector3 origin, Vector3 target, float mass);
    static void ApplyWave(Vector3 origin, Vehicle& car);
    // Turns a velocity toward the target at the homing rate; the speed is kept.
    static Vector3 Steer(Vector3 velocity, Vector3 position, Vector3 target, float dt);
    static std::vector<PowerupCrate> CreateCrates(const PhysicsWorld& world, Vector3 spawn);
    std::vector<PowerupCrate> RupturePlatformCrates(int stage) const;
    std::vector<PowerupCrate> RuptureRouteCrates(int from, int to) const;

private:
    bool IsPlayer(const Vehicle& car) const;
    void Cue(int kind, Vector3 position, bool local, const Vehicle* source);

    Arena& arena_;
    std::vector<std::pair<std::shared_ptr<Vehicle>, PowerupSlot>> slots_;
    bool ruptureSeen_ = false;
    std::string lastPhase_;
    int lastStage_ = -1;
    std::string lastRoute_;
    bool rearmed_ = false;
};

} // namespace kitmoor
