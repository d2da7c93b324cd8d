/*
 * Checks the client's request layer by putting a scripted backend in place of the network:
 * headers, address resolution, JSON exchange, mapping of refusals, size and time limits on bodies,
 * and disposal. A test sets the backend's reply function, makes a call and compares the result
 * with the requests recorded on the way. The tests for a 401 add a session store that stands for a
 * key ring shared with other processes, because there the outcome depends on who changed the
 * session or the stored token while the request was under way. Timing tests use short limits where
 * the limit must fire and 30 seconds where it must not.
 */
#include "services/NativeServiceClient.h"

#include "platform/InMemorySessionStore.h"
#include "services/InProcessHttpTransport.h"
#include "support/Base64.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/services/NativeServiceClientTestAccess.h"
#include "tests/services/TestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kitmoor {

namespace {

using Access = NativeServiceClientTestAccess;
using testing::MessageOf;

constexpr const char* PublishableKey = "sb_publishable_0123456789abcdefghijklmnopqrstu";

NativeServiceConfig Settings(std::string key = PublishableKey)
{
    return NativeServiceConfig(Url::Parse("https://project.example/"), std::move(key),
                               Guid::Parse("3f2c8a10-5b7e-4d21-9c44-0a1b2c3d4e5f"));
}

// Builds a key of the older form: three parts joined by dots, with the role in the middle one. The
// last part is a fixed text, so such a key is good for tests of form and role only.
std::string LegacyKey(const std::string& role)
{
    return Base64::EncodeUrl(std::string(R"({"alg":"HS256"})")) + "." +
           Base64::EncodeUrl(R"({"role":")" + role + R"("})") + ".c2ln";
}

// A copy of the request, since the transport's handler sees the original by reference and tests
// look at it after the call has ended.
struct Seen {
    std::string Method;
    std::string Url;
    HttpHeaders Headers;
    std::optional<std::string> Content;
};

// A simulated backend: records what arrives and answers with the reply function.
struct Backend {
    // Succeeds with an empty object unless a test replaces it. It runs on the thread that sends
    // the request.
    std::function<HttpResponse(const HttpRequest&, const CancellationToken&)> Reply = [](const HttpRequest&,
                                                                                           const CancellationToken&) {
        return InProcessHttpTransport::JsonReply(200, "{}");
    };
    std::mutex Mutex;
    std::vector<Seen> Requests;

    std::shared_ptr<HttpTransport> Transport()
    {
        // The handler keeps a pointer to this backend, so the backend must outlive the client that
        // uses the transport; tests declare it first.
        return std::make_shared<InProcessHttpTransport>([this](const HttpRequest& request, const CancellationToken& cancel) {
            {
                // The lock covers the recording alone and is released before the reply function
                // runs. A reply may block until a second request arrives, and that request needs
                // this lock to be recorded.
                std::lock_guard lock(Mutex);
                Requests.push_back({request.Method, request.Target.AbsoluteUri(), request.Headers, request.Content});
            }
            return Reply(request, cancel);
        });
    }

    std::size_t Count()
    {
        std::lock_guard lock(Mutex);
        return Requests.size();
    }
};

// The declared length is separate from what the stream delivers, so a test can leave it out or
// make it disagree with the body.
HttpResponse StreamReply(int status, std::unique_ptr<HttpBodyStream> body, std::optional<std::uint64_t> length = {})
{
    HttpResponse response;
    response.Status = status;
    response.ContentLength = length;
    response.Body = std::move(body);
    return response;
}

TEST(NativeServiceClient, InvalidSettingsFailConstruction)
{
    // The key is examined in the constructor, so a client with a secret key never comes into
    // being.
    NativeServiceConfig settings = Settings("sb_secret_0123456789abcdefghijklmnopqrstu");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeServiceClient client(settings, Backend().Transport()); }),
              "Usá una clave pública de Supabase. Nunca una clave secret/service_role.");
}

