/*
 * Runs OnlineConnection's receive loop against a scripted WebSocket server and checks the events
 * its owner reads. The tests cover how a connection ends, how the other mode handles snapshots and
 * asks for a new one, and what the bounded event queue does when its owner is slow, absent or
 * disposing. In each test the server script starts with a hello, so server:hello is the first
 * event and the interesting ones follow it. The queue tests depend on when the owner starts to
 * read, so the order of waiting, disposing and draining in them matters.
 */
#include "shared/online/play/OnlineConnection.h"

#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/WirePacketWriter.h"
#include "tests/online_connection/MatchServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace kitmoor {
namespace {

using testing::WebSocketPeer;
using testing::WebSocketTestServer;
using testing::WirePacketWriter;

// The general text for a connection that broke, expected with connection:error. Rejections carry a
// specific text instead.
constexpr const char* LostConnection = "No se pudo mantener la conexion con el servidor.";

// A text message of exactly the size: a JSON object padded with one string member.
std::string MessageOfSize(std::size_t size)
{
    // Head and tail take 21 + 2 = 23 bytes, so a size of 30 gets 7 padding characters. A size
    // below 23 would wrap the unsigned subtraction into a huge length.
    const std::string head = R"({"type":"big","pad":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// MessageOfSize writes no spaces, so compact output has the length of the text that was received,
// and a message cut short on the way would show here.
std::size_t JsonWriterSize(const JsonNode& message)
{
    return JsonWriter::Compact(&message).size();
}

// The last piece takes the remainder, so nothing is lost when the division is uneven: 10 bytes in
// 3 pieces give 3, 3 and 4.
std::vector<std::string> Split(const std::string& text, std::size_t pieces)
{
    std::vector<std::string> parts;
    const std::size_t each = text.size() / pieces;
    for (std::size_t i = 0; i < pieces; ++i)
        parts.push_back(text.substr(i * each, i + 1 == pieces ? std::string::npos : each));
    return parts;
}

// The close code 4001 adds a rejection with its own text in front of the usual end. The final
// connection:closed carries neither message, error nor time, so an owner has to take the reason
// from the event before it.
TEST(OnlineConnectionLoop, ACloseWith4001IsARejectionThenTheEnd)
{
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(NativeHello());
        peer.Close(4001);
    });
    OnlineConnection connection;
    ConnectNative(connection, LoopbackUrl(server));
    const std::vector<NetworkEvent> events = DrainEvents(connection);
    ASSERT_EQ(Kinds(events),
              (std::vector<std::string>{"server:hello", "connection:rejected", "connection:closed"}));
    EXPECT_EQ(ErrorOf(events[1]), "SESION ABIERTA EN OTRA CONEXION");
    EXPECT_EQ(events[2], (NetworkEvent{"connection:closed", nullptr, std::nullopt, std::nullopt}));
    EXPECT_FALSE(connection.Connected());
}

