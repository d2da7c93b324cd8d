/*
 * Lets the online cloud check run against local doubles, with a clock that moves only when told
 * to. The fixture points HOME and the trusted certificates at a temporary folder, seeds the
 * backend's state files and then starts the backend. The check gets its time, pauses and deadlines
 * through CheckClock's Timing, while ScriptedMatchServer answers its two match connections and
 * writes result rows into the same backend. Serve runs for each connection while the test reads
 * the records, so script and records are shared under a mutex. StartBackend has to come before
 * anything that uses the backend pointer.
 */
#include "tests/online_check/OnlineCheckFixture.h"

#include "network/WireProtocol.h"
#include "platform/SecretServiceSessionStore.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/online/play/OnlineConnection.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/devbackend/server/DevCredentials.h"
#include "tests/devbackend/tests/DevBackendProcess.h"
#include "tests/online_connection/MatchServer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kitmoor::testing {

namespace {

namespace fs = std::filesystem;

// An unset variable gives nullopt and an empty one gives an empty string; Restore needs that
// difference to put the environment back exactly. The value is copied because a later setenv may
// invalidate getenv's pointer.
std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

void WriteJson(const fs::path& file, const JsonNode& node)
{
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // backend opens it.
    std::ofstream(file, std::ios::binary) << JsonWriter::Compact(&node);
}

// Going through the writer escapes quotes and backslashes, so script text can be spliced into the
// raw JSON below.
std::string Quoted(const std::string& text) { return JsonWriter::Compact(JsonNode::String(text).get()); }

std::string Number(double value) { return JsonWriter::Compact(JsonNode::Number(value).get()); }

// The bot is listed before p1 with an ack of 99, so a client that takes the first player's ack
// instead of its own gets a visibly different number from the script's default of 1.
std::string Snapshot(double serverTime, int ack, double remaining, bool finished)
{
    return R"({"type":"match:snapshot","matchId":"m1","serverTime":)" + Number(serverTime) +
           R"(,"matchState":{"remaining":)" + Number(remaining) + R"(,"finished":)" + (finished ? "true" : "false") +
           R"(},"players":[{"id":"bot-1","ack":99},{"id":"p1","ack":)" + std::to_string(ack) + "}]}";
}

constexpr double StartsAt = 10000;

} // namespace

// Returns the time before the step: with PerRead at 16 ms, two reads in a row differ by 16 ms. The
// lock ends before Fire, which takes the same non-recursive mutex.
std::chrono::steady_clock::time_point CheckClock::Now()
{
    std::chrono::steady_clock::time_point read;
    {
        std::lock_guard lock(mutex_);
        read = now_;
        now_ += PerRead;
    }
    if (PerRead > Duration::zero()) Fire();
    return read;
}

std::chrono::steady_clock::time_point CheckClock::Peek() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void CheckClock::Advance(Duration span)
{
    {
        std::lock_guard lock(mutex_);
        now_ += span;
    }
    Fire();
}

// Cancels each limit whose end has been reached, the exact end included. Limits stay in the list,
// so one that has passed is cancelled again on later calls. Callers must not hold mutex_.
void CheckClock::Fire()
{
    std::lock_guard lock(mutex_);
    for (const Limit& limit : limits_)
        if (now_ >= limit.End) limit.Source->CancelAfter(Duration::zero());
}

std::vector<CheckClock::Duration> CheckClock::Pauses() const
{
    std::lock_guard lock(mutex_);
    return pauses_;
}

// The three functions capture this clock by pointer, so it must outlive the check that uses them.
OnlineCloudCheck::Timing CheckClock::Timing()
{
    OnlineCloudCheck::Timing timing;
    timing.Now = [this] { return Now(); };
    // No real time passes here. The pause is recorded and the clock jumps over it, then the hook
    // runs on a copy without the lock, so it may call back into the clock. Cancellation is tested
    // last, so one raised by the jump or the hook can end this same pause.
    timing.Wait = [this](Duration pause, const CancellationToken& cancel) {
        std::vector<Duration> pauses;
        {
            std::lock_guard lock(mutex_);
            pauses_.push_back(pause);
            pauses = pauses_;
        }
        Advance(pause);
        if (AfterPause) AfterPause(pauses);
        cancel.ThrowIfCancellationRequested();
    };
    timing.Limit = [this](Duration length) {
        auto source = std::make_shared<CancellationSource>();
        {
            std::lock_guard lock(mutex_);
            limits_.push_back(Limit{now_ + length, source});
        }
        // A zero or negative length has already ended when it is added, so it is fired at once
        // instead of at the next move of the clock.
        Fire();
        return source->Token();
    };
    return timing;
}

