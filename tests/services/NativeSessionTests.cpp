/*
 * Drives a NativeServiceClient against an in-process fake service, a fake clock and a fake key
 * ring, and checks how a session is opened, renewed, restored, refused and ended. Requests pass
 * through the service's Intercept hook, where a test may answer, throw or hand the request on, and
 * the grants object answers the token requests with numbered tokens. Writing straight to the store
 * plays another process or account that changed the shared item behind the client's back. Expiry
 * depends only on the fake clock, so a test moves it to make a renewal due. Most checks compare
 * three things after each step: the user in the client, its access token and the stored refresh
 * token.
 */
#include "services/NativeServiceClient.h"

#include "tests/services/FakeBackend.h"
#include "tests/services/NativeServiceClientTestAccess.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace kitmoor {
namespace {

using Access = NativeServiceClientTestAccess;
using testing::FakeBackend;
using testing::IsRefreshGrant;
using testing::MessageOf;
using testing::RenewableGrants;

// The JSON literals and the expected request bodies below spell this address and the password out
// again, so a change here has to be made there too.
constexpr const char* Email = "autora@kitmoor.test";
constexpr const char* Password = "contraseña-de-prueba";
// Compared whole with the text of the exception, so a new wording in the client breaks each test
// that expects a revoked session.
constexpr const char* Revoked = "La sesión guardada venció o fue revocada. Iniciá sesión nuevamente.";
constexpr const char* OtherInstance =
    "Este servicio no corresponde a la instancia nativa configurada. Operación bloqueada.";

// Compares the path together with its query, so the same endpoint called with a query string would
// not match and would count as another request.
bool IsInfo(std::string_view path) { return path == "/rest/v1/rpc/vs_native_info"; }
bool IsOnlineAccess(std::string_view path) { return path == "/rest/v1/rpc/vs_native_online_access"; }

HttpResponse JsonAnswer(int status, std::string_view json)
{
    return InProcessHttpTransport::JsonReply(status, std::string(json));
}

// Signed in with a renewable session of an hour: "access-1" and "refresh-1".
class Renewal : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so each test may rely
    // on "access-1" in the client and need not check it again.
    void SetUp() override
    {
        grants_.Install(backend_.Service);
        backend_.Record();
        backend_.Client->SignIn(Email, Password, true);
        ASSERT_EQ(Access::AccessToken(client()), "access-1");
    }

    NativeServiceClient& client() { return *backend_.Client; }

    // Moves the clock to that many seconds before the token lapses.
    void LeaveSeconds(int seconds) { backend_.Clock->Advance(std::chrono::seconds(3600 - seconds)); }

    // Counts over the whole test, not since the last step. The password grant of SetUp is not
    // among them: the count is still 0 before the first renewal.
    int Refreshes() const { return static_cast<int>(backend_.Count(IsRefreshGrant)); }

    // Until the returned hook is put back, the online access is refused as for a dead token.
    FakeService::InterceptHook RefuseOnlineAccess()
    {
        FakeService::InterceptHook recorded = backend_.Service->Intercept;
        // The earlier hook is captured by copy because this lambda outlives the function; a
        // reference to the local would dangle as soon as the function returns. Requests other than
        // the online access still go to it, token grants included.
        backend_.Service->Intercept = [recorded](const HttpRequest& request,
                                                 const CancellationToken& cancel) -> std::optional<HttpResponse> {
            if (IsOnlineAccess(request.Target.PathAndQuery())) return JsonAnswer(401, R"({"code":"401"})");
            return recorded(request, cancel);
        };
        return recorded;
    }

    FakeBackend backend_;
    RenewableGrants grants_;
};

// The order of the two requests is the point: the client asks which instance it is talking to
// before the password leaves the machine. The request list is compared whole, so an extra call
// fails the test as well.
TEST(NativeSession, SignInChecksTheInstanceBeforeSendingThePassword)
{
    FakeBackend backend;
    backend.Client->SignIn(Email, Password, false);
    EXPECT_EQ(backend.Service->Requests.Snapshot(),
              (std::vector<std::string>{"/rest/v1/rpc/vs_native_info", "/auth/v1/token?grant_type=password"}));
    // Fatal, because the next check dereferences the token request and would crash if none had
    // arrived.
    ASSERT_TRUE(backend.Service->TokenRequest);
    // Both sides go through the same writer, so the spacing of the literal does not count, while a
    // missing, extra or altered field does.
    EXPECT_EQ(JsonWriter::Compact(backend.Service->TokenRequest.get()),
              JsonWriter::Compact(JsonReader::Parse(R"({"email":"autora@kitmoor.test","password":"contraseña-de-prueba"})").get()));
    EXPECT_EQ(backend.Client->UserId(), backend.Service->UserId);
    EXPECT_EQ(Access::AccessToken(*backend.Client), "plum-amber");
    EXPECT_EQ(backend.Client->SessionNotice(), std::nullopt);
    EXPECT_TRUE(backend.Client->InstanceVerified());
}

// A sign-in that cannot be remembered still succeeds. The user is set, the reason is left in
// SessionNotice instead of being thrown, and the store stays empty.
TEST(NativeSession, RememberingNeedsARenewableSession)
{
    // The plain service grants no refresh token, so there is nothing to remember.
    FakeBackend backend;
    backend.Client->SignIn(Email, Password, true);
    EXPECT_EQ(backend.Client->UserId(), backend.Service->UserId);
    EXPECT_EQ(backend.Client->SessionNotice(),
              "Sesión iniciada, pero no se pudo recordar. El servicio no devolvió una sesión renovable.");
    EXPECT_EQ(backend.Store->Read(), std::nullopt);
}

