#pragma once

#include "core/PhysicsWorld.h"
#include "shared/match/Arena.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/replica/CombatRecords.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kitmoor {

// Turns the combat part of each match snapshot into bursts, notices, graves, feedback cues and
// tallies. Snapshots overlap, so every output is made once per event id, per shot and per disable.
// Game thread only.
class OnlineCombat {
public:
    static constexpr std::size_t MaxBursts = 96;
    static constexpr std::size_t MaxNotices = 4;
    static constexpr std::size_t MaxGraves = 24;
    static constexpr std::size_t MaxShotKeys = 4096;
    static constexpr std::int64_t EventWindow = 2048;
    static constexpr double NoticeLifeMs = 5000.0;

    // Start records: each player's object of the match description, by player id, for names.
    OnlineCombat(std::string localPlayerId, std::shared_ptr<const PhysicsWorld> world,
                 std::unordered_map<std::string, JsonPtr> startRecords, bool ruptureMode);

    // One snapshot message; now is the match clock in milliseconds.
    void Snapshot(const JsonNode* snapshot, bool feedbackAllowed, double now);
    // Drops the bursts and notices that have run their time.
    void Tick(double now);
    // One projectile, by its owner and key; the first sighting makes the fire cue.
    void Shot(std::string_view ownerId, std::string_view key, bool feedbackAllowed, Vector3 position);
    // A grave for the player's current disable, resting on the ground or on a box top just below.
    void Grave(std::string_view playerId, Vector3 position, float yaw);

    // The start record's "name", "ESCENARIO" for anyone else.
    std::string NameOf(std::string_view playerId) const;

    FeedbackQueue Feedback;
    std::vector<CombatBurst> Bursts;
    std::vector<CombatNotice> Notices;
    std::vector<Tombstone> Graves;

    std::int32_t RuptureFalls = 0;
    std::int32_t ChaseTags = 0;
    std::int32_t ChaseOverloads = 0;
    std::int32_t ProjectileImpacts = 0;
    std::int32_t Eliminations = 0;
    std::int32_t LocalRespawns = 0;
    std::int32_t LocalDisables = 0;
    std::int32_t LocalHits = 0;
    double LastLocalHitAt = -10000.0;
    double LastLocalHurtAt = -10000.0;

private:
    void Event(const JsonNode& event, const JsonNode* players, bool feedbackAllowed, double now);
    void Players(const JsonNode* players, double now);
    void AddBurst(Vector3 position, kitmoor::Color color, float duration, float size, bool shockwave,
                  bool catalogEffect, double now);
    void AddNotice(std::string text, double now);
    void Cue(FeedbackKind kind, Vector3 position, bool local, std::string sourceId);
    bool IsLocal(std::string_view playerId) const { return playerId == localPlayerId_; }

    std::string localPlayerId_;
    std::shared_ptr<const PhysicsWorld> world_;
    std::unordered_map<std::string, JsonPtr> startRecords_;
    bool ruptureMode_ = false;
    std::set<std::int64_t> seenEvents_;
    std::int64_t highestEvent_ = 0;
    std::unordered_set<std::string> seenShots_;
    std::deque<std::string> shotOrder_;
    std::unordered_set<std::string> graved_;
    std::unordered_map<std::string, bool> lastDisabled_;
};

} // namespace kitmoor
