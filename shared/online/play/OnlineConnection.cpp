/*
 * Runs one WebSocket connection to a match server, from opening to close. ConnectAsync opens the
 * link, starts the receive thread and blocks on hello_ until that thread has accepted the server's
 * hello; afterwards decoded messages flow into events_ while senders take turns on sendLock_.
 * lifetime_ stops all of it, and stateMutex_ guards link_ and the thread handle. Once opening has
 * been attempted the instance cannot connect again. DisposeAsync joins the receive thread, so it
 * must not be called from it.
 */
#include "shared/online/play/OnlineConnection.h"

#include "network/WireProtocol.h"
#include "network/WireProtocolErrors.h"
#include "services/TrustedCertificates.h"
#include "services/Url.h"
#include "shared/online/play/ReplyMembers.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <charconv>
#include <climits>
#include <limits>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

constexpr const char* ClosedBeforeHello = "El servidor cerro la conexion antes de validar la version.";
constexpr const char* Incompatible = "Version incompatible. Actualiza el cliente o usa su servidor de desarrollo.";
constexpr const char* NotNative = "Este no es el servidor nativo de partidas.";
constexpr const char* LostConnection = "No se pudo mantener la conexion con el servidor.";
constexpr const char* OtherSession = "SESION ABIERTA EN OTRA CONEXION";
constexpr const char* NotConnected = "No hay conexion con el servidor.";

enum CloseStatus : int { SessionOpenElsewhere = 4001 };

std::mutex& DefaultOptionsLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<OnlineConnection::Options>& DefaultOptionsSlot()
{
    static std::optional<OnlineConnection::Options> options;
    return options;
}

OnlineConnection::Options DefaultOptions()
{
    std::lock_guard lock(DefaultOptionsLock());
    // Replaced options are returned whole; the process's trust file is not merged into them.
    if (DefaultOptionsSlot()) return *DefaultOptionsSlot();
    // The trust file a test or script names for the whole process, as the HTTPS clients read it.
    OnlineConnection::Options options;
    options.CaFile = TrustedCertificates::CaFile();
    return options;
}

OnlineConnection::Clock OrSteady(OnlineConnection::Clock clock)
{
    if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
    return clock;
}

// Reads two to four dot-separated numbers: "1.2" gives 1 and 2, while "1", "1..2", "1.2." and
// "1.2x" give nothing, as does a part beyond the int range.
std::optional<std::vector<int>> ParseVersion(std::string_view text)
{
    std::vector<int> parts;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        int value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars accepts a minus sign, and "-0" would pass the value test, so the first
        // character is checked as well.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value < 0 ||
            part.front() == '-' || part.front() == '+')
            return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    return parts;
}

// The URL's query without the version pieces, then the versions the client presents.
std::string RebuiltQuery(const Url& url, const std::string& clientVersion, int protocolVersion, bool nativeServer)
{
    std::string_view query = url.Query();
    if (query.starts_with('?')) query.remove_prefix(1);
    std::string rebuilt;
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        // With version 1.0.0 and protocol 1, "a=1&clientVersion=9&b=2" becomes
        // "a=1&b=2&clientVersion=1.0.0&protocolVersion=1". Each kept piece ends with "&", so the
        // new versions can follow directly.
        if (!piece.empty() && !piece.starts_with("clientVersion=") && !piece.starts_with("protocolVersion="))
            rebuilt.append(piece).append("&");
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    rebuilt += "clientVersion=" + Url::EscapeDataString(clientVersion) +
               "&protocolVersion=" + std::to_string(protocolVersion);
    if (nativeServer) rebuilt += "&product=" + std::string(OnlineConnection::NativeProduct);
    return rebuilt;
}

// The brackets around an IPv6 literal belong to the URL's syntax, not to the address: "[::1]"
// gives "::1".
std::string WithoutBrackets(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

NetworkEvent ConnectionEvent(std::string kind, std::optional<std::string> error = std::nullopt)
{
    return NetworkEvent{std::move(kind), nullptr, std::move(error), std::nullopt};
}

} // namespace

// Touched by the receive loop only.
struct OnlineConnection::LoopState {
    // Set by match:start. While it is empty, decoded snapshots are dropped and no resync is asked
    // for.
    std::optional<std::string> MatchId;
    // The last snapshot accepted, which the next one is decoded against; empty until the match has
    // delivered one.
    std::optional<WireProtocol::Snapshot> DeltaBase;
    bool ResyncPending = false;

