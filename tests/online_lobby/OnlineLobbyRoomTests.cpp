/*
 * Plays a scripted server against the lobby and checks what its status, detail, room, match and
 * connection show after each message. SetUp gives the server its answers: a hello and a session on
 * opening, and a room for room:create. The tests then move the clock by hand, so that a ping falls
 * due and the queued messages go out with it, and they pump the lobby until it shows the effect.
 * Messages therefore have to be queued before the clock step that carries them.
 */
#include "network/WireProtocol.h"
#include "support/JsonReader.h"
#include "tests/online_lobby/LobbyFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// A direct server that opens every connection with the hello and a session, and answers
// "room:create" with the room.
class LobbyRoomTest : public LobbyTest {
protected:
    void SetUp() override
    {
        // The lobby has to exist before its address can be set.
        MakeLobby();
        lobby->ServerUrl = server.Url();
        server.SetOpen([](int) { return std::vector<std::string>{NativeHello(), Session("p1", "ABCDE", "tok-a")}; });
        server.SetReplies([](int, const JsonNode& message) {
            if (WireProtocol::S(&message, "type", "") == "room:create") return std::vector<std::string>{RoomState("ABCDE")};
            // Other message types, such as pings and the leave, get no reply.
            return std::vector<std::string>();
        });
    }

    // Delivers the messages with the next ping and waits until the lobby took them in.
    void Deliver(std::vector<std::string> messages, const std::function<bool()>& taken)
    {
        server.Queue(std::move(messages));
        Step(OnlineLobby::PingIntervalMs);
        // A failed ASSERT only returns from Deliver. The calling test runs on, so the status and
        // detail are printed here, where the wait failed.
        ASSERT_TRUE(PumpUntil(taken)) << lobby->Status() << " | " << lobby->Detail();
    }

    // Built from the clock of the base fixture, which is constructed before this member and
    // destroyed after it.
    MatchServerDouble server{clock};
};

TEST_F(LobbyRoomTest, JoinWithFourCharactersOnlyExplains)
{
    // One character short of the five a room code needs.
    lobby->RoomCode = "ABCD";
    lobby->Join();
    EXPECT_EQ(lobby->Detail(), "Ingresá el código de 5 caracteres de la sala.");
    EXPECT_EQ(lobby->Connection(), nullptr);
    // A whole second passes, so a connection begun by mistake would have time to reach the server.
    Step(1000);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(lobby->Status(), "SIN CONEXION");
}

TEST_F(LobbyRoomTest, CreateWhileDisconnectedConnectsThenSendsTheRoom)
{
    lobby->Create();
    // The status changes inside Create itself, before anything has been pumped.
    EXPECT_EQ(lobby->Status(), "CONECTANDO PARA CREAR SALA");
    ASSERT_NE(lobby->Connection(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "EN SALA"; })) << lobby->Status() << " | " << lobby->Detail();

    const std::vector<std::string> creates = server.Received("room:create");
    // The request was made before there was a connection to carry it, so it has to be kept until
    // the session is open and then sent once, not repeated.
    ASSERT_EQ(creates.size(), 1u);
    const JsonPtr create = JsonReader::Parse(creates[0]);
    EXPECT_EQ(WireProtocol::S(create.get(), "contentHash", ""), Fingerprint);
    EXPECT_EQ(WireProtocol::S(create.get(), "mode", ""), "ffa");
    EXPECT_EQ(WireProtocol::S(create.get(), "mapId", ""), "living");
    EXPECT_EQ(WireProtocol::S(create->Get("player"), "name", ""), "MONOGAME");
    EXPECT_EQ(WireProtocol::S(create->Get("player"), "carId", ""), "car-a");
    EXPECT_EQ(lobby->PlayerId(), "p1");
    EXPECT_EQ(lobby->BotDifficulty, "hard");
    EXPECT_TRUE(lobby->FillBots);
    // The upgrade comes before the session message, so this first connection carries no
    // authorization header.
    EXPECT_EQ(server.Upgrades().at(0).Headers.count("authorization"), 0u);
}

TEST_F(LobbyRoomTest, TheRoomLineIsPrintedOncePerCode)
{
    CreateRoom();
    // The same code with a new status replaces the room but must not print the line again. Only
    // the change to FGHIJ below adds a second one.
    Deliver({RoomState("ABCDE", "playing")},
            [&] { return WireProtocol::S(lobby->Room(), "status", "") == "playing"; });
    EXPECT_EQ(lines, std::vector<std::string>{"ONLINE_ROOM:ABCDE"});
    Deliver({RoomState("FGHIJ")}, [&] { return lobby->RoomCode == "FGHIJ"; });
    EXPECT_EQ(lines, (std::vector<std::string>{"ONLINE_ROOM:ABCDE", "ONLINE_ROOM:FGHIJ"}));
}

TEST_F(LobbyRoomTest, ServerClosingKeepsOnlyAFinishedMatch)
{
    const std::string notice = "Partida finalizada. Resultados guardados.";
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "running");
        // The finished round runs first and leaves its match and room in place. Closing clears
        // them, so the second round cannot pass on leftovers.
        lobby->Close();
        Settle();
        CreateRoom();
        Deliver({MatchStart(), Snapshot(1, "[" + SnapshotPlayer() + "]", finished)},
                [&] { return lobby->Match() && lobby->Match()->SnapshotsApplied == 1; });
        // The server's message becomes the status word for word, while the detail stays empty.
        Deliver({R"({"type":"server:closing","message":")" + notice + R"("})"},
                [&] { return lobby->Status() == notice; });
        EXPECT_EQ(lobby->Connection(), nullptr);
        EXPECT_EQ(lobby->Detail(), "");
        // The connection is gone in both rounds. The match, the room and InMatch survive only when
        // the last snapshot was marked finished, so the results can still be shown.
        EXPECT_EQ(lobby->Match() != nullptr, finished);
        EXPECT_EQ(lobby->Room() != nullptr, finished);
        EXPECT_EQ(lobby->InMatch(), finished);
    }
}

