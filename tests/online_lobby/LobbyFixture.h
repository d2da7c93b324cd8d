#pragma once

#include "shared/online/play/MatchmakingDomain.h"
#include "shared/online/play/OnlineLobby.h"
#include "tests/fixtures/LoopbackHttps.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TestCertificates.h"
#include "tests/fixtures/WebSocketTestServer.h"
#include "tests/online_connection/MatchServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {

// The lobby's clock, moved by the test only; the connections' threads read it too.
class LobbyClock {
public:
    double Now() const { return ms_->load(); }
    void Advance(double ms) { ms_->store(ms_->load() + ms); }
    OnlineLobby::Clock Source() const
    {
        return [ms = ms_] { return ms->load(); };
    }

private:
    std::shared_ptr<std::atomic<double>> ms_ = std::make_shared<std::atomic<double>>(100000.0);
};

// A message the match server double received, with the lobby's clock when it arrived.
struct ServerReceipt {
    int Connection = 0;
    std::string Type;
    JsonPtr Message;
    double At = 0.0;
};

// The native match server for the lobby: every connection sends what OnOpen gives for its index
// (the hello first, unless the test leaves it out), then answers each client message with
// OnMessage's replies followed by whatever the test queued. The client pings every second of the
// lobby's clock, so queued messages go out at the next ping. Drop ends the connection without a
// close frame.
class MatchServerDouble {
public:
    static constexpr const char* Drop = "(drop)";

    using OpenScript = std::function<std::vector<std::string>(int connection)>;
    using Replies = std::function<std::vector<std::string>(int connection, const JsonNode& message)>;

    explicit MatchServerDouble(const LobbyClock& clock, std::optional<Certificate> tls = std::nullopt);
    ~MatchServerDouble();

    void SetOpen(OpenScript open);
    void SetReplies(Replies replies);
    void Queue(std::vector<std::string> messages);

    std::string Url() const;
    int Port() const { return server_->Port(); }
    std::string Route(const std::string& host, int port) const { return server_->Route(host, port); }
    int Connections() const { return server_->Connections(); }
    std::vector<WebSocketUpgrade> Upgrades() const { return server_->Upgrades(); }
    // The lobby's clock at each connection's upgrade.
    std::vector<double> OpenedAt() const;
    // Messages of this type received so far, as compact JSON texts.
    std::vector<std::string> Received(const std::string& type) const;
    std::vector<double> ReceivedAt(const std::string& type) const;

private:
    void Serve(WebSocketPeer& peer);

    LobbyClock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    OpenScript open_;
    Replies replies_;
    std::vector<std::string> queued_;
    std::vector<double> openedAt_;
    std::vector<ServerReceipt> received_;
    std::atomic<int> next_{0};
    std::unique_ptr<WebSocketTestServer> server_;
};

// The coordinator over loopback HTTPS: every POST "session" is recorded with the lobby's clock
// and answered by the test's function; Hold makes answers wait until Release.
class CoordinatorDouble {
public:
    struct Answer {
        int Status = 200;
        std::string Body;
    };
    using Responder = std::function<Answer(const JsonNode& body)>;

    static constexpr const char* Host = "coord.edgegap.test";

    explicit CoordinatorDouble(const LobbyClock& clock);
    ~CoordinatorDouble();

    void SetResponder(Responder responder);
    void Hold();
    void Release();
    // The "action" of every request so far.
    std::vector<std::string> Actions() const;
    std::vector<std::string> Authorizations() const;
    bool WaitForActions(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    Url Base() const { return Url::Parse("https://" + std::string(Host) + "/"); }

private:
    LobbyClock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Responder responder_;
    bool held_ = false;
    std::vector<std::string> actions_;
    std::vector<std::string> authorizations_;
    LoopbackHttps https_{Host};
};

// A coordinator reply with the product, and the members given as JSON text ("" for none).
std::string CoordinatorReply(const std::string& members);

// The ticket service over loopback HTTPS: tickets are created with Status and read back with it.
class TicketsDouble {
public:
    static constexpr const char* Host = "mm.edgegap.test";

    TicketsDouble();
    ~TicketsDouble();

    // The ticket body the service answers: "id" and "status", and "assignment" when given.
    void SetTicket(const std::string& id, const std::string& status, const std::string& assignment = "");
    std::vector<std::string> Requests() const;
    bool WaitForRequest(const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    std::shared_ptr<HttpClient> Client() { return https_.Client(EdgegapTickets::RequestTimeout); }
    static std::string Grant();

private:
    std::string Ticket() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string id_ = "ticket-100";
    std::string status_ = "SEARCHING";
    std::string assignment_;
    std::vector<std::string> requests_;
    LoopbackHttps https_{Host};
};

// The lobby over the doubles with a clock the test moves. Time moves only in Step; the waits in
// between are real and only let the workers finish what the lobby started.
class LobbyTest : public ::testing::Test {
protected:
    LobbyTest();
    ~LobbyTest() override;

    OnlineLobby& MakeLobby();
    // Pumps until the predicate holds, at most the real-time limit; true when it held.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Pumps, without moving the clock, until the server has read that many messages of the type:
    // a send the lobby holds back until its previous one ended goes on the next pump.
    bool PumpUntilReceived(const MatchServerDouble& from, const std::string& type, std::size_t count);
    // Pumps until nothing the lobby started is running, then once more.
    void Settle();
    // Moves the clock, pumps and settles.
    void Step(double ms);
    // Steps in increments until the predicate holds or the clock moved by the limit.
    bool StepUntil(const std::function<bool()>& done, double increment, double limit);

    // Connects to the direct server and waits for the session and the room of "room:create".
    void CreateRoom(const std::string& code = "ABCDE");

    // The wss route of "play.edgegap.test" to the server, trusted through the test authority.
    void RouteAssignedServer(const MatchServerDouble& server);
    std::optional<Certificate> AssignedServerCertificate();

    static std::string Session(const std::string& player, const std::string& room, const std::string& token,
                               double grace = 15000.0, std::optional<bool> resumed = std::nullopt);
    static std::string RoomState(const std::string& code, const std::string& status = "lobby");
    std::string MatchStart(const std::string& id = "m1", const std::string& hash = "") const;
    static std::string Snapshot(double tick, const std::string& players, bool finished = false,
                                const std::string& id = "m1");
    // A snapshot player of the match's local player "p1".
    static std::string SnapshotPlayer(const std::string& id = "p1");

    static constexpr const char* Fingerprint = "content-7";

    const ScopedMatchmakingDomainSuffix suffix{".edgegap.test"};
    LobbyClock clock;
    std::vector<std::string> lines;
    TempFolder folder;
    std::optional<Certificate> authority;
    std::unique_ptr<OnlineLobby> lobby;
};

} // namespace kitmoor::testing
