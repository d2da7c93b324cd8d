/*
 * Drives the client's Steam sign-in and account linking against a backend held in the same
 * process. The Storefront fixture hooks the fake service: requests to the coordinator's host are
 * recorded in exchanges_ and answered by answer_, and the rest falls through to the simulated
 * service. A test shapes the reply through answer_, calls the client, then checks the recorded
 * requests, the client's session and the backend's store. The recorded requests matter as much as
 * the errors, since several refusals must happen before anything is sent.
 */
#include "services/ISteamIdentity.h"
#include "services/NativeServiceClient.h"

#include "tests/services/FakeBackend.h"
#include "tests/services/NativeServiceClientTestAccess.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

using Access = NativeServiceClientTestAccess;
using testing::FakeBackend;
using testing::MessageOf;

constexpr const char* SteamId = "76561198000000001";
constexpr const char* Account = "5d9c1b7e-2f3a-4c6d-8e9f-0a1b2c3d4e5f";

// The defaults pass the client's checks: 32 hexadecimal characters, the shortest length it
// accepts, and a nonzero application number. The mixed case lets the body comparisons show that
// the text is sent unchanged.
SteamWebTicket Ticket(std::string hex = "14000000AbCdEf0123456789abcdef01", std::uint32_t appId = 480)
{
    SteamWebTicket ticket;
    ticket.AppId = appId;
    ticket.Ticket = std::move(hex);
    ticket.SteamId = SteamId;
    return ticket;
}

HttpResponse JsonAnswer(int status, std::string json)
{
    return InProcessHttpTransport::JsonReply(status, std::move(json));
}

// The arguments are pasted into the JSON unescaped, so they must hold no quotes or backslashes.
// Replacing one of them spoils one property of an otherwise good login reply.
std::string LoginReply(std::string userId = Account, std::string refresh = "steam-refresh", std::string steamId = SteamId)
{
    return R"({"steamId":")" + steamId + R"(","access_token":"steam-access","refresh_token":")" + refresh +
           R"(","expires_in":3600,"user":{"id":")" + userId + R"(","email":"jugador@kitmoor.test"}})";
}

// The online coordinator beside the simulated backend: it answers "auth/steam" and keeps what came.
class Storefront : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake service signs in as the same account that the Steam replies name. The link test
        // relies on this: its password sign-in must yield the id that the confirming reply
        // carries.
        backend_.Service->UserId = Account;
        backend_.Service->Intercept = [this](const HttpRequest& request,
                                             const CancellationToken&) -> std::optional<HttpResponse> {
            // An empty result hands the request back to the fake service, which is how password
            // sign-in and renewal keep working beside the coordinator.
            if (request.Target.Host() != "coordinator.kitmoor.test") return std::nullopt;
            EXPECT_EQ(request.Target.PathAndQuery(), "/auth/steam");
            // Recorded before the answer is built, so refused exchanges count as well. A request
            // without a body is kept as empty text.
            exchanges_.push_back({request.Headers, request.Content.value_or("")});
            // answer_ is looked up on each request, so a test can assign a new reply between two
            // calls on the same client.
            return answer_(request);
        };
    }

    struct Exchange {
        HttpHeaders Headers;
        std::string Body;
    };

    NativeServiceClient& client() { return *backend_.Client; }

    // The address makes the client see a configured coordinator. Its host must match the one
    // compared in SetUp, or the exchanges would bypass the recording.
    FakeBackend backend_{true, Url::Parse("https://coordinator.kitmoor.test/")};
    std::function<HttpResponse(const HttpRequest&)> answer_ = [](const HttpRequest&) { return JsonAnswer(200, LoginReply()); };
    std::vector<Exchange> exchanges_;
};

