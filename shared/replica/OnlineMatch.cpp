/*
 * Holds one online match from its description to its end: checks the match data, builds the cars,
 * keeps an estimate of the server clock and turns snapshots into state that can be drawn. Snapshot
 * sends the local car through reconciliation and stores the other players and the projectiles as
 * timed frames. RemoteView later blends two of those frames at a moment slightly in the past, so
 * late messages do not make remote cars stutter. Suspend empties whatever depends on a continuous
 * stream, and Resume checks the recovered match before starting again; the next accepted snapshot
 * ends the suspension.
 */
#include "shared/replica/OnlineMatch.h"

#include "network/WireProtocol.h"
#include "shared/online/OnlineMessages.h"
#include "shared/online/OnlineVehicleState.h"
#include "support/Errors.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kitmoor {

namespace {

// A steady clock never runs backwards or follows changes to the system time, which the age and
// round trip calculations depend on.
double MonotonicMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The mandatory array member, like the field readers' own refusals.
const JsonNode& RequiredArray(const JsonNode& node, std::string_view name)
{
    const JsonNode* member = node.IsObject() ? node.Get(name) : nullptr;
    if (!member || !member->IsArray()) throw InvalidDataError("Expected array " + std::string(name));
    return *member;
}

bool IsTeam(std::string_view team) { return team == "blue" || team == "red"; }

} // namespace

OnlineMatch::OnlineMatch(const JsonNode& match, std::string localPlayerId, std::shared_ptr<const OnlineMap> map,
                         Clock clock)
    : clock_(clock ? std::move(clock) : Clock(MonotonicMilliseconds)), map_(std::move(map)),
      localPlayerId_(std::move(localPlayerId))
{
    native_ = WireProtocol::N(&match, "nativeProtocol", 0.0) == 1.0;
    botDifficulty_ = WireProtocol::S(&match, "botDifficulty", "medium");
    if (!map_) map_ = std::make_shared<const OnlineMap>(WireProtocol::S(&match, "mapId", ""));
    map_->Validate(&match);

    mode_ = WireProtocol::S(&match, "mode", "");
    matchId_ = WireProtocol::S(&match, "id", "");
    startsAt_ = WireProtocol::N(&match, "startsAt", 0.0);
    // A first estimate that ignores the message's travel time; Pong refines it.
    ClockOffset = WireProtocol::N(&match, "serverTime", 0.0) - clock_();

    for (const JsonPtr& player : RequiredArray(match, "players").Items()) {
        if (!player || !player->IsObject()) continue;
        const std::string id = WireProtocol::S(player.get(), "id", "");
        if (!startRecords_.emplace(id, player->Clone()).second) throw InvalidDataError("JUGADOR REPETIDO EN LA PARTIDA");
    }
    if (mode_ == "battle") {
        for (const auto& [id, record] : startRecords_)
            if (!IsTeam(WireProtocol::S(record.get(), "teamId", ""))) throw InvalidDataError("EQUIPOS INVALIDOS");
    }
    if (mode_ == "rupture") Rupture = std::make_unique<OnlineRupture>(*map_);

    // Combat gets its own clones, because startRecords_ is still needed here for teams and for
    // building cars.
    std::unordered_map<std::string, JsonPtr> records;
    for (const auto& [id, record] : startRecords_) records.emplace(id, record->Clone());
    Combat = std::make_unique<OnlineCombat>(localPlayerId_, map_->World, std::move(records), mode_ == "rupture");

    const auto local = startRecords_.find(localPlayerId_);
    if (local == startRecords_.end()) throw InvalidDataError("JUGADOR AUSENTE EN LA PARTIDA");
    LocalVehicle = MakeVehicle(local->second.get());
    PreviousVehicle = LocalVehicle;
    RenderVehicle = LocalVehicle;
    for (const auto& [id, record] : startRecords_)
        if (id != localPlayerId_) RemoteVehicles.emplace(id, MakeVehicle(record.get()));
}