    // The three go together: a base or a pending request from one match means nothing in the next.
    void Clear()
    {
        MatchId.reset();
        DeltaBase.reset();
        ResyncPending = false;
    }
};

// The first outcome wins and later calls do nothing, so a repeated hello or the end of the loop
// cannot overwrite it.
void OnlineConnection::HelloSignal::Complete()
{
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
    }
    settled_.notify_all();
}

void OnlineConnection::HelloSignal::Fail(std::exception_ptr error)
{
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        // Stored under the same lock as done_, so a waiter that sees the signal settled also sees
        // its error.
        error_ = std::move(error);
    }
    settled_.notify_all();
}

void OnlineConnection::HelloSignal::Wait(const CancellationToken& cancel)
{
    std::unique_lock lock(mutex_);
    // Returns once the signal is settled or the token is stopped; done_ still false afterwards
    // means the latter.
    settled_.wait(lock, cancel.StopToken(), [&] { return done_; });
    // A disposal ends the loop too; the waiter sees the cancellation rather than the loop's end.
    if (!done_ || (error_ && cancel.IsCancellationRequested())) throw OperationCanceled(cancel.IsTimedOut());
    if (error_) std::rethrow_exception(error_);
}

OnlineConnection::OnlineConnection() : OnlineConnection(Clock()) {}

OnlineConnection::OnlineConnection(Clock clock) : OnlineConnection(std::move(clock), DefaultOptions()) {}

// NowTicks calls clock_, so clock_ has to be declared before lastReceived_. Until the first
// message, silence is counted from construction.
OnlineConnection::OnlineConnection(Clock clock, Options options)
    : clock_(OrSteady(std::move(clock))), options_(std::move(options)), lastReceived_(NowTicks())
{
}

OnlineConnection::~OnlineConnection()
{
    // The receive thread uses this object's members and has to be joined before they are
    // destroyed.
    DisposeAsync();
}

void OnlineConnection::ReplaceDefaultOptions(std::optional<Options> options)
{
    std::lock_guard lock(DefaultOptionsLock());
    DefaultOptionsSlot() = std::move(options);
}

std::int64_t OnlineConnection::NowTicks() const
{
    return clock_().time_since_epoch().count();
}

// Hands out a shared copy, so the link stays alive for its user even if DisposeAsync takes link_
// meanwhile.
std::shared_ptr<WebSocketLink> OnlineConnection::Link() const
{
    std::lock_guard lock(stateMutex_);
    return link_;
}

void OnlineConnection::AbortSocket()
{
    if (const std::shared_ptr<WebSocketLink> link = Link()) link->Abort();
}

bool OnlineConnection::Connected() const
{
    // An open socket is not enough: until the hello is accepted this is false, which also makes
    // SendPayloadAsync refuse.
    if (disposed_.load() != 0 || !helloAccepted_.load()) return false;
    const std::shared_ptr<WebSocketLink> link = Link();
    return link && link->IsOpen();
}

double OnlineConnection::SilentMilliseconds() const
{
    const std::chrono::steady_clock::duration silent(NowTicks() - lastReceived_.load());
    return std::chrono::duration<double, std::milli>(silent).count();
}

// Only the minimum is trimmed: "v1.2.0-beta" is read as 1.2.0, whereas a client version with such
// a suffix does not parse. Whatever does not parse gives false, so an empty minimum refuses the
// client.
bool OnlineConnection::VersionAtLeast(std::string_view clientVersion, std::string_view minimumVersion)
{
    while (minimumVersion.starts_with('v')) minimumVersion.remove_prefix(1);
    minimumVersion = minimumVersion.substr(0, minimumVersion.find('-'));
    const std::optional<std::vector<int>> client = ParseVersion(clientVersion);
    const std::optional<std::vector<int>> minimum = ParseVersion(minimumVersion);
    if (!client || !minimum) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // A missing part ranks below zero, so 1.2 does not satisfy a minimum of 1.2.0, while 1.2.0
        // does satisfy 1.2.
        const int have = i < client->size() ? (*client)[i] : -1;
        const int need = i < minimum->size() ? (*minimum)[i] : -1;
        if (have != need) return have > need;
    }
    return true;
}

