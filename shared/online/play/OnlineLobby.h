#pragma once

#include "services/Url.h"
#include "shared/catalog/CatalogData.h"
#include "shared/online/play/EdgegapTickets.h"
#include "shared/online/play/NetworkEvent.h"
#include "shared/online/play/OnlineConnection.h"
#include "shared/replica/OnlineMatch.h"
#include "support/Cancellation.h"
#include "support/JsonNode.h"
#include "support/Tasks.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The client's online session: one match connection at a time, a direct room or a coordinated
// quick match, the match replica it feeds, pings, and the resumption of a lost session within the
// server's grace time. Game thread only: the host calls Pump once per frame and the operations
// from its input; network work runs on the task pool and Pump only looks at how it ended.
class OnlineLobby {
public:
    // Client milliseconds of a monotonic clock. The connections' receive loops read it too, so it
    // must be callable from any thread and outlive them.
    using Clock = std::function<double()>;
    // The composed car of the current selection, or null for the default car.
    using CarSource = std::function<std::shared_ptr<const CatalogData>()>;
    // Runs on a worker; none or empty when signed out.
    using AccessTokenSource = std::function<std::optional<std::string>()>;
    using ReadyCheck = std::function<bool()>;
    using LineSink = std::function<void(const std::string&)>;
    // Starts the pending operation; a failure thrown at once becomes the detail text.
    using Operation = std::function<Task<void>()>;

    static constexpr std::string_view DefaultServerUrl = "ws://127.0.0.1:8080/play";
    static constexpr double PingIntervalMs = 1000.0;
    static constexpr double SilenceLimitMs = 4000.0;
    static constexpr double AttemptLimitMs = 5000.0;
    static constexpr double DefaultGraceMs = 15000.0;
    static constexpr double PollAfterReplyMs = 2000.0;
    static constexpr double PollAfterFailureMs = 5000.0;
    static constexpr double ConnectRetryMs = 1500.0;
    static constexpr double EndpointDeadlineMs = 30000.0;
    static constexpr double SearchDeadlineMs = 120000.0;
    static constexpr std::chrono::seconds LeaveSendLimit{1};
    static constexpr std::size_t RoomCodeLength = 5;

    // Without a clock the system's monotonic clock; without a sink the lines go to standard output.
    explicit OnlineLobby(CatalogData defaultCar, Clock clock = nullptr, LineSink lines = nullptr);
    // Stops the search and releases the connection; a running leave request goes on alone.
    ~OnlineLobby();
    OnlineLobby(const OnlineLobby&) = delete;
    OnlineLobby& operator=(const OnlineLobby&) = delete;

    // Configuration, set by the host after construction.
    CarSource Cars;
    AccessTokenSource AccessToken;
    ReadyCheck Ready;
    std::function<void()> SignIn;
    std::string ContentFingerprint;
    std::string ServerUrl = std::string(DefaultServerUrl);
    std::string PlayerName = "MONOGAME";
    std::string RoomCode;
    std::string MapId = "living";
    std::string Mode = "ffa";
    std::string BotDifficulty = "medium";
    bool FillBots = false;
    // The coordinator's base address as NativeMatchmakingClient::Request takes it.
    std::optional<Url> CoordinatorUrl;
    bool DirectOnly = false;
    // The ticket service's client and pacing; the defaults are the shared client and real time.
    std::shared_ptr<HttpClient> TicketHttp;
    EdgegapTickets::Timing TicketTiming;

    // Screen state that hosts may use; nothing here reads it.
    bool MenuVisible = false;
    int Selection = -1;
    // 15 with the coordinator, 1 without, 20 for a quick match or a public room.
    int ScreenCode = 0;
    std::array<bool, 4> ScreenFlags{};

    void Open();
    void Create();
    void Join();
    void QuickMatch();
    void Close();
    // Never throws: a failure met while pumping stops the session with its message, also kept
    // as Failure.
    void Pump();
    // The match replica's input sends; false when this one cannot go now.
    bool SendInput(const JsonNode& input);
    void Begin(const Operation& start);

    void CoordinatorRequest(const std::string& action, JsonPtr body = nullptr);
    JsonPtr CoordinatorBody(std::string_view action) const;
    void CoordinatorClose();
    void PumpCoordinator();

    JsonPtr Player() const;
    JsonPtr Loadout() const;

    double Now() const { return clock_(); }
    bool UsesMatchmaker() const { return CoordinatorUrl.has_value() && !DirectOnly; }
    bool CoordinatedLobby() const { return UsesMatchmaker() && !serverAssigned_; }
    bool WaitingForAssignedServer() const;
    bool Busy() const;
    bool CanAct() const;

