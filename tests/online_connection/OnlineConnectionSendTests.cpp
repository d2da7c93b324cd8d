/*
 * Drives OnlineConnection against an in-process WebSocket server and checks what reaches the other
 * side: the size cap, concurrent sends, the form of inputs in each mode, TLS trust, and the clock
 * behind the silence figures. In most tests the server runs an Inbox script that says hello and
 * then stores frames until the client goes away. A test therefore sends, disposes the connection,
 * waits for the script and only then reads the inbox. Read earlier, the inbox could still miss
 * frames on their way.
 */
#include "shared/online/play/OnlineConnection.h"

#include "network/WireProtocol.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/online_connection/MatchServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace kitmoor {
namespace {

using testing::MessageOf;
using testing::WebSocketMessage;
using testing::WebSocketPeer;
using testing::WebSocketTestServer;

constexpr const char* NotConnected = "No hay conexion con el servidor.";

// Keeps what the server receives until the client goes away.
struct Inbox {
    // The script fills Messages while the test runs on its own thread, so both sides take this
    // lock.
    std::mutex Mutex;
    std::vector<WebSocketMessage> Messages;

    // The returned script keeps a pointer to this Inbox, so the Inbox must outlive the server. The
    // tests declare it first, and reverse destruction then takes the server down before it. The
    // hello is captured by copy because the parameter is gone when a peer connects.
    WebSocketTestServer::Script Script(std::string hello)
    {
        return [this, hello](WebSocketPeer& peer) {
            peer.Text(hello);
            // Receive runs before the lock is taken, so a quiet client never keeps Taken waiting.
            // An empty result ends the script.
            while (std::optional<WebSocketMessage> message = peer.Receive()) {
                std::lock_guard lock(Mutex);
                Messages.push_back(std::move(*message));
            }
        };
    }

    // Returns a copy made under the lock, so the caller can walk it while the script still runs.
    std::vector<WebSocketMessage> Taken()
    {
        std::lock_guard lock(Mutex);
        return Messages;
    }
};

// The span only borrows the string's bytes; a temporary passed as payload lives until the call has
// returned.
void Send(OnlineConnection& connection, const std::string& payload)
{
    connection.SendPayloadAsync(std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()),
                                WebSocketMessageType::Text);
}

// Follows one connection from before its connect to after a second disposal. Sending too early and
// sending too late give the same error, and disposing twice is accepted.
TEST(OnlineConnectionSend, TheCapAndTheEndOfTheConnection)
{
    Inbox inbox;
    WebSocketTestServer server(inbox.Script(NativeHello()));
    OnlineConnection connection;
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { Send(connection, "early"); }), NotConnected);
    ConnectNative(connection, LoopbackUrl(server));

    // Exactly MaxSendBytes still passes; one byte more is refused with InvalidDataError.
    Send(connection, std::string(OnlineConnection::MaxSendBytes, 'a'));
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Send(connection, std::string(OnlineConnection::MaxSendBytes + 1, 'b')); }),
              "Message exceeds server limit");
    connection.DisposeAsync();
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { Send(connection, "late"); }), NotConnected);
    connection.DisposeAsync();
    EXPECT_FALSE(connection.Connected());

    ASSERT_TRUE(server.WaitForScripts(1));
    const std::vector<WebSocketMessage> received = inbox.Taken();
    // One message in all: the early, the oversized and the late payload never reached the server.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Payload, std::string(OnlineConnection::MaxSendBytes, 'a'));
    // Disposal also completed the queue.
    EXPECT_EQ(DrainEvents(connection).back().Kind, "connection:closed");
}

// Each message repeats a single letter that belongs to its thread, so two sends mixed into one
// frame would show up as a second letter.
TEST(OnlineConnectionSend, ConcurrentSendsGoOneAtATime)
{
    Inbox inbox;
    WebSocketTestServer server(inbox.Script(NativeHello()));
    OnlineConnection connection;
    ConnectNative(connection, LoopbackUrl(server));
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&, s] {
            // Lengths run from 4000 to 4024, so the messages of one thread differ in size too.
            for (int i = 0; i < 25; ++i)
                Send(connection, std::string(4000 + i, static_cast<char>('a' + s)));
        });
    for (std::thread& sender : senders) sender.join();
    connection.DisposeAsync();
    ASSERT_TRUE(server.WaitForScripts(1));
    const std::vector<WebSocketMessage> received = inbox.Taken();
    // Four threads with 25 sends each; a lost or split message changes the count.
    ASSERT_EQ(received.size(), 100u);
    for (const WebSocketMessage& message : received)
        EXPECT_EQ(message.Payload, std::string(message.Payload.size(), message.Payload.front()));
}