void OnlineConnection::ConnectAsync(std::string_view serverUrl, const CancellationToken& cancel,
                                    std::string clientVersion, int protocolVersion, bool nativeServer,
                                    std::string_view accessToken)
{
    // Checked first, so a second call never touches what the running loop reads.
    if (receiveStarted_.load()) throw InvalidOperationError("Use a new connection instance to reconnect");
    // Written before the receive thread starts, so the loop can read it without a lock.
    nativeServer_ = nativeServer;
    if (nativeServer) {
        // The native server is always presented with this pair, whatever the caller passed, and
        // CheckHello later compares against the same values.
        clientVersion = "1.0.0";
        protocolVersion = 1;
    }

    // Refusals up to the try block leave lifetime_ untouched, so the call may be repeated with
    // corrected arguments.
    const std::optional<Url> url = Url::TryParse(serverUrl);
    if (!url || (url->Scheme() != "ws" && url->Scheme() != "wss") || !url->UserInfo().empty())
        throw InvalidArgumentError("Use a ws:// or wss:// server URL without embedded credentials");
    const bool secure = url->Scheme() == "wss";

    std::vector<std::pair<std::string, std::string>> headers;
    if (!accessToken.empty()) {
        // The token travels only to the native server, and never in the clear beyond this machine.
        if (!nativeServer || (!secure && !url->IsLoopback()))
            throw InvalidDataError("La cuenta requiere una conexión segura WSS.");
        headers.emplace_back("Authorization", "Bearer " + std::string(accessToken));
    }
    const WebSocketLink::Endpoint endpoint{
        secure, WithoutBrackets(url->Host()), url->Port(), url->Authority(),
        url->AbsolutePath() + "?" + RebuiltQuery(*url, clientVersion, protocolVersion, nativeServer)};

    // One deadline for everything below; the lifetime cancellation stops it too.
    CancellationSource linked(cancel);
    const CancellationToken lifetime = lifetime_.Token();
    // Declared after linked and so destroyed before it; the callback never sees a dead source. If
    // the lifetime has already ended, it runs at once.
    const std::stop_callback onLifetime(lifetime.StopToken(), [&linked] { linked.Cancel(); });
    linked.CancelAfter(ConnectTimeout);
    const CancellationToken token = linked.Token();
    std::shared_ptr<WebSocketLink> link;
    try {
        {
            std::lock_guard lock(stateMutex_);
            // DisposeAsync cancels the lifetime before it takes this mutex. So either the
            // cancellation is seen here, or the disposal finds link_ set and aborts it.
            lifetime.ThrowIfCancellationRequested();
            link_ = WebSocketLink::Create(secure, options_);
            link = link_;
        }
        // Opened outside the lock, because Link and DisposeAsync need the mutex while this blocks.
        link->Open(endpoint, headers, token);
        {
            std::lock_guard lock(stateMutex_);
            lifetime.ThrowIfCancellationRequested();
            // The exchange settles a race between two calls that both passed the first check.
            // Starting the thread under the lock means a disposal either finds the handle to join
            // or was noticed on the line above.
            if (receiveStarted_.exchange(true)) throw InvalidOperationError("Use a new connection instance to reconnect");
            receiveThread_ = std::thread(&OnlineConnection::ReceiveAsync, this, link, clientVersion, protocolVersion);
        }
        hello_.Wait(token);
    } catch (...) {
        // Ends the instance for good. A receive thread already started winds down by itself and is
        // joined in DisposeAsync.
        lifetime_.Cancel();
        if (link) link->Abort();
        throw;
    }
}

void OnlineConnection::ReceiveAsync(std::shared_ptr<WebSocketLink> link, std::string clientVersion,
                                    int protocolVersion)
{
    const CancellationToken lifetime = lifetime_.Token();
    std::exception_ptr failure;
    try {
        ReceiveMessages(*link, clientVersion, protocolVersion);
    } catch (const OperationCanceled&) {
        // A cancellation that comes from lifetime_ is an ordinary end and produces no error event.
        if (!lifetime.IsCancellationRequested()) failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Before the hello this wakes ConnectAsync with the original exception; afterwards it has
        // no effect.
        hello_.Fail(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const InvalidDataError& error) {
            // InvalidDataError carries a text meant to be shown; other failures are reported with
            // one general text.
            events_.TryWrite(ConnectionEvent("connection:rejected", error.what()));
        } catch (...) {
            events_.TryWrite(ConnectionEvent("connection:error", LostConnection));
        }
    }
    // Covers a server that closes normally before its hello, when there is no failure to pass on.
    hello_.Fail(std::make_exception_ptr(IoError(ClosedBeforeHello)));
    link->Abort();
    events_.TryWrite(ConnectionEvent("connection:closed"));
    // Completed last, so a reader gets the reason and the closed event before the end of the
    // queue.
    events_.Complete();
}

