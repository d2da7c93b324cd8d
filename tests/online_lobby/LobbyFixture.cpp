/*
 * Supplies the doubles a lobby test talks to and the harness that moves the lobby.
 * MatchServerDouble plays the match server over WebSocket, while CoordinatorDouble and
 * TicketsDouble answer HTTPS requests on loopback. They work on server threads while the test
 * scripts and inspects them, so each guards its state with its own mutex. The LobbyTest functions
 * advance a manual clock, pump the lobby and build the JSON the doubles send. The matchmaking
 * client, the connection options and the catalogue path are process-wide, so the destructors put
 * them back.
 */
#include "tests/online_lobby/LobbyFixture.h"

#include "network/WireProtocol.h"
#include "shared/match/OnlineMap.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "shared/online/play/NativeMatchmakingClient.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <thread>

namespace kitmoor::testing {

namespace {

// Adds the quotes and escapes what needs it, so an id such as a"b still gives valid JSON.
std::string Quoted(const std::string& text) { return JsonWriter::Compact(JsonNode::String(text).get()); }

// A missing type or one that is not a string gives an empty name, so such a message is still
// recorded.
std::string TypeOf(const JsonNode& message)
{
    const JsonNode* type = message.Get("type");
    return type && type->IsString() ? type->GetString() : std::string();
}

// A stop that comes before the listening loop runs is lost and the loop never ends, so the
// doubles wait for it before the test can finish.
void StartListening(LoopbackHttps& https)
{
    https.Start();
    while (!https.Server().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// By default every connection gets a native hello and no replies. The server is created last
// because a peer may enter Serve at once, and Serve needs both scripts in place.
MatchServerDouble::MatchServerDouble(const LobbyClock& clock, std::optional<Certificate> tls)
    : clock_(clock), open_([](int) { return std::vector<std::string>{NativeHello()}; }),
      replies_([](int, const JsonNode&) { return std::vector<std::string>(); })
{
    WebSocketTestServer::Options options;
    options.Tls = std::move(tls);
    server_ = std::make_unique<WebSocketTestServer>([this](WebSocketPeer& peer) { Serve(peer); }, options);
}

// Takes the server down first, while the mutex, scripts and records that Serve uses still exist.
MatchServerDouble::~MatchServerDouble() { server_.reset(); }

// Affects later connections only, since Serve calls the open script once, at the start of each.
void MatchServerDouble::SetOpen(OpenScript open)
{
    std::lock_guard lock(mutex_);
    open_ = std::move(open);
}

// Reaches open connections too, because Serve looks the script up again for each message.
void MatchServerDouble::SetReplies(Replies replies)
{
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

// Nothing is sent right away: the messages wait for the next one from a client, on any connection,
// and follow the replies to it.
void MatchServerDouble::Queue(std::vector<std::string> messages)
{
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.end(), messages.begin(), messages.end());
}

std::string MatchServerDouble::Url() const { return LoopbackUrl(*server_); }

std::vector<double> MatchServerDouble::OpenedAt() const
{
    std::lock_guard lock(mutex_);
    return openedAt_;
}

// Writes the parsed messages out again in compact form, so spacing sent by the client does not
// affect a comparison.
std::vector<std::string> MatchServerDouble::Received(const std::string& type) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const ServerReceipt& receipt : received_)
        if (receipt.Type == type) texts.push_back(JsonWriter::Compact(receipt.Message.get()));
    return texts;
}

// Lobby-clock times in the same order as the texts from Received, so equal positions belong
// together.
std::vector<double> MatchServerDouble::ReceivedAt(const std::string& type) const
{
    std::lock_guard lock(mutex_);
    std::vector<double> times;
    for (const ServerReceipt& receipt : received_)
        if (receipt.Type == type) times.push_back(receipt.At);
    return times;
}

void MatchServerDouble::Serve(WebSocketPeer& peer)
{
    // Numbers the connections from 0; both scripts receive it and can treat a reconnect
    // differently from the first connect.
    const int index = next_++;
    std::vector<std::string> opening;
    {
        std::lock_guard lock(mutex_);
        openedAt_.push_back(clock_.Now());
        // Runs with the mutex held, as replies_ does below, so a script should work from its
        // arguments and not call back into this double.
        opening = open_(index);
    }
    changed_.notify_all();
    for (const std::string& text : opening) {
        // Drop ends the script at its place in the list: a hello followed by Drop sends the hello
        // and nothing more.
        if (text == Drop) return;
        peer.Text(text);
    }
    while (std::optional<WebSocketMessage> message = peer.Receive()) {
        JsonPtr parsed = JsonReader::Parse(message->Payload);
        std::vector<std::string> answers;
        {
            std::lock_guard lock(mutex_);
            answers = replies_(index, *parsed);
            answers.insert(answers.end(), queued_.begin(), queued_.end());
            queued_.clear();
            // Braced initialisers run from left to right, so TypeOf reads the message before it is
            // moved away. Recording before the answers go out means that a test seeing the lobby
            // react to an answer also finds the message behind it.
            received_.push_back(ServerReceipt{index, TypeOf(*parsed), std::move(parsed), clock_.Now()});
        }
        changed_.notify_all();
        for (const std::string& text : answers) {
            if (text == Drop) return;
            peer.Text(text);
        }
    }
}

// The route is registered before listening starts, and the process-wide client is swapped only
// once the server can answer.
CoordinatorDouble::CoordinatorDouble(const LobbyClock& clock) : clock_(clock)
{
    https_.Server().Post("/session", [this](const httplib::Request& request, httplib::Response& response) {
        const JsonPtr body = JsonReader::Parse(request.body);
        Responder responder;
        {
            std::unique_lock lock(mutex_);
            actions_.push_back(WireProtocol::S(body.get(), "action", ""));
            authorizations_.push_back(request.get_header_value("Authorization"));
            changed_.notify_all();
            // The request is recorded and announced before this wait, so WaitForActions can see
            // one that is still held.
            changed_.wait(lock, [this] { return !held_; });
            // Read after the wait, so a responder set during a hold answers the held request. It
            // is copied in order to run without the lock.
            responder = responder_;
        }
        const Answer answer = responder ? responder(*body) : Answer{200, CoordinatorReply("")};
        response.status = answer.Status;
        response.set_content(answer.Body, "application/json");
    });
    StartListening(https_);
    NativeMatchmakingClient::ReplaceClient(https_.Client(NativeMatchmakingClient::Timeout));
}

// A handler still held would never finish, so it is released before the server goes away.
CoordinatorDouble::~CoordinatorDouble()
{
    Release();
    NativeMatchmakingClient::ReplaceClient(nullptr);
}

void CoordinatorDouble::SetResponder(Responder responder)
{
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

// Later requests are still recorded, but get no answer until Release.
void CoordinatorDouble::Hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void CoordinatorDouble::Release()
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

std::vector<std::string> CoordinatorDouble::Actions() const
{
    std::lock_guard lock(mutex_);
    return actions_;
}

std::vector<std::string> CoordinatorDouble::Authorizations() const
{
    std::lock_guard lock(mutex_);
    return authorizations_;
}

// Counts every action since construction, not just new ones, and returns false when the limit
// passes first.
bool CoordinatorDouble::WaitForActions(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return actions_.size() >= count; });
}

// Expects raw JSON members without outer commas: "a":1 is appended after the product, and an empty
// string leaves the product alone.
std::string CoordinatorReply(const std::string& members)
{
    return R"({"product":"vokra-spyre-native-matchmaking")" + (members.empty() ? "" : "," + members) + "}";
}

TicketsDouble::TicketsDouble()
{
    // The handlers copy this lambda because the local one is gone when the constructor returns. It
    // gives up the lock before Ticket takes it.
    auto record = [this](const httplib::Request& request) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request.method + " " + request.path);
        }
        changed_.notify_all();
    };
    https_.Server().Post("/tickets", [this, record](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(Ticket(), "application/json");
    });
    // The id in the path is not compared with the current ticket; any well-formed id gets the same
    // answer.
    https_.Server().Get(R"(/tickets/([\w-]+))", [this, record](const httplib::Request& request,
                                                               httplib::Response& response) {
        record(request);
        response.set_content(Ticket(), "application/json");
    });
    // Records the request but keeps the ticket, so a later GET still returns it.
    https_.Server().Delete(R"(/tickets/([\w-]+))",
                           [record](const httplib::Request& request, httplib::Response& response) {
                               record(request);
                               response.status = 204;
                           });
    StartListening(https_);
}