// Starts each case with "earlier" in the store, so that replacing, deleting and leaving the item
// can be told apart. Remembering ends with "refresh-1", not remembering ends with no item, and a
// failed write leaves "earlier" and a notice. The sign-in succeeds in all three.
TEST(NativeSession, SignInKeepsOrDropsTheStoredToken)
{
    struct Case {
        bool Remember;
        bool FailWrite;
        std::optional<std::string> Stored;
        std::optional<std::string> Notice;
    };
    const Case cases[] = {
        {true, false, "refresh-1", std::nullopt},
        {false, false, std::nullopt, std::nullopt},
        {true, true, "earlier",
         "Sesión iniciada, pero no se pudo recordar. No se pudo acceder al llavero del sistema."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "remember " << c.Remember << " failing key ring " << c.FailWrite);
        FakeBackend backend;
        RenewableGrants grants;
        grants.Install(backend.Service);
        backend.Store->Write("earlier");
        // Set only after "earlier" is written, since that write has to succeed. Reads keep
        // working, which is how the untouched item can still be checked below.
        backend.Store->FailWrite = c.FailWrite;
        backend.Client->SignIn(Email, Password, c.Remember);
        EXPECT_EQ(backend.Client->UserId(), backend.Service->UserId);
        EXPECT_EQ(backend.Client->Email(), Email);
        EXPECT_EQ(backend.Store->Read(), c.Stored);
        EXPECT_EQ(backend.Client->SessionNotice(), c.Notice);
    }
}

// Unlike a key ring that fails, which costs only a notice, a refresh token of 32769 characters
// makes the whole sign-in throw. The client must then be left with no user, although the reply
// also held an access token and a user id.
TEST(NativeSession, ARefreshTokenNoStoreMayKeepFailsTheSignIn)
{
    FakeBackend backend;
    backend.Service->Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        // Returning nullopt hands the request on, so the instance check that comes before the
        // grant gets its usual answer.
        if (!testing::IsTokenGrant(request.Target.PathAndQuery())) return std::nullopt;
        return JsonAnswer(200, R"({"access_token":"a","refresh_token":")" + std::string(32769, 'r') +
                                   R"(","user":{"id":"u"}})");
    };
    EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { backend.Client->SignIn(Email, Password, true); }), "Sesión inválida");
    EXPECT_EQ(backend.Client->UserId(), std::nullopt);
}

// Opens a session for "u1" and then offers replies that each lack one necessary part: no access
// token, a blank one, an empty user id, no user, a null user. Each must be refused before anything
// is stored, so the user and the token of the first session stay as a pair.
TEST(NativeSession, AnIncompleteTokenReplyChangesNothing)
{
    FakeBackend backend;
    backend.Client->AcceptSession(*JsonReader::Parse(R"({"access_token":"a1","user":{"id":"u1"}})"));
    for (const char* reply : {R"({"user":{"id":"u2"}})", R"({"access_token":"  ","user":{"id":"u2"}})",
                              R"({"access_token":"a2","user":{"id":""}})", R"({"access_token":"a2"})",
                              R"({"access_token":"a2","user":null})"}) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(MessageOf<IoError>([&] { backend.Client->AcceptSession(*JsonReader::Parse(reply)); }),
                  "El servicio no devolvió una sesión válida.");
        EXPECT_EQ(backend.Client->UserId(), "u1");
        EXPECT_EQ(Access::AccessToken(*backend.Client), "a1");
    }
}

// Feeds expires_in as raw JSON text and measures the expiry against the fake clock. Absent and
// null both give an hour, values under a second are raised to one second, and 100000 is cut to
// 86400. A fraction above the minimum is kept: 1.25 gives 1250 ms.
TEST(NativeSession, TokenLifetimeIsClamped)
{
    struct Case {
        const char* ExpiresIn;
        std::chrono::milliseconds Lifetime;
    };
    const Case cases[] = {
        {nullptr, std::chrono::hours(1)},          {"null", std::chrono::hours(1)},
        {"0", std::chrono::seconds(1)},            {"-30", std::chrono::seconds(1)},
        {"0.5", std::chrono::seconds(1)},          {"1.25", std::chrono::milliseconds(1250)},
        {"100000", std::chrono::seconds(86400)},   {"7200", std::chrono::seconds(7200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ExpiresIn ? c.ExpiresIn : "absent");
        FakeBackend backend;
        // The outer object is left open here, so that expires_in can be appended when the case has
        // one; the closing brace is added in the parse call below.
        std::string reply = R"({"access_token":"a","user":{"id":"u"})";
        if (c.ExpiresIn) reply += std::string(R"(,"expires_in":)") + c.ExpiresIn;
        backend.Client->AcceptSession(*JsonReader::Parse(reply + "}"));
        // Exact equality is possible because the fake clock stands still between accepting the
        // reply and this check.
        EXPECT_EQ(Access::Expiry(*backend.Client) - backend.Clock->GetUtcNow(), c.Lifetime);
    }
}

// Pins both sides of the threshold. With 61 seconds left nothing is sent; one second later, with
// 60 left, the renewal goes out. A third call right after it finds a session with a new hour and
// must send nothing.
TEST_F(Renewal, StartsSixtySecondsBeforeTheExpiry)
{
    LeaveSeconds(61);
    client().EnsureSession();
    EXPECT_EQ(Refreshes(), 0);

    backend_.Clock->Advance(std::chrono::seconds(1));
    client().EnsureSession();
    EXPECT_EQ(Refreshes(), 1);
    EXPECT_EQ(grants_.Bodies().back(), R"({"refresh_token":"refresh-1"})");
    EXPECT_EQ(Access::AccessToken(client()), "access-2");
    EXPECT_EQ(backend_.Store->Read(), "refresh-2") << "the rotated token replaces the stored one";

    client().EnsureSession();
    EXPECT_EQ(Refreshes(), 1) << "a fresh session was renewed again";
}

// The clock moves 3900 seconds, five minutes past the expiry. The call renews by itself before it
// is sent, so the caller need not call EnsureSession first and the request already carries the new
// token.
TEST_F(Renewal, AnExpiredSessionIsRenewedBeforeAnAuthenticatedCall)
{
    LeaveSeconds(-300);
    client().OnlineInventory();
    EXPECT_EQ(Refreshes(), 1);
    EXPECT_TRUE(backend_.Sent("Authorization: Bearer access-2"));
}

TEST_F(Renewal, FiveConcurrentCallersCauseOneRefresh)
{
    // The grant stays in flight long enough for every caller to find the session due.
    grants_.Delay = std::chrono::milliseconds(150);
    LeaveSeconds(30);
    constexpr int Callers = 5;
    // Holds the threads until all five are running, so that they reach the due session together
    // and not one after another.
    std::latch start(Callers);
    std::vector<std::string> failures(Callers);
    {
        // The inner block ends before the results are read: the jthread destructors join there.
        // Each thread writes only its own element of failures, so the vector needs no lock.
        std::vector<std::jthread> callers;
        for (int i = 0; i < Callers; ++i) {
            callers.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    client().OnlineInventory();
                } catch (const std::exception& error) {
                    failures[i] = error.what();
                }
            });
        }
    }
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(Refreshes(), 1);
    // Five calls with one refresh between them show that the callers who lost the race waited for
    // the new session instead of failing, and that each request was sent just once.
    EXPECT_EQ(backend_.Count(IsOnlineAccess), static_cast<std::size_t>(Callers));
    std::lock_guard lock(backend_.SeenMutex);
    for (const std::string& seen : backend_.Seen) {
        if (seen.find("vs_native_online_access") == std::string::npos) continue;
        EXPECT_NE(seen.find("Authorization: Bearer access-2"), std::string::npos) << seen;
    }
}