void OnlineConnection::ReceiveMessages(WebSocketLink& link, const std::string& clientVersion, int protocolVersion)
{
    const CancellationToken lifetime = lifetime_.Token();
    LoopState state;
    std::vector<std::uint8_t> message;
    while (!lifetime.IsCancellationRequested()) {
        message.clear();
        std::optional<bool> text;
        for (;;) {
            const WebSocketLink::Frame frame = link.Read(buffer_, lifetime);
            if (frame.Closed) {
                // This code adds a rejection with its reason; for the rest, the closed event from
                // ReceiveAsync is all the reader gets.
                if (frame.CloseCode == SessionOpenElsewhere)
                    events_.TryWrite(ConnectionEvent("connection:rejected", OtherSession));
                return;
            }
            if (text && *text != frame.Text) throw InvalidDataError("Mixed WebSocket fragments");
            text = frame.Text;
            // The sum is tested before the bytes are added, so a message never grows beyond the
            // limit however many frames it arrives in.
            if (message.size() + frame.Bytes > MaxMessageBytes) throw InvalidDataError("WebSocket message too large");
            message.insert(message.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frame.Bytes));
            if (frame.MessageDone) break;
        }
        // Taken once, before decoding, and used for both the silence measure and the event's time,
        // so slow decoding does not distort either.
        const std::chrono::steady_clock::time_point completed = clock_();
        lastReceived_.exchange(completed.time_since_epoch().count());

        JsonPtr object;
        if (!*text) {
            if (nativeServer_) throw InvalidDataError("El servidor nativo debe enviar estados JSON v1.");
            if (!helloAccepted_.load()) throw InvalidDataError("Snapshot before negotiation");
            // The four decoding errors below lead to a resync and the connection lives on; other
            // exceptions end the loop.
            bool broken = false;
            WireProtocol::Snapshot snapshot;
            try {
                snapshot = WireProtocol::ReadSnapshot(message, state.DeltaBase ? &*state.DeltaBase : nullptr);
            } catch (const InvalidDataError&) {
                broken = true;
            } catch (const EndOfDataError&) {
                broken = true;
            } catch (const JsonSyntaxError&) {
                broken = true;
            } catch (const InvalidUtf8Error&) {
                broken = true;
            }
            if (broken) {
                Resync(state);
                continue;
            }
            // Late snapshots of an earlier match end here, before they can replace the base for
            // the current one.
            if (!state.MatchId || snapshot.MatchId != *state.MatchId) continue;
            // The JSON has to be taken out before the snapshot is moved into DeltaBase.
            object = snapshot.TakeJson();
            state.DeltaBase = std::move(snapshot);
            state.ResyncPending = false;
        } else {
            try {
                object = JsonReader::Parse(
                    std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
            } catch (const InvalidDataError& error) {
                throw JsonSyntaxError(error.what());
            }
            if (!object || !object->IsObject()) throw InvalidDataError("Expected JSON object");
        }

        // The hello is handled before the negotiation test, so it is the one message allowed
        // first. It is then passed on as an event like the others.
        const std::string type = WireProtocol::S(object.get(), "type", "");
        if (type == "server:hello") {
            CheckHello(*object, clientVersion, protocolVersion);
        } else if (!helloAccepted_.load()) {
            throw InvalidDataError("Message before negotiation");
        }
        if (type == "match:start") {
            const JsonNode* match = ObjectMember(object.get(), "match");
            // Clear also empties MatchId, so it must come before the new id is stored.
            state.Clear();
            state.MatchId = match ? WireProtocol::S(match, "id", "") : std::string();
        }
        if (type == "room:left") state.Clear();
        if (type == "room:state") {
            const JsonNode* room = ObjectMember(object.get(), "room");
            // A room back in its lobby has no running match, so snapshots still under way are
            // dropped from here on.
            if (room && WireProtocol::S(room, "status", "") == "lobby") state.Clear();
        }
        const double receivedAt = std::chrono::duration<double, std::milli>(completed.time_since_epoch()).count();
        events_.Write(NetworkEvent{type, std::shared_ptr<const JsonNode>(std::move(object)), std::nullopt, receivedAt},
                      lifetime);
    }
}

