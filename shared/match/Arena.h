#pragma once

#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/Color.h"
#include "framework/math/Vector3.h"
#include "shared/match/BotActor.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/match/NativeBot.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OfflineMap.h"
#include "shared/match/VehicleSoundFeedback.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

class CatalogData;
class GridNavigator;
class OfflinePowerups;
class OfflineRuptureArena;

// A computer car of the arena.
class Target {
public:
    std::shared_ptr<kitmoor::Vehicle> Vehicle;
    std::shared_ptr<NativeBot> Bot;
    // Offsets its practice circle, radians.
    float Phase = 0.0f;
    float RespawnTime = 0.0f;
    // Practice health (each shot takes 20); mirrored from the car in the combat modes.
    int Health = 60;
    // Stands still with neutral input.
    bool Stationary = false;
    // Its spawn point and the centre of its practice circle.
    Vector3 Center;

    // A new car at the centre, as its position and spawn.
    Target(Vector3 center, float phase);
};

// A shot in flight.
struct Shot {
    std::shared_ptr<kitmoor::Vehicle> Owner;
    std::shared_ptr<kitmoor::Vehicle> HomingTarget;
    float LaunchHeight = 0.0f;
    float Life = 0.0f;
    bool LaunchGrounded = false;
    Vector3 Position;
    Vector3 Velocity;
    // Tells one shot from another while the list moves its values; 0 for none given.
    std::uint64_t Serial = 0;
};

// What a destroyed car leaves behind.
struct Tombstone {
    Vector3 Position;
    float Yaw = 0.0f;
    // Compared by identity.
    std::shared_ptr<kitmoor::Vehicle> Owner;
    // "" in offline play.
    std::string OwnerId;

    Tombstone(Vector3 position, float yaw, std::shared_ptr<kitmoor::Vehicle> owner, std::string ownerId);

    // A NaN yaw equals a NaN yaw.
    bool operator==(const Tombstone& other) const;
    // "Tombstone { Position = {X:0 Y:0 Z:0}, Yaw = 0, Owner = Vehicle, OwnerId =  }".
    std::string ToString() const;
};

// A box of the practice layout.
struct Obstacle {
    Vector3 Center;
    Vector3 Size;
    kitmoor::Color Color;

    Obstacle(Vector3 center, Vector3 size, kitmoor::Color color);

    bool operator==(const Obstacle&) const = default;
    // "Obstacle { Center = {X:-7 Y:0.75 Z:1}, Size = {X:4 Y:1.5 Z:3}, Color = {R:234 G:151 B:73 A:255} }".
    std::string ToString() const;
};

// One offline match: the player's car, the computer cars, their world, the shots in flight, the
// tombstones and, in the combat modes, the round with its rules. Owners set the configuration
// fields, then reset it and step it once per frame.
class Arena {
public:
    static constexpr std::size_t MaxShots = 64;
    static constexpr std::size_t MaxTombstones = 24;
    static constexpr float PracticeLength = 90.0f;
    // Display names of a combat round by actor index, the player first.
    static const std::array<std::string, 10> PlayerNames;

