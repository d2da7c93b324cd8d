/*
 * Checks how the lobby survives a lost match server connection: it notices the loss, retries with
 * growing waits, sends session:resume, and then either takes up its room or match again or stops
 * with a reason. The fixture's open and reply scripts read its members when a connection or
 * message arrives, so a test sets them beforehand. The usual order is CreateRoom, LoseConnection,
 * then ResumeAndWait. Connections and received messages add up over a whole test, so loops work
 * with running totals.
 */
#include "network/WireProtocol.h"
#include "support/JsonReader.h"
#include "tests/online_lobby/LobbyFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Expected when a resume is answered with a session for another player or room, or with one not
// marked as resumed.
constexpr const char* SessionCheckFailed = "NO SE PUDO VALIDAR LA SESION RECUPERADA";

// The first connection gets a session with a resume token; later ones follow Resumes, and
// "session:resume" is answered with ResumeReplies.
class LobbyRecoveryTest : public LobbyTest {
protected:
    // The connection index keeps rising when a test creates several rooms, so it cannot tell a
    // resume from a fresh session by itself; `resuming` makes that distinction. A fresh connection
    // gets a session at once, while a resuming one gets only what Resumes holds until it sends
    // session:resume.
    void SetUp() override
    {
        MakeLobby();
        lobby->ServerUrl = server.Url();
        server.SetOpen([this](int connection) {
            if (connection > 0 && resuming.load()) return Resumes;
            return std::vector<std::string>{NativeHello(), Session("p1", "ABCDE", FirstToken)};
        });
        server.SetReplies([this](int, const JsonNode& message) {
            const std::string type = WireProtocol::S(&message, "type", "");
            if (type == "room:create") return Created;
            if (type == "session:resume") return ResumeReplies;
            return std::vector<std::string>();
        });
    }

    // The server drops the connection at the next ping; returns once the lobby noticed.
    void LoseConnection()
    {
        // Set before the drop is queued, so that the first reconnection already follows Resumes.
        resuming.store(true);
        server.Queue({MatchServerDouble::Drop});
        Step(OnlineLobby::PingIntervalMs);
        ASSERT_TRUE(PumpUntil([&] { return lobby->Recovering(); })) << lobby->Status() << " | " << lobby->Detail();
        // Pumping does not move the clock, so this is the lobby time at which the loss was
        // noticed; retry times are measured from it.
        lostAt = clock.Now();
    }

    // Moves the clock until the lobby sent its next resume, then lets the server's answer arrive
    // without moving it further.
    void ResumeAndWait(std::size_t resumes)
    {
        // `resumes` is the total since the test began, not the number since the last loss. The
        // 2000 ms limit covers the first retry, due 500 ms after a loss.
        ASSERT_TRUE(StepUntil([&] { return server.Received("session:resume").size() >= resumes; }, 100, 2000));
        ASSERT_TRUE(PumpUntil([&] { return !lobby->Recovering(); })) << lobby->Status() << " | " << lobby->Detail();
    }

    // An empty token gives a session that cannot be resumed, so a loss then disconnects at once.
    std::string FirstToken = "tok-1";
    std::vector<std::string> Created{RoomState("ABCDE")};
    std::vector<std::string> Resumes{NativeHello()};
    std::vector<std::string> ResumeReplies;
    double lostAt = 0.0;
    // Connections made after a loss are the lobby's resumes.
    std::atomic<bool> resuming{false};
    // Declared last and so destroyed first, while the members its scripts reach through `this`
    // still exist.
    MatchServerDouble server{clock};
};

// Each resuming connection is dropped as it opens. The waits between attempts are 500, 1000 and
// 2000 ms, then 3000 each, giving 500, 1500, 3500, 6500, 9500 and 12500. The next would fall at
// 15500, beyond the session's grace of 15000, so the lobby gives up first and clears its token.
TEST_F(LobbyRecoveryTest, RetriesBackOffUntilTheGraceRunsOut)
{
    Resumes = {MatchServerDouble::Drop};
    CreateRoom();
    LoseConnection();
    EXPECT_EQ(lobby->Status(), "RECONECTANDO");
    ASSERT_TRUE(StepUntil([&] { return lobby->Status() == "DESCONECTADO"; }, 100, 16000));

    std::vector<double> attempts;
    const std::vector<double> opened = server.OpenedAt();
    for (std::size_t i = 1; i < opened.size(); ++i) attempts.push_back(opened[i] - lostAt);
    EXPECT_EQ(attempts, (std::vector<double>{500, 1500, 3500, 6500, 9500, 12500}));
    EXPECT_EQ(clock.Now() - lostAt, OnlineLobby::DefaultGraceMs);
    EXPECT_EQ(lobby->Detail(), "NO SE RECUPERO LA SESION A TIEMPO. VUELVE A CONECTARTE.");
    EXPECT_EQ(lobby->Connection(), nullptr);
    EXPECT_EQ(lobby->ResumeToken(), "");
}