TicketsDouble::~TicketsDouble() = default;

// Changes all three under one lock, so a response never mixes an old status with a new assignment.
void TicketsDouble::SetTicket(const std::string& id, const std::string& status, const std::string& assignment)
{
    std::lock_guard lock(mutex_);
    id_ = id;
    status_ = status;
    assignment_ = assignment;
}

// The assignment is inserted as raw JSON, unlike the quoted id and status, and is left out when
// empty.
std::string TicketsDouble::Ticket() const
{
    std::lock_guard lock(mutex_);
    std::string body = R"({"id":)" + Quoted(id_) + R"(,"status":)" + Quoted(status_);
    if (!assignment_.empty()) body += R"(,"assignment":)" + assignment_;
    return body + "}";
}

std::vector<std::string> TicketsDouble::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// Needs the exact method and path, such as "DELETE /tickets/t1". A request that came earlier
// counts as well.
bool TicketsDouble::WaitForRequest(const std::string& request, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        for (const std::string& seen : requests_)
            if (seen == request) return true;
        return false;
    });
}

std::string TicketsDouble::Grant()
{
    return R"({"url":"https://mm.edgegap.test/","token":"limited-token","body":{"profile":"native-quick"}})";
}

LobbyTest::LobbyTest()
{
    CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_LOBBY_RUNTIME_DIR));
}