TEST(NativeServiceClient, HeadersFollowTheKeyFormAndTheSession)
{
    struct Case {
        const char* Name;
        std::string Key;
        bool SignedIn;
        bool Authenticated;
        std::optional<std::string> Authorization;
    };
    const std::string legacy = LegacyKey("anon");
    // An absent value means the header must not be there at all. A publishable key goes out only
    // as apikey, never as a bearer token; a legacy key serves as the bearer token too, until a
    // session's access token takes its place. The second case shows that an existing session is
    // left out when the call does not ask for it.
    const Case cases[] = {
        {"publishable key, no session", PublishableKey, false, true, std::nullopt},
        {"publishable key, unauthenticated", PublishableKey, true, false, std::nullopt},
        {"publishable key, session", PublishableKey, true, true, "Bearer access-1"},
        {"legacy key, no session", legacy, false, false, "Bearer " + legacy},
        {"legacy key, session", legacy, true, true, "Bearer access-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Backend backend;
        NativeServiceClient client(Settings(c.Key), backend.Transport());
        if (c.SignedIn) Access::SetSession(client, "access-1", "user-1");
        client.Json("GET", "rest/v1/vs_native_drafts?select=id", nullptr, {}, c.Authenticated);
        ASSERT_EQ(backend.Count(), 1u);
        EXPECT_EQ(backend.Requests[0].Headers.Get("apikey"), c.Key);
        EXPECT_EQ(backend.Requests[0].Headers.Get("Authorization"), c.Authorization);
    }
}

TEST(NativeServiceClient, PathsResolveAgainstTheProjectUrl)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport());
    // A relative path is joined to the project address, an absolute one replaces it, and an empty
    // one gives the project address itself.
    EXPECT_EQ(client.Request("GET", "rest/v1/vs_native_releases?limit=1").Target.AbsoluteUri(),
              "https://project.example/rest/v1/vs_native_releases?limit=1");
    EXPECT_EQ(client.Request("GET", "https://mirror.example/health").Target.AbsoluteUri(), "https://mirror.example/health");
    EXPECT_EQ(client.Request("GET", "").Target.AbsoluteUri(), "https://project.example/");
}

TEST(NativeServiceClient, ExpectedUserMustBeTheSignedInUser)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport());
    const char* changed = "La sesión cambió. Los cambios siguen guardados en este equipo.";
    // Having no session counts as a changed one when a particular user is expected.
    EXPECT_EQ(MessageOf<IoError>([&] { client.Json("GET", "rest/v1/vs_native_profiles", nullptr, {}, true, "user-1"); }),
              changed);
    Access::SetSession(client, "access-2", "user-2");
    EXPECT_EQ(MessageOf<IoError>([&] { client.Json("GET", "rest/v1/vs_native_profiles", nullptr, {}, true, "user-1"); }),
              changed);
    // Both refusals happen before sending, so no data can go out under the wrong account.
    EXPECT_EQ(backend.Count(), 0u) << "a refused request was sent";
    client.Json("GET", "rest/v1/vs_native_profiles", nullptr, {}, true, "user-2");
    EXPECT_EQ(backend.Count(), 1u);
}

TEST(NativeServiceClient, JsonExchangeSendsCompactUtf8AndReadsTheReply)
{
    Backend backend;
    std::string reply;
    // The text is captured by reference, so assigning to it changes the next answer without a new
    // reply function.
    backend.Reply = [&](const HttpRequest&, const CancellationToken&) { return InProcessHttpTransport::JsonReply(200, reply); };
    NativeServiceClient client(Settings(), backend.Transport());

    // Parsed from text with extra spaces, so the comparison with the compact form shows that the
    // body is written anew. The ñ exercises text outside ASCII.
    const JsonPtr body = JsonReader::Parse(R"({ "expected": 3, "name": "Añil" })");
    reply = R"({"revision": 4})";
    const JsonPtr node = client.Json("POST", "rest/v1/rpc/vs_native_save_draft", body.get());
    EXPECT_EQ(JsonWriter::Compact(node.get()), R"({"revision":4})");
    ASSERT_EQ(backend.Count(), 1u);
    EXPECT_EQ(backend.Requests[0].Method, "POST");
    EXPECT_EQ(backend.Requests[0].Content, JsonWriter::Compact(body.get()));
    EXPECT_EQ(backend.Requests[0].Headers.Get("Content-Type"), "application/json; charset=utf-8");

    struct Case {
        const char* Reply;
        const char* Compact;
    };
    // An empty body and a JSON null both become an empty object, so callers get a node in either
    // case. Surrounding white space is accepted.
    for (const Case& c : {Case{"", "{}"}, Case{"null", "{}"}, Case{"[1,2]", "[1,2]"}, Case{" {\"a\":true} ", "{\"a\":true}"}}) {
        reply = c.Reply;
        EXPECT_EQ(JsonWriter::Compact(client.Json("GET", "rest/v1/x").get()), c.Compact) << c.Reply;
    }
    reply = "<html>";
    // The status is 200 here: a body that is not JSON fails by itself, without a refusal from the
    // server.
    EXPECT_THROW(client.Json("GET", "rest/v1/x"), InvalidDataError);
    EXPECT_EQ(backend.Requests.back().Content, std::nullopt) << "a GET without a body carried one";
}