// Pins the ticket rules from both sides: 32 to 5120 characters, an even count, hexadecimal digits
// only and a nonzero application. The 33-character row lies inside the length range, so only its
// odd count can refuse it; the row ending in "g" is exactly 32 long, so only that letter can.
TEST_F(Storefront, MalformedTicketsAreRefusedBeforeAnyRequest)
{
    struct Case {
        const char* Name;
        SteamWebTicket Ticket;
        bool Sent;
    };
    const Case cases[] = {
        {"31 characters", Ticket(std::string(31, 'a')), false},
        {"5121 characters", Ticket(std::string(5121, 'a')), false},
        {"odd length", Ticket(std::string(33, 'a')), false},
        {"not hexadecimal", Ticket(std::string(31, 'a') + "g"), false},
        {"no application", Ticket(std::string(32, 'a'), 0), false},
        {"32 mixed-case characters", Ticket("0123456789abcdefABCDEF0123456789"), true},
        {"5120 characters", Ticket(std::string(5120, 'F')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows share one fixture. Without this, the second accepted ticket would find two
        // recorded exchanges instead of one.
        exchanges_.clear();
        if (c.Sent) {
            EXPECT_NO_THROW(client().SteamExchange(c.Ticket, false));
            ASSERT_EQ(exchanges_.size(), 1u);
        } else {
            EXPECT_EQ(MessageOf<IoError>([&] { client().SteamExchange(c.Ticket, false); }),
                      "Steam devolvió una credencial inválida.");
            EXPECT_TRUE(exchanges_.empty());
        }
    }
}

TEST_F(Storefront, LoginAndLinkRequestsDifferOnlyInActionAndBearer)
{
    client().SteamExchange(Ticket(), false);
    // Installs a session without a request, and only after the login exchange, so the first
    // recorded request has no token to carry and the second has one.
    client().AcceptSession(*JsonReader::Parse(R"({"access_token":"plum-amber","user":{"id":"u1"}})"));
    // A link reply brings no session fields. SteamExchange accepts it because the steamId equals
    // the one in the ticket.
    answer_ = [](const HttpRequest&) { return JsonAnswer(200, R"({"steamId":"76561198000000001"})"); };
    client().SteamExchange(Ticket(), true);
    ASSERT_EQ(exchanges_.size(), 2u);
    EXPECT_EQ(exchanges_[0].Body, R"({"appId":480,"ticket":"14000000AbCdEf0123456789abcdef01","action":"login"})");
    EXPECT_EQ(exchanges_[1].Body, R"({"appId":480,"ticket":"14000000AbCdEf0123456789abcdef01","action":"link"})");
    EXPECT_EQ(exchanges_[0].Headers.Get("Authorization"), std::nullopt);
    EXPECT_EQ(exchanges_[1].Headers.Get("Authorization"), "Bearer plum-amber");
    for (const Exchange& exchange : exchanges_) {
        EXPECT_EQ(exchange.Headers.Get("apikey"), std::string(FakeService::PublishableKey));
        EXPECT_EQ(exchange.Headers.Get("Content-Type"), "application/json; charset=utf-8");
    }
}

// The sentence follows the "error" code rather than the status alone: 401 leads to two different
// sentences. An unknown code, a code that is not text and a body that is not JSON share the
// general sentence. With status 200 the reply's steamId is compared with the ticket's, and a
// missing one counts as another account.
TEST_F(Storefront, RefusalsAndOddRepliesMapToTheirSentences)
{
    struct Case {
        int Status;
        std::string Body;
        const char* Message;
    };
    const Case cases[] = {
        {403, R"({"error":"wrong_app"})", "El acceso con Steam todavía no está habilitado para esta versión."},
        {503, R"({"error":"steam_not_configured"})", "El acceso con Steam todavía no está habilitado para esta versión."},
        {401, R"({"error":"ticket_used"})", "La credencial de Steam venció. Volvé a intentar."},
        {401, R"({"error":"steam_rejected"})", "La credencial de Steam venció. Volvé a intentar."},
        {429, R"({"error":"rate_limited"})", "Esperá un minuto antes de volver a intentar con Steam."},
        {409, R"({"error":"identity_in_use"})", "Esa cuenta ya está vinculada. No se pueden combinar dos cuentas automáticamente."},
        {401, R"({"error":"sign_in_required"})", "Iniciá sesión en la cuenta que querés conservar."},
        {400, R"({"error":"something_new"})", "No se pudo conectar tu cuenta de Steam. Volvé a intentar."},
        {400, R"({"error":7})", "No se pudo conectar tu cuenta de Steam. Volvé a intentar."},
        {502, "Bad gateway", "No se pudo conectar tu cuenta de Steam. Volvé a intentar."},
        {200, "null", "Respuesta de Steam inválida."},
        {200, LoginReply(Account, "r", "76561198000000002"), "Steam respondió para otra cuenta."},
        {200, R"({"access_token":"a"})", "Steam respondió para otra cuenta."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        // Holds the row by reference, so it is valid only during this pass; the next pass, or the
        // assignment after the loop, replaces it before another request is made.
        answer_ = [&](const HttpRequest&) { return JsonAnswer(c.Status, c.Body); };
        EXPECT_EQ(MessageOf<IoError>([&] { client().SteamExchange(Ticket(), false); }), c.Message);
    }
    // Unreadable text is treated by status: under 502 it gave the general IoError sentence, under
    // 200 it surfaces as InvalidDataError.
    answer_ = [](const HttpRequest&) { return JsonAnswer(200, "<html>"); };
    EXPECT_THROW(client().SteamExchange(Ticket(), false), InvalidDataError);
}

TEST_F(Storefront, NeedsACoordinator)
{
    // Built without a coordinator address. The ticket is a good one, so the missing setting is the
    // only ground for refusal at both entry points.
    FakeBackend without;
    EXPECT_EQ(MessageOf<IoError>([&] { without.Client->SteamSignIn(Ticket()); }),
              "El acceso con Steam todavía no está configurado.");
    EXPECT_EQ(MessageOf<IoError>([&] { without.Client->SteamExchange(Ticket(), false); }),
              "El acceso con Steam todavía no está configurado.");
}

TEST_F(Storefront, SignInIsNeverRemembered)
{
    // Seeds the store so that the empty read below proves an older remembered value is erased, not
    // merely that nothing new is written.
    backend_.Store->Write("remembered-by-mail");
    client().SteamSignIn(Ticket());
    EXPECT_EQ(client().UserId(), Account);
    EXPECT_EQ(Access::AccessToken(client()), "steam-access");
    EXPECT_EQ(client().LinkedStorefrontId(), SteamId);
    EXPECT_FALSE(Access::Remember(client()));
    EXPECT_EQ(backend_.Store->Read(), std::nullopt);
    // Comparing the whole list also fixes the order, the info call before the exchange, and rules
    // out any further request.
    EXPECT_EQ(backend_.Service->Requests.Snapshot(),
              (std::vector<std::string>{"/rest/v1/rpc/vs_native_info", "/auth/steam"}));

    // With a session in place, a second Steam sign-in is refused locally, so the exchange count
    // stays at one.
    EXPECT_EQ(MessageOf<IoError>([&] { client().SteamSignIn(Ticket()); }), "Cerrá sesión antes de entrar con otra cuenta.");
    EXPECT_EQ(exchanges_.size(), 1u);
}

// Each reply names the right steamId but lacks one thing a session needs: a user id in GUID form,
// a refresh token that is more than a blank, or a user id at all. A refusal must leave no user and
// keep the stored value, so the store may be cleared only after the reply has been accepted.
TEST_F(Storefront, SignInNeedsAUsableSession)
{
    for (const std::string& reply : {LoginReply("not-a-guid"), LoginReply(Account, " "), LoginReply("")}) {
        SCOPED_TRACE(reply);
        answer_ = [&](const HttpRequest&) { return JsonAnswer(200, reply); };
        backend_.Store->Write("kept");
        EXPECT_EQ(MessageOf<IoError>([&] { client().SteamSignIn(Ticket()); }), "Steam no devolvió una sesión válida.");
        EXPECT_EQ(client().UserId(), std::nullopt);
        EXPECT_EQ(backend_.Store->Read(), "kept");
    }
}

// A link counts as confirmed only when "linked" is the JSON value true and "userId" is the
// signed-in account. The text "true", a missing field or an id that differs in its first digit is
// not enough. The confirming row stands last because the mark it leaves would break the empty
// checks of the other rows.
TEST_F(Storefront, LinkMarksTheSessionAndKeepsItsTokens)
{
    EXPECT_EQ(MessageOf<IoError>([&] { client().LinkSteam(Ticket()); }), "Iniciá sesión en la cuenta que querés conservar.");
    EXPECT_TRUE(exchanges_.empty());

    client().SignIn("autora@kitmoor.test", "pw", false);
    struct Case {
        std::string Reply;
        bool Linked;
    };
    // An object left open on purpose: each row appends its own fields and the closing brace.
    const std::string steam = std::string(R"({"steamId":")") + SteamId + "\"";
    const Case cases[] = {
        {steam + R"(,"linked":true,"userId":"0d9c1b7e-2f3a-4c6d-8e9f-0a1b2c3d4e5f"})", false},
        {steam + R"(,"linked":false,"userId":")" + Account + "\"}", false},
        {steam + R"(,"linked":"true","userId":")" + Account + "\"}", false},
        {steam + R"(,"userId":")" + Account + "\"}", false},
        {steam + R"(,"linked":true,"userId":")" + Account + "\"}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reply);
        answer_ = [&](const HttpRequest&) { return JsonAnswer(200, c.Reply); };
        if (c.Linked) {
            client().LinkSteam(Ticket());
            EXPECT_EQ(client().LinkedStorefrontId(), SteamId);
        } else {
            EXPECT_EQ(MessageOf<IoError>([&] { client().LinkSteam(Ticket()); }),
                      "No se pudo confirmar la vinculación de tu cuenta.");
            EXPECT_EQ(client().LinkedStorefrontId(), std::nullopt);
        }
        // Checked after failures and success alike: linking must not disturb the session that the
        // password sign-in created.
        EXPECT_EQ(Access::AccessToken(client()), "plum-amber");
        EXPECT_EQ(client().UserId(), Account);
    }
}