// A renewal that fails for a reason that may pass must throw and yet leave the user, the access
// token and the stored item as they were. The throttled case answers 429 with the code
// "invalid_grant" on purpose: the status has to win over the code, or the session would be taken
// for dead.
TEST_F(Renewal, APassingFailureKeepsTheSessionAndTheStoredToken)
{
    struct Case {
        const char* Name;
        std::function<std::optional<HttpResponse>(const HttpRequest&)> Refresh;
        std::string Message;
    };
    const Case cases[] = {
        {"service unavailable", [](const HttpRequest&) { return JsonAnswer(503, R"({"error_code":"unexpected_failure"})"); },
         "No se pudo iniciar sesión o crear la cuenta. Revisá los datos e intentá nuevamente."},
        {"throttled", [](const HttpRequest&) { return JsonAnswer(429, R"({"error_code":"invalid_grant"})"); },
         "Demasiados intentos. Esperá unos minutos."},
        {"no answer", [](const HttpRequest&) -> std::optional<HttpResponse> { throw HttpRequestError("Connection reset"); },
         "Connection reset"},
    };
    // Once is enough for all the cases: a failed renewal does not move the expiry, so the session
    // is still due in the next round.
    LeaveSeconds(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        grants_.Refresh = c.Refresh;
        EXPECT_EQ(MessageOf<KitmoorError>([&] { client().EnsureSession(); }), c.Message);
        EXPECT_EQ(client().UserId(), backend_.Service->UserId);
        EXPECT_EQ(Access::AccessToken(client()), "access-1");
        EXPECT_EQ(backend_.Store->Read(), "refresh-1");
    }

    // The next start finds the token and restores the session.
    grants_.Refresh = nullptr;
    // A second client over the same store, service and clock stands for the next run of the
    // program. It has no session in memory, so it can only succeed from the item the failures left
    // behind.
    NativeServiceClient next(backend_.Client->Settings(), backend_.Service->Transport(), backend_.Store, backend_.Clock);
    EXPECT_TRUE(next.RestoreSession());
    EXPECT_EQ(next.UserId(), backend_.Service->UserId);
}

// These two codes mean that the refresh token is finished for good, so the session ends and the
// item is deleted. Compare the passing failures above, which keep both.
TEST_F(Renewal, ARevokedTokenSignsOut)
{
    for (const char* code : {"refresh_token_already_used", "session_not_found"}) {
        SCOPED_TRACE(code);
        // Each round ends signed out, so the next one needs a new session. Its hour starts at the
        // clock's present time, which keeps LeaveSeconds right although the clock has already
        // moved.
        backend_.Client->SignIn(Email, Password, true);
        LeaveSeconds(5);
        grants_.Refresh = [code](const HttpRequest&) {
            return JsonAnswer(400, std::string(R"({"error_code":")") + code + "\"}");
        };
        EXPECT_EQ(MessageOf<IoError>([&] { client().EnsureSession(); }), Revoked);
        EXPECT_EQ(client().UserId(), std::nullopt);
        EXPECT_EQ(backend_.Store->Read(), std::nullopt);
        grants_.Refresh = nullptr;
    }
}

// Covers a refusal that comes too late. The request leaves with "access-1", a renewal brings
// "access-2" while it is in flight, and then the 401 for "access-1" arrives. Ending the session at
// that point would throw away the good new one; the client must instead compare tokens and repeat
// the request. Only a refusal of the current token may end the session.
TEST_F(Renewal, A401EndsOnlyTheSessionThatCarriedTheToken)
{
    bool renewFirst = true;
    bool refuseAll = false;
    FakeService::InterceptHook recorded = backend_.Service->Intercept;
    backend_.Service->Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
        if (!IsOnlineAccess(request.Target.PathAndQuery())) return recorded(request, cancel);
        if (renewFirst) {
            // A renewal lands while this request, carrying the old token, is in flight.
            renewFirst = false;
            LeaveSeconds(0);
            client().EnsureSession();
            return JsonAnswer(401, R"({"code":"401"})");
        }
        if (request.Headers.Get("Authorization") == std::string("Bearer access-2") && !refuseAll)
            return JsonAnswer(200, R"({"userId":")" + backend_.Service->UserId + R"(","items":[]})");
        return JsonAnswer(401, R"({"code":"401"})");
    };

    // The late refusal of the old token leaves the renewed session, and the request goes again.
    EXPECT_TRUE(client().OnlineInventory().empty());
    EXPECT_EQ(Access::AccessToken(client()), "access-2");
    EXPECT_EQ(backend_.Store->Read(), "refresh-2");

    // From here "access-2" is refused too. The store holds only this session's own "refresh-2", so
    // there is no newer session to take over and the refusal is final.
    refuseAll = true;

    EXPECT_THROW(client().OnlineInventory(), IoError);
    EXPECT_EQ(client().UserId(), std::nullopt);
    EXPECT_EQ(backend_.Store->Read(), std::nullopt);
}

// What a refresh grant of "refresh-of-another-account" answers: that account's renewed session.
std::optional<HttpResponse> AnotherAccountsGrant(const HttpRequest& request)
{
    // The whole body is compared, so a grant for another token gets nullopt and falls through to
    // the standard answer.
    if (request.Content != R"({"refresh_token":"refresh-of-another-account"})") return std::nullopt;
    return JsonAnswer(200, R"({"access_token":"access-other","refresh_token":"renewed-other","user":{"id":"someone-else"}})");
}

