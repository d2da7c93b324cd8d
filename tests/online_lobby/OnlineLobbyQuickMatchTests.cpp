/*
 * Drives an OnlineLobby through quick match against doubles of the coordinator, the ticket service
 * and the match server. A coordinator reply either hands over an endpoint directly or grants a
 * ticket search whose assignment names the server; both lead to a room:join there, or to a
 * finished search with its reason in Detail. Lobby time is the test's clock, moved by Step and
 * StepUntil, while PumpUntil and Settle wait in real time, so clock readings can be compared
 * exactly. A responder has to be installed before the call whose request it answers.
 */
#include "network/WireProtocol.h"
#include "support/JsonReader.h"
#include "support/Tasks.h"
#include "tests/online_lobby/LobbyFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

constexpr const char* AssignedEndpoint = "wss://play.edgegap.test/play";
// Names the same host as AssignedEndpoint in the form of a ticket assignment. Its external port
// 443 is the default of wss, which is why the endpoint carries no port.
constexpr const char* AssignedServer =
    R"({"fqdn":"play.edgegap.test","ports":{"native-wss":{"protocol":"WS","external":443}}})";

// Splices its arguments into JSON text unescaped. `more` lands after the room's closing brace, as
// a sibling of "room", so it must be complete members without a leading comma; when empty, the
// comma is left out too.
std::string WithRoom(const std::string& code, const std::string& status, const std::string& more = "",
                     const std::string& visibility = "private")
{
    return CoordinatorReply(R"("playerId":"c1","room":{"visibility":")" + visibility + R"(","code":")" + code +
                            R"(","mode":"ffa","mapId":"living","fillBots":true,"status":")" + status + R"("})" +
                            (more.empty() ? "" : "," + more));
}

// A coordinated lobby signed in as "tok-1" whose ready check says yes, over the coordinator and
// ticket doubles; the assigned match server is a wss double reached as play.edgegap.test.
class LobbyQuickMatchTest : public LobbyTest {
protected:
    void SetUp() override
    {
        MakeLobby();
        lobby->CoordinatorUrl = coordinator.Base();
        lobby->AccessToken = [] { return std::optional<std::string>("tok-1"); };
        lobby->Ready = [] { return true; };
        lobby->TicketHttp = tickets.Client();
        // Ticket waits become 5 ms of real time whatever duration is asked for, so ticket polling
        // goes on while the lobby's clock stands still. The token is passed along so that a
        // cancelled search can end its wait.
        lobby->TicketTiming.Wait = [](std::chrono::milliseconds, const CancellationToken& cancel) {
            Tasks::Delay(std::chrono::milliseconds(5), cancel);
        };
        RouteAssignedServer(server);
        // The room state repeats the code of the join it answers, so a lobby that joins any code
        // gets a matching room. Other messages, pings included, get no reply.
        server.SetReplies([](int, const JsonNode& message) {
            if (WireProtocol::S(&message, "type", "") != "room:join") return std::vector<std::string>();
            return std::vector<std::string>{RoomState(WireProtocol::S(&message, "code", ""))};
        });
    }

    // Answers "quick" with the reply and everything else without a room.
    void AnswerQuick(const std::string& reply)
    {
        coordinator.SetResponder([reply](const JsonNode& body) {
            if (WireProtocol::S(&body, "action", "") == "quick") return CoordinatorDouble::Answer{200, reply};
            return CoordinatorDouble::Answer{200, CoordinatorReply(R"("playerId":"c1")")};
        });
    }

    // Waits until no coordinator request is in flight.
    void SettleRequests()
    {
        ASSERT_TRUE(PumpUntil([&] { return !lobby->Busy(); }));
        Settle();
    }

    // The base fixture is constructed before these members, so its clock and its certificate
    // method can be used in their initializers.
    CoordinatorDouble coordinator{clock};
    TicketsDouble tickets;
    MatchServerDouble server{clock, AssignedServerCertificate()};
};