// Bad content, such as a wrong type, an oversized message or a refused hello, ends in
// connection:rejected with its own text. A JSON syntax error or a dropped socket ends in
// connection:error with the general one. A normal close gives connection:closed alone.
TEST(OnlineConnectionLoop, EndingsAfterTheHello)
{
    struct Case {
        const char* Name;
        std::function<void(WebSocketPeer&)> Send;
        std::vector<std::string> Kinds;
        std::string Error;
    };
    // Both are sent in seven fragments, each far below the cap, so the limit has to apply to the
    // assembled message. At the cap it is delivered, and one byte more is rejected.
    const std::string atCap = MessageOfSize(OnlineConnection::MaxMessageBytes);
    const std::string pastCap = MessageOfSize(OnlineConnection::MaxMessageBytes + 1);
    const std::vector<std::uint8_t> snapshot = WirePacketWriter::FullSnapshot("m1", 1, 1);
    const Case cases[] = {
        {"a normal close", [](WebSocketPeer& peer) { peer.Close(1000); }, {"connection:closed"}, ""},
        {"the cap in several frames", [&](WebSocketPeer& peer) { peer.Fragments(true, Split(atCap, 7)); },
         {"big", "connection:error", "connection:closed"}, LostConnection},
        {"one byte past the cap", [&](WebSocketPeer& peer) { peer.Fragments(true, Split(pastCap, 7)); },
         {"connection:rejected", "connection:closed"}, "WebSocket message too large"},
        {"a binary frame to a native client", [&](WebSocketPeer& peer) { peer.Binary(snapshot); },
         {"connection:rejected", "connection:closed"}, "El servidor nativo debe enviar estados JSON v1."},
        {"a JSON syntax error", [](WebSocketPeer& peer) { peer.Text(R"({"type":)"); },
         {"connection:error", "connection:closed"}, LostConnection},
        {"an array", [](WebSocketPeer& peer) { peer.Text("[1,2]"); },
         {"connection:rejected", "connection:closed"}, "Expected JSON object"},
        {"null", [](WebSocketPeer& peer) { peer.Text("null"); },
         {"connection:rejected", "connection:closed"}, "Expected JSON object"},
        {"a refused second hello",
         [](WebSocketPeer& peer) { peer.Text(NativeHello(R"("product":"x","protocolVersion":1)")); },
         {"connection:rejected", "connection:closed"}, "Este no es el servidor nativo de partidas."},
    };
    for (const Case& c : cases) {
        // A script that returns drops the socket, which the cap case shows as a socket error.
        WebSocketTestServer server([&](WebSocketPeer& peer) {
            peer.Text(NativeHello());
            c.Send(peer);
        });
        OnlineConnection connection;
        ConnectNative(connection, LoopbackUrl(server));
        std::vector<NetworkEvent> events = DrainEvents(connection);
        ASSERT_FALSE(events.empty()) << c.Name;
        EXPECT_EQ(events.front().Kind, "server:hello") << c.Name;
        // The hello is taken off so that the rest can be compared with the row's own kinds.
        events.erase(events.begin());
        EXPECT_EQ(Kinds(events), c.Kinds) << c.Name;
        // The reason sits on the event before the last, because connection:closed ends the list.
        // The size check keeps the index from wrapping when fewer events arrive than expected.
        if (!c.Error.empty() && events.size() >= 2) {
            EXPECT_EQ(ErrorOf(events[events.size() - 2]), c.Error) << c.Name;
        }
        if (c.Kinds.front() == "big") {
            ASSERT_TRUE(events.front().Message) << c.Name;
            EXPECT_EQ(JsonWriterSize(*events.front().Message), OnlineConnection::MaxMessageBytes) << c.Name;
        }
    }
}