TEST_F(LobbyRoomTest, AnotherContentHashStopsTheSession)
{
    CreateRoom();
    // The match start names a content hash other than the lobby's own. The lobby drops the whole
    // session instead of entering the match, and the player id goes with it.
    Deliver({MatchStart("m1", "content-8")}, [&] { return lobby->Status() == "DESCONECTADO"; });
    EXPECT_EQ(lobby->Detail(), "Contenido incompatible con la sala nativa.");
    EXPECT_EQ(lobby->Match(), nullptr);
    EXPECT_EQ(lobby->Connection(), nullptr);
    EXPECT_EQ(lobby->PlayerId(), "");
}

TEST_F(LobbyRoomTest, CloseSendsTheLeaveAndEndsDisconnected)
{
    CreateRoom();
    lobby->Close();
    // Close resets the visible state at once, without waiting for the server. The leave still has
    // to arrive afterwards.
    EXPECT_EQ(lobby->Status(), "SIN CONEXION");
    EXPECT_EQ(lobby->Connection(), nullptr);
    EXPECT_EQ(lobby->Room(), nullptr);
    ASSERT_TRUE(server.WaitFor("room:leave"));
    Settle();
    // Checked again after settling, because the end of the old connection must not overwrite the
    // status or add a detail.
    EXPECT_EQ(lobby->Status(), "SIN CONEXION");
    EXPECT_EQ(lobby->Detail(), "");
    EXPECT_EQ(server.Received("room:leave"), std::vector<std::string>{R"({"type":"room:leave"})"});
}

TEST_F(LobbyRoomTest, PingsGoEverySecondWithTheLobbyOrMatchId)
{
    CreateRoom();
    ASSERT_TRUE(server.WaitFor("client:ping", 1));
    // Taken after the first ping, so that ping counts as time 0 in the list below.
    const double start = clock.Now();
    // After 999 ms nothing is due; the one further millisecond completes the second and releases
    // ping two.
    Step(999);
    Step(1);
    ASSERT_TRUE(server.WaitFor("client:ping", 2));
    Step(999);
    EXPECT_EQ(server.Received("client:ping").size(), 2u);

    // The clock stands at 1999. The next millisecond sends the third lobby ping, and the match
    // start travels with it.
    server.Queue({MatchStart()});
    Step(1);
    ASSERT_TRUE(server.WaitFor("client:ping", 3));
    // The match asks for its clock at once, then every second.
    ASSERT_TRUE(PumpUntil([&] { return lobby->Match() && server.Received("client:ping").size() >= 4; }));
    Step(1000);
    ASSERT_TRUE(server.WaitFor("client:ping", 5));

    const std::vector<std::string> pings = server.Received("client:ping");
    std::vector<std::string> ids;
    std::vector<double> sentAt;
    for (const std::string& text : pings) {
        const JsonPtr ping = JsonReader::Parse(text);
        ids.push_back(WireProtocol::S(ping.get(), "id", ""));
        sentAt.push_back(WireProtocol::N(ping.get(), "clientSentAt", 0.0) - start);
    }
    // The lobby pings at 0, 1000 and 2000. The match begins at 2000 and sends its own ping at that
    // same time, then takes over, so 3000 brings one ping and not two.
    EXPECT_EQ(ids, (std::vector<std::string>{"native-lobby", "native-lobby", "native-lobby", "native-clock",
                                             "native-clock"}));
    EXPECT_EQ(sentAt, (std::vector<double>{0.0, 1000.0, 2000.0, 2000.0, 3000.0}));
}

// A failure while a snapshot is handled stays inside Pump and ends the session with its message.
TEST_F(LobbyRoomTest, ABrokenSnapshotEndsTheSessionInsidePump)
{
    struct Case {
        const char* Name;
        std::string Players;
    };
    // Both texts are valid JSON, so the failure comes from reading the snapshot's members and not
    // from parsing.
    const Case cases[] = {
        {"players is not an array", R"({"id":"p1"})"},
        {"a member of the wrong kind", R"([{"id":"p1","x":"far"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        lobby->Close();
        Settle();
        CreateRoom();
        // The match start goes first, so that a match exists when the snapshot fails and its
        // removal can be seen.
        server.Queue({MatchStart(), Snapshot(1, c.Players)});
        Step(OnlineLobby::PingIntervalMs);
        ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "DESCONECTADO"; }))
            << lobby->Status() << " | " << lobby->Detail();
        EXPECT_FALSE(lobby->Failure().empty());
        EXPECT_EQ(lobby->Detail(), lobby->Failure());
        EXPECT_EQ(lobby->Connection(), nullptr);
        EXPECT_EQ(lobby->Match(), nullptr);
        // A broken snapshot ends the session for good; it is not handled like a lost connection
        // that is worth retrying.
        EXPECT_FALSE(lobby->Recovering());
        // One more pump must neither throw nor bring the session back.
        lobby->Pump();
        EXPECT_EQ(lobby->Status(), "DESCONECTADO");
    }
    // The failure text outlasts the session and is cleared by Close.
    lobby->Close();
    EXPECT_EQ(lobby->Failure(), "");
}

} // namespace
} // namespace kitmoor::testing