// Hold keeps the first poll in flight, so the second poll and the create both arrive while the
// lobby is busy. The poll is discarded, the create is kept and goes out after the release, which
// leaves exactly "poll", "create".
TEST_F(LobbyQuickMatchTest, APollDuringARequestIsDroppedAndACreateWaitsForTheReply)
{
    coordinator.Hold();
    lobby->Open();
    EXPECT_EQ(lobby->Status(), "ELEGÍ CÓMO JUGAR");
    lobby->Pump();
    ASSERT_TRUE(coordinator.WaitForActions(1));
    lobby->CoordinatorRequest("poll");
    lobby->Create();
    coordinator.Release();
    ASSERT_TRUE(PumpUntil([&] { return coordinator.Actions().size() == 2 && !lobby->Busy(); }));
    Settle();
    EXPECT_EQ(coordinator.Actions(), (std::vector<std::string>{"poll", "create"}));
    EXPECT_EQ(coordinator.Authorizations().back(), "Bearer tok-1");

    // The clock has not moved since the create's reply, so the two steps probe the exact edge:
    // nothing at one millisecond short of the interval, a poll once it is complete.
    Step(OnlineLobby::PollAfterReplyMs - 1);
    EXPECT_EQ(coordinator.Actions().size(), 2u);
    Step(1);
    ASSERT_TRUE(coordinator.WaitForActions(3));
    EXPECT_EQ(coordinator.Actions().back(), "poll");
}

TEST_F(LobbyQuickMatchTest, APublicRoomTurnsQuickMatchOnOnce)
{
    coordinator.SetResponder([](const JsonNode&) {
        return CoordinatorDouble::Answer{200, WithRoom("PUBLI", "searching", "", "public")};
    });
    lobby->Open();
    EXPECT_EQ(lobby->ScreenCode, 15);
    ASSERT_TRUE(PumpUntil([&] { return lobby->QuickMatchOn(); }));
    EXPECT_EQ(lobby->ScreenCode, 20);
    EXPECT_EQ(lobby->Status(), "BUSCANDO PILOTOS EN EDGEGAP…");
    EXPECT_EQ(lobby->RoomCode, "PUBLI");
    // Serves as a marker: the first public reply set the screen to 20, and a second reply that
    // switched quick match on again would overwrite this 0.
    lobby->ScreenCode = 0;
    Step(OnlineLobby::PollAfterReplyMs);
    ASSERT_TRUE(coordinator.WaitForActions(2));
    SettleRequests();
    EXPECT_EQ(lobby->ScreenCode, 0);
    EXPECT_TRUE(lobby->QuickMatchOn());
}

// Only "quick" is answered with a room here, so the poll that follows brings a reply without one.
// The running search must then end and its ticket be deleted at the service.
TEST_F(LobbyQuickMatchTest, AReplyWithoutARoomCancelsTheSearch)
{
    AnswerQuick(WithRoom("QUICK", "ticketing", R"("edgegap":)" + TicketsDouble::Grant()));
    lobby->Open();
    lobby->QuickMatch();
    ASSERT_TRUE(PumpUntil([&] { return lobby->Searching(); }));
    // Once the ticket has been read back, it exists at the service and the search knows its id, so
    // the cancellation has something to delete.
    ASSERT_TRUE(tickets.WaitForRequest("GET /tickets/ticket-100"));
    Step(OnlineLobby::PollAfterReplyMs);
    ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "BÚSQUEDA FINALIZADA"; })) << lobby->Status();
    EXPECT_EQ(lobby->Detail(), "Búsqueda cancelada.");
    EXPECT_TRUE(lobby->SearchFinished());
    EXPECT_FALSE(lobby->CoordinatorActive());
    EXPECT_TRUE(tickets.WaitForRequest("DELETE /tickets/ticket-100"));
}

