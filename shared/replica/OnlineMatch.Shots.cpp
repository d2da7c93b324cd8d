/*
 * Shows the local player's shots at once and later ties them to the projectiles the server
 * reports. PredictLocalShot adds an unbound shot when a predicted tick fires. ReconcileLocalShots
 * gives such shots their server ids, removes those refused or ended, and stores the newest server
 * sample together with an offset that hides the change of path. RenderLocalShots then moves the
 * survivors each frame and appends the visible ones to RenderShots. LocalShots is the shared
 * state, and its firing order decides which shot gets which id.
 */
#include "shared/replica/OnlineMatch.h"

#include "network/WireProtocol.h"
#include "shared/match/ProjectileCollision.h"
#include "shared/online/OnlineVehicleState.h"
#include "shared/replica/SnapshotFields.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kitmoor {

namespace {

constexpr double MaxLeadSeconds = 0.15;
constexpr double ShotFade = 18.0;
constexpr float MaxBlendSquared = 9.0f;

// Limits how far a path is extrapolated: 60 ms gives 0.06 s, 400 ms gives 0.15 s, and a negative
// age gives 0.
double LeadSeconds(double milliseconds) { return std::clamp(milliseconds / 1000.0, 0.0, MaxLeadSeconds); }

} // namespace

void OnlineMatch::PredictLocalShot(std::uint32_t seq)
{
    const Vehicle& car = LocalVehicle;
    const Vector3 direction = Vector3::Normalize(car.AimDirection);
    const Vector3 up = car.Grounded ? Vector3::UnitY : Vector3::Transform(Vector3::UnitY, car.Orientation);
    LocalShotVisual shot;
    // The shot starts ahead of the car's nose: with a collider length of 4, it is 2 + 0.18 = 2.18
    // units along the aim and 0.42 up.
    shot.Position = car.Position + up * 0.42f + direction * (car.ColliderLength * 0.5f + 0.18f);
    shot.Velocity = direction * 28.0f + car.Velocity * 0.45f;
    shot.Guided = car.HomingTime > 0.0f;
    // Local clock, not server time, so clock corrections from Pong cannot change the age of an
    // unconfirmed shot.
    shot.PredictedAt = clock_();
    shot.RenderedAt = shot.PredictedAt;
    shot.Seq = seq;
    LocalShots.push_back(shot);

    FeedbackCue cue;
    cue.Kind = FeedbackKind::Fire;
    cue.Position = car.Position;
    cue.Local = true;
    cue.SourceId = localPlayerId_;
    Combat->Feedback.Enqueue(std::move(cue));
}

