/*
 * Checks how OnlineConnection opens and how opening fails: version comparison, the hello it
 * accepts, the query and token it presents, the time limit, cancellation and disposal. A test
 * scripts the server, runs a connect and judges the result by the exception, the events left in
 * the connection's queue, and the upgrades or connections the server counted. An instance takes a
 * single connect, so the table tests build a new server and connection for each row. Scripts that
 * end in Stall leave the closing to the client, so a refusal there is the client's own decision.
 */
#include "shared/online/play/OnlineConnection.h"

#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/online_connection/MatchServer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kitmoor {
namespace {

using testing::MessageOf;
using testing::WebSocketPeer;
using testing::WebSocketTestServer;

// These texts are compared whole with the exception's message, so a new wording in the connection
// has to be repeated here.
constexpr const char* Incompatible = "Version incompatible. Actualiza el cliente o usa su servidor de desarrollo.";
constexpr const char* ClosedBeforeHello = "El servidor cerro la conexion antes de validar la version.";
constexpr const char* NeedsWss = "La cuenta requiere una conexión segura WSS.";

// The first argument is the client's version and the second the lowest one allowed. Text that
// cannot be read as a version on either side gives false, not an exception.
TEST(OnlineConnectionVersion, Table)
{
    struct Case {
        const char* Client;
        const char* Minimum;
        bool Holds;
    };
    // Leading v letters and a suffix after a hyphen are ignored in the minimum. Parts compare as
    // numbers, so 10.0.0 is above 9.0.0. A missing part ranks below an explicit zero: 1.0.0
    // satisfies 1.0, but 1.0 does not satisfy 1.0.0. Two to four numeric parts are needed, so 1,
    // 1.x, 1..0 and a version of five parts all fail.
    const Case cases[] = {
        {"1.0.0", "1.0.0", true},     {"1.0.0", "v1.0.0-beta", true}, {"1.0.0", "vv1.0.0", true},
        {"1.0.0", "1.0", true},       {"1.0", "1.0.0", false},        {"1.0.0", "1.0.1", false},
        {"1.0.0", "0.9.9.9", true},   {"1.2.3.4", "1.2.3.4", true},   {"1.2.3.4", "1.2.3.5", false},
        {"1.0.0", "", false},         {"1.0.0", "1", false},          {"1.0.0", "1.0.0.0.0", false},
        {"1.0.0", "1.x", false},      {"1", "0.1", false},            {"1.0.0", "-1.0", false},
        {"2.0", "1.99.99", true},     {"1.0.0", "1..0", false},       {"10.0.0", "9.0.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnlineConnection::VersionAtLeast(c.Client, c.Minimum), c.Holds) << c.Client << " vs " << c.Minimum;
}

// Native mode accepts a hello only with the expected product, protocol version 1, a true
// compatibility flag and a minimum version the client reaches. A missing member or one of the
// wrong JSON type is refused, not replaced by a default.
TEST(OnlineConnection, HelloTable)
{
    struct Case {
        std::string Hello;
        std::string Refusal; // empty when accepted
    };
    // Ends in a comma so that a row can append its remaining members directly.
    const std::string product = R"("product":"vokra-spyre-native-match",)";
    // Most refused rows change one member of an acceptable hello, so each shows one check at work.
    // A minimum of 1.0.1 fails because native mode presents itself as 1.0.0. A missing, foreign or
    // non-string product has a message of its own; the other faults share the incompatible one.
    const Case cases[] = {
        {NativeHello(), ""},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"v1.0.0-beta")"),
         ""},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"1.0")"), ""},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"1.0.1")"),
         Incompatible},
        {NativeHello(product + R"("protocolVersion":1,"minimumClientVersion":"1.0.0")"), Incompatible},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":false,"minimumClientVersion":"1.0.0")"),
         Incompatible},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":true)"), Incompatible},
        {NativeHello(product + R"("protocolVersion":22,"clientCompatible":true,"minimumClientVersion":"1.0.0")"),
         Incompatible},
        {NativeHello(R"("product":"other-game","protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"1.0.0")"),
         "Este no es el servidor nativo de partidas."},
        {NativeHello(R"("protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"1.0.0")"),
         "Este no es el servidor nativo de partidas."},
        {NativeHello(R"("product":5,"protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"1.0.0")"),
         "Este no es el servidor nativo de partidas."},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":"true","minimumClientVersion":"1.0.0")"),
         Incompatible},
        {NativeHello(product + R"("protocolVersion":"1","clientCompatible":true,"minimumClientVersion":"1.0.0")"),
         Incompatible},
        {NativeHello(product + R"("protocolVersion":1,"clientCompatible":true,"minimumClientVersion":100)"),
         Incompatible},
    };
    for (const Case& c : cases) {
        WebSocketTestServer server([&](WebSocketPeer& peer) {
            peer.Text(c.Hello);
            peer.Stall();
        });
        OnlineConnection connection;
        // MessageOf gives an empty string when nothing is thrown, which is how accepted rows match
        // their empty Refusal.
        const std::string refusal = MessageOf<InvalidDataError>([&] { ConnectNative(connection, LoopbackUrl(server)); });
        EXPECT_EQ(refusal, c.Refusal) << c.Hello;
        EXPECT_EQ(connection.Connected(), c.Refusal.empty()) << c.Hello;
        if (c.Refusal.empty()) {
            // An accepted hello is also queued as the first event, so the owner can still read its
            // contents after the connect returns.
            const NetworkEvent hello = NextEvent(connection);
            EXPECT_EQ(hello.Kind, "server:hello");
            ASSERT_TRUE(hello.Message);
            EXPECT_TRUE(hello.ReceivedAt.has_value());
        } else {
            // A refused hello is not queued itself. The queue holds the rejection, with the same
            // text as the exception, and then the closing event.
            const std::vector<NetworkEvent> events = DrainEvents(connection);
            ASSERT_EQ(Kinds(events), (std::vector<std::string>{"connection:rejected", "connection:closed"}));
            EXPECT_EQ(ErrorOf(events[0]), c.Refusal);
        }
    }
}

