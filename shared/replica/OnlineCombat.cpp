/*
 * Turns server snapshots into what the match screen shows and plays: bursts, notices, graves,
 * counters and queued feedback cues. Snapshot passes projectiles to Shot, events to Event and the
 * player list to Players, then lets Tick drop what has expired. The same projectile, event or
 * disabled player can appear in several snapshots, so sets of what was already handled keep each
 * from being processed again. Switching feedback off silences cues only; records and counters
 * still advance.
 */
#include "shared/replica/OnlineCombat.h"

#include "network/WireProtocol.h"
#include "shared/match/OnlineRupture.h"
#include "shared/online/OnlinePowerups.h"
#include "shared/online/OnlineVehicleState.h"
#include "shared/replica/SnapshotFields.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kitmoor {

namespace {

using replica::ArrayMember;
using replica::PlayerById;

constexpr Color Respawn(78, 227, 218);
constexpr Color ChaseTag(255, 223, 93);
constexpr Color Blast(255, 149, 76);
constexpr Color Pickup(255, 231, 87);
constexpr Color Absorbed(78, 227, 218);
constexpr Color Impact(255, 191, 71);

Vector3 PointOf(const JsonNode* node) { return OnlineVehicleState::Vector(node, "x", "y", "z"); }

// Expects the newest items at the back and removes the excess from the front. The size check keeps
// the iterator subtraction inside the vector.
template <typename T> void KeepLast(std::vector<T>& items, std::size_t count)
{
    if (items.size() > count) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(count));
}

} // namespace

OnlineCombat::OnlineCombat(std::string localPlayerId, std::shared_ptr<const PhysicsWorld> world,
                           std::unordered_map<std::string, JsonPtr> startRecords, bool ruptureMode)
    : localPlayerId_(std::move(localPlayerId)), world_(std::move(world)), startRecords_(std::move(startRecords)),
      ruptureMode_(ruptureMode)
{
}

std::string OnlineCombat::NameOf(std::string_view playerId) const
{
    const auto record = startRecords_.find(std::string(playerId));
    // A missing, null or non-object record yields this label, so a notice can still be written
    // when the killer is not a known player.
    if (record == startRecords_.end() || !record->second || !record->second->IsObject()) return "ESCENARIO";
    return WireProtocol::S(record->second.get(), "name", "");
}

void OnlineCombat::Snapshot(const JsonNode* snapshot, bool feedbackAllowed, double now)
{
    if (const JsonNode* projectiles = ArrayMember(snapshot, "projectiles")) {
        for (const JsonPtr& projectile : projectiles->Items()) {
            if (!projectile || !projectile->IsObject()) continue;
            // A positive sourceSeq is preferred to the projectile's own id because impact events
            // carry sourceSeq too, which gives both reports of one shot the same key.
            const double sourceSeq = WireProtocol::N(projectile.get(), "sourceSeq", 0.0);
            Shot(WireProtocol::S(projectile.get(), "ownerId", ""),
                 sourceSeq > 0.0 ? Numbers::RoundTrip(sourceSeq) : WireProtocol::S(projectile.get(), "id", ""),
                 feedbackAllowed, PointOf(projectile.get()));
        }
    }
    const JsonNode* players = ArrayMember(snapshot, "players");
    if (const JsonNode* events = ArrayMember(snapshot, "events"))
        for (const JsonPtr& event : events->Items())
            if (event && event->IsObject()) Event(*event, players, feedbackAllowed, now);
    // AddNotice sets no limit itself, so the feed is cut once here after all events of the
    // snapshot.
    KeepLast(Notices, MaxNotices);
    // Runs after the events so that an elimination places its grave first, at the event's
    // position; the grave requested for the same disabled player here is then ignored.
    Players(players, now);
    Tick(now);
}