// One refused reply and the failure it must become. The message stays null for parser cases, where
// it is not compared, and the code is compared for sign-in failures only.
struct RefusalCase {
    const char* Name;
    const char* Path;
    int Status;
    const char* Body;
    enum Kind { Auth, Profile, Promotion, Generic, Parser } Expected;
    const char* Message;
    std::optional<std::string> Code = std::nullopt;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.Name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Runs one case and lets the handler that catches the failure check the kind. Handlers are tried
// in order, so the specific types stand before IoError; a general handler placed first would also
// take types derived from it.
TEST_P(Refusals, MapToTheirFailure)
{
    const RefusalCase& c = GetParam();
    Backend backend;
    backend.Reply = [&](const HttpRequest&, const CancellationToken&) {
        return InProcessHttpTransport::JsonReply(c.Status, c.Body);
    };
    NativeServiceClient client(Settings(), backend.Transport());
    try {
        client.Json("POST", c.Path, nullptr);
        // Reached only if the call returned normally, which no case allows.
        ADD_FAILURE() << "no failure";
    } catch (const NativeAuthException& error) {
        EXPECT_EQ(c.Expected, RefusalCase::Auth);
        EXPECT_STREQ(error.what(), c.Message);
        EXPECT_EQ(error.Status(), c.Status);
        EXPECT_EQ(error.Code(), c.Code);
    } catch (const NativeProfileConflictException& error) {
        EXPECT_EQ(c.Expected, RefusalCase::Profile);
        EXPECT_STREQ(error.what(), c.Message);
    } catch (const NativePromotionConflictException& error) {
        EXPECT_EQ(c.Expected, RefusalCase::Promotion);
        EXPECT_STREQ(error.what(), c.Message);
    } catch (const IoError& error) {
        EXPECT_EQ(c.Expected, RefusalCase::Generic);
        EXPECT_STREQ(error.what(), c.Message);
    } catch (const InvalidDataError&) {
        EXPECT_EQ(c.Expected, RefusalCase::Parser);
    }
}

constexpr const char* SignInFailed = "No se pudo iniciar sesión o crear la cuenta. Revisá los datos e intentá nuevamente.";
constexpr const char* Profile = "El equipamiento cambió en otra sesión.";
constexpr const char* Promotions =
    "Las promociones cambiaron en otro editor. Recargá el borrador antes de guardar o publicar.";

// The rows fix the precedence. With both fields present error_code wins over code. At 429 a listed
// code such as weak_password keeps its own message, and an unlisted one gets the throttling text.
// A numeric code is turned into text for sign-in failures, yet 40001 as a number is no conflict.
// Conflicts depend on route and code, not on the status: promotions give one at 400 and at 409.
// Sign-in and profile routes must parse the body, so an empty one is a parser failure, while the
// draft route reports its 409 without reading it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"InvalidCredentials", "auth/v1/token?grant_type=password", 400,
                    R"({"code":400,"error_code":"invalid_credentials","msg":"x"})", RefusalCase::Auth,
                    "Correo o contraseña incorrectos.", "invalid_credentials"},
        RefusalCase{"NotConfirmed", "auth/v1/token?grant_type=password", 400, R"({"error_code":"email_not_confirmed"})",
                    RefusalCase::Auth, "Confirmá tu correo antes de ingresar.", "email_not_confirmed"},
        RefusalCase{"MailRate", "auth/v1/signup?redirect_to=x", 429, R"({"code":"over_email_send_rate_limit"})",
                    RefusalCase::Auth, "Esperá unos minutos antes de solicitar otro correo.", "over_email_send_rate_limit"},
        RefusalCase{"WeakPasswordBeatsThrottling", "auth/v1/signup?redirect_to=x", 429, R"({"code":"weak_password"})",
                    RefusalCase::Auth, "Elegí una contraseña más segura.", "weak_password"},
        RefusalCase{"ThrottledUnlisted", "auth/v1/token?grant_type=refresh_token", 429,
                    R"({"error_code":"over_request_rate_limit"})", RefusalCase::Auth,
                    "Demasiados intentos. Esperá unos minutos.", "over_request_rate_limit"},
        RefusalCase{"ErrorCodeBeatsCode", "auth/v1/token?grant_type=password", 400,
                    R"({"code":"invalid_credentials","error_code":"email_not_confirmed"})", RefusalCase::Auth,
                    "Confirmá tu correo antes de ingresar.", "email_not_confirmed"},
        RefusalCase{"NumericCodeOnly", "auth/v1/token?grant_type=password", 500, R"({"code":500})", RefusalCase::Auth,
                    SignInFailed, "500"},
        RefusalCase{"NoCode", "auth/v1/logout?scope=local", 403, R"({"msg":"x"})", RefusalCase::Auth, SignInFailed},
        RefusalCase{"AuthEmptyBody", "auth/v1/token?grant_type=password", 400, "", RefusalCase::Parser, nullptr},
        RefusalCase{"AuthHtmlBody", "auth/v1/token?grant_type=password", 502, "<html>", RefusalCase::Parser, nullptr},
        RefusalCase{"ProfileConflict", "rest/v1/rpc/vs_native_save_profile", 409, R"({"code":"40001"})",
                    RefusalCase::Profile, Profile},
        RefusalCase{"ProfileNumericCodeIsNoConflict", "rest/v1/rpc/vs_native_save_profile", 409, R"({"code":40001})",
                    RefusalCase::Generic, "Servicio nativo: HTTP 409. Verificá sesión, permisos o versión de publicación."},
        RefusalCase{"ProfileOtherCode", "rest/v1/rpc/vs_native_save_profile", 400, R"({"code":"23505"})",
                    RefusalCase::Generic, "Servicio nativo: HTTP 400. Verificá sesión, permisos o versión de publicación."},
        RefusalCase{"ProfileEmptyBody", "rest/v1/rpc/vs_native_save_profile", 400, "", RefusalCase::Parser, nullptr},
        RefusalCase{"PromotionsSaveConflict", "rest/v1/rpc/vs_native_save_promotions", 400, R"({"code":"40001"})",
                    RefusalCase::Promotion, Promotions},
        RefusalCase{"PromotionsPublishConflict", "rest/v1/rpc/vs_native_publish_promotions", 409,
                    R"({"code":"40001","message":"moved"})", RefusalCase::Promotion, Promotions},
        RefusalCase{"GenericBodyNotRead", "rest/v1/rpc/vs_native_save_draft", 409, "<not json>", RefusalCase::Generic,
                    "Servicio nativo: HTTP 409. Verificá sesión, permisos o versión de publicación."},
        RefusalCase{"RedirectIsARefusal", "rest/v1/vs_native_drafts", 302, "", RefusalCase::Generic,
                    "Servicio nativo: HTTP 302. Verificá sesión, permisos o versión de publicación."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(NativeServiceClient, InvalidRefreshNeedsARevocationCodeAndStatus)
{
    struct Case {
        int Status;
        std::optional<std::string> Code;
        bool Invalid;
    };
    // Both halves are needed. A listed code with 400, 401 or 403 means the refresh token is
    // finished. The same invalid_grant with 500 or 429 may pass, and invalid_credentials or no
    // code at all says nothing about the token.
    const Case cases[] = {
        {400, "refresh_token_already_used", true}, {401, "invalid_grant", true}, {403, "user_banned", true},
        {400, "session_expired", true},            {400, "session_not_found", true}, {400, "user_not_found", true},
        {400, "refresh_token_not_found", true},    {400, "invalid_credentials", false}, {500, "invalid_grant", false},
        {429, "invalid_grant", false},             {400, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeAuthException(c.Status, c.Code).InvalidRefresh(), c.Invalid) << c.Status << " " << c.Code.value_or("-");
}

TEST(NativeServiceClient, TransientStatusesAreExactlySix)
{
    std::vector<int> transient;
    // Walks the whole range from 100 to 599, so a status added to the set by accident, such as
    // 501, fails the test too.
    for (int status = 100; status < 600; ++status)
        if (NativeServiceClient::TransientStatus(status)) transient.push_back(status);
    EXPECT_EQ(transient, (std::vector<int>{408, 429, 500, 502, 503, 504}));
}

// A key ring another process writes to right after the first read that follows the arming.
class SharedStore final : public ISessionStore {
public:
    std::optional<std::string> Read() override
    {
        // The value is taken before the other process writes, so the caller holds the old token
        // while the store already has the new one.
        std::optional<std::string> secret = inner_.Read();
        // The exchange disarms the hook, so the write happens once and later reads see a settled
        // store.
        if (const std::optional<std::string> next = std::exchange(WrittenAfterRead, std::nullopt)) inner_.Write(*next);
        return secret;
    }
    void Write(std::string_view secret) override { inner_.Write(secret); }
    void Delete() override { inner_.Delete(); }

    // Setting this arms the next read; it is empty again once the write has been made.
    std::optional<std::string> WrittenAfterRead;

private:
    InMemorySessionStore inner_;
};

// Starts from a remembered session whose refresh token is also in the store, against a backend
// that refuses with 401. Each test changes one circumstance, then looks at what is left of the
// session and of the stored item, which are ended separately.
class Unauthorized : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend_.Reply = [this](const HttpRequest&, const CancellationToken&) {
            // Runs after the request was sent and before its refusal arrives, the window in which
            // another thread could change the session.
            if (during_) during_();
            return InProcessHttpTransport::JsonReply(401, R"({"code":"401"})");
        };
        Access::SetRemembered(client_, "access-1", "user-1");
    }

    // The refusal must reach the caller as a failure whatever happens to the session.
    void Call(bool authenticated, std::optional<std::string> expectedUser = std::nullopt)
    {
        EXPECT_THROW(client_.Json("GET", "rest/v1/vs_native_profiles", nullptr, {}, authenticated, expectedUser), IoError);
    }

    // The order matters: the client is initialized from the backend and the store, so both are
    // declared before it, and it is destroyed before them.
    Backend backend_;
    std::function<void()> during_;
    std::shared_ptr<SharedStore> store_ = std::make_shared<SharedStore>();
    NativeServiceClient client_{Settings(), backend_.Transport(), store_};
};