TEST_F(LobbyQuickMatchTest, AnEndpointConnectsAtOnceAndJoinsTheRepliedRoom)
{
    AnswerQuick(WithRoom("QWERT", "assigned", R"("endpoint":")" + std::string(AssignedEndpoint) + R"(")"));
    lobby->Open();
    lobby->QuickMatch();
    ASSERT_TRUE(PumpUntil([&] { return lobby->ServerAssigned(); }));
    EXPECT_NE(lobby->Connection(), nullptr);
    EXPECT_EQ(lobby->Status(), "CONECTANDO");
    EXPECT_EQ(lobby->ServerUrl, AssignedEndpoint);
    ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "EN SALA"; })) << lobby->Status() << " | " << lobby->Detail();
    Step(OnlineLobby::PingIntervalMs);

    const std::vector<std::string> joins = server.Received("room:join");
    ASSERT_EQ(joins.size(), 1u);
    const JsonPtr join = JsonReader::Parse(joins[0]);
    EXPECT_EQ(WireProtocol::S(join.get(), "code", ""), "QWERT");
    // The fallback differs from the expected text, so a join that lacks "ticketId" fails here; a
    // directly given endpoint must send the member, empty.
    EXPECT_EQ(WireProtocol::S(join.get(), "ticketId", "(none)"), "");
    EXPECT_EQ(server.Upgrades().at(0).Headers.at("authorization"), "Bearer tok-1");
}

// The coordinator's room is "QUICK", yet the join must carry "MATCH" and the ticket's id: after a
// ticket search the lobby does not join the coordinator's code, unlike with a direct endpoint.
TEST_F(LobbyQuickMatchTest, ASearchAssignmentJoinsTheMatchRoomWithItsTicket)
{
    tickets.SetTicket("ticket-77", "HOST_ASSIGNED", AssignedServer);
    AnswerQuick(WithRoom("QUICK", "ticketing", R"("edgegap":)" + TicketsDouble::Grant()));
    lobby->Open();
    lobby->QuickMatch();
    ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "EN SALA"; })) << lobby->Status() << " | " << lobby->Detail();
    EXPECT_EQ(lobby->TicketId(), "ticket-77");
    const std::vector<std::string> joins = server.Received("room:join");
    ASSERT_EQ(joins.size(), 1u);
    const JsonPtr join = JsonReader::Parse(joins[0]);
    EXPECT_EQ(WireProtocol::S(join.get(), "code", ""), "MATCH");
    EXPECT_EQ(WireProtocol::S(join.get(), "ticketId", ""), "ticket-77");
}

// The server drops each connection as it opens, so the lobby keeps retrying until the deadline,
// which differs between a direct endpoint and a ticket search. Both cases share one lobby and one
// server, so each round first closes the lobby and lets its requests end.
TEST_F(LobbyQuickMatchTest, ARefusingServerIsRetriedUntilItsDeadline)
{
    struct Case {
        const char* Name;
        bool Search;
        double Deadline;
    };
    const Case cases[] = {{"endpoint", false, OnlineLobby::EndpointDeadlineMs},
                          {"ticket search", true, OnlineLobby::SearchDeadlineMs}};
    server.SetOpen([](int) { return std::vector<std::string>{MatchServerDouble::Drop}; });
    // The server's list of openings grows over both cases; this index marks where the current
    // case's attempts begin.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        lobby->Close();
        SettleRequests();
        tickets.SetTicket("ticket-78", "HOST_ASSIGNED", AssignedServer);
        AnswerQuick(c.Search ? WithRoom("QUICK", "ticketing", R"("edgegap":)" + TicketsDouble::Grant())
                             : WithRoom("QWERT", "assigned", R"("endpoint":")" + std::string(AssignedEndpoint) + R"(")"));
        lobby->Open();
        lobby->QuickMatch();
        ASSERT_TRUE(PumpUntil([&] { return lobby->ServerAssigned(); }));
        // Pumping leaves the clock alone, so this is the exact lobby time of the assignment, and
        // the origin for the deadline and the attempts below.
        const double assignedAt = clock.Now();
        Settle();
        EXPECT_EQ(lobby->Status(), "PREPARANDO EL SERVIDOR…");
        // The equality below needs the deadline to fall on a multiple of the 250 ms increment; a
        // coarser step could overshoot it. The extra 1000 ms lets a late expiry show up as a wrong
        // time instead of a timeout.
        ASSERT_TRUE(StepUntil([&] { return lobby->Status() == "CONEXIÓN AGOTADA"; }, 250, c.Deadline + 1000));
        EXPECT_EQ(clock.Now() - assignedAt, c.Deadline);
        EXPECT_EQ(lobby->Detail(), "El servidor no terminó de iniciar. Volvé a buscar desde Online.");
        EXPECT_TRUE(lobby->SearchFinished());

        const std::vector<double> opened = server.OpenedAt();
        std::vector<double> expected;
        // The first attempt comes at 0, in the same instant as the assignment, then one per retry
        // interval. The strict comparison means that no attempt is made at the deadline itself.
        for (double at = 0; at < c.Deadline; at += OnlineLobby::ConnectRetryMs) expected.push_back(at);
        std::vector<double> attempts;
        for (std::size_t i = before; i < opened.size(); ++i) attempts.push_back(opened[i] - assignedAt);
        EXPECT_EQ(attempts, expected);
        before = opened.size();
    }
}