// Builds a car from the start record alone; position and other changing state come from a snapshot
// through OnlineVehicleState::Apply.
Vehicle OnlineMatch::MakeVehicle(const JsonNode* startRecord) const
{
    Vehicle vehicle;
    vehicle.World = map_->World;
    vehicle.RuptureMode = mode_ == "rupture";
    OnlineVehicleState::Configure(vehicle, startRecord);
    return vehicle;
}

bool OnlineMatch::Finished() const { return WireProtocol::B(MatchState.get(), "finished"); }

// Must be read before Snapshot updates LastSnapshotAt, or the gap would no longer be visible.
// Before the first snapshot and after the finish, age does not count, but a suspension does.
bool OnlineMatch::Stale() const
{
    if (Suspended) return true;
    if (Finished() || SnapshotsApplied == 0) return false;
    return clock_() - LastSnapshotAt > StaleAfterMs;
}

std::string OnlineMatch::Team(const std::string& playerId) const
{
    if (mode_ != "battle") return "";
    const auto record = startRecords_.find(playerId);
    return record == startRecords_.end() ? "" : WireProtocol::S(record->second.get(), "teamId", "");
}

// How far behind the server clock remote cars are drawn, sent along with each input. The fixed 100
// ms matches the delay RemoteView uses when native_ is false.
double OnlineMatch::RemoteViewDelayMs() const
{
    if (!native_) return 100.0;
    if (!RenderClock) return TargetDelay;
    return std::clamp(ServerNow() - *RenderClock, 0.0, 750.0);
}

JsonPtr OnlineMatch::Ping() const { return OnlineMessages::ClientPing("native-clock", clock_()); }

void OnlineMatch::Pong(const JsonNode& message, std::optional<double> receivedAt)
{
    const double received = receivedAt ? *receivedAt : clock_();
    const double roundTrip = received - WireProtocol::N(&message, "clientSentAt", 0.0);
    // A negative round trip or one over two seconds would spoil the averages, so the sample is
    // dropped.
    if (roundTrip < 0.0 || roundTrip > 2000.0) return;
    // Zero means no sample yet, so the first is taken whole. After that 100 ms followed by 200 ms
    // gives 120 ms.
    SmoothedRoundTrip = SmoothedRoundTrip == 0.0 ? roundTrip : 0.8 * SmoothedRoundTrip + 0.2 * roundTrip;
    // Assumes the reply took half the round trip. A single pong moves the offset by 10 ms at most:
    // an error of 80 is cut to 50, then a fifth is applied.
    const double error = WireProtocol::N(&message, "serverTime", 0.0) + roundTrip / 2.0 - received - ClockOffset;
    ClockOffset += 0.2 * std::clamp(error, -50.0, 50.0);
}