ScriptedMatchServer::ScriptedMatchServer(const Certificate& certificate, DevBackend& backend, CheckClock* clock)
    : backend_(backend), clock_(clock)
{
    WebSocketTestServer::Options options;
    options.Tls = certificate;
    // The server is declared as the last member, so it is destroyed first, while the fields that
    // Serve uses still exist.
    server_ = std::make_unique<WebSocketTestServer>([this](WebSocketPeer& peer) { Serve(peer); }, options);
}

std::string ScriptedMatchServer::Url() const { return "wss://127.0.0.1:" + std::to_string(server_->Port()) + "/play"; }

void ScriptedMatchServer::ChangeScript(const std::function<void(MatchScript&)>& change)
{
    // The change runs under the lock, so it must not call this object's other locking methods. A
    // connection already being served keeps the copy it took at its start.
    std::lock_guard lock(mutex_);
    change(script_);
}

// Only connections 0 and 1 are kept; another index makes at() throw.
std::vector<std::string> ScriptedMatchServer::Received(int connection) const
{
    std::lock_guard lock(mutex_);
    return received_.at(static_cast<std::size_t>(connection));
}

std::optional<std::chrono::steady_clock::time_point> ScriptedMatchServer::PlayingFrom() const
{
    std::lock_guard lock(mutex_);
    return playingFrom_;
}

std::vector<std::uint32_t> ScriptedMatchServer::InputSeqs() const
{
    std::lock_guard lock(mutex_);
    return seqs_;
}

// Input sequence numbers are gathered across connections in one list, and an input without a seq
// counts as 0. Types are stored for the first two connections only.
void ScriptedMatchServer::Record(int connection, const std::string& type, const JsonNode* message)
{
    std::lock_guard lock(mutex_);
    if (connection < 2) received_[static_cast<std::size_t>(connection)].push_back(type);
    if (type == "match:input") seqs_.push_back(static_cast<std::uint32_t>(WireProtocol::N(message, "seq", 0)));
}