TEST_F(Unauthorized, KeepsASessionStoredWhileItEnds)
{
    // The first read still finds this session's token; the delete reads again right before.
    store_->WrittenAfterRead = "refresh-of-another-process";
    Call(true);
    EXPECT_EQ(client_.UserId(), std::nullopt);
    // The item no longer holds this session's token by the time of the delete, so it has to
    // survive although the session itself is gone.
    EXPECT_EQ(store_->Read(), "refresh-of-another-process");
}

TEST_F(Unauthorized, LeavesTheStoredItemOfAnotherSignIn)
{
    // A session that was not remembered owns no item: the stored one is another sign-in's.
    Access::SetSession(client_, "access-1", "user-1");
    // The set-up stored this session's token; this overwrites it with a foreign one after the
    // session was replaced by one without remember.
    store_->Write("refresh-of-another-sign-in");
    Call(true);
    EXPECT_EQ(client_.UserId(), std::nullopt);
    EXPECT_EQ(store_->Read(), "refresh-of-another-sign-in");
    std::lock_guard lock(backend_.Mutex);
    // A second request would mean the client had tried to take over a token that its session never
    // stored.
    EXPECT_EQ(backend_.Requests.size(), 1u) << "the stored token was renewed";
}

TEST_F(Unauthorized, EndsTheSessionTheRequestCarried)
{
    // The plain case: nothing changed meanwhile, so session, access token and stored item all go.
    Call(true);
    EXPECT_EQ(client_.UserId(), std::nullopt);
    EXPECT_EQ(Access::AccessToken(client_), std::nullopt);
    EXPECT_EQ(store_->Read(), std::nullopt);
}