void OnlineMatch::Snapshot(const JsonNode& message)
{
    if (WireProtocol::S(&message, "matchId", "") != matchId_) return;
    const double tick = WireProtocol::N(&message, "tick", 0.0);
    // Late and repeated snapshots are dropped. After a suspension the tick may be lower than
    // before, so it is not compared.
    if (!Suspended && SnapshotsApplied > 0 && !(tick > LastTick)) return;
    // Both arrays are checked before the match state changes, so a malformed message throws and
    // leaves it as it was.
    const JsonNode& players = RequiredArray(message, "players");
    const JsonNode& projectiles = RequiredArray(message, "projectiles");

    const bool wasStale = Stale();
    Suspended = false;
    LastTick = tick;
    LastSnapshotAt = clock_();
    ++SnapshotsApplied;

    const JsonNode* matchState = message.Get("matchState");
    MatchState = matchState && matchState->IsObject() ? matchState->Clone() : nullptr;
    // The first snapshot and the first after a gap carry things that happened unseen, so they are
    // applied without animation or feedback.
    const bool animate = !wasStale && SnapshotsApplied >= 2;
    if (Rupture) Rupture->Apply(MatchState.get(), animate);

    Projectiles = projectiles.Clone();
    RemoteFrame frame;
    frame.Time = WireProtocol::N(&message, "serverTime", 0.0);
    for (const JsonPtr& projectile : projectiles.Items()) {
        if (!projectile || !projectile->IsObject()) continue;
        const JsonNode* p = projectile.get();
        frame.Projectiles[WireProtocol::S(p, "id", "")] =
            RenderShot{OnlineVehicleState::Vector(p, "x", "y", "z"), OnlineVehicleState::Vector(p, "vx", "vy", "vz"),
                       WireProtocol::B(p, "guided"), WireProtocol::S(p, "ownerId", "")};
    }

    // Comes before Combat->Snapshot, so that shots already shown are registered without a second
    // fire cue.
    if (native_) ReconcileLocalShots(message, wasStale);
    Combat->Snapshot(&message, animate, ServerNow());
    Powerups.Snapshot(&message, localPlayerId_);

    for (const JsonPtr& player : players.Items()) {
        if (!player || !player->IsObject()) continue;
        const std::string id = WireProtocol::S(player.get(), "id", "");
        const auto record = startRecords_.find(id);
        if (record == startRecords_.end()) continue;
        // The local car is predicted, so it is left out of the frames and never drawn with the
        // remote delay.
        if (id == localPlayerId_) {
            ReconcileLocal(*player, wasStale);
            continue;
        }
        Vehicle vehicle = MakeVehicle(record->second.get());
        OnlineVehicleState::Apply(vehicle, player.get());
        frame.Players.insert_or_assign(id, std::move(vehicle));
    }

    RemoteFrames.push_back(std::move(frame));
    while (RemoteFrames.size() > MaxRemoteFrames) RemoteFrames.pop_front();
    if (native_) ObserveSnapshotTiming(RemoteFrames.back().Time);
}

void OnlineMatch::ObserveSnapshotTiming(double serverTime)
{
    const double lateness = std::clamp(ServerNow() - serverTime, 0.0, 500.0);
    // The peak rises at once and falls by 2% per snapshot, so one late message keeps the buffer
    // longer for a while.
    PeakLateness = std::max(lateness, 0.98 * PeakLateness);
    // A peak of 40 ms gives a delay of about 173 ms; the 250 ms cap is reached at a peak near 117
    // ms.
    TargetDelay = std::clamp(PeakLateness + 133.33333333333334, 100.0, 250.0);
}

double OnlineMatch::RemoteRenderTime(double dt)
{
    const double target = ServerNow() - TargetDelay;
    if (!RenderClock) {
        RenderClock = target;
    } else {
        // Drift is corrected by running slightly fast or slow instead of jumping: 20 ms behind
        // gives a rate of 1.1, and from 30 ms on the limit of 1.15 holds.
        const double rate = std::clamp((target - (*RenderClock + dt * 1000.0)) / 200.0 + 1.0, 0.85, 1.15);
        *RenderClock += rate * dt * 1000.0;
    }
    // The view never passes the newest frame, as there is nothing to blend towards. The counter
    // rises once per stall, not once per drawn frame.
    if (!RemoteFrames.empty() && RemoteFrames.back().Time < *RenderClock) {
        *RenderClock = RemoteFrames.back().Time;
        if (!RenderClamped) ++RenderClampCount;
        RenderClamped = true;
    } else {
        RenderClamped = false;
    }
    return *RenderClock;
}