void OnlineConnection::CheckHello(const JsonNode& hello, const std::string& clientVersion, int protocolVersion)
{
    // A member of the wrong kind fails the check it belongs to, as a refusal the lobby can show.
    if (nativeServer_ && StringOrEmpty(hello, "product") != NativeProduct) throw InvalidDataError(NotNative);
    const JsonNode* protocol = hello.Get("protocolVersion");
    const JsonNode* compatible = hello.Get("clientCompatible");
    // The protocol number must match exactly, whereas the client's version only has to reach the
    // server's minimum.
    const bool accepted = protocol && protocol->IsNumber() && protocol->GetDouble() == protocolVersion &&
                          compatible && compatible->IsBoolean() && compatible->GetBoolean() &&
                          VersionAtLeast(clientVersion, StringOrEmpty(hello, "minimumClientVersion"));
    if (!accepted) throw InvalidDataError(Incompatible);
    // Set before the signal, so Connected can already be true when ConnectAsync returns.
    helloAccepted_.store(true);
    hello_.Complete();
}

// A snapshot that does not decode: ask once for a full one, and drop the rest until it comes.
void OnlineConnection::Resync(LoopState& state)
{
    // Ten undecodable snapshots in a row cause one request; the flag falls with the next accepted
    // snapshot or with Clear.
    if (!state.MatchId || state.ResyncPending) return;
    state.ResyncPending = true;
    const JsonPtr request = JsonNode::Object();
    request->Set("type", "match:snapshot-resync");
    request->Set("matchId", *state.MatchId);
    const std::string text = JsonWriter::Compact(request.get());
    // Runs on the receive thread. An exception from the send leaves the loop and ends the
    // connection.
    SendPayloadAsync(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     WebSocketMessageType::Text);
    events_.Write(ConnectionEvent("resync"), lifetime_.Token());
}

void OnlineConnection::SendAsync(const JsonNode& message)
{
    const std::string text = JsonWriter::Compact(&message);
    SendPayloadAsync(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     WebSocketMessageType::Text);
}

void OnlineConnection::SendInputAsync(const JsonNode& message)
{
    // The native server gets inputs as JSON text; otherwise they are packed into a binary message.
    if (nativeServer_) {
        SendAsync(message);
        return;
    }
    const std::vector<std::uint8_t> packet = WireProtocol::EncodeInput(&message);
    SendPayloadAsync(packet, WebSocketMessageType::Binary);
}

void OnlineConnection::SendPayloadAsync(std::span<const std::uint8_t> payload, WebSocketMessageType type)
{
    if (!Connected()) throw InvalidOperationError(NotConnected);
    if (payload.size() > MaxSendBytes) throw InvalidDataError("Message exceeds server limit");
    const std::shared_ptr<WebSocketLink> link = Link();
    // A disposal may have taken the link since the Connected test above.
    if (!link) throw InvalidOperationError(NotConnected);
    const CancellationToken lifetime = lifetime_.Token();
    // One message at a time: callers of SendAsync and the receive thread's resync may write
    // concurrently.
    sendLock_.Wait(lifetime);
    // Created only after the wait succeeded, so a cancelled wait releases nothing, while a
    // throwing Write still frees the lock.
    struct Release {
        Semaphore& Lock;
        ~Release() { Lock.Release(); }
    } release{sendLock_};
    link->Write(payload, type == WebSocketMessageType::Text, lifetime);
}

void OnlineConnection::DisposeAsync()
{
    // Only the first caller does the work; a second one returns at once, possibly before the
    // thread has been joined.
    if (disposed_.exchange(1) == 1) return;
    lifetime_.Cancel();
    std::shared_ptr<WebSocketLink> link;
    std::thread receive;
    {
        std::lock_guard lock(stateMutex_);
        // Both are moved out so that aborting and joining happen without the mutex. The receive
        // thread takes it in Link when it sends a resync, and joining under it could deadlock.
        link = std::move(link_);
        receive = std::move(receiveThread_);
    }
    if (link) link->Abort();
    if (receive.joinable()) receive.join();
    // Needed when no receive thread was ever started, since then nothing else ends the queue for
    // its reader.
    events_.Complete();
}

} // namespace kitmoor
