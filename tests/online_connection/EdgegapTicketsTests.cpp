/*
 * Drives EdgegapTickets against a scripted HTTP double: the checks on a grant, the retries and
 * status texts of Request, the ticket that Find creates, polls and deletes, and the parsing of an
 * assignment. The fixture's handler answers DELETE with a status of its own and everything else
 * from a queue of replies, and it records the request lines, so tests compare traffic as well as
 * results. Pauses go to a fake delay that moves the fixture's clock, which lets backoffs and
 * deadlines pass without real waiting. A test has to fill the replies before it sends anything but
 * a DELETE.
 */
#include "shared/online/play/EdgegapTickets.h"

#include "services/InProcessHttpTransport.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "support/Errors.h"
#include "support/JsonReader.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// The smallest shape the grant checks accept, with an https root URL under the suffix the fixture
// installs, a token and a profile that starts with "native-". The extra member x does not get it
// refused.
constexpr const char* Grant =
    R"({"url":"https://mm.edgegap.test/","token":"limited-token","body":{"profile":"native-quick","x":1}})";

// Turns only InvalidDataError into text. Another exception type escapes and fails the test, so a
// wrong type cannot pass for the right message, and a run that throws nothing yields a text that
// matches no expected failure.
std::string FailureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const InvalidDataError& error) {
        return error.what();
    }
    return "(no failure)";
}

// The ticket service double: scripted replies in order (the last one repeats), every request
// kept; the delay advances a clock of its own.
class TicketsTest : public ::testing::Test {
protected:
    struct Reply {
        int Status;
        std::string Body;
    };

    // The handler captures this and uses members declared after http. That works because it runs
    // when a request is sent, by which time the whole fixture has been constructed.
    TicketsTest()
        : http(std::make_shared<HttpClient>(
              std::make_shared<InProcessHttpTransport>([this](const HttpRequest& request, const CancellationToken&) {
                  std::lock_guard lock(mutex);
                  seen.push_back(request.Method + " " + request.Target.PathAndQuery());
                  authorization = request.Headers.Get("Authorization").value_or("");
                  // Answered before the queue is touched, so a cleanup DELETE does not use up a
                  // reply meant for a GET or POST.
                  if (request.Method == "DELETE") return InProcessHttpTransport::Reply(deleteStatus);
                  // The last reply is copied and stays in the queue, so a single entry can serve a
                  // whole polling loop. With an empty queue front() would be undefined behaviour.
                  const Reply reply = replies.size() > 1 ? Pop() : replies.front();
                  return InProcessHttpTransport::Reply(reply.Status, reply.Body);
              }),
              EdgegapTickets::RequestTimeout))
    {
    }

    // Runs with the mutex already held by the handler. It copies the front before removing it,
    // because a reference would dangle after pop_front.
    Reply Pop()
    {
        Reply reply = replies.front();
        replies.pop_front();
        return reply;
    }

    // The delay and clock given to the result point back into this fixture, so it must not outlive
    // the test. Building it already runs the grant checks, which is why GrantChecks needs no
    // request.
    EdgegapTickets Tickets(const char* grant = Grant)
    {
        return EdgegapTickets(*JsonReader::Parse(grant), http,
                              {[this](std::chrono::milliseconds pause, const CancellationToken& cancel) {
                                   // Checked first, so that a cancelled wait neither appears in
                                   // waits nor moves the clock.
                                   cancel.ThrowIfCancellationRequested();
                                   waits.push_back(pause.count());
                                   now += pause;
                               },
                               [this] { return now; }});
    }

    // The test hosts end in .edgegap.test, and this makes that the accepted matchmaking domain
    // while a test of this fixture runs.
    const ScopedMatchmakingDomainSuffix suffix{".edgegap.test"};
    std::mutex mutex;
    std::shared_ptr<HttpClient> http;
    std::deque<Reply> replies;
    int deleteStatus = 204;
    std::vector<std::string> seen;
    std::string authorization;
    // The requested pauses in milliseconds, in order.
    std::vector<long long> waits;
    std::chrono::steady_clock::time_point now{};
};