// An error text that can be read from the reply is shown to the player as it is, while a body that
// is not JSON gives the lobby's general message. Both end the search.
TEST_F(LobbyQuickMatchTest, AFailedQuickRequestWithoutARoomEndsTheSearch)
{
    struct Case {
        const char* Name;
        CoordinatorDouble::Answer Answer;
        std::string Detail;
    };
    const Case cases[] = {
        {"a refusal", {503, R"({"error":"Sin cupo por ahora."})"}, "Sin cupo por ahora."},
        {"a reply that does not parse", {502, "<html>Bad gateway</html>"},
         "Online temporalmente no disponible. Volvé a intentar más tarde."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        lobby->Close();
        SettleRequests();
        // The answer is copied because the coordinator keeps this function after `cases` has gone
        // out of scope. It must be set after SettleRequests, or the leave sent by Close could
        // receive it.
        coordinator.SetResponder([answer = c.Answer](const JsonNode&) { return answer; });
        lobby->Open();
        lobby->QuickMatch();
        ASSERT_TRUE(PumpUntil([&] { return lobby->Status() == "BÚSQUEDA FINALIZADA"; })) << lobby->Status();
        EXPECT_EQ(lobby->Detail(), c.Detail);
        EXPECT_TRUE(lobby->SearchFinished());
        EXPECT_FALSE(lobby->CoordinatorActive());
    }
}

TEST_F(LobbyQuickMatchTest, WithoutAReadyCheckNothingIsPolled)
{
    lobby->Ready = nullptr;
    lobby->Open();
    EXPECT_EQ(lobby->Status(), "ELEGÍ CÓMO JUGAR");
    // The predicate is never true, so this runs the full 10000 ms in 20 steps and its false result
    // is expected.
    StepUntil([] { return false; }, 500, 10000);
    EXPECT_TRUE(coordinator.Actions().empty());
}

// An empty string counts as no token even though the optional holds a value. Requests add up over
// the rounds: the first goes from 0 to 1 with "leave", the second stays at 1.
TEST_F(LobbyQuickMatchTest, TheLeaveGoesOnlyWithAToken)
{
    for (const std::string token : {"tok-1", ""}) {
        SCOPED_TRACE(token.empty() ? "no token" : "a token");
        lobby->AccessToken = [token] { return std::optional<std::string>(token); };
        const std::size_t before = coordinator.Actions().size();
        lobby->Close();
        SettleRequests();
        const std::vector<std::string> actions = coordinator.Actions();
        EXPECT_EQ(actions.size(), before + (token.empty() ? 0 : 1));
        if (!token.empty()) {
            EXPECT_EQ(actions.back(), "leave");
        }
    }
}

} // namespace
} // namespace kitmoor::testing