// The first connection answers the lobby messages until the client leaves; later ones follow the
// script. Each path that ends early after the resume still drains the peer, so what the client
// sends afterwards is recorded.
void ScriptedMatchServer::Serve(WebSocketPeer& peer)
{
    const int index = next_++;
    const MatchScript script = [&] {
        std::lock_guard lock(mutex_);
        return script_;
    }();
    // Gives null once the peer has no more messages, which is what ends the loops below.
    const auto receive = [&]() -> JsonPtr {
        std::optional<WebSocketMessage> message = peer.Receive();
        if (!message) return nullptr;
        JsonPtr parsed = JsonReader::Parse(message->Payload);
        Record(index, WireProtocol::S(parsed.get(), "type", ""), parsed.get());
        return parsed;
    };
    const auto drain = [&] {
        while (receive()) {
        }
    };
    const auto matchStart = [](const std::string& id) {
        return R"({"type":"match:start","match":{"id":)" + Quoted(id) + R"(,"startsAt":)" + Number(StartsAt) + "}}";
    };
    peer.Text(NativeHello());
    if (index == 0) {
        while (JsonPtr message = receive()) {
            const std::string type = WireProtocol::S(message.get(), "type", "");
            if (type == "room:create") {
                peer.Text(R"({"type":"session","playerId":"p1","roomCode":"ABCDE","resumeToken":"resume-1"})");
                peer.Text(R"({"type":"room:state","room":{"code":"ABCDE","status":"lobby"}})");
            } else if (type == "room:ready") {
                peer.Text(R"({"type":"room:state","room":{"code":"ABCDE","status":"ready"}})");
            } else if (type == "room:start") {
                peer.Text(matchStart("m1"));
                // At 9500 this is still before the start time of 10000, so the first connection
                // never shows a match in play.
                peer.Text(Snapshot(StartsAt - 500, 0, 120, false));
            }
        }
        return;
    }

    // Whatever arrives first is taken as the resume; its type is recorded but not checked here.
    JsonPtr resume = receive();
    if (!resume) return;
    peer.Text(std::string(R"({"type":"session","playerId":"p1","roomCode":"ABCDE","resumed":)") +
              (script.Resumed ? "true" : "false") + "}");
    if (!script.Resumed) return drain();
    if (script.StallAfterResume) {
        if (clock_) clock_->Advance(std::chrono::seconds(361));
        return drain();
    }
    peer.Text(matchStart(script.ResumedMatch));
    if (!script.Error.empty()) {
        peer.Text(R"({"type":"error","message":)" + Quoted(script.Error) + "}");
        return drain();
    }
    // With 2 waiting and 6 playing, counts 1 and 2 carry times 9901 and 9902 with ack 0, and
    // counts 3 to 8 carry 10000 to 10080 in steps of 16 with the script's ack. Waiting must stay
    // below 100, or its times reach the start.
    const int total = script.Waiting + script.Playing;
    for (int count = 1; count <= total; ++count) {
        if (script.RealInterval.count() > 0) std::this_thread::sleep_for(script.RealInterval);
        const bool playing = count > script.Waiting;
        if (playing && count == script.Waiting + 1 && clock_) {
            std::lock_guard lock(mutex_);
            // Peek reads the clock without moving it by PerRead. The time is taken just before the
            // snapshot is sent, and stays unset without a clock or a playing snapshot.
            playingFrom_ = clock_->Peek();
        }
        const double serverTime = playing ? StartsAt + (count - script.Waiting - 1) * 16 : StartsAt - 100 + count;
        // Half-way values show the rounding of the progress lines.
        const double remaining = count == 450 ? 2.5 : count == 900 ? 3.5 : 100.0;
        peer.Text(Snapshot(serverTime, playing ? script.Ack : 0, remaining, false));
    }
    // The rows go in before the finished snapshot, so a client that asks for results on seeing it
    // finds them there. Zero rows plays a match that ends without a result.
    for (int row = 0; row < script.Rows; ++row)
        backend_.AddMatchResult(*JsonReader::Parse(R"({"match_id":"m1","reward":120,"participation":true})"));
    peer.Text(Snapshot(StartsAt + 100000, script.Ack, 0, true));
    drain();
}

CheckOutcome RunCaptured(const std::function<Task<int>()>& start)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    CheckOutcome outcome;
    // Blocks until the task is done, so both captures hold the whole run.
    outcome.ExitCode = start().Result();
    std::istringstream lines(::testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("GET /") && !line.starts_with("POST /")) outcome.Out += line + "\n";
    outcome.Err = ::testing::internal::GetCapturedStderr();
    return outcome;
}