TEST_F(Storefront, TheLinkMarkStaysWithItsAccount)
{
    client().SteamSignIn(Ticket());
    // A renewal speaks for the same account.
    backend_.Clock->Advance(std::chrono::hours(1));
    client().EnsureSession();
    // The login reply was good for 3600 seconds and the clock moved by that same hour, so the
    // session was due. The changed token proves that a renewal ran before the mark is examined.
    EXPECT_EQ(Access::AccessToken(client()), "plum-amber");
    EXPECT_EQ(client().LinkedStorefrontId(), SteamId);

    // A password sign-in of another account replaces the session without its mark.
    backend_.Service->UserId = "7e2a9c44-1b3d-4f5e-8a6b-9c0d1e2f3a4b";
    // Unlike SteamSignIn, a password sign-in is accepted over a live session and replaces it.
    client().SignIn("otra@kitmoor.test", "pw", false);
    EXPECT_EQ(client().UserId(), backend_.Service->UserId);
    EXPECT_EQ(client().LinkedStorefrontId(), std::nullopt);
}

// The identity the game host would supply, reduced to what a call needs.
class HostIdentity final : public ISteamIdentity {
public:
    bool IsAvailable() const override { return true; }
    std::string DisplayName() const override { return "Jugadora"; }
    std::string UnavailableText() const override { return "Steam no está disponible."; }
    std::string AccountLabel() const override { return "Jugadora (Steam)"; }
    // Throws if already cancelled, before a ticket is made. The caller owns the returned ticket.
    std::unique_ptr<SteamWebTicket> RequestWebTicket(const CancellationToken& cancel) override
    {
        cancel.ThrowIfCancellationRequested();
        return std::make_unique<SteamWebTicket>(Ticket());
    }
};

TEST_F(Storefront, ATicketFromTheHostsIdentitySignsIn)
{
    HostIdentity identity;
    const std::unique_ptr<SteamWebTicket> ticket = identity.RequestWebTicket({});
    client().SteamSignIn(*ticket);
    EXPECT_EQ(client().UserId(), Account);
}

} // namespace
} // namespace kitmoor