LobbyTest::~LobbyTest()
{
    // The lobby goes first, while the options and the catalogue path it was running with are still
    // set.
    lobby.reset();
    OnlineConnection::ReplaceDefaultOptions(std::nullopt);
    CatalogData::SetDefaultPathForTesting(std::nullopt);
}

OnlineLobby& LobbyTest::MakeLobby()
{
    CatalogData car;
    car.VehicleId = "car-a";
    lobby = std::make_unique<OnlineLobby>(std::move(car), clock.Source(),
                                          [this](const std::string& line) { lines.push_back(line); });
    // The same value MatchStart sends by default, so the content hashes agree unless a test passes
    // another.
    lobby->ContentFingerprint = Fingerprint;
    return *lobby;
}

// Pumps before the first check, so even a zero limit gives the lobby one pass. The limit is real
// time; the lobby's clock stands still here.
bool LobbyTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        lobby->Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool LobbyTest::PumpUntilReceived(const MatchServerDouble& from, const std::string& type, std::size_t count)
{
    return PumpUntil([&] { return from.Received(type).size() >= count; });
}

// Returns even if the lobby is still busy at the limit, so a test that depends on the outcome must
// check it.
void LobbyTest::Settle()
{
    PumpUntil([this] { return !lobby->Busy(); });
    lobby->Pump();
}

// The first Pump lets the lobby notice the new time, and Settle then waits for the work this
// started.
void LobbyTest::Step(double ms)
{
    clock.Advance(ms);
    lobby->Pump();
    Settle();
}

// Checks only after a step and may overshoot: an increment of 30 with a limit of 100 takes four
// steps, 120 ms. The increment must be positive.
bool LobbyTest::StepUntil(const std::function<bool()>& done, double increment, double limit)
{
    for (double moved = 0.0; moved < limit; moved += increment) {
        Step(increment);
        if (done()) return true;
    }
    return false;
}

