/*
 * Checks NativeMatchmakingClient through a coordinator double: what a session request looks like
 * on the wire, which bases and tokens are refused before anything is sent, and how replies are
 * judged by size, syntax, status and product. The client's HTTP side is static, so the fixture
 * swaps its own in before a test and takes it out afterwards. Tests change status and reply, call
 * Send, and then look at the result or at the request the handler kept. ValidateEndpoint is
 * covered apart from the fixture, as it needs a domain suffix and no coordinator.
 */
#include "shared/online/play/NativeMatchmakingClient.h"

#include "network/WireProtocolErrors.h"
#include "services/InProcessHttpTransport.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "support/Errors.h"
#include "support/JsonReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace kitmoor {
namespace {

// The coordinator double: one scripted reply, every request counted and kept.
class CoordinatorTest : public ::testing::Test {
protected:
    // The handler captures the fixture but is installed in static state, which outlives it.
    // TearDown must therefore run before the fixture goes away, or a later request would reach a
    // destroyed object.
    void SetUp() override
    {
        NativeMatchmakingClient::ReplaceClient(std::make_shared<HttpClient>(
            std::make_shared<InProcessHttpTransport>([this](const HttpRequest& request, const CancellationToken&) {
                ++requests;
                lastTarget = request.Target.AbsoluteUri();
                lastAuthorization = request.Headers.Get("Authorization").value_or("");
                lastBody = request.Content.value_or("");
                return InProcessHttpTransport::Reply(status, reply);
            }),
            NativeMatchmakingClient::Timeout));
    }
    void TearDown() override { NativeMatchmakingClient::ReplaceClient(nullptr); }

    // Parses the base outside the client, so the client sees a Url and judges its parts rather
    // than its text.
    JsonPtr Send(std::string_view base = "https://coordinator.test/")
    {
        const JsonPtr body = JsonReader::Parse(R"({"action":"leave"})");
        return NativeMatchmakingClient::Request(Url::Parse(base), "token-1", *body);
    }

    int status = 200;
    std::string reply = R"({"product":"vokra-spyre-native-matchmaking","playerId":"p1"})";
    // Lets a test prove that a refusal came before any traffic, which the failure text alone would
    // not show.
    std::atomic<int> requests{0};
    std::string lastTarget, lastAuthorization, lastBody;
};

std::string FailureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const InvalidDataError& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST_F(CoordinatorTest, SendsTheSessionRequestAndReturnsTheReply)
{
    const JsonPtr result = Send();
    EXPECT_EQ(result->Get("playerId")->GetString(), "p1");
    EXPECT_EQ(lastTarget, "https://coordinator.test/session");
    EXPECT_EQ(lastAuthorization, "Bearer token-1");
    EXPECT_EQ(lastBody, R"({"action":"leave"})");
}

// Each base breaks one rule: a path beyond the root, a query, plain http, user info, a fragment.
// The token must not leave for such an address, hence the check on the count.
TEST_F(CoordinatorTest, RefusesABadBaseBeforeAnyRequest)
{
    for (const char* base : {"https://coordinator.test/api/", "https://coordinator.test/?a=1",
                             "http://coordinator.test/", "https://user@coordinator.test/",
                             "https://coordinator.test/#f"}) {
        EXPECT_EQ(FailureOf([&] { Send(base); }), "Coordinador online inválido.") << base;
    }
    EXPECT_EQ(requests, 0);
}

TEST_F(CoordinatorTest, RefusesAnEmptyTokenBeforeAnyRequest)
{
    const JsonPtr body = JsonNode::Object();
    EXPECT_EQ(FailureOf([&] { NativeMatchmakingClient::Request(Url::Parse("https://c.test/"), "", *body); }),
              "Iniciá sesión con tu cuenta para jugar online.");
    EXPECT_EQ(requests, 0);
}

// An error reply gives its own "error" text if it has one and a general text if not. With status
// 200, null and an array fail with different messages, and a missing product is treated like a
// foreign one.
TEST_F(CoordinatorTest, ReplyChecks)
{
    struct Case {
        int Status;
        std::string Body;
        std::string Failure;
    };
    const Case cases[] = {
        {401, R"({"error":"Sesión vencida."})", "Sesión vencida."},
        {401, R"({})", "No se pudo completar la operación online."},
        {200, "null", "Respuesta online inválida."},
        {200, "[1]", "Expected JSON object"},
        {200, R"({"product":"other-game"})", "El coordinador pertenece a otro juego."},
        {200, R"({"playerId":"p"})", "El coordinador pertenece a otro juego."},
    };
    for (const Case& c : cases) {
        status = c.Status;
        reply = c.Body;
        EXPECT_EQ(FailureOf([&] { Send(); }), c.Failure) << c.Body.substr(0, 40);
    }
}

TEST_F(CoordinatorTest, TheCapIsExactly32768Bytes)
{
    const std::string head = R"({"product":"vokra-spyre-native-matchmaking","pad":")";
    // The 2 taken off are the closing quote and brace appended after the padding.
    reply = head + std::string(32768 - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(reply.size(), 32768u);
    EXPECT_NO_THROW(Send());
    // The extra byte goes inside the pad string, so the reply is 32769 bytes of still valid JSON
    // and only its size can get it refused.
    reply.insert(head.size(), "x");
    EXPECT_EQ(FailureOf([&] { Send(); }), "Respuesta online demasiado grande.");
}

// The body is parsed even when the status is an error, so an HTML page from a gateway surfaces as
// JsonSyntaxError and not as InvalidDataError. Callers have to handle both.
TEST_F(CoordinatorTest, ANonJsonErrorReplyIsASyntaxError)
{
    status = 502;
    reply = "<html>Bad gateway</html>";
    EXPECT_THROW(Send(), JsonSyntaxError);
}

TEST(ValidateEndpoint, Table)
{
    // This test does not use the fixture or a grant, so it sets the suffix itself. The suffix
    // starts with a dot, which is why the bare host edgegap.test is refused below.
    const ScopedMatchmakingDomainSuffix suffix(".edgegap.test");
    const struct {
        const char* Address;
        bool Valid;
    } cases[] = {
        {"wss://abc.edgegap.test:31234/play", true},
        {"wss://abc.edgegap.test/play", true},
        {"ws://abc.edgegap.test:31234/play", false},
        {"wss://abc.example.com:31234/play", false},
        {"wss://edgegap.test/play", false},
        {"wss://abc.edgegap.test:31234/play/", false},
        {"wss://abc.edgegap.test:31234/", false},
        {"wss://abc.edgegap.test:31234/play?x=1", false},
        {"wss://u@abc.edgegap.test:31234/play", false},
        {"not an address", false},
    };
    for (const auto& c : cases) {
        // A valid address comes back unchanged; nothing is normalised, and a missing port is not
        // filled in.
        if (c.Valid)
            EXPECT_EQ(NativeMatchmakingClient::ValidateEndpoint(c.Address), c.Address);
        else
            EXPECT_EQ(FailureOf([&] { NativeMatchmakingClient::ValidateEndpoint(c.Address); }),
                      "Servidor asignado inválido.")
                << c.Address;
    }
}

} // namespace
} // namespace kitmoor