TEST_F(Unauthorized, LeavesASessionRenewedMeanwhile)
{
    // The refusal is for the old token; the request goes again with the renewed one.
    backend_.Reply = [this](const HttpRequest& request, const CancellationToken&) {
        // Tells the repeated request from the first by its token; only the repeated one succeeds.
        if (request.Headers.Get("Authorization") == std::string("Bearer access-2"))
            return InProcessHttpTransport::JsonReply(200, "[]");
        // Stands for a renewal by another thread. It takes the session lock from inside the reply,
        // so the client must not hold that lock while it sends.
        Access::SetSession(client_, "access-2", "user-1");
        return InProcessHttpTransport::JsonReply(401, R"({"code":"401"})");
    };
    EXPECT_EQ(client_.Json("GET", "rest/v1/vs_native_profiles", nullptr, {}, true)->Count(), 0u);
    EXPECT_EQ(Access::AccessToken(client_), "access-2");
    // The replacement did not touch the store, so this is still the token from the set-up: the
    // late refusal must not delete it.
    EXPECT_EQ(store_->Read(), "refresh-token");
}

TEST_F(Unauthorized, LeavesTheSessionWhenTheRequestCarriedTheKey)
{
    // The request spoke with the public key and not for the session, so its 401 says nothing about
    // the session's token.
    Call(false);
    EXPECT_EQ(client_.UserId(), "user-1");
    EXPECT_EQ(store_->Read(), "refresh-token");
}

