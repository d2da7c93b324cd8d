/*
 * Pins down how the in-memory session server, session store and pending login behave, since
 * session checks can be no more exact than these doubles. ServerRig sends raw requests straight to
 * the server's SendAsync, and Body drains the reply so that its JSON can be examined. The server's
 * public switches are set before the request they are meant to affect; refusals come back either
 * as a status or as an exception.
 */
#include "editor/checks/SessionTests.h"

#include "services/NativeFailures.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kitmoor::testing {
namespace {

using namespace std::chrono_literals;

// Instance is declared before Server because members are initialised in that order and the server
// is built from it.
struct ServerRig {
    Guid Instance = Guid::NewGuid();
    std::shared_ptr<SessionTests::Server> Server = std::make_shared<SessionTests::Server>(Instance);
    std::shared_ptr<SessionTests::MemoryStore> Store = std::make_shared<SessionTests::MemoryStore>();

    std::shared_ptr<NativeServiceClient> Client()
    {
        return std::make_shared<NativeServiceClient>(
            NativeServiceConfig(Url::Parse("https://session.kitmoor.test/"), "sb_publishable_mock", Instance),
            Server->Transport(), Store);
    }

    HttpResponse Send(std::string method, std::string path, std::optional<std::string> body = std::nullopt)
    {
        HttpRequest request(std::move(method), Url::Parse("https://session.kitmoor.test" + path));
        request.Content = std::move(body);
        // Calls the double without a client in between, so a test sees its bare status or catches
        // its exception directly.
        return Server->SendAsync(request, {});
    }
};

std::string Body(HttpResponse& response)
{
    std::string text;
    std::uint8_t buffer[256];
    // Appends the count that was read and not the buffer size, as the last piece is usually
    // shorter: with full reads, 600 bytes arrive as 256, 256 and 88. A count of zero ends the
    // body.
    for (std::size_t count; (count = response.Body->Read(buffer, {})) > 0;)
        text.append(reinterpret_cast<const char*>(buffer), count);
    return text;
}

TEST(SessionTestsDoubles, ARenewalCarryingAPasswordFailsWithThePrefix)
{
    ServerRig rig;
    try {
        rig.Send("POST", "/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":"r","password":"p"})");
        FAIL() << "a renewal with a password was answered";
    } catch (const KitmoorError& error) {
        EXPECT_STREQ(error.what(), "SESSION_TEST: password used for renewal");
    }
    // The refused renewal has still been recorded, so a check can tell which token was offered.
    EXPECT_EQ(rig.Server->LastRenewal(), "r");
}

TEST(SessionTestsDoubles, TokensCountPerServerAndWithdrawnRefusesRenewalsOnly)
{
    ServerRig rig;
    rig.Server->Withdrawn = true;
    // Withdrawn is already set here, yet the password grant gets 200 and the "opening" tokens; the
    // renewal further down gets 400.
    HttpResponse password = rig.Send("POST", "/auth/v1/token?grant_type=password", R"({"email":"a","password":"b"})");
    EXPECT_EQ(password.Status, 200);
    const JsonPtr grant = JsonReader::Parse(Body(password));
    EXPECT_EQ(grant->Get("access_token")->GetString(), "permit-opening");
    EXPECT_EQ(grant->Get("refresh_token")->GetString(), "renewal-opening");
    EXPECT_EQ(rig.Send("POST", "/auth/v1/token?grant_type=refresh_token", "{}").Status, 400);

    ServerRig other;
    // A second server starts its own count, hence "renewal-1". The empty object carries no refresh
    // token, which leaves LastRenewal without a value.
    HttpResponse first = other.Send("POST", "/auth/v1/token?grant_type=refresh_token", "{}");
    EXPECT_EQ(JsonReader::Parse(Body(first))->Get("refresh_token")->GetString(), "renewal-1");
    EXPECT_EQ(other.Server->LastRenewal(), std::nullopt);
}

TEST(SessionTestsDoubles, AFailingGrantWaitsForTheGateFirst)
{
    ServerRig rig;
    rig.Server->Gate = std::make_shared<SessionTests::Signal>();
    rig.Server->Fail = true;
    rig.Server->FailStatus = 401;
    // The request blocks on the gate, so it runs as a task while this thread looks on. The lambda
    // borrows rig, which is sound because Result() waits for the task before rig goes out of
    // scope.
    Task<int> grant = Tasks::Run([&rig](const CancellationToken&) {
        return rig.Send("POST", "/auth/v1/token?grant_type=password", "{}").Status;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(grant.IsCompleted());
    rig.Server->Gate->Complete();
    EXPECT_EQ(grant.Result(), 401);
    // A signal can be completed once; the second attempt throws.
    EXPECT_THROW(rig.Server->Gate->Complete(), InvalidOperationError);
}

TEST(SessionTestsDoubles, RoutesAnswerOnlyTheirExactPaths)
{
    ServerRig rig;
    // The flag changes the instance reported by the info route to a default Guid, while the
    // password grant after it is answered as usual.
    rig.Server->WrongInstance = true;
    HttpResponse info = rig.Send("POST", "/rest/v1/rpc/vs_native_info", "{}");
    EXPECT_EQ(JsonReader::Parse(Body(info))->Get("instance")->GetString(), Guid().ToString("D"));
    EXPECT_EQ(rig.Send("POST", "/auth/v1/token?grant_type=password", "{}").Status, 200);
    EXPECT_EQ(rig.Send("POST", "/auth/v1/logout?scope=local").Status, 204);
    // The query string is part of the match: scope=local gives 204, scope=global is an unknown
    // route and throws.
    EXPECT_THROW(rig.Send("POST", "/auth/v1/logout?scope=global"), KitmoorError);
    EXPECT_THROW(rig.Send("GET", "/rest/v1/vs_native_drafts?select=*"), KitmoorError);
    // Offline wins over a route that answered earlier, and fails as a connection error,
    // HttpRequestError.
    rig.Server->Offline = true;
    EXPECT_THROW(rig.Send("POST", "/rest/v1/rpc/vs_native_info", "{}"), HttpRequestError);
}

TEST(SessionTestsDoubles, ALockedStoreKeepsItsValue)
{
    SessionTests::MemoryStore store("gorse");
    store.Locked = true;
    // The refused write must leave the earlier value in place, not clear it first.
    EXPECT_THROW(store.Write("other"), IoError);
    EXPECT_EQ(store.Read(), "gorse");
}

TEST(SessionTestsDoubles, PendingLoginStaysSigningIn)
{
    const std::unique_ptr<NativeCloudPanel> panel = SessionTests::PendingLogin();
    // Gives a login that could finish the time to do so; after the poll the panel must still be
    // waiting, with the address already shown.
    std::this_thread::sleep_for(20ms);
    panel->Poll();
    EXPECT_TRUE(panel->SigningIn());
    EXPECT_EQ(panel->AccountEmail(), SessionTests::Email);
}

} // namespace
} // namespace kitmoor::testing