    const std::string& Status() const { return status_; }
    const std::string& Detail() const { return detail_; }
    // The message of the last failure met while pumping; empty when none since the last Open,
    // Create, Join, QuickMatch or Close.
    const std::string& Failure() const { return failure_; }
    const std::shared_ptr<OnlineConnection>& Connection() const { return connection_; }
    const JsonNode* Room() const { return room_.get(); }
    OnlineMatch* Match() const { return match_.get(); }
    bool InMatch() const { return inMatch_; }
    const std::string& PlayerId() const { return playerId_; }
    const std::string& SessionRoomCode() const { return sessionRoomCode_; }
    const std::string& ResumeToken() const { return resumeToken_; }
    const std::string& ResumeUrl() const { return resumeUrl_; }
    double GraceMs() const { return grace_; }
    bool Recovering() const { return recovering_; }
    int Attempts() const { return attempts_; }
    int RecoveredCount() const { return recoveredCount_; }
    long SnapshotCounter() const { return snapshotCounter_; }
    bool CoordinatorActive() const { return coordinatorActive_; }
    bool ServerAssigned() const { return serverAssigned_; }
    bool QuickMatchOn() const { return quickMatch_; }
    bool SearchFinished() const { return searchFinished_; }
    bool Searching() const { return search_.IsValid(); }
    const std::string& TicketId() const { return ticketId_; }

private:
    class ProgressQueue;
    struct QueuedRequest {
        std::string Action;
        JsonPtr Body;
    };

    void PumpSteps();
    void Fail(const std::string& message);
    void HandleEvent(const NetworkEvent& event);
    void HandleSession(const JsonNode& message);
    void HandleRoomState(const JsonNode& message);
    void HandleMatchStart(const JsonNode& message);
    void HandleClosing(const JsonNode& message);
    void FinishPending();
    void PumpRecovery();
    void PumpPing();

    void Connect();
    void ConnectForRoom(const std::string& action);
    // A connection that reads the lobby's clock.
    std::shared_ptr<OnlineConnection> NewConnection() const;
    Task<void> ConnectTask(std::shared_ptr<OnlineConnection> connection, const std::string& url,
                           std::shared_ptr<OnlineConnection> previous = nullptr) const;
    Task<void> SendTask(JsonPtr message) const;
    void ClearSession();
    void DropTransport();
    void StopRecovery(const std::string& detail);
    void LostConnection();
    void Recovered();
    void Print(const std::string& line);

    void FinishRequest();
    void StartSearch(const JsonNode& grant);
    void AssignServer(const std::string& url, double deadlineMs);
    void FinishSearch();
    bool LeaveDone() const { return !leave_.IsValid() || leave_.IsCompleted(); }
    std::shared_ptr<const CatalogData> Car() const;

    Clock clock_;
    LineSink lines_;
    std::shared_ptr<const CatalogData> defaultCar_;

    std::string status_ = "SIN CONEXION";
    std::string detail_;
    std::string failure_;
    std::shared_ptr<OnlineConnection> connection_;
    Task<void> pending_;
    std::string pendingAction_;
    Task<void> inputSend_;
    Task<void> pingSend_;
    JsonPtr room_;
    std::unique_ptr<OnlineMatch> match_;
    bool inMatch_ = false;
    std::string playerId_;
    std::string sessionRoomCode_;
    std::string resumeToken_;
    std::string connectionUrl_;
    std::string resumeUrl_;
    double grace_ = DefaultGraceMs;
    bool recovering_ = false;
    bool resumeSent_ = false;
    bool sessionAcknowledged_ = false;
    double graceDeadline_ = 0.0;
    double nextRetry_ = 0.0;
    double attemptDeadline_ = 0.0;
    int attempts_ = 0;
    int recoveredCount_ = 0;
    double nextPing_ = 0.0;
    long snapshotCounter_ = 0;
    std::string lastLoggedRoom_;

    bool coordinatorActive_ = false;
    bool serverAssigned_ = false;
    Task<JsonPtr> request_;
    bool actionRequest_ = false;
    std::optional<QueuedRequest> queued_;
    Task<void> leave_;
    double nextPoll_ = 0.0;
    Task<EdgegapAssignment> search_;
    bool searchRunning_ = false;
    std::shared_ptr<CancellationSource> searchCancel_;
    std::shared_ptr<ProgressQueue> progress_;
    std::string ticketId_;
    std::optional<double> serverDeadline_;
    double nextConnectAttempt_ = 0.0;
    bool quickMatch_ = false;
    bool searchFinished_ = false;
    double quickStart_ = 0.0;
};

} // namespace kitmoor