void OnlineMatch::RemoteView(double dt)
{
    if (!RemoteFrames.empty()) {
        const double renderTime = native_ ? RemoteRenderTime(dt) : ServerNow() - 100.0;
        // Picks the last frame at or before the render time and the first at or after it, falling
        // back to the oldest and newest. Frames at 1000 and 1040 with a render time of 1010 give a
        // blend of 0.25.
        const RemoteFrame* from = &RemoteFrames.front();
        for (const RemoteFrame& frame : RemoteFrames)
            if (frame.Time <= renderTime) from = &frame;
        const RemoteFrame* to = &RemoteFrames.back();
        for (const RemoteFrame& frame : RemoteFrames)
            if (frame.Time >= renderTime) {
                to = &frame;
                break;
            }
        const double blend =
            to->Time > from->Time ? std::clamp((renderTime - from->Time) / (to->Time - from->Time), 0.0, 1.0) : 1.0;
        const auto t = static_cast<float>(blend);

        // While even the oldest frame lies ahead of the render time, projectiles stay hidden so
        // they do not appear too early; cars are shown anyway.
        if (renderTime >= from->Time) {
            const auto& newest = RemoteFrames.back().Projectiles;
            for (const auto& [id, shot] : from->Projectiles) {
                // Own shots are drawn by RenderLocalShots in native mode. A projectile missing
                // from the newest snapshot has ended, so it disappears now instead of flying on
                // for the length of the delay.
                if ((native_ && shot.OwnerId == localPlayerId_) || !newest.contains(id)) continue;
                RenderShot drawn = shot;
                if (const auto later = to->Projectiles.find(id); later != to->Projectiles.end()) {
                    drawn.Position = Vector3::Lerp(shot.Position, later->second.Position, t);
                    drawn.Velocity = Vector3::Lerp(shot.Velocity, later->second.Velocity, t);
                }
                RenderShots.push_back(std::move(drawn));
            }
        }

        std::map<std::string, Vehicle> cars;
        for (const auto& [id, vehicle] : from->Players) {
            const auto later = to->Players.find(id);
            cars.insert_or_assign(id, later != to->Players.end() ? OnlineVehicleState::Interpolate(vehicle, later->second, t)
                                                                 : vehicle);
        }
        // Advance also uses these blended cars for its contact test in the next frame.
        RemoteVehicles = std::move(cars);
    }
    if (native_) RenderLocalShots(dt);
}

// LastSent is kept, so input numbers go on rising after the break. LocalVehicle also stays, which
// leaves the car where it was last predicted.
void OnlineMatch::Suspend()
{
    if (Rupture) Rupture->Fragments.Clear();
    Suspended = true;
    ClearInput();
    Unacknowledged.clear();
    RemoteFrames.clear();
    CorrectionOffset = Vector3();
    PreviousVehicle = LocalVehicle;
    // An empty array rather than null, because Predict reads its size.
    Projectiles = JsonNode::Array();
    RenderShots.clear();
    LastFireTime = -10000.0;
    Powerups.Clear();
    Combat->Feedback.Clear();
    LocalShots.clear();
    handledShots_.clear();
    handledOrder_.clear();
    RenderClock.reset();
    PeakLateness = 0.0;
    TargetDelay = 150.0;
    RenderClamped = false;
}

void OnlineMatch::Resume(const JsonNode& match)
{
    // The checks all run before Suspend, so a rejected match throws without disturbing the current
    // state.
    map_->Validate(&match);
    if (WireProtocol::S(&match, "mode", "") != mode_) throw InvalidDataError("EQUIPOS RECUPERADOS INCORRECTOS");
    if (mode_ == "battle") {
        for (const JsonPtr& player : RequiredArray(match, "players").Items()) {
            if (!player || !player->IsObject()) continue;
            if (WireProtocol::S(player.get(), "teamId", "") != Team(WireProtocol::S(player.get(), "id", "")))
                throw InvalidDataError("EQUIPOS RECUPERADOS INCORRECTOS");
        }
    }
    if (WireProtocol::S(&match, "id", "") != matchId_) throw InvalidDataError("PARTIDA RECUPERADA INCORRECTA");
    Suspend();
    // The clock is set afresh rather than eased, and a round trip of zero makes the next pong
    // count in full.
    ClockOffset = WireProtocol::N(&match, "serverTime", 0.0) - clock_();
    SmoothedRoundTrip = 0.0;
}

} // namespace kitmoor