// The client must look in the store before it spends the token it has in memory. The store holds
// "refresh-elsewhere", so that one is sent and "refresh-1" is not: one refresh in all, with the
// stored token as its body.
TEST_F(Renewal, ARememberedSessionRenewedElsewhereRenewsWithTheStoredToken)
{
    // Another process renewed it since: "refresh-1" is spent, and a reuse of it would be refused.
    backend_.Store->Write("refresh-elsewhere");
    grants_.Refresh = [](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.Content != R"({"refresh_token":"refresh-1"})") return std::nullopt;
        return JsonAnswer(400, R"({"error_code":"refresh_token_already_used"})");
    };
    LeaveSeconds(5);
    client().EnsureSession();
    EXPECT_EQ(Refreshes(), 1) << "the spent token was sent";
    EXPECT_EQ(grants_.Bodies().back(), R"({"refresh_token":"refresh-elsewhere"})");
    EXPECT_EQ(Access::AccessToken(client()), "access-2");
    EXPECT_EQ(backend_.Store->Read(), "refresh-2");
    EXPECT_TRUE(Access::Remember(client()));
}

// What a refresh grant of the token answers when it was spent: refused as already used.
std::optional<HttpResponse> SpentGrant(const HttpRequest& request, const std::string& token)
{
    // Matches only the given token. Callers use the nullopt for other bodies to let a different
    // answer apply.
    if (request.Content != R"({"refresh_token":")" + token + "\"}") return std::nullopt;
    return JsonAnswer(400, R"({"error_code":"refresh_token_already_used"})");
}

// The foreign item is written without an owner, so the client learns whose it is only from the
// reply to renewing it. By then the old token is used up, so the renewed one has to go back into
// the store for the other account. This session must not adopt that user: it goes on with its own
// token, no longer remembered, or ends if that token was spent.
TEST_F(Renewal, AnotherAccountStoredSinceKeepsItsRenewedItem)
{
    struct Case {
        const char* Name;
        // This session's token was spent elsewhere without storing the result.
        bool Spent;
        bool FailingKeyRing;
    };
    const Case cases[] = {
        {"own token good", false, false},
        {"own token good, key ring refuses", false, true},
        {"own token spent", true, false},
        {"own token spent, key ring refuses", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Undoes the previous round, whose failing key ring would otherwise keep this sign-in from
        // storing its token.
        backend_.Store->FailWrite = false;
        backend_.Client->SignIn(Email, Password, true);
        // Each sign-in is granted a new token, so it is read back here and not spelled out.
        const std::string own = backend_.Store->Read().value_or("");
        backend_.Store->Write("refresh-of-another-account");
        backend_.Store->FailWrite = c.FailingKeyRing;
        grants_.Refresh = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (c.Spent) {
                // Only the session's own token is refused; the stored one still reaches the grant
                // for the other account below.
                if (std::optional<HttpResponse> refused = SpentGrant(request, own)) return refused;
            }
            return AnotherAccountsGrant(request);
        };
        LeaveSeconds(5);
        if (c.Spent) {
            EXPECT_EQ(MessageOf<IoError>([&] { client().EnsureSession(); }), Revoked);
            EXPECT_EQ(client().UserId(), std::nullopt);
        } else {
            client().EnsureSession();
            EXPECT_EQ(client().UserId(), backend_.Service->UserId);
            EXPECT_FALSE(Access::Remember(client())) << "this session took the other account's item";
        }
        // With a failing key ring the renewed token cannot be written, so the item stays as it
        // was. It must not be deleted or replaced by this session's token either.
        EXPECT_EQ(backend_.Store->Read(), c.FailingKeyRing ? "refresh-of-another-account" : "renewed-other");
        grants_.Refresh = nullptr;
    }
}

// Two things go wrong in one call: the request is refused with 401, and the key ring then refuses
// the other account's renewed token. The caller must hear about the first, since that is what
// happened to its request, and the session still ends.
TEST_F(Renewal, ARefusalStaysTheFailureWhenTheKeyRingCannotKeepAnotherAccountsRenewal)
{
    // The request's token ended; the stored item is another account's, renewed here, and the key
    // ring refuses the renewed token.
    FakeService::InterceptHook recorded = backend_.Service->Intercept;
    backend_.Service->Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
        if (IsOnlineAccess(request.Target.PathAndQuery())) return JsonAnswer(401, R"({"code":"401"})");
        return recorded(request, cancel);
    };
    grants_.Refresh = AnotherAccountsGrant;
    backend_.Store->Write("refresh-of-another-account");
    backend_.Store->FailWrite = true;
    EXPECT_TRUE(MessageOf<IoError>([&] { client().OnlineInventory(); }).starts_with("Servicio nativo: HTTP 401"));
    EXPECT_EQ(client().UserId(), std::nullopt);
}

// Here the item is stored with its owner, "someone-else", so the client can tell that it is
// foreign without sending it. It must then neither spend the token nor remove the item, even when
// its own session ends. The test before this one covers an item without an owner.
TEST_F(Renewal, AnotherAccountsItemIsNeitherRenewedNorDeleted)
{
    struct Case {
        const char* Name;
        // The session's access token lapses, so it renews; otherwise a request is refused.
        bool Renewing;
        // This session's own token was spent elsewhere.
        bool Spent;
    };
    const Case cases[] = {
        {"renewal, own token good", true, false},
        {"renewal, own token spent", true, true},
        {"request refused", false, false},
    };
    const std::string other = "refresh-of-another-account";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        backend_.Client->SignIn(Email, Password, true);
        const std::string own = backend_.Store->Read().value_or("");
        // Another account signed in with remember on this machine since.
        backend_.Store->WriteOwned(other, "someone-else");
        grants_.Refresh = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (c.Spent) return SpentGrant(request, own);
            return AnotherAccountsGrant(request);
        };
        // Saved in each round, although only the refused request changes the hook, so that one
        // restore after the branches serves both.
        FakeService::InterceptHook recorded = backend_.Service->Intercept;
        if (c.Renewing) {
            LeaveSeconds(5);
            if (c.Spent) {
                EXPECT_EQ(MessageOf<IoError>([&] { client().EnsureSession(); }), Revoked);
                EXPECT_EQ(client().UserId(), std::nullopt);
            } else {
                client().EnsureSession();
                EXPECT_EQ(client().UserId(), backend_.Service->UserId);
                EXPECT_FALSE(Access::Remember(client()));
            }
        } else {
            RefuseOnlineAccess();
            EXPECT_THROW(client().OnlineInventory(), IoError);
            EXPECT_EQ(client().UserId(), std::nullopt);
        }
        backend_.Service->Intercept = recorded;
        EXPECT_EQ(backend_.Store->Read(), other);
        // Looks through the bodies of all rounds so far, so a single use of the foreign token
        // fails the test even if the store looks right afterwards.
        for (const std::string& body : grants_.Bodies())
            EXPECT_EQ(body.find(other), std::string::npos) << "the other account's token was renewed";
        grants_.Refresh = nullptr;
    }
}