// The other mode's snapshot bookkeeping, seen from both sides: the events the owner reads and the
// messages the server receives before the owner's closing probe.
TEST(OnlineConnectionLoop, BrokenDeltasAskForOneFullSnapshot)
{
    // Named vectors, because the steps built by send keep references to them until the scripts
    // have run.
    const std::vector<std::uint8_t> broken = WirePacketWriter().Snapshot(WirePacketWriter::Delta, "m1", 10, 5, 4).Take();
    const std::vector<std::uint8_t> fullM1 = WirePacketWriter::FullSnapshot("m1", 6, 2);
    const std::vector<std::uint8_t> fullM2 = WirePacketWriter::FullSnapshot("m2", 6, 2);
    const std::string start = R"({"type":"match:start","match":{"id":"m1"}})";
    // The request carries the id from match:start, so the server knows which match to send in
    // full.
    constexpr const char* Resync = R"({"type":"match:snapshot-resync","matchId":"m1"})";
    using Step = std::function<void(WebSocketPeer&)>;
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        std::vector<std::string> Kinds;
        std::vector<std::string> Received;
    };
    // Captures the packet by reference, so it must not be given a temporary. The helper below
    // copies its string and can take one.
    const auto send = [](const std::vector<std::uint8_t>& packet) {
        return [&packet](WebSocketPeer& peer) { peer.Binary(packet); };
    };
    const auto say = [](std::string message) {
        return [message](WebSocketPeer& peer) { peer.Text(message); };
    };
    // In the third row the first broken delta asks for a resync and fullM1 ends that wait with a
    // match:snapshot. The next broken delta asks again. fullM2 belongs to another match, so it
    // gives no event and leaves the wait open, and the last broken delta stays silent: two
    // requests in all. Without a current match, before the start or after the lobby or room:left,
    // snapshots are ignored.
    const Case cases[] = {
        {"after match:start",
         {say(start), send(broken), send(broken)},
         {"server:hello", "match:start", "resync", "done"},
         {Resync, "probe"}},
        {"before match:start", {send(broken), say(start)}, {"server:hello", "match:start", "done"}, {"probe"}},
        {"a good snapshot ends the wait",
         {say(start), send(broken), send(fullM1), send(broken), send(fullM2), send(broken)},
         {"server:hello", "match:start", "resync", "match:snapshot", "resync", "done"},
         {Resync, Resync, "probe"}},
        {"back in the lobby",
         {say(start), say(R"({"type":"room:state","room":{"status":"lobby"}})"), send(broken), send(fullM1)},
         {"server:hello", "match:start", "room:state", "done"},
         {"probe"}},
        {"after leaving the room",
         {say(start), say(R"({"type":"room:left"})"), send(broken)},
         {"server:hello", "match:start", "room:left", "done"},
         {"probe"}},
    };
    for (const Case& c : cases) {
        // Declared before the server, and so destroyed after it, because its script writes to them
        // from another thread.
        std::mutex mutex;
        std::vector<std::string> received;
        WebSocketTestServer server([&](WebSocketPeer& peer) {
            peer.Text(OtherHello());
            for (const Step& step : c.Steps) step(peer);
            // Messages keep their order, so once the owner reads done, the loop has dealt with all
            // the steps before it.
            peer.Text(R"({"type":"done"})");
            while (std::optional<testing::WebSocketMessage> message = peer.Receive()) {
                std::lock_guard lock(mutex);
                received.push_back(message->Payload);
                if (message->Payload == "probe") break;
            }
        });
        OnlineConnection connection;
        ConnectOther(connection, LoopbackUrl(server));
        std::vector<NetworkEvent> events;
        while (events.empty() || events.back().Kind != "done") {
            events.push_back(NextEvent(connection));
            // A connection that ends early never delivers done. Without this exit the loop would
            // go on collecting "(complete)" forever.
            if (events.back().Kind.starts_with("connection:") || events.back().Kind == "(complete)") break;
        }
        EXPECT_EQ(Kinds(events), c.Kinds) << c.Name;
        const std::string probe = "probe";
        // Sent after done was read, so any resync request the loop had already sent reaches the
        // server first and the received list is complete when the probe arrives.
        connection.SendPayloadAsync(std::span(reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size()),
                                    WebSocketMessageType::Text);
        // The script must have finished before received is compared, or the probe might still be
        // on its way.
        ASSERT_TRUE(server.WaitForScripts(1)) << c.Name;
        std::lock_guard lock(mutex);
        EXPECT_EQ(received, c.Received) << c.Name;
        for (const NetworkEvent& event : events) {
            if (event.Kind == "resync") {
                // The owner gets a bare resync event with no message, since the server sent
                // nothing of that kind; the loop makes it up itself.
                EXPECT_EQ(event, (NetworkEvent{"resync", nullptr, std::nullopt, std::nullopt}));
            }
            if (event.Kind == "match:snapshot") {
                ASSERT_TRUE(event.Message);
                EXPECT_EQ(event.Message->Get("matchId")->GetString(), "m1");
                EXPECT_TRUE(event.ReceivedAt.has_value());
            }
        }
    }
}

