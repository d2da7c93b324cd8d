#pragma once

#include "core/Controls.h"
#include "core/Vehicle.h"
#include "shared/match/OnlineMap.h"
#include "shared/match/OnlineRupture.h"
#include "shared/match/VehicleSoundFeedback.h"
#include "shared/online/OnlinePowerups.h"
#include "shared/replica/MatchRecords.h"
#include "shared/replica/OnlineCombat.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kitmoor {

// A shot of the local player drawn from the tick that fired it until the server's projectile ends.
struct LocalShotVisual {
    std::optional<std::string> ProjectileId;
    // Client milliseconds.
    double PredictedAt = 0.0;
    // Server milliseconds of the last snapshot that carried the projectile; 0 before the first.
    double ServerSampleTime = 0.0;
    // Client milliseconds.
    double RenderedAt = 0.0;
    // 0 for a shot adopted from the server.
    std::uint32_t Seq = 0;
    bool Guided = false;
    bool Blocked = false;
    Vector3 Position;
    Vector3 Velocity;
    Vector3 ServerPosition;
    Vector3 CorrectionOffset;
};

// The client's replica of one server match: the server clock, the applied snapshots, the remote
// playback a little in the past, the predicted local car and its inputs, and the local shots.
// Game thread only; every time comes from the clock given at construction.
class OnlineMatch {
public:
    using Clock = std::function<double()>;
    // Takes a "match:input" message; false when it could not be sent now.
    using Send = std::function<bool(const JsonNode&)>;

    static constexpr std::size_t MaxRemoteFrames = 32;
    static constexpr std::size_t MaxUnacknowledged = 60;
    static constexpr std::size_t MaxFireAims = 2;
    static constexpr std::size_t MaxHandledShots = 4096;
    static constexpr double TickSeconds = 1.0 / 30.0;
    static constexpr double StaleAfterMs = 750.0;

    // Refuses a bad description with an InvalidDataError. Without a map the one of "mapId" is read;
    // without a clock the monotonic clock in milliseconds is used.
    OnlineMatch(const JsonNode& match, std::string localPlayerId, std::shared_ptr<const OnlineMap> map = nullptr,
                Clock clock = nullptr);

    JsonPtr Ping() const;
    void Pong(const JsonNode& message, std::optional<double> receivedAt = std::nullopt);
    void Snapshot(const JsonNode& message);
    void Suspend();
    void Resume(const JsonNode& match);
    void Advance(const Controls& controls, const Send& send, float aimX, float aimY, float aimZ, double dt);

    // One predicted tick of the local car; true when it fired a shot to draw at once.
    bool Predict(const Controls& controls, Vector3 aim);
    JsonPtr InputMessage(std::uint32_t seq, const Controls& controls, Vector3 aim) const;

    bool Finished() const;
    bool Stale() const;
    std::string Team(const std::string& playerId) const;
    double RemoteViewDelayMs() const;
    double ServerNow() const { return clock_() + ClockOffset; }

    const std::string& MatchId() const { return matchId_; }
    const std::string& Mode() const { return mode_; }
    const std::string& BotDifficulty() const { return botDifficulty_; }
    const std::string& LocalPlayerId() const { return localPlayerId_; }
    bool NativeProtocol() const { return native_; }
    double StartsAt() const { return startsAt_; }
    const OnlineMap& Map() const { return *map_; }

    double ClockOffset = 0.0;
    double SmoothedRoundTrip = 0.0;
    double LastTick = 0.0;
    std::int64_t SnapshotsApplied = 0;
    double LastSnapshotAt = 0.0;
    bool Suspended = false;
    JsonPtr MatchState;
    JsonPtr Projectiles = JsonNode::Array();
    JsonPtr LastLocalPlayer;
    std::uint32_t LastAck = 0;
    std::uint32_t LastSent = 0;

    Vehicle LocalVehicle;
    Vehicle PreviousVehicle;
    Vehicle RenderVehicle;
    std::map<std::string, Vehicle> RemoteVehicles;
    std::vector<RenderShot> RenderShots;
    std::deque<RemoteFrame> RemoteFrames;
    std::optional<double> RenderClock;
    double PeakLateness = 0.0;
    double TargetDelay = 150.0;
    bool RenderClamped = false;
    std::int32_t RenderClampCount = 0;
    Vector3 CorrectionOffset;
    float CorrectionError = 0.0f;
    double LastFireTime = -10000.0;

    std::deque<InputFrame> Unacknowledged;
    double InputAccumulator = 0.0;
    std::deque<Vector3> FireAims;
    bool JumpLatch = false;
    bool PowerupLatch = false;

    std::vector<LocalShotVisual> LocalShots;

    std::unique_ptr<OnlineRupture> Rupture;
    std::unique_ptr<OnlineCombat> Combat;
    OnlinePowerups Powerups;
    VehicleSoundFeedback SoundFeedback;

    // A player's "ack" as an unsigned 32-bit number: negative reads 0, too large saturates.
    static std::uint32_t AckOf(const JsonNode* player);

private:
    Vehicle MakeVehicle(const JsonNode* startRecord) const;
    void ReconcileLocal(const JsonNode& player, bool wasStale);
    void ObserveSnapshotTiming(double serverTime);
    double RemoteRenderTime(double dt);
    void RemoteView(double dt);
    void PredictLocalShot(std::uint32_t seq);
    void ReconcileLocalShots(const JsonNode& snapshot, bool wasStale);
    void RenderLocalShots(double dt);
    void ClearInput();

    Clock clock_;
    std::shared_ptr<const OnlineMap> map_;
    std::string localPlayerId_;
    std::string matchId_;
    std::string mode_;
    std::string botDifficulty_;
    bool native_ = false;
    double startsAt_ = 0.0;
    std::map<std::string, JsonPtr> startRecords_;
    std::unordered_set<std::string> handledShots_;
    std::deque<std::string> handledOrder_;
};

} // namespace kitmoor