// The opposite of the foreign item: the stored token belongs to this session but every refresh is
// refused. Left in the store it would fail again at each start, so it has to go, whether a due
// renewal or a refused request found it out.
TEST_F(Renewal, ARefusedStoredTokenLeavesTheKeyRing)
{
    for (const bool renewing : {true, false}) {
        SCOPED_TRACE(renewing ? "renewal" : "request refused");
        backend_.Client->SignIn(Email, Password, true);
        // Renewed elsewhere since, and that token was then revoked.
        backend_.Store->Write("refresh-elsewhere");
        grants_.Refresh = [](const HttpRequest&) -> std::optional<HttpResponse> {
            return JsonAnswer(400, R"({"error_code":"refresh_token_already_used"})");
        };
        FakeService::InterceptHook recorded = backend_.Service->Intercept;
        if (renewing) {
            LeaveSeconds(5);
            EXPECT_EQ(MessageOf<IoError>([&] { client().EnsureSession(); }), Revoked);
        } else {
            RefuseOnlineAccess();
            EXPECT_THROW(client().OnlineInventory(), IoError);
        }
        backend_.Service->Intercept = recorded;
        EXPECT_EQ(client().UserId(), std::nullopt);
        EXPECT_EQ(backend_.Store->Read(), std::nullopt);
        grants_.Refresh = nullptr;
    }
}

// Shows that a takeover is tried once and not in a loop. The first 401 leads to a renewal with the
// stored token, the repeat with the new access token gets 401 as well, and that ends the session.
// The item just renewed is deleted with it.
TEST_F(Renewal, ARefusedRepeatEndsTheSession)
{
    // Another process renewed: the stored token takes over, and the request is refused again.
    backend_.Store->Write("refresh-elsewhere");
    RefuseOnlineAccess();
    EXPECT_TRUE(MessageOf<IoError>([&] { client().OnlineInventory(); }).starts_with("Servicio nativo: HTTP 401"));
    EXPECT_EQ(grants_.Bodies().back(), R"({"refresh_token":"refresh-elsewhere"})");
    EXPECT_EQ(client().UserId(), std::nullopt);
    EXPECT_EQ(Access::AccessToken(client()), std::nullopt);
    EXPECT_EQ(backend_.Store->Read(), std::nullopt);
}

// Transfers take the session another process renewed, as JSON calls do.
TEST_F(Renewal, ATransferRefusedForARenewedSessionGoesAgainWithIt)
{
    std::vector<std::uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0,    0,    0,    32,   0,    0,    0,    16,   8, 6, 0, 0,  0};
    // Done before the hash is taken, so that the name covers the final 64 bytes, the same ones
    // that are uploaded and compared.
    png.resize(64, 0);
    const std::string picture = NativeServiceClient::Hash(png) + ".png";
    const std::vector<std::uint8_t> asset(100, 7);
    const std::string assetName = NativeServiceClient::Hash(asset) + ".mesh";
    struct Case {
        const char* Name;
        std::function<void()> Run;
    };
    // The order matters: each download reads what the upload before it stored, so the cases cannot
    // be rearranged or run alone.
    const Case cases[] = {
        {"draft asset upload", [&] { client().Upload(assetName, asset, {}, true); }},
        {"draft asset download", [&] { EXPECT_EQ(client().Download(assetName, {}, true), asset); }},
        {"promotion image upload", [&] { client().UploadPromotionImage(picture, png); }},
        {"promotion image download", [&] { EXPECT_EQ(client().DownloadPromotionImage(picture), png); }},
    };
    FakeService::InterceptHook recorded = backend_.Service->Intercept;
    // The one access token that storage accepts in the running round. The hook reads it by
    // reference, so setting it in the loop changes what is refused.
    std::string current;
    bool pictureStored = false;
    backend_.Service->Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
        const std::string path = request.Target.PathAndQuery();
        if (!path.starts_with("/storage/")) return recorded(request, cancel);
        if (request.Headers.Get("Authorization") != "Bearer " + current) return JsonAnswer(401, R"({"code":"401"})");
        // Draft assets are left to the fake service, which keeps them between rounds. Promotion
        // images are answered here, with pictureStored as the only memory: 404 until the first
        // POST, the picture after it.
        if (path.find("vs-native-promotions") == std::string::npos) return recorded(request, cancel);
        if (request.Method == "POST") {
            pictureStored = true;
            return JsonAnswer(200, "{}");
        }
        if (!pictureStored) return JsonAnswer(404, "{}");
        return InProcessHttpTransport::Reply(200, std::string(png.begin(), png.end()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Another process renewed the remembered session: this one's access token ended.
        backend_.Store->Write("refresh-elsewhere-" + std::string(c.Name));
        // The next grant carries the next number. When one has been issued, storage accepts only
        // "access-2" while the client still holds "access-1", so the transfer is refused, renewed
        // from the store and sent again. Each round repeats this one number higher.
        const int before = grants_.Issued();
        current = "access-" + std::to_string(before + 1);
        c.Run();
        EXPECT_EQ(grants_.Bodies().back(), R"({"refresh_token":"refresh-elsewhere-)" + std::string(c.Name) + "\"}");
        EXPECT_EQ(grants_.Issued(), before + 1);
        EXPECT_EQ(Access::AccessToken(client()), current);
        EXPECT_EQ(backend_.Store->Read(), "refresh-" + std::to_string(before + 1));
    }
}