// Pings get no reply here, so the silence grows with the clock. Exactly the limit is still
// tolerated and one millisecond more is a loss, which starts a recovery only if the session came
// with a token.
TEST_F(LobbyRecoveryTest, SilenceOfMoreThanFourSecondsIsALoss)
{
    for (const std::string token : {"tok-1", ""}) {
        SCOPED_TRACE(token.empty() ? "without a resume token" : "with a resume token");
        lobby->Close();
        Settle();
        resuming.store(false);
        FirstToken = token;
        CreateRoom();
        Step(OnlineLobby::SilenceLimitMs);
        EXPECT_EQ(lobby->Status(), "EN SALA");
        Step(1);
        if (token.empty()) {
            EXPECT_EQ(lobby->Status(), "DESCONECTADO");
            EXPECT_EQ(lobby->Detail(), "SE CERRO LA CONEXION");
        } else {
            EXPECT_TRUE(lobby->Recovering());
            EXPECT_EQ(lobby->Status(), "RECONECTANDO");
        }
        EXPECT_EQ(lobby->Connection(), nullptr);
    }
}

TEST_F(LobbyRecoveryTest, ARefusedResumeStopsTheSession)
{
    struct Case {
        const char* Name;
        std::string Reply;
        std::string Detail;
    };
    // The third case has the right player and room but leaves out the resumed mark, which alone is
    // enough to refuse it. For SESSION_EXPIRED the lobby shows its own text and ignores "Vencida";
    // another error code shows the server's message.
    const Case cases[] = {
        {"another player", Session("p9", "ABCDE", "tok-2", 15000, true), SessionCheckFailed},
        {"another room", Session("p1", "ZZZZZ", "tok-2", 15000, true), SessionCheckFailed},
        {"not resumed", Session("p1", "ABCDE", "tok-2", 15000), SessionCheckFailed},
        {"expired", R"({"type":"error","code":"SESSION_EXPIRED","message":"Vencida"})",
         "SESION VENCIDA. VUELVE A CONECTARTE Y UNIRTE A UNA SALA."},
        {"another error", R"({"type":"error","code":"ROOM_GONE","message":"La sala ya no existe."})",
         "La sala ya no existe."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        lobby->Close();
        Settle();
        // The previous round left this true. Without the reset, the new connection would get only
        // the hello of Resumes and no session.
        resuming.store(false);
        ResumeReplies = {c.Reply};
        CreateRoom();
        const std::size_t resumes = server.Received("session:resume").size();
        LoseConnection();
        ResumeAndWait(resumes + 1);
        EXPECT_EQ(lobby->Status(), "DESCONECTADO");
        EXPECT_EQ(lobby->Detail(), c.Detail);
        EXPECT_EQ(lobby->Connection(), nullptr);
    }
}

// The first resume must carry the token of the original session and the second the one handed out
// by the first recovery, so a lobby that kept "tok-1" would fail on the last line.
TEST_F(LobbyRecoveryTest, EachRecoveryIsCountedInItsLine)
{
    ResumeReplies = {Session("p1", "ABCDE", "tok-2", 15000, true), RoomState("ABCDE")};
    CreateRoom();
    for (int round = 1; round <= 2; ++round) {
        LoseConnection();
        ResumeAndWait(static_cast<std::size_t>(round));
        EXPECT_EQ(lobby->Status(), "SALA RECUPERADA");
        EXPECT_EQ(lobby->RecoveredCount(), round);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ONLINE_ROOM:ABCDE", "ONLINE_RECOVERED:1", "ONLINE_RECOVERED:2"}));
    const std::vector<std::string> resumes = server.Received("session:resume");
    ASSERT_EQ(resumes.size(), 2u);
    EXPECT_EQ(resumes[0], R"({"type":"session:resume","roomCode":"ABCDE","playerId":"p1","resumeToken":"tok-1"})");
    EXPECT_EQ(resumes[1], R"({"type":"session:resume","roomCode":"ABCDE","playerId":"p1","resumeToken":"tok-2"})");
}

TEST_F(LobbyRecoveryTest, TheSameMatchResumesItsReplica)
{
    const std::string players = "[" + SnapshotPlayer("p1") + "," + SnapshotPlayer("p2") + "]";
    Created = {RoomState("ABCDE", "playing"), MatchStart(), Snapshot(1, players)};
    // The match start repeats the id and hash of the first one, which is what lets the lobby keep
    // its replica; the snapshot moves on to tick 2.
    ResumeReplies = {Session("p1", "ABCDE", "tok-2", 15000, true), MatchStart(), Snapshot(2, players)};
    lobby->Create();
    ASSERT_TRUE(PumpUntil([&] { return lobby->Match() && lobby->Match()->SnapshotsApplied == 1; }));
    // Kept to compare addresses after the recovery: the replica must be the same object, with its
    // snapshot count going on from 1 to 2.
    const OnlineMatch* replica = lobby->Match();

    LoseConnection();
    EXPECT_TRUE(lobby->Match()->Suspended);
    ResumeAndWait(1);
    EXPECT_EQ(lobby->Status(), "PARTIDA RECUPERADA");
    EXPECT_EQ(lobby->Match(), replica);
    EXPECT_FALSE(lobby->Match()->Suspended);
    EXPECT_EQ(lobby->Match()->SnapshotsApplied, 2);
    EXPECT_EQ(lines.back(), "ONLINE_RECOVERED:1");
}

} // namespace
} // namespace kitmoor::testing