void OnlineCombat::Event(const JsonNode& event, const JsonNode* players, bool feedbackAllowed, double now)
{
    // Saturating, so that a huge server number is no undefined conversion.
    const std::int64_t id = Numbers::SaturateToInt64(std::trunc(WireProtocol::N(&event, "id", 0.0)));
    // Drops ids below 1, which includes a missing id, ids that have fallen behind the window, and
    // repeats. An id exactly EventWindow behind the highest is still accepted.
    if (id < 1 || id < highestEvent_ - EventWindow || seenEvents_.contains(id)) return;
    seenEvents_.insert(id);
    highestEvent_ = std::max(highestEvent_, id);
    // Forgets just the ids the window test above would reject anyway, so the set stays small
    // without letting a repeat back in.
    seenEvents_.erase(seenEvents_.begin(), seenEvents_.lower_bound(highestEvent_ - EventWindow));

    const JsonNode* at = event.Get("position");
    const Vector3 position = PointOf(at && at->IsObject() ? at : nullptr);
    const std::string type = WireProtocol::S(&event, "type", "");
    const auto text = [&event](std::string_view name) { return WireProtocol::S(&event, name, ""); };
    const auto cue = [&](FeedbackKind kind, bool local, std::string sourceId) {
        if (feedbackAllowed) Cue(kind, position, local, std::move(sourceId));
    };

    if (type == "chase-tag") {
        // The initial tag still shows its burst and notice, but it is neither counted nor given a
        // cue.
        const bool initial = WireProtocol::B(&event, "initial");
        if (!initial) ++ChaseTags;
        AddBurst(position, ChaseTag, 0.7f, 1.4f, false, false, now);
        AddNotice("PERSEGUIDO: " + NameOf(text("pursuedId")), now);
        if (!initial && IsLocal(text("pursuedId"))) cue(FeedbackKind::Pickup, true, "");
    } else if (type == "elimination") {
        ++Eliminations;
        const std::string victim = text("victimId");
        cue(FeedbackKind::Explosion, IsLocal(victim), victim);
        cue(FeedbackKind::Tombstone, IsLocal(victim), victim);
        // The heading is looked up in the snapshot's player list; the position comes from the
        // event.
        Grave(victim, position, static_cast<float>(WireProtocol::N(PlayerById(players, victim), "yaw", 0.0)));
        AddBurst(position + Vector3(0.0f, 0.3f, 0.0f), Blast, 1.0f, 2.4f, false, true, now);
        AddNotice(NameOf(text("killerId")) + " / KO / " + NameOf(victim), now);
        // Removes one oldest line when this notice brings the feed to five or more, ahead of the
        // general limit in Snapshot.
        if (Notices.size() >= 5) Notices.erase(Notices.begin());
    } else if (type == "rupture-fall") {
        // Unlike an elimination, a fall leaves no grave and its cue carries no source id.
        ++RuptureFalls;
        const std::string player = text("playerId");
        AddBurst(position, Blast, 1.0f, 2.4f, false, true, now);
        AddNotice(NameOf(player) + (WireProtocol::B(&event, "eliminated") ? " / ELIMINADO" : " / FUSIBLE PERDIDO"), now);
        cue(FeedbackKind::Explosion, IsLocal(player), "");
    } else if (type == "rupture-phase") {
        AddNotice(OnlineRupture::PhaseName(text("phase")), now);
    } else if (type == "chase-overload") {
        ++ChaseOverloads;
        const std::string target = text("targetId");
        AddBurst(position, Blast, 0.6f, 1.6f, false, false, now);
        AddNotice("INESTABILIDAD AL LIMITE: " + NameOf(target), now);
        // The cue is local when the target is the local player, while its source is the owner.
        cue(FeedbackKind::Impact, IsLocal(target), text("ownerId"));
    } else if (type == "rupture-landed") {
        if (IsLocal(text("playerId"))) cue(FeedbackKind::Pickup, true, "");
    } else if (type == "powerup-pickup") {
        const bool local = IsLocal(text("playerId"));
        AddBurst(position, Pickup, 0.6f, 1.2f, false, false, now);
        if (local) {
            AddNotice("CAJA RECOGIDA", now);
            cue(FeedbackKind::Pickup, true, "");
        }
    } else if (type == "powerup-activate") {
        const bool local = IsLocal(text("playerId"));
        // Saturates like the event id, so an out-of-range number cannot cause an undefined
        // conversion.
        const std::int32_t powerup = Numbers::SaturateToInt32(WireProtocol::N(&event, "powerup", 0.0));
        AddBurst(position, OnlinePowerups::Color(powerup), 0.8f, 1.7f, false, false, now);
        if (local) {
            AddNotice(std::string(OnlinePowerups::Name(powerup)) + " ACTIVADA", now);
            cue(FeedbackKind::Activate, true, "");
        }
    } else if (type == "projectile-impact") {
        ++ProjectileImpacts;
        const std::string owner = text("ownerId");
        const std::string target = text("targetId");
        const bool absorbed = WireProtocol::B(&event, "absorbed");
        // A shot can be fired and hit between two snapshots without being listed as a projectile.
        // Reporting it here still gives its fire cue, placed at the shooter if the player list has
        // one and otherwise at the impact.
        if (const double sourceSeq = WireProtocol::N(&event, "sourceSeq", 0.0); sourceSeq > 0.0) {
            const JsonNode* shooter = PlayerById(players, owner);
            Shot(owner, Numbers::RoundTrip(sourceSeq), feedbackAllowed, shooter ? PointOf(shooter) : position);
        }
        cue(absorbed ? FeedbackKind::Shield : FeedbackKind::Impact, IsLocal(target), owner);
        AddBurst(position, absorbed ? Absorbed : Impact, 0.5f, 1.0f, false, true, now);
        if (WireProtocol::B(&event, "damaged")) {
            // Hitting oneself is not a local hit, though it still updates the hurt time below.
            // Impacts without the damaged flag touch neither.
            if (IsLocal(owner) && !IsLocal(target)) {
                ++LocalHits;
                LastLocalHitAt = now;
            }
            if (IsLocal(target)) LastLocalHurtAt = now;
        }
    } else if (type == "powerup-shockwave") {
        AddBurst(position, OnlinePowerups::Color(OnlinePowerups::Wave), 0.6f, 8.0f, true, false, now);
        if (IsLocal(text("ownerId"))) cue(FeedbackKind::Shockwave, true, "");
    }
}