// The distribution mirror is another origin than the backend: its refusal fails the transfer and
// ends nothing, while a session another process renewed meanwhile still goes again. The backend's
// own storage refusing the session's token ends it.
TEST(NativeSession, OnlyTheBackendsRefusalEndsTheSession)
{
    const std::vector<std::uint8_t> asset(100, 9);
    const std::string name = NativeServiceClient::Hash(asset) + ".mesh";
    // Mirror and RenewedElsewhere decide the outcome together. A renewal elsewhere makes the
    // transfer succeed on its second try. Without one it fails after a single refusal: the session
    // survives if the mirror refused, and is ended if the backend's storage did.
    struct Case {
        const char* Name;
        std::function<void(NativeServiceClient&)> Run;
        // The request refused goes to the distribution mirror; otherwise to the backend's storage.
        bool Mirror;
        // Another process renewed the remembered session before the transfer.
        bool RenewedElsewhere;
    };
    const auto publish = [&](NativeServiceClient& client) { client.Upload(name, asset); };
    const auto download = [&](NativeServiceClient& client) { EXPECT_EQ(client.Download(name), asset); };
    const auto draft = [&](NativeServiceClient& client) { EXPECT_EQ(client.Download(name, {}, true), asset); };
    const Case cases[] = {
        {"publication, mirror refuses the stored session", publish, true, false},
        {"download, mirror refuses the stored session", download, true, false},
        {"publication, renewed elsewhere", publish, true, true},
        {"download, renewed elsewhere", download, true, true},
        {"draft download, storage refuses the stored session", draft, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeBackend backend(true, std::nullopt, true);
        RenewableGrants grants;
        grants.Install(backend.Service);
        backend.Client->SignIn(Email, Password, true);
        ASSERT_EQ(Access::AccessToken(*backend.Client), "access-1");
        if (c.RenewedElsewhere) backend.Store->Write("refresh-elsewhere");
        const std::optional<std::string> stored = backend.Store->Read();
        // Only the session renewed from the stored token is taken; without a renewal elsewhere, none is.
        const std::optional<std::string> accepted =
            c.RenewedElsewhere ? std::optional<std::string>("Bearer access-2") : std::nullopt;
        int refusals = 0;
        FakeService::InterceptHook recorded = backend.Service->Intercept;
        backend.Service->Intercept = [&](const HttpRequest& request,
                                         const CancellationToken& cancel) -> std::optional<HttpResponse> {
            // The mirror's "/health" is let through, so that the refusal meets the transfer itself
            // and not the check of the mirror. The backend's storage refuses only in the cases
            // that are about it; otherwise it works as usual.
            const bool mirror = request.Target.Host() == "distribution.kitmoor.test";
            const bool refusable = mirror ? request.Target.AbsolutePath() != "/health"
                                          : request.Target.AbsolutePath().starts_with("/storage/") && !c.Mirror;
            if (!refusable) return recorded(request, cancel);
            if (request.Headers.Get("Authorization") != accepted) {
                ++refusals;
                return JsonAnswer(401, R"({"code":"401"})");
            }
            if (request.Method == "PUT") return JsonAnswer(200, "{}");
            return InProcessHttpTransport::Reply(200, std::string(asset.begin(), asset.end()));
        };
        if (c.RenewedElsewhere) {
            c.Run(*backend.Client);
            EXPECT_EQ(grants.Bodies().back(), R"({"refresh_token":"refresh-elsewhere"})");
            EXPECT_EQ(Access::AccessToken(*backend.Client), "access-2");
            EXPECT_EQ(backend.Store->Read(), "refresh-2");
            // Exactly one: the try with "access-1" was refused and the repeat with "access-2" was
            // taken.
            EXPECT_EQ(refusals, 1);
            continue;
        }
        EXPECT_THROW(c.Run(*backend.Client), IoError);
        EXPECT_EQ(refusals, 1);
        // The sign-in is the only grant. The stored token is the session's own, so nobody renewed
        // elsewhere and there is nothing to take over.
        EXPECT_EQ(grants.Issued(), 1) << "a renewal was tried with the session's own spent token";
        if (c.Mirror) {
            EXPECT_EQ(backend.Client->UserId(), backend.Service->UserId);
            EXPECT_EQ(Access::AccessToken(*backend.Client), "access-1");
            EXPECT_EQ(backend.Store->Read(), stored);
        } else {
            EXPECT_EQ(backend.Client->UserId(), std::nullopt);
            EXPECT_EQ(backend.Store->Read(), std::nullopt);
        }
    }
}

// A key ring whose item's lock cannot be had: Hold fails as told.
class UnlockableStore final : public ISessionStore {
public:
    explicit UnlockableStore(std::function<void()> fail) : fail_(std::move(fail)) {}
    std::optional<std::string> Read() override { return inner_.Read(); }
    void Write(std::string_view secret) override { inner_.Write(secret); }
    void Delete() override { inner_.Delete(); }
    std::unique_ptr<FileLock> Hold(std::chrono::milliseconds, const CancellationToken&) override
    {
        ++holds;
        fail_();
        return nullptr;
    }

    int holds = 0;

private:
    std::function<void()> fail_;
    InMemorySessionStore inner_;
};

// A lock that fails with an IoError must not cost the user the session: sign-in and renewal go on
// unlocked, and the reason appears once as a notice. Hold runs twice, at the sign-in and at the
// renewal, but after the second the notice is empty. A busy lock is treated differently, as the
// next test shows.
TEST(NativeSession, ALockThatCannotBeHadIsToldOnceAndTheSessionGoesOn)
{
    FakeBackend backend;
    RenewableGrants grants;
    grants.Install(backend.Service);
    const std::string failure = "No se pudo crear la carpeta \"/sin/permiso\": Permission denied.";
    const auto store = std::make_shared<UnlockableStore>([&] { throw IoError(failure); });
    NativeServiceClient client(backend.Client->Settings(), backend.Service->Transport(), store, backend.Clock);
    const std::string told =
        "La sesión guardada se usa sin turno entre procesos: otro proceso de Kitmoor podría renovarla a la vez. " + failure;

    client.SignIn(Email, Password, true);
    EXPECT_EQ(client.SessionNotice(), told);
    EXPECT_EQ(store->Read(), "refresh-1");

    backend.Clock->Advance(std::chrono::seconds(3600 - 5));
    client.EnsureSession();
    EXPECT_EQ(store->holds, 2);
    EXPECT_EQ(Access::AccessToken(client), "access-2");
    EXPECT_EQ(store->Read(), "refresh-2");
    EXPECT_EQ(client.SessionNotice(), std::nullopt) << "told more than once";
}

// When another process has the lock, the client must not renew without it, because both could
// spend the same refresh token. The call fails with a message of its own in place of the lock's
// English text, and the user and "refresh-1" stay for a later try.
TEST(NativeSession, ARenewalThatCannotHaveTheLockInTimeSaysSoInSpanish)
{
    FakeBackend backend;
    RenewableGrants grants;
    grants.Install(backend.Service);
    // Read by reference on each Hold, so the sign-in passes while it is false and only the renewal
    // finds the lock taken.
    bool busy = false;
    const auto store = std::make_shared<UnlockableStore>([&] {
        if (busy) throw FileBusyError("The file \"x.lock\" is in use by another process.");
    });
    NativeServiceClient client(backend.Client->Settings(), backend.Service->Transport(), store, backend.Clock);
    client.SignIn(Email, Password, true);

    busy = true;
    backend.Clock->Advance(std::chrono::seconds(3600 - 5));
    EXPECT_EQ(MessageOf<FileBusyError>([&] { client.EnsureSession(); }),
              "Otro proceso de Kitmoor tiene la sesión ocupada. Volvé a intentar en un momento.");
    EXPECT_EQ(client.UserId(), backend.Service->UserId);
    EXPECT_EQ(store->Read(), "refresh-1");
}

// The mirror's refusal while another process keeps the session's turn stays the mirror's failure.
TEST(NativeSession, AMirrorsRefusalWhileTheSessionIsBusyIsTheTransfersOwnFailure)
{
    const std::vector<std::uint8_t> asset(100, 9);
    const std::string name = NativeServiceClient::Hash(asset) + ".mesh";
    FakeBackend backend(true, std::nullopt, true);
    RenewableGrants grants;
    grants.Install(backend.Service);
    bool busy = false;
    const auto store = std::make_shared<UnlockableStore>([&] {
        if (busy) throw FileBusyError("The file \"x.lock\" is in use by another process.");
    });
    NativeServiceClient client(backend.Client->Settings(), backend.Service->Transport(), store, backend.Clock);
    client.SignIn(Email, Password, true);
    FakeService::InterceptHook recorded = backend.Service->Intercept;
    backend.Service->Intercept = [&](const HttpRequest& request,
                                     const CancellationToken& cancel) -> std::optional<HttpResponse> {
        if (request.Target.Host() != "distribution.kitmoor.test" || request.Target.AbsolutePath() == "/health")
            return recorded(request, cancel);
        return JsonAnswer(401, R"({"code":"401"})");
    };
    busy = true;
    EXPECT_EQ(MessageOf<IoError>([&] { client.Download(name); }), "No se pudo descargar un recurso nativo");
    EXPECT_EQ(client.UserId(), backend.Service->UserId);
    EXPECT_EQ(store->Read(), "refresh-1");
}

// Sixty seconds left already counts as due, so the caller gets the renewed token and not one about
// to lapse. Signed out, the call answers nullopt and sends nothing.
TEST_F(Renewal, OnlineAccessTokenRenewsWhenDue)
{
    LeaveSeconds(60);
    EXPECT_EQ(client().OnlineAccessToken(), "access-2");
    client().SignOut();
    // Drops the requests made up to the sign-out, so the check below sees only what the last call
    // sends.
    backend_.Service->Requests.Clear();
    EXPECT_EQ(client().OnlineAccessToken(), std::nullopt);
    EXPECT_TRUE(backend_.Service->Requests.Snapshot().empty());
}

// The stored token is a secret as well, so the instance is checked before it is sent, as at
// sign-in. The rotated token must then replace "refresh-saved", since the old one has been used. A
// second call finds the user signed in and returns true without any request.
TEST(NativeSession, RestoreSessionRenewsTheStoredToken)
{
    FakeBackend backend;
    RenewableGrants grants;
    grants.Install(backend.Service);
    backend.Store->Write("refresh-saved");
    EXPECT_TRUE(backend.Client->RestoreSession());
    EXPECT_EQ(backend.Service->Requests.Snapshot(),
              (std::vector<std::string>{"/rest/v1/rpc/vs_native_info", "/auth/v1/token?grant_type=refresh_token"}));
    EXPECT_EQ(grants.Bodies(), (std::vector<std::string>{R"({"refresh_token":"refresh-saved"})"}));
    EXPECT_EQ(backend.Client->UserId(), backend.Service->UserId);
    EXPECT_TRUE(Access::Remember(*backend.Client));
    EXPECT_EQ(backend.Store->Read(), "refresh-1");

    backend.Service->Requests.Clear();
    EXPECT_TRUE(backend.Client->RestoreSession()) << "already signed in";
    EXPECT_TRUE(backend.Service->Requests.Snapshot().empty());
}

// Having no store and having an empty one are ordinary states: the result is false, with no
// exception, and not even the instance check is sent.
TEST(NativeSession, RestoreSessionWithNothingToRestoreSendsNothing)
{
    for (const bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "empty store" : "no store");
        FakeBackend backend(withStore);
        EXPECT_FALSE(backend.Client->RestoreSession());
        EXPECT_TRUE(backend.Service->Requests.Snapshot().empty());
    }
}