// Room messages travel as JSON text in both modes. Match inputs stay JSON text in native mode but
// become the binary packet of WireProtocol::EncodeInput in the other.
TEST(OnlineConnectionSend, JsonAndInputsInEachMode)
{
    const JsonPtr input = JsonReader::Parse(R"({"type":"match:input","seq":7,"throttle":1})");
    const JsonPtr room = JsonReader::Parse(R"({"type":"room:create","mode":"arena"})");
    for (const bool native : {true, false}) {
        Inbox inbox;
        WebSocketTestServer server(inbox.Script(native ? NativeHello() : OtherHello()));
        OnlineConnection connection;
        connection.ConnectAsync(LoopbackUrl(server), {}, "0.1.9", 22, native, "");
        connection.SendAsync(*room);
        connection.SendInputAsync(*input);
        connection.DisposeAsync();
        ASSERT_TRUE(server.WaitForScripts(1));
        const std::vector<WebSocketMessage> received = inbox.Taken();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_TRUE(received[0].Text);
        EXPECT_EQ(received[0].Payload, R"({"type":"room:create","mode":"arena"})");
        EXPECT_EQ(received[1].Text, native);
        const std::vector<std::uint8_t> packet = WireProtocol::EncodeInput(input.get());
        EXPECT_EQ(received[1].Payload, native ? R"({"type":"match:input","seq":7,"throttle":1})"
                                              : std::string(packet.begin(), packet.end()));
    }
}

// Each refused row breaks one condition only: the right name signed by a stranger, the right
// signer with another name, or an address missing from the certificate.
TEST(OnlineConnectionSecure, TheTestAuthorityConnectsAndOthersAreRefused)
{
    testing::TempFolder folder;
    const Certificate authority = MakeAuthority(folder.Path(), "authority");
    const Certificate stranger = MakeAuthority(folder.Path(), "stranger");
    const Certificate play = MakeLeaf(folder.Path(), "play", "DNS:play.kitmoor.test", authority);
    const Certificate otherName = MakeLeaf(folder.Path(), "other", "DNS:other.kitmoor.test", authority);
    const Certificate byStranger = MakeLeaf(folder.Path(), "play-stranger", "DNS:play.kitmoor.test", stranger);
    const Certificate loopback = MakeLeaf(folder.Path(), "loopback", "IP:127.0.0.1", authority);
    struct Case {
        const char* Name;
        Certificate Served;
        bool Connects;
        bool ByAddress = false;
    };
    const Case cases[] = {
        {"the test authority", play, true},
        {"an untrusted authority", byStranger, false},
        {"a certificate for another name", otherName, false},
        {"an address the certificate names", loopback, true, true},
        {"an address the certificate does not name", play, false, true},
    };
    for (const Case& c : cases) {
        Inbox inbox;
        WebSocketTestServer server(inbox.Script(NativeHello()), {.Tls = c.Served});
        OnlineConnection::Options options;
        options.CaFile = authority.Cert;
        // Leads the name and port 443 to the local server, so the URL can use a test name that
        // needs no DNS entry.
        options.ConnectTo = {server.Route("play.kitmoor.test", 443)};
        OnlineConnection connection({}, options);
        const std::string url = c.ByAddress ? "wss://127.0.0.1:" + std::to_string(server.Port()) + "/play"
                                            : "wss://play.kitmoor.test/play";
        const auto connect = [&] { ConnectNative(connection, url, "tok-123"); };
        if (!c.Connects) {
            EXPECT_THROW(connect(), IoError) << c.Name;
            // No upgrade was recorded, so the handshake failed before the request that carries the
            // bearer token.
            EXPECT_TRUE(server.Upgrades().empty()) << c.Name;
            continue;
        }
        connect();
        Send(connection, R"({"type":"ping"})");
        connection.DisposeAsync();
        ASSERT_TRUE(server.WaitForScripts(1));
        ASSERT_EQ(server.Upgrades().size(), 1u);
        // The Host header leaves out 443, the default port of wss, but keeps the server's own port
        // in the address row.
        EXPECT_EQ(server.Upgrades()[0].Headers.at("host"),
                  c.ByAddress ? "127.0.0.1:" + std::to_string(server.Port()) : "play.kitmoor.test");
        EXPECT_EQ(server.Upgrades()[0].Headers.at("authorization"), "Bearer tok-123");
        EXPECT_EQ(inbox.Taken().size(), 1u);
    }
}