// Each row spoils one part of a grant. The token rows work as a pair: seven characters are too
// few, while "12345678\n" is long enough, since JSON decodes the escape to a ninth character, so
// there it is the newline that gets it refused.
TEST_F(TicketsTest, GrantChecks)
{
    const struct {
        const char* Grant;
        const char* Failure;
    } cases[] = {
        {R"({"token":"limited-token","body":{"profile":"native-q"}})", "Falta configurar Edgegap Matchmaker."},
        {R"({"url":"","token":"limited-token","body":{"profile":"native-q"}})", "Falta configurar Edgegap Matchmaker."},
        {R"({"url":"https://mm.edgegap.test:8443/","token":"limited-token","body":{"profile":"native-q"}})",
         "URL de Edgegap Matchmaker inválida."},
        {R"({"url":"https://mm.edgegap.test/v1/","token":"limited-token","body":{"profile":"native-q"}})",
         "URL de Edgegap Matchmaker inválida."},
        {R"({"url":"https://mm.example.com/","token":"limited-token","body":{"profile":"native-q"}})",
         "URL de Edgegap Matchmaker inválida."},
        {R"({"url":"http://mm.edgegap.test/","token":"limited-token","body":{"profile":"native-q"}})",
         "URL de Edgegap Matchmaker inválida."},
        {R"({"url":"https://mm.edgegap.test/","token":"1234567","body":{"profile":"native-q"}})",
         "Falta el token limitado de Edgegap Matchmaker."},
        {R"({"url":"https://mm.edgegap.test/","token":"12345678\n","body":{"profile":"native-q"}})",
         "Falta el token limitado de Edgegap Matchmaker."},
        {R"({"url":"https://mm.edgegap.test/","token":"limited-token"})", "Faltan los datos de búsqueda."},
        {R"({"url":"https://mm.edgegap.test/","token":"limited-token","body":{"profile":"quick"}})",
         "Perfil de otro juego."},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureOf([&] { Tickets(c.Grant); }), c.Failure) << c.Grant;
    // The lower edges that still pass: a token of exactly eight characters and a profile with
    // nothing after its prefix.
    EXPECT_NO_THROW(Tickets(R"({"url":"https://mm.edgegap.test/","token":"12345678","body":{"profile":"native-"}})"));
}

// The lone 429 repeats, so the request is tried five times with a pause between tries: 500 + 1000
// + 2000 + 4000 = 7500 ms on the fake clock. No pause follows the fifth try, which reports the
// failure.
TEST_F(TicketsTest, FiveTooManyRequestsWaitFourTimesThenFail)
{
    replies = {{429, ""}};
    const EdgegapTickets tickets = Tickets();
    EXPECT_EQ(FailureOf([&] { tickets.Request("GET", "tickets/abcdef", nullptr); }),
              "Hay muchas búsquedas en este momento. Esperá unos segundos y volvé a intentar.");
    EXPECT_EQ(waits, (std::vector<long long>{500, 1000, 2000, 4000}));
    EXPECT_EQ(seen.size(), 5u);
    // The token travels bare, without a scheme such as Bearer in front of it.
    EXPECT_EQ(authorization, "limited-token");
}

// 403 keeps its code in the text, while 404, 410 and 503 share one message. The last two replies
// have status 200 and are valid JSON, so their failures come from the body alone.
TEST_F(TicketsTest, StatusTexts)
{
    const struct {
        int Status;
        const char* Failure;
    } cases[] = {
        {403, "No se pudo iniciar la búsqueda online (código 403). Volvé a intentar más tarde."},
        {404, "Online temporalmente no disponible. Volvé a intentar más tarde."},
        {410, "Online temporalmente no disponible. Volvé a intentar más tarde."},
        {503, "Online temporalmente no disponible. Volvé a intentar más tarde."},
    };
    const EdgegapTickets tickets = Tickets();
    for (const auto& c : cases) {
        replies = {{c.Status, "{}"}};
        EXPECT_EQ(FailureOf([&] { tickets.Request("GET", "tickets/abcdef", nullptr); }), c.Failure);
    }
    replies = {{200, "[]"}};
    EXPECT_EQ(FailureOf([&] { tickets.Request("GET", "tickets/abcdef", nullptr); }), "Respuesta de Edgegap inválida.");
    // The wrapper adds 9 bytes to the padding, which makes a reply of 65545 bytes.
    replies = {{200, "{\"id\":\"" + std::string(65536, 'a') + "\"}"}};
    EXPECT_EQ(FailureOf([&] { tickets.Request("GET", "tickets/abcdef", nullptr); }),
              "Respuesta de Edgegap demasiado grande.");
}

// A ticket that is already gone or finished counts as deleted: 404, 409 and 410 give the same
// empty object as 204, although a GET fails on 404 and 410. The reply queue can stay empty because
// DELETE does not read it.
TEST_F(TicketsTest, AFinishedDeleteIsDone)
{
    const EdgegapTickets tickets = Tickets();
    for (const int status : {404, 409, 410, 204}) {
        deleteStatus = status;
        EXPECT_EQ(tickets.Request("DELETE", "tickets/abcdef", nullptr)->Count(), 0u) << status;
    }
}

TEST_F(TicketsTest, FindReturnsTheAssignmentAndKeepsTheTicket)
{
    replies = {{200, R"({"id":"ticket-1","status":"SEARCHING"})"},
               {200, R"({"id":"ticket-1","status":"MATCH_FOUND"})"},
               {200, R"({"id":"ticket-1","status":"HOST_ASSIGNED","request_id":"r9","assignment":{
                   "fqdn":"abc.edgegap.test","ports":{"native-wss":{"protocol":"ws","external":31234}}}})"}};
    std::vector<std::string> progress;
    const EdgegapAssignment found = Tickets().Find([&](const std::string& text) { progress.push_back(text); });
    EXPECT_EQ(found, (EdgegapAssignment{"ticket-1", "wss://abc.edgegap.test:31234/play", "r9"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /tickets", "GET /tickets/ticket-1", "GET /tickets/ticket-1"}));
    // The searching text arrives twice in a row, so a progress callback must accept repeats.
    EXPECT_EQ(progress, (std::vector<std::string>{"BUSCANDO PILOTOS EN EDGEGAP…", "BUSCANDO PILOTOS EN EDGEGAP…",
                                                  "PARTIDA ENCONTRADA · PREPARANDO SERVIDOR…"}));
}

// The one reply has neither status nor assignment, so polling goes on until the deadline. Only the
// pauses move the clock, which makes the number of waits exact; a change to the pause or the
// deadline shows up here.
TEST_F(TicketsTest, SearchingUntilTheDeadlineDeletesTheTicket)
{
    replies = {{200, R"({"id":"ticket-1"})"}};
    EXPECT_EQ(FailureOf([&] { Tickets().Find({}); }),
              "Online temporalmente no disponible. Volvé a intentar más tarde.");
    EXPECT_EQ(waits.size(), 80u);
    EXPECT_EQ(seen.back(), "DELETE /tickets/ticket-1");
}

// Whatever ends the search, the ticket deleted is the one the POST created. In the first row the
// poll names ticket-2, yet the DELETE still goes to ticket-1.
TEST_F(TicketsTest, AnotherTicketOrAnEndedSearchDeletesTheTicket)
{
    const struct {
        const char* Second;
        const char* Failure;
    } cases[] = {
        {R"({"id":"ticket-2"})", "Edgegap devolvió otro ticket."},
        {R"({"id":"ticket-1","status":"CANCELLED"})",
         "La búsqueda de Edgegap terminó sin asignación. Volvé a buscar una partida."},
        {R"({"id":"ticket-1","status":"FAILED"})",
         "La búsqueda de Edgegap terminó sin asignación. Volvé a buscar una partida."},
    };
    for (const auto& c : cases) {
        seen.clear();
        replies = {{200, R"({"id":"ticket-1"})"}, {200, c.Second}};
        // The cleanup itself meets a 404, and the original failure must still be the one that
        // reaches the caller.
        deleteStatus = 404;
        EXPECT_EQ(FailureOf([&] { Tickets().Find({}); }), c.Failure);
        EXPECT_EQ(seen.back(), "DELETE /tickets/ticket-1") << c.Second;
    }
}

// The delay cancels the caller's token and throws during the first pause. Find has to let
// OperationCanceled through unchanged and still delete the ticket, so the DELETE must go out
// although the caller's token is already cancelled.
TEST_F(TicketsTest, TheCallersCancellationPassesThrough)
{
    CancellationSource cancel;
    replies = {{200, R"({"id":"ticket-1"})"}};
    const EdgegapTickets tickets(*JsonReader::Parse(Grant), http,
                                 {[&](std::chrono::milliseconds, const CancellationToken&) {
                                      cancel.Cancel();
                                      throw OperationCanceled();
                                  },
                                  {}});
    EXPECT_THROW(tickets.Find({}, cancel.Token()), OperationCanceled);
    EXPECT_EQ(seen.back(), "DELETE /tickets/ticket-1");
}

// Result holds either the endpoint or the failure text. A link may stand in for fqdn and external
// port; a bare "a.edgegap.test:4000" gains the wss scheme and the /play path. When both spellings
// of the TLS flag are present, a false tls_upgrade outweighs a true tlsUpgrade. The row with id
// "t1" also has an empty assignment, and the bad ticket is what gets reported.
TEST_F(TicketsTest, AssignmentTable)
{
    const struct {
        const char* Reply;
        const char* Result;
    } cases[] = {
        {R"({"id":"ticket-1","assignment":{"fqdn":"a.edgegap.test","ports":{"native-wss":{"protocol":"WebSocket","external":31234}}}})",
         "wss://a.edgegap.test:31234/play"},
        {R"({"id":"ticket-1","assignment":{"ports":{"native-wss":{"protocol":"ws","tlsUpgrade":true,"link":"a.edgegap.test:4000"}}}})",
         "wss://a.edgegap.test:4000/play"},
        {R"({"id":"ticket-1","assignment":{"ports":{"native-wss":{"protocol":"wss","link":"wss://a.edgegap.test:4000/play"}}}})",
         "wss://a.edgegap.test:4000/play"},
        {R"({"id":"ticket-1","assignment":{"ports":{"native-wss":{"protocol":"ws","tls_upgrade":false,"tlsUpgrade":true}}}})",
         "El puerto de Edgegap requiere WS con TLS Upgrade."},
        {R"({"id":"ticket-1","assignment":{"ports":{"native-wss":{"protocol":"tcp"}}}})",
         "El puerto de Edgegap requiere WS con TLS Upgrade."},
        {R"({"id":"ticket-1","assignment":{"ports":{}}})", "Falta el puerto native-wss."},
        {R"({"id":"ticket-1"})", "Falta el servidor asignado."},
        {R"({"id":"t1","assignment":{}})", "Ticket de Edgegap inválido."},
        {R"({"id":"ticket-1","assignment":{"ports":{"native-wss":{"protocol":"ws","link":"https://a.edgegap.test:4000/x"}}}})",
         "Dirección de servidor inválida."},
        {R"({"id":"ticket-1","assignment":{"ports":{"native-wss":{"protocol":"ws","link":"https://a.example.com:4000/"}}}})",
         "Servidor asignado inválido."},
    };
    for (const auto& c : cases) {
        std::string result;
        try {
            result = EdgegapTickets::ParseAssignment(*JsonReader::Parse(c.Reply)).Endpoint;
        } catch (const InvalidDataError& error) {
            result = error.what();
        }
        EXPECT_EQ(result, c.Result) << c.Reply;
    }
}

} // namespace
} // namespace kitmoor