// An item that cannot be read is not the same as no item. The restoration throws instead of
// returning false, and it leaves the item alone, so that a later start can use it once the key
// ring answers.
TEST(NativeSession, AnUnreadableKeyRingFailsTheRestoration)
{
    FakeBackend backend;
    backend.Store->Write("refresh-saved");
    backend.Store->FailRead = true;
    EXPECT_EQ(MessageOf<IoError>([&] { backend.Client->RestoreSession(); }), "No se pudo acceder al llavero del sistema.");
    EXPECT_EQ(backend.Client->UserId(), std::nullopt);
    // Reading has to work again before the store can be asked whether the item survived.
    backend.Store->FailRead = false;
    EXPECT_EQ(backend.Store->Read(), "refresh-saved");
}

// One operation that would send a secret. Secret is the piece of text that must not turn up in
// anything sent while Run is carried out.
struct SecretCase {
    const char* Name;
    const char* Secret;
    std::function<void(FakeBackend&)> Run;
};

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const SecretCase& c, std::ostream* out) { *out << c.Name; }

// The two Steam cases search for "AbCdEf0123456789", which is cut from this ticket, so both have
// to be changed together or the search proves nothing.
SteamWebTicket Ticket()
{
    SteamWebTicket ticket;
    ticket.AppId = 480;
    ticket.Ticket = "14000000AbCdEf0123456789abcdef0123456789";
    ticket.SteamId = "76561198000000001";
    return ticket;
}

// The parameter pairs an operation with the way the instance is wrong: true sets the service's
// WrongInstance flag, false gives the service a new id after the client was set up.
class AnotherInstance : public ::testing::TestWithParam<std::tuple<SecretCase, bool>> {};