// Members are initialised in the header's order: the folder exists before certificates are written
// into it, and the old variables are read before the body replaces them.
OnlineCheckTest::OnlineCheckTest()
    : authority(MakeAuthority(folder.Path(), "match-authority")),
      matchCertificate(MakeLeaf(folder.Path(), "match", "IP:127.0.0.1", authority)),
      trusted(folder.Path() / "trusted.pem"), oldHome_(Variable("HOME")), oldTrust_(Variable("SSL_CERT_FILE")),
      oldConfig_(Variable("XDG_CONFIG_HOME"))
{
    fs::create_directories(Home());
    ::setenv("HOME", Home().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    CatalogData::SetDefaultPathForTesting(fs::path(KITMOOR_CHECK_RUNTIME_DIR));
}

// The key ring entry lies outside the temporary folder, so it is deleted explicitly, while the
// backend can still name its account. Failures are swallowed because an exception leaving a
// destructor would end the process.
OnlineCheckTest::~OnlineCheckTest()
{
    if (backend) {
        try {
            SecretServiceSessionStore::ForEditor(backend->Settings().SessionAccount()).Delete();
        } catch (...) {
        }
        backend->Stop();
    }
    OnlineConnection::ReplaceDefaultOptions(std::nullopt);
    CatalogData::SetDefaultPathForTesting(std::nullopt);
    Restore("HOME", oldHome_);
    Restore("SSL_CERT_FILE", oldTrust_);
    Restore("XDG_CONFIG_HOME", oldConfig_);
}

std::set<std::string> OnlineCheckTest::FirstCarEquipment()
{
    const GarageCatalog shipped;
    const GarageSelection factory = shipped.Reference(*shipped.Id(0, 0), shipped.Default());
    std::set<std::string> items;
    // The set merges equal items, so the result can hold fewer than eight.
    for (int slot = 0; slot < 8; ++slot) items.insert(factory.At(slot));
    return items;
}

void OnlineCheckTest::StartBackend(const std::set<std::string>& owned, bool signedIn)
{
    const fs::path state = folder.Path() / "state";
    // Both backends below use these options, so they share one state folder and one port pair. The
    // first is a temporary that is gone before the files are written.
    DevBackend::Options options{state, FreePortPair()};
    // The first start makes the identity that the files below name.
    const Guid instance = DevBackend(options).State().Instance();

    JsonPtr items = JsonNode::Array();
    for (const std::string& item : owned) items->Push(item);
    JsonPtr record = JsonNode::Object();
    record->Set("id", account);
    record->Set("email", "autora@example.com");
    record->Set("password", "-");
    record->Set("created_at", std::int64_t{0});
    record->Set("items", std::move(items));
    JsonPtr accounts = JsonNode::Array();
    accounts->Push(std::move(record));
    JsonPtr holder = JsonNode::Object();
    holder->Set("accounts", std::move(accounts));
    WriteJson(state / "accounts.json", *holder);

    // The plain token is kept only for the key ring; the session file holds its hash.
    const std::string refresh = DevCredentials::NewToken();
    JsonPtr session = JsonNode::Object();
    session->Set("id", Guid::NewGuid().ToString("D"));
    session->Set("user", account);
    // This access token is thrown away once hashed, so a client can only come in through the
    // refresh token.
    session->Set("access", DevCredentials::TokenHash(DevCredentials::NewToken()));
    session->Set("accessExpiry", std::int64_t{0});
    session->Set("refresh", DevCredentials::TokenHash(refresh));
    session->Set("used", JsonNode::Array());
    session->Set("refreshExpiry", std::int64_t{4102444800});
    JsonPtr sessions = JsonNode::Array();
    sessions->Push(std::move(session));
    holder = JsonNode::Object();
    holder->Set("sessions", std::move(sessions));
    WriteJson(state / "sessions.json", *holder);

    JsonPtr manifest = JsonNode::Object();
    manifest->Set("schema", "vokra-spyre-native-release@1");
    manifest->Set("instance", instance.ToString("D"));
    manifest->Set("vehicles", JsonNode::Array());
    manifest->Set("articles", JsonNode::Array());
    manifest->Set("assets", JsonNode::Array());
    holder = JsonNode::Object();
    holder->Set("head", std::int32_t{1});
    holder->Set("manifest", std::move(manifest));
    WriteJson(state / "releases.json", *holder);

    // Created after the three state files are in place, so it starts with the account, session and
    // release they describe.
    backend = std::make_unique<DevBackend>(options);
    backend->Listen();
    // Without this the session still exists in the backend, but the client has no stored token for
    // it.
    if (signedIn) SecretServiceSessionStore::ForEditor(backend->Settings().SessionAccount()).Write(refresh);

    std::ofstream bundle(trusted, std::ios::binary);
    // The newline keeps the two PEM blocks apart even if the first file does not end with one. One
    // bundle is needed because backend and match server have different authorities.
    bundle << Files::ReadAllText(backend->State().CaFile()) << "\n" << Files::ReadAllText(authority.Cert);
    bundle.close();
    ::setenv("SSL_CERT_FILE", trusted.c_str(), 1);
    OnlineConnection::Options trust;
    trust.CaFile = trusted;
    OnlineConnection::ReplaceDefaultOptions(trust);
}

// Needs StartBackend first, as the backend is null until then.
void OnlineCheckTest::InstallSettings() const { backend->Settings().Save(NativeServiceConfig::Root() / "connection.json"); }

// Repeats the fixture's own settings for a separate process; the null driver lets OpenAL Soft run
// without a sound device.
std::map<std::string, std::optional<std::string>> OnlineCheckTest::Environment() const
{
    return {{"HOME", Home().string()},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"SSL_CERT_FILE", trusted.string()},
            {"ALSOFT_DRIVERS", "null"}};
}

} // namespace kitmoor::testing