    // "practice", "ffa", "battle", "chase" or "rupture".
    std::string Mode = "practice";
    // The bot preset every target gets.
    std::string Difficulty = "medium";
    // Targets get a bot; without one practice targets run their scripted circles.
    bool BotsEnabled = false;
    // Practice never finishes.
    bool Endless = true;
    double RoundLength = 180.0;
    double Countdown = 3.0;
    int KillTarget = 15;
    double RuptureTimeScale = 1.0;
    // Car data for the targets' cars, one per target.
    std::function<std::vector<std::shared_ptr<CatalogData>>(int count)> BotDeck;
    // In the combat modes, drives any car it answers for.
    std::function<std::optional<DriverCommand>(Vehicle& car)> ExternalDriver;
    // Combat modes: every shot that hits something, with the car hit (or none) and whether it damaged.
    std::function<void(const Shot& shot, Vehicle* hit, bool damaging)> OnShotHit;
    // The player's car data.
    std::shared_ptr<CatalogData> Catalog;
    std::map<const Vehicle*, std::shared_ptr<CatalogData>> BotCatalogs;
    // None for "practice".
    std::optional<OfflineMap> MapLayout;
    // Shared with every car of the match.
    std::shared_ptr<PhysicsWorld> World = std::make_shared<PhysicsWorld>();
    std::shared_ptr<Vehicle> Player = std::make_shared<Vehicle>();
    std::vector<std::shared_ptr<kitmoor::Target>> Targets;
    // "human" for the player, then one per target.
    std::vector<std::shared_ptr<BotActor>> Actors;
    // Combat modes only.
    std::shared_ptr<OfflineCombatRound> Round;
    std::shared_ptr<OfflinePowerups> Powerups;
    // The floor of a rupture match; none in the other modes.
    std::shared_ptr<OfflineRuptureArena> RuptureFloor;
    // Shared by the bots of the match.
    std::shared_ptr<GridNavigator> Navigator;
    std::vector<Shot> Shots;
    // The last serial number given to a shot; Fire and owners that add shots take the next one.
    std::uint64_t LastShotSerial = 0;
    // The oldest first.
    std::vector<Tombstone> Tombstones;
    std::array<Obstacle, 5> PracticeObstacles;
    FeedbackQueue Feedback;
    VehicleSoundFeedback PlayerSound;
    // The player's aim, set by the owner each frame.
    Vector3 Aim{0.0f, 0.0f, -1.0f};
    // Practice: seconds since reset; combat: the round's elapsed time.
    float Elapsed = 0.0f;
    bool NitroHeld = false;
    float CrateCooldown = 0.0f;
    float CrateDelay = 0.0f;
    float HitMarker = 0.0f;
    int Score = 0;
    int PlayerHits = 0;
    int PlayerKos = 0;
    int PlayerDeaths = 0;
    int PlayerRespawns = 0;
    int BotShots = 0;
    int BotHits = 0;
    int BotKos = 0;

    Arena();
    // The rules and the bots hold on to the arena.
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Rebuilds the match for Mode and MapLayout.
    void Reset();
    // Chooses the map ("practice" for none) and resets; a failed load leaves the arena as it was.
    void SelectMap(const std::string& mapId);
    // The player's car data, also for the targets that have none of their own.
    void UseCatalog(std::shared_ptr<CatalogData> data);
    // Fills BotCatalogs from BotDeck and applies them.
    void AssignBotCatalogs();
    // One frame; nothing once the match is finished.
    void Step(const Controls& c, float dt);
    // Launches a shot along the aim; false when the car cannot fire now.
    bool Fire(const std::shared_ptr<Vehicle>& car, Vector3 aim);
    // Leaves a tombstone where the car stands, with its cues.
    void PlaceTombstone(const std::shared_ptr<Vehicle>& car);
    // Entry fraction of a→b into an axis-aligned box, 0 when a starts inside, +∞ when it misses.
    static float SegmentBox(Vector3 a, Vector3 b, Vector3 min, Vector3 max);

    // The map's id, or "practice" without one.
    std::string MapId() const;
    Vector3 NitroCratePosition() const;
    // The round's remaining time; in practice what is left of its 90 s.
    double Remaining() const;
    bool Finished() const;

private:
    void PracticeStep(const Controls& c, float dt);
    void CombatStep(const Controls& c, float dt);
    void PracticeShots(float dt);
    void CombatShots(float dt);
    // Every cue of the arena has gain 1 and the empty source id.
    void Cue(FeedbackKind kind, Vector3 position, bool local, const Vehicle* source);
    // Once the round is over: no shots, no powerup effects.
    void EndRound();
    kitmoor::Target& TargetOf(const Vehicle& car);
};

} // namespace kitmoor