// The hello and 127 numbered messages make 128 events and fill the queue. The rejection and the
// closing event then find no room and are dropped, so an owner that reads late sees the queue
// complete without learning why.
TEST(OnlineConnectionLoop, AFullQueueKeepsTheMessagesAndDropsTheConnectionEvents)
{
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(NativeHello());
        for (int i = 1; i < 128; ++i) peer.Text(R"({"type":"n","i":)" + std::to_string(i) + "}");
        peer.Close(4001);
    });
    OnlineConnection connection;
    ConnectNative(connection, LoopbackUrl(server));
    // The owner reads nothing until the loop has ended: the server saw the answer to its close, the
    // loop aborted the socket after offering the rejection, and disposal waits for the rest.
    ASSERT_TRUE(server.WaitForScripts(1));
    // Waits at most 2000 times 5 ms, about 10 seconds, before the check below fails the test.
    for (int i = 0; i < 2000 && connection.Connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(connection.Connected());
    connection.DisposeAsync();
    const std::vector<NetworkEvent> events = DrainEvents(connection);
    ASSERT_EQ(events.size(), 128u) << ::testing::PrintToString(Kinds(events));
    EXPECT_EQ(events[0].Kind, "server:hello");
    for (int i = 1; i < 128; ++i) {
        ASSERT_EQ(events[i].Kind, "n");
        EXPECT_EQ(events[i].Message->Get("i")->TryGetInt32(), i);
    }
    // The queue ends right after the last message, so the connection events are gone for good and
    // not merely late.
    EXPECT_FALSE(connection.Events().TryRead());
}

// 1000 messages are many times what the queue holds, so the loop has to wait for room instead of
// dropping any. The owner's short sleeps let the queue fill up again and again. The total is the
// hello, the 1000 messages and the closing event, 1002 in all.
TEST(OnlineConnectionLoop, ASlowOwnerLosesNothing)
{
    constexpr int Messages = 1000;
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(NativeHello());
        for (int i = 0; i < Messages; ++i) peer.Text(R"({"type":"n","i":)" + std::to_string(i) + "}");
        peer.Close(1000);
    });
    OnlineConnection connection;
    ConnectNative(connection, LoopbackUrl(server));
    std::vector<NetworkEvent> events;
    // NextEvent turns the end of the queue into the kind "(complete)", which stops the loop and is
    // not stored.
    for (NetworkEvent event = NextEvent(connection); event.Kind != "(complete)"; event = NextEvent(connection)) {
        events.push_back(std::move(event));
        if (events.size() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(events.size(), Messages + 2u);
    EXPECT_EQ(events.front().Kind, "server:hello");
    for (int i = 0; i < Messages; ++i) ASSERT_EQ(events[i + 1].Message->Get("i")->TryGetInt32(), i);
    EXPECT_EQ(events.back().Kind, "connection:closed");
}

// Covers a loop stuck on a full queue when nobody reads. Disposal has to wake it, or this test
// would hang in DisposeAsync or in the drain.
TEST(OnlineConnectionLoop, DisposingWakesALoopWaitingForRoom)
{
    WebSocketTestServer server([](WebSocketPeer& peer) {
        peer.Text(NativeHello());
        for (int i = 0; i < 300; ++i) peer.Text(R"({"type":"n"})");
        // If the script returned here the socket would drop, and the loop's end could then come
        // from the server instead of from the disposal.
        peer.Stall();
    });
    OnlineConnection connection;
    ConnectNative(connection, LoopbackUrl(server));
    // Disposing earlier would miss the point: the queue must be full first, so that the loop has
    // no room for its next message.
    while (connection.Events().Count() < OnlineConnection::QueueCapacity)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    connection.DisposeAsync();
    const std::vector<NetworkEvent> events = DrainEvents(connection);
    // What was queued stays readable after disposal. The message the loop was holding and the
    // closing event are not added, so the count stays at the capacity and the last event is an
    // ordinary message.
    EXPECT_EQ(events.size(), OnlineConnection::QueueCapacity);
    EXPECT_EQ(events.back().Kind, "n");
}

} // namespace
} // namespace kitmoor