// This mode sends the version and protocol number given by the caller and adds no product to the
// query.
TEST(OnlineConnection, TheOtherModePresentsTheCallersVersions)
{
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(OtherHello());
        peer.Stall();
    });
    OnlineConnection connection;
    ConnectOther(connection, LoopbackUrl(server));
    EXPECT_TRUE(connection.Connected());
    ASSERT_EQ(server.Upgrades().size(), 1u);
    EXPECT_EQ(server.Upgrades()[0].Target, "/play?clientVersion=0.1.9&protocolVersion=22");
}

// A user name alone is refused just like a user name with a password, and text that is no URL gets
// the same error. No server exists here, so the error has to come from looking at the URL.
TEST(OnlineConnection, RefusesOtherSchemesAndCredentialsBeforeAnySocket)
{
    for (const char* url : {"http://127.0.0.1/play", "https://127.0.0.1/play", "ws://user:secret@127.0.0.1/play",
                            "wss://user@127.0.0.1/play", "not a url"}) {
        OnlineConnection connection;
        EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { ConnectNative(connection, url); }),
                  "Use a ws:// or wss:// server URL without embedded credentials")
            << url;
    }
}

// The connection removes its own parameters from the caller's query and appends its values at the
// end, so a server address cannot override them.
TEST(OnlineConnection, TheQueryIsRebuiltAsTheServerSeesIt)
{
    struct Case {
        bool Native;
        std::string ClientVersion;
        std::string PathAndQuery;
        std::string Target;
    };
    // In the first row clientVersion=9 and the empty piece between the two ampersands disappear,
    // while a=1 and b=2 keep their order. Native mode ignores the caller's 0.1.9 and 22. In the
    // last row ClientVersion survives because names are case-sensitive, and the space and plus in
    // the version become %20 and %2B.
    const Case cases[] = {
        {true, "0.1.9", "/play?a=1&clientVersion=9&&b=2",
         "/play?a=1&b=2&clientVersion=1.0.0&protocolVersion=1&product=vokra-spyre-native-match"},
        {true, "0.1.9", "/play", "/play?clientVersion=1.0.0&protocolVersion=1&product=vokra-spyre-native-match"},
        {false, "0.1 9+x", "/play?protocolVersion=3&x=y&ClientVersion=k",
         "/play?x=y&ClientVersion=k&clientVersion=0.1%209%2Bx&protocolVersion=22"},
    };
    for (const Case& c : cases) {
        // Without a hello the connect stays pending, which leaves the cancellation below as its
        // way out.
        WebSocketTestServer server([](WebSocketPeer& peer) { peer.Stall(); });
        OnlineConnection connection;
        CancellationSource cancel;
        // Cancels only after the server has recorded the upgrade, so the target is there to
        // compare. The connect itself blocks the test thread, hence the second thread.
        std::thread stop([&] {
            while (server.Upgrades().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancel.Cancel();
        });
        EXPECT_THROW(connection.ConnectAsync(LoopbackUrl(server, c.PathAndQuery), cancel.Token(), c.ClientVersion, 22,
                                             c.Native, ""),
                     OperationCanceled);
        stop.join();
        ASSERT_EQ(server.Upgrades().size(), 1u);
        EXPECT_EQ(server.Upgrades()[0].Target, c.Target);
        EXPECT_EQ(server.Upgrades()[0].Headers.at("host"), "127.0.0.1:" + std::to_string(server.Port()));
    }
}

// Over plain ws a token is accepted only in native mode and only for a loopback host. Without a
// token a named ws host is fine.
TEST(OnlineConnection, TheTokenTravelsOnlyWhereItIsSafe)
{
    struct Case {
        const char* Name;
        bool Native;
        bool LoopbackHost;
        std::string Token;
        bool Accepted;
    };
    const Case cases[] = {
        {"native, loopback ws, token", true, true, "tok-123", true},
        {"native, loopback ws, no token", true, true, "", true},
        {"native, named ws host, token", true, false, "tok-123", false},
        {"native, named ws host, no token", true, false, "", true},
        {"other mode, loopback ws, token", false, true, "tok-123", false},
    };
    for (const Case& c : cases) {
        WebSocketTestServer server([&](WebSocketPeer& peer) {
            peer.Text(c.Native ? NativeHello() : OtherHello());
            peer.Stall();
        });
        OnlineConnection::Options options;
        // The named host also ends at the local server, so its refusal shows that the rule judges
        // the host in the URL and not the address reached.
        options.ConnectTo = {server.Route("play.kitmoor.test", 8080)};
        OnlineConnection connection({}, options);
        const std::string url = c.LoopbackHost ? LoopbackUrl(server) : "ws://play.kitmoor.test:8080/play";
        const std::string refusal = MessageOf<InvalidDataError>(
            [&] { connection.ConnectAsync(url, {}, "0.1.9", 22, c.Native, c.Token); });
        if (!c.Accepted) {
            EXPECT_EQ(refusal, NeedsWss) << c.Name;
            // The refusal comes before any connection is opened, so the token cannot have been
            // sent.
            EXPECT_EQ(server.Connections(), 0) << c.Name;
            continue;
        }
        EXPECT_EQ(refusal, "") << c.Name;
        ASSERT_EQ(server.Upgrades().size(), 1u) << c.Name;
        const std::map<std::string, std::string> headers = server.Upgrades()[0].Headers;
        if (c.Token.empty())
            EXPECT_FALSE(headers.contains("authorization")) << c.Name;
        else
            EXPECT_EQ(headers.at("authorization"), "Bearer " + c.Token) << c.Name;
    }
}

TEST(OnlineConnection, ASilentServerTimesOutAfterFiveSeconds)
{
    testing::TempFolder folder;
    const Certificate authority = MakeAuthority(folder.Path(), "authority");
    const Certificate leaf = MakeLeaf(folder.Path(), "play", "DNS:play.kitmoor.test", authority);
    // Silent after the upgrade, and silent from the first TLS byte: one deadline covers both.
    WebSocketTestServer afterUpgrade([](WebSocketPeer& peer) { peer.Stall(); });
    // The script is empty because the handshake stalls and no upgrade gets as far as running it.
    WebSocketTestServer atTls([](WebSocketPeer&) {}, {.Tls = leaf, .StallHandshake = true});
    OnlineConnection::Options options;
    options.CaFile = authority.Cert;
    options.ConnectTo = {atTls.Route("play.kitmoor.test", 443)};

    // Returns how long the connect took to time out. Should it connect after all, the zero
    // duration also fails the caller's minimum.
    const auto timeOut = [](OnlineConnection& connection, const std::string& url) {
        const auto started = std::chrono::steady_clock::now();
        try {
            ConnectNative(connection, url);
        } catch (const OperationCanceled& canceled) {
            EXPECT_TRUE(canceled.TimedOut());
            return std::chrono::steady_clock::now() - started;
        }
        ADD_FAILURE() << "connected to a silent server";
        // Spelled as the clock's own duration because both returns of the lambda must deduce the
        // same type.
        return std::chrono::steady_clock::duration::zero();
    };
    OnlineConnection plain;
    OnlineConnection secure({}, options);
    // Both waits run side by side, so the test takes about five seconds instead of ten.
    auto secureWait = std::async(std::launch::async, [&] { return timeOut(secure, "wss://play.kitmoor.test/play"); });
    const auto plainWait = timeOut(plain, LoopbackUrl(afterUpgrade));
    // The bound sits 100 ms under the five seconds to allow for timer rounding.
    EXPECT_GE(plainWait, std::chrono::milliseconds(4900));
    EXPECT_GE(secureWait.get(), std::chrono::milliseconds(4900));
    EXPECT_FALSE(plain.Connected());
    EXPECT_EQ(afterUpgrade.Upgrades().size(), 1u);
    EXPECT_EQ(atTls.Upgrades().size(), 0u);
    // The failed connect cancelled the instance: the loop that had started ends with its last event.
    EXPECT_EQ(Kinds(DrainEvents(plain)), (std::vector<std::string>{"connection:closed"}));
}

// TimedOut tells the two kinds of cancellation apart: a token that expired through CancelAfter
// reports true, one stopped by Cancel reports false.
TEST(OnlineConnection, TheCallersCancellationStopsTheConnect)
{
    WebSocketTestServer server([](WebSocketPeer& peer) { peer.Stall(); });
    OnlineConnection connection;
    CancellationSource cancel;
    cancel.CancelAfter(std::chrono::milliseconds(100));
    try {
        ConnectNative(connection, LoopbackUrl(server), "", cancel.Token());
        ADD_FAILURE() << "connected";
    } catch (const OperationCanceled& canceled) {
        EXPECT_TRUE(canceled.TimedOut());
    }
    CancellationSource plain;
    // Already cancelled before the connect begins, which still has to end in OperationCanceled.
    plain.Cancel();
    OnlineConnection another;
    try {
        ConnectNative(another, LoopbackUrl(server), "", plain.Token());
        ADD_FAILURE() << "connected";
    } catch (const OperationCanceled& canceled) {
        EXPECT_FALSE(canceled.TimedOut());
    }
}

// A close from the server is an IoError, not a refused hello, so no connection:rejected event
// precedes the closing one.
TEST(OnlineConnection, ACloseBeforeTheHelloFailsTheConnect)
{
    WebSocketTestServer server([](WebSocketPeer& peer) { peer.Close(1000); });
    OnlineConnection connection;
    EXPECT_EQ(MessageOf<IoError>([&] { ConnectNative(connection, LoopbackUrl(server)); }), ClosedBeforeHello);
    EXPECT_EQ(Kinds(DrainEvents(connection)), (std::vector<std::string>{"connection:closed"}));
}

// Anything but a hello as the first message fails the waiting connect with the loop's own message,
// although the server keeps the socket open.
TEST(OnlineConnection, LoopFailuresBeforeTheHelloFailTheConnect)
{
    struct Case {
        bool Native;
        std::function<void(WebSocketPeer&)> Send;
        std::string Refusal;
    };
    const std::vector<std::uint8_t> bytes{'T', 'V', 'S', '1', 1};
    // The right product without a type does not count as a hello. A binary frame gets a different
    // text in each mode: native mode objects to binary itself, the other mode only to its coming
    // too early.
    const Case cases[] = {
        {true, [](WebSocketPeer& peer) { peer.Text(R"({"type":"room:state"})"); }, "Message before negotiation"},
        {true, [](WebSocketPeer& peer) { peer.Text(R"({"product":"vokra-spyre-native-match"})"); },
         "Message before negotiation"},
        {false, [&](WebSocketPeer& peer) { peer.Binary(bytes); }, "Snapshot before negotiation"},
        {true, [&](WebSocketPeer& peer) { peer.Binary(bytes); }, "El servidor nativo debe enviar estados JSON v1."},
    };
    for (const Case& c : cases) {
        WebSocketTestServer server([&](WebSocketPeer& peer) {
            c.Send(peer);
            peer.Stall();
        });
        OnlineConnection connection;
        EXPECT_EQ(MessageOf<InvalidDataError>(
                      [&] { connection.ConnectAsync(LoopbackUrl(server), {}, "0.1.9", 22, c.Native, ""); }),
                  c.Refusal);
    }
}

// The refused second connect leaves the first connection up, and the server still counts a single
// connection.
TEST(OnlineConnection, ASecondConnectNeedsANewInstance)
{
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(NativeHello());
        peer.Stall();
    });
    OnlineConnection connection;
    ConnectNative(connection, LoopbackUrl(server));
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { ConnectNative(connection, LoopbackUrl(server)); }),
              "Use a new connection instance to reconnect");
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(server.Connections(), 1);
}