TEST_F(Unauthorized, LeavesAnotherAccountsSession)
{
    // Same token, another account: only the account the request spoke for may end.
    during_ = [&] { Access::SetSession(client_, "access-1", "user-2"); };
    // The token is equal before and after, so comparing tokens alone would end the wrong account's
    // session; the expected user makes the difference.
    Call(true, "user-1");
    EXPECT_EQ(client_.UserId(), "user-2");
    EXPECT_EQ(store_->Read(), "refresh-token");
}

TEST_F(Unauthorized, DoesNotGoAgainForAnotherAccountSignedInMeanwhile)
{
    // Token and account both change here. A new token alone would justify a second try, but the
    // account must also be the one that made the call.
    during_ = [&] { Access::SetSession(client_, "access-2", "user-2"); };
    Call(true);
    EXPECT_EQ(backend_.Count(), 1u) << "the request went again for another account";
    EXPECT_EQ(client_.UserId(), "user-2");
}

TEST_F(Unauthorized, TwoRequestsRefusedForTheSameTokenBothGoAgainWithTheSessionTakenOver)
{
    // Both requests carry the old token, and neither is refused before both were sent: the second
    // refusal finds the session the first one took over from the key ring.
    std::mutex mutex;
    // Together with the mutex and the counter this forms a meeting point: each request with the
    // old token waits until both have arrived, so neither caller can renew before the other has
    // sent.
    std::condition_variable arrived;
    int carryingTheOldToken = 0;
    backend_.Reply = [&](const HttpRequest& request, const CancellationToken&) {
        // Refresh requests are answered before the token is looked at, so they never join the
        // wait.
        if (request.Target.AbsoluteUri().find("grant_type=refresh_token") != std::string::npos)
            return InProcessHttpTransport::JsonReply(
                200, R"({"access_token":"access-2","refresh_token":"refresh-3","user":{"id":"user-1"}})");
        if (request.Headers.Get("Authorization") != std::string("Bearer access-1"))
            return InProcessHttpTransport::JsonReply(200, "{}");
        std::unique_lock lock(mutex);
        ++carryingTheOldToken;
        arrived.notify_all();
        // A bound, never a pace: the other request is already on its way.
        arrived.wait_for(lock, std::chrono::seconds(30), [&] { return carryingTheOldToken == 2; });
        return InProcessHttpTransport::JsonReply(401, R"({"code":"401"})");
    };
    // The session still holds refresh-token, so the store now differs from it. That difference is
    // what the first refused request takes over: it refreshes once and the store ends with
    // refresh-3.
    store_->Write("refresh-of-another-process");

    // One slot for each thread, sized in advance, so the threads write without a lock.
    std::vector<std::string> failures(2);
    {
        // The inner scope joins both threads at its end, so everything below reads settled values.
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            callers.emplace_back([&, i] {
                try {
                    client_.Json("GET", "rest/v1/vs_native_profiles", nullptr, {}, true);
                } catch (const std::exception& error) {
                    // An exception that left the thread function would terminate the program, so
                    // its text is carried out and compared later.
                    failures[i] = error.what();
                }
            });
        }
    }
    EXPECT_EQ(carryingTheOldToken, 2);
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(client_.UserId(), "user-1");
    EXPECT_EQ(Access::AccessToken(client_), "access-2");
    EXPECT_EQ(store_->Read(), "refresh-3");
    std::lock_guard lock(backend_.Mutex);
    const auto refreshes = std::count_if(backend_.Requests.begin(), backend_.Requests.end(), [](const Seen& seen) {
        return seen.Url.find("grant_type=refresh_token") != std::string::npos;
    });
    // Two refusals, one refresh: the second caller must use the new session instead of spending
    // another refresh token.
    EXPECT_EQ(refreshes, 1) << "the session was taken over twice";
}