void LobbyTest::CreateRoom(const std::string& code)
{
    lobby->Create();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "EN SALA" && lobby->RoomCode == code; }))
        << lobby->Status() << " | " << lobby->Detail();
}

std::optional<Certificate> LobbyTest::AssignedServerCertificate()
{
    // Created once and kept, so all certificates of a test share the issuer that
    // RouteAssignedServer trusts.
    if (!authority) authority = MakeAuthority(folder.Path(), "authority");
    return MakeLeaf(folder.Path(), "play", "DNS:play.edgegap.test", *authority);
}

// Call AssignedServerCertificate first, since the authority is dereferenced unchecked, and build
// the connection afterwards, since defaults are read at construction.
void LobbyTest::RouteAssignedServer(const MatchServerDouble& server)
{
    OnlineConnection::Options options;
    options.CaFile = authority->Cert;
    options.ConnectTo = {server.Route("play.edgegap.test", 443)};
    OnlineConnection::ReplaceDefaultOptions(options);
}

// With no value for resumed the member is left out altogether, which differs from sending false.
std::string LobbyTest::Session(const std::string& player, const std::string& room, const std::string& token,
                               double grace, std::optional<bool> resumed)
{
    std::string text = R"({"type":"session","playerId":)" + Quoted(player) + R"(,"roomCode":)" + Quoted(room) +
                       R"(,"resumeToken":)" + Quoted(token) + R"(,"reconnectGraceMs":)" +
                       JsonWriter::Compact(JsonNode::Number(grace).get());
    if (resumed) text += std::string(R"(,"resumed":)") + (*resumed ? "true" : "false");
    return text + "}";
}

std::string LobbyTest::RoomState(const std::string& code, const std::string& status)
{
    return R"({"type":"room:state","room":{"code":)" + Quoted(code) + R"(,"status":)" + Quoted(status) +
           R"(,"mode":"ffa","mapId":"living","fillBots":true,"botDifficulty":"hard"}})";
}

// An empty hash stands for the lobby's own fingerprint; another value makes a mismatch. The
// physics revision is read from the map, so it follows the map data.
std::string LobbyTest::MatchStart(const std::string& id, const std::string& hash) const
{
    const OnlineMap map("living");
    return R"({"type":"match:start","match":{"id":)" + Quoted(id) + R"(,"contentHash":)" +
           Quoted(hash.empty() ? Fingerprint : hash) + R"(,"nativeProtocol":1,"mode":"ffa","mapId":"living",)" +
           R"("physicsRevision":)" + Quoted(map.PhysicsRevision) +
           R"(,"startsAt":50000,"serverTime":50000,"players":[)" +
           R"({"id":"p1","spawn":{"x":0,"y":0,"z":0,"yaw":0}},{"id":"p2","spawn":{"x":12,"y":0,"z":0,"yaw":0}}]}})";
}

// Server time grows by 33 ms a tick from 50000, the start time in MatchStart: tick 10 gives 50330.
// The players argument is a raw JSON array.
std::string LobbyTest::Snapshot(double tick, const std::string& players, bool finished, const std::string& id)
{
    return R"({"type":"match:snapshot","matchId":)" + Quoted(id) + R"(,"tick":)" +
           JsonWriter::Compact(JsonNode::Number(tick).get()) + R"(,"serverTime":)" +
           JsonWriter::Compact(JsonNode::Number(50000 + tick * 33).get()) + R"(,"matchState":{"finished":)" +
           (finished ? "true" : "false") + R"(},"players":)" + players + R"(,"projectiles":[],"events":[]})";
}

// Gives one object without brackets; the caller joins them into the array for Snapshot.
std::string LobbyTest::SnapshotPlayer(const std::string& id)
{
    return R"({"id":)" + Quoted(id) + R"(,"x":0,"y":0,"z":0,"qw":1,"ack":0,"disabled":false})";
}

} // namespace kitmoor::testing