// The upgrade is awaited first, so the disposal meets a connect that is already waiting for its
// hello.
TEST(OnlineConnection, DisposingStopsAPendingConnect)
{
    WebSocketTestServer server([](WebSocketPeer& peer) { peer.Stall(); });
    OnlineConnection connection;
    auto connecting = std::async(std::launch::async, [&] {
        try {
            ConnectNative(connection, LoopbackUrl(server));
        } catch (const OperationCanceled& canceled) {
            return canceled.TimedOut() ? "timed out" : "canceled";
        }
        return "connected";
    });
    while (server.Upgrades().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto started = std::chrono::steady_clock::now();
    connection.DisposeAsync();
    // Wrapped in std::string because two const char pointers would be compared by address and not
    // by content.
    EXPECT_EQ(std::string(connecting.get()), "canceled");
    // Three seconds is below the connect's own five-second limit, so a pass means the disposal
    // ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_FALSE(connection.Connected());
}

// The defaults are taken when a connection is constructed and not when it connects.
TEST(OnlineConnection, NewConnectionsTakeTheReplacedOptions)
{
    testing::TempFolder folder;
    const Certificate authority = MakeAuthority(folder.Path(), "authority");
    WebSocketTestServer::Options secure;
    secure.Tls = MakeLeaf(folder.Path(), "play", "DNS:play.kitmoor.test", authority);
    WebSocketTestServer server(
        [](WebSocketPeer& peer) {
            peer.Text(NativeHello());
            peer.Stall();
        },
        secure);
    OnlineConnection::Options options;
    options.CaFile = authority.Cert;
    options.ConnectTo = {server.Route("play.kitmoor.test", 443)};
    OnlineConnection::ReplaceDefaultOptions(options);
    OnlineConnection connection;
    // Reset before the connect on purpose: the connection must still hold the options it was built
    // with, and later tests must not inherit them.
    OnlineConnection::ReplaceDefaultOptions(std::nullopt);
    ConnectNative(connection, "wss://play.kitmoor.test/play", "tok-123");
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(server.Upgrades().at(0).Headers.at("authorization"), "Bearer tok-123");
}

} // namespace
} // namespace kitmoor