void OnlineCombat::Players(const JsonNode* players, double now)
{
    if (!players) return;
    for (const JsonPtr& player : players->Items()) {
        if (!player || !player->IsObject()) continue;
        const std::string id = WireProtocol::S(player.get(), "id", "");
        const bool disabled = WireProtocol::B(player.get(), "disabled");
        // The first lookup creates a false entry. A player first seen disabled therefore counts as
        // newly disabled, while one first seen active causes no respawn burst. The reference is
        // written only at the end of the pass, after both comparisons.
        bool& wasDisabled = lastDisabled_[id];
        if (disabled) {
            // Requested in every snapshot while the player stays disabled; graved_ lets only the
            // first request through. In rupture mode graves come from elimination events alone.
            if (!ruptureMode_)
                Grave(id, PointOf(player.get()), static_cast<float>(WireProtocol::N(player.get(), "yaw", 0.0)));
            if (!wasDisabled && IsLocal(id)) ++LocalDisables;
        } else {
            // Being active again clears the mark, so the next disable can leave a new grave.
            graved_.erase(id);
            if (wasDisabled) {
                if (IsLocal(id)) ++LocalRespawns;
                AddBurst(PointOf(player.get()), Respawn, 0.7f, 1.4f, false, false, now);
            }
        }
        wasDisabled = disabled;
    }
}

void OnlineCombat::Tick(double now)
{
    // Duration is in seconds and the clock in milliseconds: a 0.7 s burst is still kept at 700 ms
    // and removed after that.
    std::erase_if(Bursts, [now](const CombatBurst& burst) { return now - burst.At > burst.Duration * 1000.0; });
    std::erase_if(Notices, [now](const CombatNotice& notice) { return now - notice.At > NoticeLifeMs; });
}

void OnlineCombat::Shot(std::string_view ownerId, std::string_view key, bool feedbackAllowed, Vector3 position)
{
    // The owner is part of the key because two players may use the same sequence number.
    std::string shotKey = std::string(ownerId) + ":" + std::string(key);
    if (!seenShots_.insert(shotKey).second) return;
    shotOrder_.push_back(std::move(shotKey));
    // seenShots_ and shotOrder_ hold the same keys, so the oldest must leave both. The deque
    // supplies the age order that the set is not asked for.
    if (shotOrder_.size() > MaxShotKeys) {
        seenShots_.erase(shotOrder_.front());
        shotOrder_.pop_front();
    }
    // The key is recorded before this test, so a shot first met while feedback is off does not
    // sound when a later snapshot lists it again.
    if (feedbackAllowed) Cue(FeedbackKind::Fire, position, IsLocal(ownerId), std::string(ownerId));
}

void OnlineCombat::Grave(std::string_view playerId, Vector3 position, float yaw)
{
    if (!graved_.insert(std::string(playerId)).second) return;
    // Starts from the ground height, or 0 without a world, and is raised below to the highest
    // obstacle top that qualifies.
    float height = world_ ? world_->HeightAt(position) : 0.0f;
    if (world_) {
        // Only the box bounds count, whatever the obstacle's shape.
        for (const PhysicsObstacle& obstacle : world_->Obstacles) {
            const BoundingBox& box = obstacle.Bounds;
            if (position.X < box.Min.X || position.X > box.Max.X || position.Z < box.Min.Z || position.Z > box.Max.Z) continue;
            // Tops more than 0.2 above the position are ignored, so a grave lands on the box the
            // car stood on, not on one overhead. At height 3.0 a top at 3.1 counts and one at 5.0
            // does not.
            if (box.Max.Y <= position.Y + 0.2f) height = std::max(height, box.Max.Y);
        }
    }
    Graves.emplace_back(Vector3(position.X, height, position.Z), yaw, nullptr, std::string(playerId));
    KeepLast(Graves, MaxGraves);
}

void OnlineCombat::AddBurst(Vector3 position, kitmoor::Color color, float duration, float size, bool shockwave,
                            bool catalogEffect, double now)
{
    Bursts.push_back({position, color, now, duration, size, shockwave, catalogEffect});
    // Trimmed on every insertion, so the newest burst survives and the list never stays above
    // MaxBursts.
    KeepLast(Bursts, MaxBursts);
}

void OnlineCombat::AddNotice(std::string text, double now) { Notices.push_back({std::move(text), now}); }

// Does not look at feedbackAllowed; Shot and the lambda in Event test it before calling.
void OnlineCombat::Cue(FeedbackKind kind, Vector3 position, bool local, std::string sourceId)
{
    FeedbackCue cue;
    cue.Kind = kind;
    cue.Position = position;
    cue.Local = local;
    cue.SourceId = std::move(sourceId);
    Feedback.Enqueue(std::move(cue));
}

} // namespace kitmoor