TEST(NativeServiceClientRead, CapIsInclusiveWithOrWithoutADeclaredLength)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport());
    constexpr std::size_t Cap = 200000;
    // With a declared length an oversized body can be refused from the header; without one the
    // limit has to be kept by counting what arrives. Both ways must allow 200000 bytes and refuse
    // 200001.
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared" : "undeclared");
        const auto reply = [&](std::size_t size) {
            return StreamReply(200, std::make_unique<testing::ChunkStream>(size, 70000),
                               declared ? std::optional<std::uint64_t>(size) : std::nullopt);
        };
        HttpResponse exact = reply(Cap);
        std::vector<std::size_t> chunks;
        // The callback receives the size of each piece, not a running total, so the pieces have to
        // add up to the whole body.
        const auto bytes = client.ReadLimited(exact, Cap, {}, [&](std::size_t n) { chunks.push_back(n); });
        EXPECT_EQ(bytes.size(), Cap);
        std::size_t sum = 0;
        for (std::size_t n : chunks) {
            EXPECT_LE(n, NativeServiceClient::ReadChunkSize);
            sum += n;
        }
        EXPECT_EQ(sum, Cap);

        HttpResponse over = reply(Cap + 1);
        EXPECT_EQ(MessageOf<IoError>([&] { client.ReadLimited(over, Cap); }), "Respuesta demasiado grande");
    }
}

TEST(NativeServiceClientRead, DeclaredLengthOverTheCapIsRefusedUnread)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport());
    // The stream holds 10 bytes and would fit under the cap of 16; only the declared 17 is over
    // it, so the failure must come from the header.
    auto stream = std::make_unique<testing::ChunkStream>(10, 10);
    // The response takes ownership below; this plain pointer stays usable while the response
    // lives.
    testing::ChunkStream* body = stream.get();
    HttpResponse response = StreamReply(200, std::move(stream), std::uint64_t{17});
    EXPECT_EQ(MessageOf<IoError>([&] { client.ReadLimited(response, 16); }), "Respuesta demasiado grande");
    EXPECT_EQ(body->Reads, 0);
}

TEST(NativeServiceClientRead, JsonRepliesAreCappedAt16MiB)
{
    Backend backend;
    backend.Reply = [](const HttpRequest&, const CancellationToken&) {
        // One byte over the limit, and all blanks: a parser would find no syntax error to report
        // before the end, so the size is what fails.
        return StreamReply(200, std::make_unique<testing::ChunkStream>(NativeServiceClient::JsonReplyLimit + 1, 65536, ' '));
    };
    NativeServiceClient client(Settings(), backend.Transport());
    EXPECT_EQ(MessageOf<IoError>([&] { client.Json("GET", "rest/v1/x"); }), "Respuesta demasiado grande");
}

TEST(NativeServiceClientRead, ABodyThatStallsEndsAtTheStallTimer)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport(), nullptr, nullptr, std::chrono::milliseconds(300));
    HttpResponse response = StreamReply(200, std::make_unique<testing::StallingStream>("partial"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageOf<IoError>([&] { client.ReadLimited(response, 1024); }),
              "La conexión dejó de responder durante la descarga. Reintentá; tus cambios locales se conservan.");
    // The lower bound shows that the timer ended the read and not some earlier error. It lies 10
    // ms under the limit to leave room for rounding of the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(290));
}

TEST(NativeServiceClientRead, AStallKeepsItsCancellationAsTheCause)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport(), nullptr, nullptr, std::chrono::milliseconds(100));
    HttpResponse response = StreamReply(200, std::make_unique<testing::StallingStream>("partial"));
    try {
        client.ReadLimited(response, 1024);
        FAIL() << "no failure";
    } catch (const IoError& error) {
        // A stall counts as a transient failure of the transfer, although the caller sees an
        // IoError and not a cancellation.
        EXPECT_TRUE(NativeServiceClient::TransientTransfer(std::current_exception()));
        try {
            // Throws the inner exception if there is one and otherwise simply returns, which is
            // how the line below is reached.
            std::rethrow_if_nested(error);
            FAIL() << "no cause";
        } catch (const OperationCanceled&) {
        }
    }
}

TEST(NativeServiceClientRead, ASlowBodyThatKeepsDeliveringIsNotCut)
{
    Backend backend;
    NativeServiceClient client(Settings(), backend.Transport(), nullptr, nullptr, std::chrono::milliseconds(400));
    // Eight pieces 100 ms apart: twice the time-out in all, never a whole time-out without data.
    HttpResponse response = StreamReply(200, std::make_unique<testing::SlowStream>(8, std::chrono::milliseconds(100)));
    // The time-out starts again with each piece that arrives, so 800 ms in all pass under a limit
    // of 400.
    EXPECT_EQ(client.ReadLimited(response, 1024).size(), 8u);
}