// Names a CA file for the process the way tests and scripts do, for one test.
class CertificateFileScope {
public:
    explicit CertificateFileScope(const std::filesystem::path& file)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
        ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    }
    ~CertificateFileScope()
    {
        if (old_) ::setenv("SSL_CERT_FILE", old_->c_str(), 1);
        else ::unsetenv("SSL_CERT_FILE");
    }

private:
    // Empty when the variable was not set, in which case the destructor removes it instead of
    // leaving it blank.
    std::optional<std::string> old_;
};

// The variable counts when a connection is constructed: a missing file already throws there,
// without any connect.
TEST(OnlineConnectionSecure, NewConnectionsTrustTheProcessCertificateFile)
{
    testing::TempFolder folder;
    const Certificate authority = MakeAuthority(folder.Path(), "authority");
    const Certificate loopback = MakeLeaf(folder.Path(), "loopback", "IP:127.0.0.1", authority);
    Inbox inbox;
    WebSocketTestServer server(inbox.Script(NativeHello()), {.Tls = loopback});
    const std::string url = "wss://127.0.0.1:" + std::to_string(server.Port()) + "/play";
    {
        CertificateFileScope trust(authority.Cert);
        // The braces matter: with Clock() this line would declare a function instead of a
        // connection.
        OnlineConnection connection(OnlineConnection::Clock{});
        ConnectNative(connection, url, "tok-123");
        connection.DisposeAsync();
    }
    {
        CertificateFileScope trust(folder.Path() / "missing.pem");
        EXPECT_THROW(OnlineConnection connection(OnlineConnection::Clock{}), IoError);
    }
    ASSERT_TRUE(server.WaitForScripts(1));
    EXPECT_EQ(server.Upgrades().size(), 1u);
}

// Silence is the owner's clock minus the time of the last reception, or of construction while
// nothing has arrived.
TEST(OnlineConnectionClock, SilenceAndReceptionReadTheOwnersClock)
{
    // Shared and atomic, because the clock's copies must see later changes and may be read on
    // another thread.
    auto now = std::make_shared<std::atomic<std::int64_t>>(1000);
    const OnlineConnection::Clock clock = [now] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now->load()));
    };
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(NativeHello());
        // The tick waits for the client's message, which is sent after the clock moves to 5000, so
        // its reception time is certain.
        if (peer.Receive()) peer.Text(R"({"type":"tick"})");
        peer.Stall();
    });
    OnlineConnection connection(clock, {});
    EXPECT_EQ(connection.SilentMilliseconds(), 0.0);
    *now = 1250;
    // Built at 1000 and read at 1250, hence 250; the hello received at 1250 then brings the figure
    // back to 0.
    EXPECT_EQ(connection.SilentMilliseconds(), 250.0);
    ConnectNative(connection, LoopbackUrl(server));
    EXPECT_EQ(NextEvent(connection).ReceivedAt, 1250.0);
    EXPECT_EQ(connection.SilentMilliseconds(), 0.0);

    *now = 5000;
    // 5000 minus the hello's 1250 gives 3750. After the tick at 5000, a reading at 5040 gives 40.
    EXPECT_EQ(connection.SilentMilliseconds(), 3750.0);
    Send(connection, "go");
    const NetworkEvent tick = NextEvent(connection);
    EXPECT_EQ(tick.Kind, "tick");
    EXPECT_EQ(tick.ReceivedAt, 5000.0);
    *now = 5040;
    EXPECT_EQ(connection.SilentMilliseconds(), 40.0);
}

} // namespace
} // namespace kitmoor