void OnlineMatch::ReconcileLocalShots(const JsonNode& snapshot, bool wasStale)
{
    if (wasStale) {
        LocalShots.clear();
        RenderClock.reset();
    }
    const JsonNode* local = replica::PlayerById(replica::ArrayMember(&snapshot, "players"), localPlayerId_);
    const std::uint32_t ack = AckOf(local);
    const double serverTime = WireProtocol::N(&snapshot, "serverTime", 0.0);

    // Keys gather the player's live projectiles and also the impacts, because a shot may be fired
    // and hit between two snapshots and never appear as a projectile.
    std::vector<std::string> keys;
    std::map<std::string, const JsonNode*> own;
    if (const JsonNode* projectiles = replica::ArrayMember(&snapshot, "projectiles"))
        for (const JsonPtr& projectile : projectiles->Items())
            if (projectile && projectile->IsObject() && WireProtocol::S(projectile.get(), "ownerId", "") == localPlayerId_) {
                const std::string id = WireProtocol::S(projectile.get(), "id", "");
                if (own.emplace(id, projectile.get()).second) keys.push_back(id);
            }
    std::set<std::string> impacts;
    if (const JsonNode* events = replica::ArrayMember(&snapshot, "events"))
        for (const JsonPtr& event : events->Items()) {
            if (!event || !event->IsObject() || WireProtocol::S(event.get(), "type", "") != "projectile-impact" ||
                WireProtocol::S(event.get(), "ownerId", "") != localPlayerId_)
                continue;
            const double sourceSeq = WireProtocol::N(event.get(), "sourceSeq", 0.0);
            if (!(sourceSeq > 0.0)) continue;
            std::string key = Numbers::RoundTrip(sourceSeq);
            if (impacts.insert(key).second && !own.contains(key)) keys.push_back(std::move(key));
        }
    // Older shots were fired first and got the smaller ids; keys that are no integer go last.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const auto x = Numbers::TryParseInt64(a);
        const auto y = Numbers::TryParseInt64(b);
        if (!x || !y) return x.has_value() && !y.has_value();
        return *x < *y;
    });

    for (const std::string& key : keys) {
        // A key is handled once, although snapshots repeat it; otherwise it would claim a second
        // pending shot. The oldest keys are forgotten beyond MaxHandledShots.
        if (!handledShots_.insert(key).second) continue;
        handledOrder_.push_back(key);
        while (handledOrder_.size() > MaxHandledShots) {
            handledShots_.erase(handledOrder_.front());
            handledOrder_.pop_front();
        }
        // Takes the oldest unbound shot whose input the server has processed. With ack 12 and
        // shots from inputs 10 and 14, a new key goes to 10, while 14 keeps waiting.
        const auto pending = std::find_if(LocalShots.begin(), LocalShots.end(), [ack](const LocalShotVisual& shot) {
            return !shot.ProjectileId && shot.Seq <= ack;
        });
        if (pending != LocalShots.end()) {
            pending->ProjectileId = key;
            // Registers the shot with feedback off, as PredictLocalShot already queued its fire
            // cue.
            Combat->Shot(localPlayerId_, key, false, Vector3());
            if (impacts.contains(key)) LocalShots.erase(pending);
        } else if (own.contains(key) && !impacts.contains(key)) {
            // The server has a shot that was not predicted here, so one is made from its
            // projectile.
            LocalShotVisual adopted;
            adopted.ProjectileId = key;
            adopted.PredictedAt = clock_();
            LocalShots.push_back(adopted);
        }
    }

    const bool disabled = WireProtocol::B(local, "disabled");
    const bool finished = Finished();
    const double clientNow = clock_();
    const double serverNow = ServerNow();
    std::erase_if(LocalShots, [&](LocalShotVisual& shot) {
        // An unbound shot whose input is acknowledged got no projectile above, so the server did
        // not fire it and it goes.
        if (!shot.ProjectileId) return !(shot.Seq > ack && !disabled && !finished);
        const auto projectile = own.find(*shot.ProjectileId);
        if (impacts.contains(*shot.ProjectileId) || projectile == own.end()) return true;

        const JsonNode* p = projectile->second;
        const Vector3 s = OnlineVehicleState::Vector(p, "x", "y", "z");
        const Vector3 v = OnlineVehicleState::Vector(p, "vx", "vy", "vz");
        // The sample is brought forward to the present: 60 ms old at 30 units per second puts the
        // target 1.8 units further on.
        const Vector3 target = s + v * static_cast<float>(LeadSeconds(serverNow - serverTime));
        const double sinceDraw = LeadSeconds(clientNow - shot.RenderedAt);
        const bool sampled = shot.ServerSampleTime != 0.0;
        // Where the shot would be drawn now: on the previous server sample with its faded offset,
        // or on the predicted path if this is the first sample.
        const Vector3 current =
            sampled ? shot.ServerPosition + shot.Velocity * static_cast<float>(LeadSeconds(serverNow - shot.ServerSampleTime)) +
                          shot.CorrectionOffset * static_cast<float>(std::exp(-ShotFade * sinceDraw))
                    : shot.Position + shot.Velocity * static_cast<float>(sinceDraw);
        shot.CorrectionOffset = shot.Seq == 0 && !sampled ? Vector3() : current - target;
        // Too far off the server's path to blend: the shot is put on it.
        if (shot.CorrectionOffset.LengthSquared() > MaxBlendSquared) shot.CorrectionOffset = Vector3();
        shot.ServerPosition = s;
        shot.Velocity = v;
        shot.ServerSampleTime = serverTime;
        shot.Guided = WireProtocol::B(p, "guided");
        // Sets the start of the next obstacle sweep, which would otherwise begin where the shot
        // was built and could cross unrelated obstacles.
        if (shot.Seq == 0 && shot.CorrectionOffset == Vector3()) shot.Position = target;
        return false;
    });
}

void OnlineMatch::RenderLocalShots(double dt)
{
    if (Stale() || Finished()) {
        LocalShots.clear();
        return;
    }
    const double clientNow = clock_();
    const double serverNow = ServerNow();
    // The wait for confirmation follows the round trip: 100 ms allows 350 ms, and the limits are
    // 250 and 600 ms.
    const double unconfirmedLife = std::clamp(2.0 * SmoothedRoundTrip + 150.0, 250.0, 600.0);
    std::erase_if(LocalShots, [&](LocalShotVisual& shot) {
        if (!shot.ProjectileId && clientNow - shot.PredictedAt > unconfirmedLife) return true;
        const Vector3 from = shot.Position;
        if (shot.ProjectileId) {
            shot.CorrectionOffset *= static_cast<float>(std::exp(-ShotFade * dt));
            shot.Position = shot.ServerPosition +
                            shot.Velocity * static_cast<float>(LeadSeconds(serverNow - shot.ServerSampleTime)) +
                            shot.CorrectionOffset;
        } else {
            shot.Position += shot.Velocity * static_cast<float>(dt);
        }
        // The whole move since the last frame is tested, so a fast shot cannot skip a thin
        // obstacle. A blocked shot is hidden but kept, so it can still be matched to its server
        // id.
        for (const PhysicsObstacle& obstacle : map_->World->Obstacles)
            if (ProjectileCollision::Obstacle(obstacle, from, shot.Position, ProjectileCollision::ShotRadius) <= 1.0f)
                shot.Blocked = true;
        shot.RenderedAt = clientNow;
        if (!shot.Blocked) RenderShots.push_back({shot.Position, shot.Velocity, shot.Guided, localPlayerId_});
        return false;
    });
}

} // namespace kitmoor