TEST(NativeServiceClientRead, TheCallersCancellationStaysACancellation)
{
    Backend backend;
    // The limit is far beyond the cancellation at 50 ms, so only the caller can end this read.
    NativeServiceClient client(Settings(), backend.Transport(), nullptr, nullptr, std::chrono::seconds(30));
    HttpResponse response = StreamReply(200, std::make_unique<testing::StallingStream>());
    CancellationSource caller;
    // Declared after the source it cancels, so it is joined before that source is destroyed.
    std::jthread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        caller.Cancel();
    });
    try {
        client.ReadLimited(response, 1024, caller.Token());
        ADD_FAILURE() << "read finished";
    } catch (const OperationCanceled& error) {
        // Separates the caller's own cancellation from one caused by a timer.
        EXPECT_FALSE(error.TimedOut());
    }
}

TEST(NativeServiceClient, TheRequestTimeOutCoversTheWaitForHeaders)
{
    Backend backend;
    backend.Reply = [](const HttpRequest&, const CancellationToken& cancel) -> HttpResponse {
        // Waits on the token it was given, so the client's limit of 100 ms must reach the
        // transport to end the call early.
        Tasks::Delay(std::chrono::seconds(30), cancel);
        return InProcessHttpTransport::JsonReply(200, "{}");
    };
    NativeServiceClient client(Settings(), backend.Transport(), nullptr, nullptr, std::chrono::milliseconds(100));
    try {
        client.Json("GET", "rest/v1/x");
        ADD_FAILURE() << "no time-out";
    } catch (const OperationCanceled& error) {
        // Before the headers the limit shows up as a cancellation marked as timed out; a body that
        // stalls later gives the IoError with the download message instead.
        EXPECT_TRUE(error.TimedOut());
    }
}

TEST(NativeServiceClient, DisposeKeepsTheStoredItemAndRefusesLaterRequests)
{
    Backend backend;
    auto store = std::make_shared<InMemorySessionStore>();
    store->Write("stored-refresh");
    NativeServiceClient client(Settings(), backend.Transport(), store);
    Access::SetSession(client, "access-1", "user-1");
    client.Dispose();
    EXPECT_EQ(client.UserId(), std::nullopt);
    // Disposal drops the session in memory only. The stored token stays, so it is not the same as
    // signing out.
    EXPECT_EQ(store->Read(), "stored-refresh");
    EXPECT_THROW(client.Json("GET", "rest/v1/x"), InvalidOperationError);
    // The later call is refused before it reaches the transport.
    EXPECT_EQ(backend.Count(), 0u);
}

TEST(NativeServiceClient, DisposeCancelsReadsInFlight)
{
    Backend backend;
    // The plain pointer is kept to watch the stream after ownership has passed to the reply, which
    // can hand the body over once only.
    auto stream = std::make_unique<testing::StallingStream>();
    testing::StallingStream* body = stream.get();
    std::unique_ptr<HttpBodyStream> pending = std::move(stream);
    backend.Reply = [&](const HttpRequest&, const CancellationToken&) { return StreamReply(200, std::move(pending)); };
    NativeServiceClient client(Settings(), backend.Transport(), nullptr, nullptr, std::chrono::seconds(30));
    // Waits until the read is really blocked, so disposal meets a read in flight and not one about
    // to start. The thread is declared after the client and therefore joined before the client is
    // destroyed.
    std::jthread dispose([&] {
        while (!body->Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.Dispose();
    });
    EXPECT_THROW(client.Json("GET", "rest/v1/x"), OperationCanceled);
}

TEST(InProcessHttpTransport, AnswersForAnyHostWithoutTheNetwork)
{
    std::vector<std::string> seen;
    InProcessHttpTransport transport([&](const HttpRequest& request, const CancellationToken&) {
        seen.push_back(request.Target.AbsoluteUri());
        // A reply without a body; the check below needs no more than its status.
        return InProcessHttpTransport::Reply(204);
    });
    // A real host and one that cannot resolve both reach the handler, and only the handler.
    for (const char* target : {"https://www.debian.org/", "https://nothing.invalid/x"}) {
        HttpResponse response = transport.Send(HttpRequest("GET", Url::Parse(target)), {});
        EXPECT_EQ(response.Status, 204);
    }
    // Both addresses arrive unchanged and in order. Names under .invalid are reserved and never
    // resolve, so the second could not have been answered through the network.
    EXPECT_EQ(seen, (std::vector<std::string>{"https://www.debian.org/", "https://nothing.invalid/x"}));
}

} // namespace
} // namespace kitmoor