TEST_P(AnotherInstance, ReceivesNoSecret)
{
    const auto& [c, wrongReport] = GetParam();
    FakeBackend backend(true, Url::Parse("https://coordinator.kitmoor.test/"), true);
    backend.Record();
    backend.Store->Write("stored-refresh-secret");
    // LinkSteam needs an account to link; the sign-in happens while the instance is still right.
    backend.Client->AcceptSession(*JsonReader::Parse(R"({"access_token":"plum-amber","user":{"id":"u1"}})"));
    // The other operations run signed out. ClearSession must leave the stored item in place here:
    // with an empty store RestoreSession would return false without a request, and its case would
    // not reach the instance check.
    if (std::string_view(c.Name) != "LinkSteam") backend.Client->ClearSession();
    // Empties both records after the preparation, so the checks below cover only what Run sends.
    backend.Seen.clear();
    backend.Service->Requests.Clear();

    if (wrongReport) {
        backend.Service->WrongInstance = true;
    } else {
        // The client keeps the id it was configured with, so a fresh one on the service is a
        // certain mismatch.
        backend.Service->Instance = Guid::NewGuid();
    }
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { c.Run(backend); }), OtherInstance);
    EXPECT_FALSE(backend.Sent(c.Secret));
    // Only the instance check may go out. This also catches a request that carries no secret but
    // should not have been sent to a foreign instance.
    EXPECT_EQ(backend.Count([](std::string_view path) { return !IsInfo(path); }), 0u);
    EXPECT_FALSE(backend.Client->InstanceVerified());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AnotherInstance,
    ::testing::Combine(
        ::testing::Values(
            SecretCase{"SignIn", Password, [](FakeBackend& b) { b.Client->SignIn(Email, Password, true); }},
            SecretCase{"Register", Password, [](FakeBackend& b) { b.Client->Register(Email, Password); }},
            SecretCase{"RestoreSession", "stored-refresh-secret", [](FakeBackend& b) { b.Client->RestoreSession(); }},
            SecretCase{"SteamSignIn", "AbCdEf0123456789", [](FakeBackend& b) { b.Client->SteamSignIn(Ticket()); }},
            SecretCase{"LinkSteam", "AbCdEf0123456789", [](FakeBackend& b) { b.Client->LinkSteam(Ticket()); }}),
        ::testing::Bool()),
    [](const auto& info) {
        // Gives names such as "SignInReportingZero" and "SignInOfAnotherId". Googletest accepts
        // only letters, digits and underscores here and needs them unique, so a new case needs a
        // Name without spaces.
        return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "ReportingZero" : "OfAnotherId");
    });

// The local side is ended in all four cases: user and stored item are gone even when the call
// throws. A 401 to the logout counts as success, since a token that is already invalid has nothing
// left to close. A 500 or a lost network is reported, but only after the local sign-out.
TEST(NativeSession, EndSessionSignsOutLocallyWhateverTheBackendSays)
{
    struct Case {
        const char* Name;
        std::function<HttpResponse()> Answer;
        std::string Failure;
    };
    const Case cases[] = {
        {"confirmed", nullptr, ""},
        {"token already invalid", [] { return JsonAnswer(401, R"({"code":"401"})"); }, ""},
        {"refused", [] { return JsonAnswer(500, "{}"); }, "Sesión eliminada de este equipo; no se pudo confirmar el cierre remoto."},
        {"no network", []() -> HttpResponse { throw HttpRequestError("Network is unreachable"); }, "Network is unreachable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeBackend backend;
        RenewableGrants grants;
        grants.Install(backend.Service);
        backend.Client->SignIn(Email, Password, true);
        backend.Record();
        if (c.Answer) {
            FakeService::InterceptHook recorded = backend.Service->Intercept;
            // The earlier hook is copied into the lambda because the local ends with this block,
            // while the lambda is used after it. The case can be taken by reference, since it
            // outlives the round.
            backend.Service->Intercept = [&c, recorded](const HttpRequest& request,
                                                        const CancellationToken& cancel) -> std::optional<HttpResponse> {
                // Called first even when its answer is thrown away: it records the request, and
                // the check for the "access-1" header below depends on that record.
                std::optional<HttpResponse> answer = recorded(request, cancel);
                if (request.Target.PathAndQuery() == "/auth/v1/logout?scope=local") return c.Answer();
                return answer;
            };
        }
        if (c.Failure.empty()) {
            EXPECT_NO_THROW(backend.Client->EndSession());
        } else {
            EXPECT_EQ(MessageOf<KitmoorError>([&] { backend.Client->EndSession(); }), c.Failure);
        }
        EXPECT_TRUE(backend.Sent("Authorization: Bearer access-1"));
        EXPECT_EQ(backend.Client->UserId(), std::nullopt);
        EXPECT_EQ(backend.Store->Read(), std::nullopt);
    }
}

// With no session there is no token to close remotely, so the service hears nothing. The stored
// item must go all the same, or the next start would sign the user back in.
TEST(NativeSession, EndSessionWhileSignedOutOnlyForgetsTheStoredItem)
{
    FakeBackend backend;
    backend.Store->Write("refresh-saved");
    backend.Client->EndSession();
    EXPECT_TRUE(backend.Service->Requests.Snapshot().empty());
    EXPECT_EQ(backend.Store->Read(), std::nullopt);
}

TEST(NativeSession, RegisterSendsOneEncodedConfirmationAddress)
{
    FakeBackend without;
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { without.Client->Register(Email, Password); }),
              "Falta configurar el destino HTTPS de confirmación de la cuenta.");
    EXPECT_TRUE(without.Service->Requests.Snapshot().empty());

    // The third argument gives the client its distribution address, and the confirmation address
    // is built on that host.
    FakeBackend backend(true, std::nullopt, true);
    backend.Client->Register(Email, Password);
    EXPECT_EQ(backend.Service->Requests.Snapshot(),
              (std::vector<std::string>{"/rest/v1/rpc/vs_native_info",
                                        "/auth/v1/signup?redirect_to=https%3A%2F%2Fdistribution.kitmoor.test%2Fauth%2Fconfirmed"}));
    EXPECT_EQ(backend.Client->UserId(), std::nullopt) << "an account to confirm is no session";
}

} // namespace
} // namespace kitmoor
