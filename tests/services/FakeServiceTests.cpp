/*
 * Sends requests straight into a FakeService and checks both its answers and the state it keeps.
 * Call turns a method, path and body into an HttpRequest, hands it to SendAsync and drains the
 * reply into an Answer; exceptions thrown by a route pass through to the test. The fixture builds
 * a new service per test, so drafts, head revision and request log start fresh. Tests set the
 * service's flags and hooks before the call they should affect. The last test goes through
 * FakeBackend and its client instead, to show that an error raised inside the service comes out of
 * the client's call.
 */
#include "services/fake/FakeService.h"

#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace kitmoor {
namespace {

using testing::MessageOf;

struct Answer {
    int Status = 0;
    std::string Body;
    std::optional<std::string> ContentType;
};

Answer Call(FakeService& service, const std::string& method, const std::string& path,
            std::optional<std::string> body = std::nullopt, const CancellationToken& cancel = {})
{
    // The path is resolved against BackendUrl, so callers write it without a leading slash; the
    // service then sees "nowhere?q=a%20b" as "/nowhere?q=a%20b".
    HttpRequest request(method, Url::Resolve(Url::Parse(FakeService::BackendUrl), path));
    request.Content = std::move(body);
    HttpResponse response = service.SendAsync(request, cancel);
    Answer answer{response.Status, {}, response.Headers.Get("Content-Type")};
    std::uint8_t buffer[4096];
    // Read fills at most 4096 bytes at a time and returns 0 at the end, so a long listing is
    // gathered over several rounds.
    while (std::size_t count = response.Body->Read(buffer, {}))
        answer.Body.append(reinterpret_cast<const char*>(buffer), count);
    return answer;
}

// The id and name are pasted in without JSON escaping, so they must not hold quotes or
// backslashes. SaveBody("car-a", 0, "first") gives the document {"name":"first"} and the assets
// ["first.glb"].
std::string SaveBody(const std::string& id, std::int64_t expected, const std::string& name)
{
    return R"({"p_id":")" + id + R"(","p_expected":)" + std::to_string(expected) + R"(,"p_document":{"name":")" + name +
           R"("},"p_assets":[")" + name + R"(.glb"]})";
}

// Joins the ids of a JSON array in their listed order. A space follows every id, the last one too,
// so the expected strings end in a space, as in "d007 ".
std::string Ids(const std::string& json)
{
    std::string ids;
    const JsonPtr rows = JsonReader::Parse(json);
    for (const JsonPtr& row : rows->Items()) ids += row->Get("id")->GetString() + " ";
    return ids;
}

class FakeServiceRoutes : public ::testing::Test {
protected:
    std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>(Guid::Parse("0f8e2d3c-4b5a-4697-8877-665544332211"));
};

TEST_F(FakeServiceRoutes, InfoReportsTheInstanceOrTheZeroOne)
{
    Answer info = Call(*service_, "POST", "rest/v1/rpc/vs_native_info", "{}");
    EXPECT_EQ(info.Status, 200);
    EXPECT_EQ(info.ContentType, "text/plain; charset=utf-8");
    // The reply is compared as exact text, so a change in member order fails here as well as a
    // change in value.
    EXPECT_EQ(info.Body, R"({"product":"vokra-spyre-native","protocol":1,"instance":"0f8e2d3c-4b5a-4697-8877-665544332211",)"
                         R"("head":0,"bucket":"vs-native-assets"})");
    service_->WrongInstance = true;
    info = Call(*service_, "POST", "rest/v1/rpc/vs_native_info", "{}");
    EXPECT_EQ(info.Status, 200);
    EXPECT_EQ(JsonReader::Parse(info.Body)->Get("instance")->GetString(), "00000000-0000-0000-0000-000000000000");
}

TEST_F(FakeServiceRoutes, TokenGrantsKeepTheBodyAndGrantNoRenewal)
{
    const Answer token = Call(*service_, "POST", "auth/v1/token?grant_type=password", R"({"email":"a@b.test","password":"pw"})");
    // Comparing the whole body shows that the grant holds nothing beyond the access token and the
    // user id.
    EXPECT_EQ(token.Body, R"({"access_token":"plum-amber","user":{"id":")" + service_->UserId + R"("}})");
    // An assertion rather than an expectation, because the next line dereferences the stored
    // request.
    ASSERT_TRUE(service_->TokenRequest);
    EXPECT_EQ(JsonWriter::Compact(service_->TokenRequest.get()), R"({"email":"a@b.test","password":"pw"})");
    EXPECT_TRUE(Guid::TryParse(service_->UserId));
}

TEST_F(FakeServiceRoutes, LogoutMatchesOnlyTheLocalScope)
{
    EXPECT_EQ(Call(*service_, "POST", "auth/v1/logout?scope=local").Status, 204);
    // An unknown route is an exception and not a 404 reply, and its message carries the query,
    // which is what tells the two scopes apart.
    EXPECT_EQ(MessageOf<IoError>([&] { Call(*service_, "POST", "auth/v1/logout?scope=global"); }),
              "Unexpected route: /auth/v1/logout?scope=global");
}

TEST_F(FakeServiceRoutes, SavesDraftsUnderRevisions)
{
    EXPECT_EQ(Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody("car-a", 0, "first")).Body, R"({"revision":1})");
    // The draft is now at revision 1, so an expected revision of 0 is stale. The compare of Drafts
    // below shows that the refused save left the first document in place.
    const Answer stale = Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody("car-a", 0, "second"));
    EXPECT_EQ(stale.Status, 409);
    EXPECT_EQ(stale.Body, "") << "a mismatch carries no code";
    EXPECT_EQ(JsonWriter::Compact(service_->Drafts.at("car-a").get()),
              R"({"id":"car-a","revision":1,"document":{"name":"first"},"assets":["first.glb"]})");
    // The expected revision 1 matches the stored one, so the save moves it to 2 and replaces both
    // the document and its assets.
    EXPECT_EQ(Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody("car-a", 1, "third")).Body, R"({"revision":2})");
    EXPECT_EQ(JsonWriter::Compact(service_->Drafts.at("car-a").get()),
              R"({"id":"car-a","revision":2,"document":{"name":"third"},"assets":["third.glb"]})");
}

TEST_F(FakeServiceRoutes, BeforeSaveRunsForOneSaveOnly)
{
    int runs = 0;
    // The service clears the hook once it has run. A test that wants to interfere with a second
    // save must set it again.
    service_->BeforeSave = [&] { ++runs; };
    Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody("a", 0, "x"));
    Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody("a", 1, "y"));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(service_->BeforeSave);
}

TEST_F(FakeServiceRoutes, ListsDraftsInOrdinalIdOrderWithOffsetAndLimit)
{
    // The 505 drafts are saved from d504 down to d000, so an ascending list cannot simply be the
    // order of insertion. With "B" there are 506 rows.
    for (int i = 504; i >= 0; --i) {
        char id[16];
        // Padding to three digits makes ordinal order agree with numeric order; unpadded, "d10"
        // would sort before "d9".
        std::snprintf(id, sizeof id, "d%03d", i);
        Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody(id, 0, "n"));
    }
    // Ordinal: "B" (0x42) sorts before "a" (0x61).
    Call(*service_, "POST", "rest/v1/rpc/vs_native_save_draft", SaveBody("B", 0, "n"));
    // This query names no limit, yet 500 of the 506 rows come back. They are "B" and d000 to d498,
    // which is why the page at offset 500 starts with d499 and holds six rows.
    const std::string first = Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*&order=id").Body;
    EXPECT_EQ(JsonReader::Parse(first)->Count(), 500u);
    EXPECT_TRUE(Ids(first).starts_with("B d000 d001 "));
    EXPECT_EQ(Ids(Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*&order=id&limit=500&offset=500").Body),
              "d499 d500 d501 d502 d503 d504 ");
    EXPECT_EQ(Ids(Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*&id=eq.d007&limit=1").Body), "d007 ");
    EXPECT_EQ(Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*&id=eq.never&limit=1").Body, "[]");
    EXPECT_EQ(Ids(Call(*service_, "GET", "rest/v1/vs_native_drafts?id=eq%2Ed007").Body), "d007 ")
        << "the filter is percent-decoded";
}

TEST_F(FakeServiceRoutes, MalformedDraftQueriesFailTheRequest)
{
    // In turn: a parameter without "=", the same filter twice, an offset that is no number, a
    // limit that is not whole, and an empty offset. They surface as exceptions, not as an error
    // status.
    for (const char* query : {"select", "id=eq.a&id=eq.b", "offset=x", "limit=1.5", "offset="}) {
        SCOPED_TRACE(query);
        EXPECT_THROW(Call(*service_, "GET", std::string("rest/v1/vs_native_drafts?") + query), InvalidDataError);
    }
}

TEST_F(FakeServiceRoutes, ItemScopeOnlyRefusesTheWholeCatalog)
{
    // With the flag set, a query filtered by id still gets its normal answer, here an empty list
    // because no such draft exists. A listing without the filter throws.
    service_->ItemScopeOnly = true;
    EXPECT_EQ(Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*&id=eq.a&limit=1").Body, "[]");
    EXPECT_EQ(MessageOf<IoError>([&] { Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*&offset=0"); }),
              "NATIVE_TEST: per-item operation requested entire catalog");
}

TEST_F(FakeServiceRoutes, PublishesAgainstTheHead)
{
    EXPECT_EQ(Call(*service_, "GET", "rest/v1/vs_native_releases?select=revision,id,manifest&order=revision.desc&limit=1").Body, "[]");
    int published = 0;
    service_->AfterPublish = [&] { ++published; };
    const std::string body = R"({"p_id":"x","p_expected":0,"p_manifest":{"assets":["a.glb"]}})";
    EXPECT_EQ(Call(*service_, "POST", "rest/v1/rpc/vs_native_publish", body).Body, R"({"revision":1})");
    // The same body still expects head 0 while the head is now 1, so it is refused. The counter
    // staying at 1 shows that AfterPublish did not run for the refusal.
    EXPECT_EQ(Call(*service_, "POST", "rest/v1/rpc/vs_native_publish", body).Status, 409);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(service_->Head, 1);

    const JsonPtr first = JsonReader::Parse(Call(*service_, "GET", "rest/v1/vs_native_releases?limit=1").Body);
    // The one release is read twice on purpose: its revision is stable, but the id differs from
    // read to read, so tests must not compare release ids.
    const JsonPtr second = JsonReader::Parse(Call(*service_, "GET", "rest/v1/vs_native_releases?limit=1").Body);
    ASSERT_EQ(first->Count(), 1u);
    EXPECT_EQ(first->At(0)->Get("revision")->TryGetInt64(), 1);
    EXPECT_EQ(JsonWriter::Compact(first->At(0)->Get("manifest")), R"({"assets":["a.glb"]})");
    EXPECT_NE(first->At(0)->Get("id")->GetString(), second->At(0)->Get("id")->GetString());
}

TEST_F(FakeServiceRoutes, OnlineAccessAnswersForTheAccountOrAStranger)
{
    JsonPtr access = JsonReader::Parse(Call(*service_, "POST", "rest/v1/rpc/vs_native_online_access", "{}").Body);
    EXPECT_EQ(access->Get("userId")->GetString(), service_->UserId);
    EXPECT_EQ(JsonWriter::Compact(access->Get("items")), R"(["owned-car","factory-wheel"])");
    service_->ForeignInventory = true;
    access = JsonReader::Parse(Call(*service_, "POST", "rest/v1/rpc/vs_native_online_access", "{}").Body);
    EXPECT_NE(access->Get("userId")->GetString(), service_->UserId);
}

TEST_F(FakeServiceRoutes, InterceptAnswersFirstAndEveryPathIsLogged)
{
    // Returning nullopt hands the request on to the normal routes; a returned response takes their
    // place.
    service_->Intercept = [](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (request.Method == "PUT") return InProcessHttpTransport::Reply(503);
        return std::nullopt;
    };
    EXPECT_EQ(Call(*service_, "PUT", "rest/v1/rpc/vs_native_info").Status, 503);
    EXPECT_EQ(Call(*service_, "POST", "rest/v1/rpc/vs_native_info", "{}").Status, 200);
    EXPECT_THROW(Call(*service_, "GET", "nowhere?q=a%20b"), IoError);
    // The log holds the intercepted request and the one that threw, so a path is recorded whatever
    // becomes of it. The query stays percent-encoded.
    EXPECT_EQ(service_->Requests.Snapshot(),
              (std::vector<std::string>{"/rest/v1/rpc/vs_native_info", "/rest/v1/rpc/vs_native_info", "/nowhere?q=a%20b"}));
}

TEST_F(FakeServiceRoutes, DraftGateHoldsTheListUntilItOpensOrTheCallerGivesUp)
{
    Semaphore gate(0);
    // The gate starts at zero, so the listing blocks in Wait until a Release or until the
    // request's own token is cancelled.
    service_->DraftGate = [&](const CancellationToken& cancel) { gate.Wait(cancel); };
    std::latch started(1);
    std::optional<Answer> answer;
    std::jthread list([&] {
        started.count_down();
        answer = Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*");
    });
    started.wait();
    // The pause gives the listing time to reach the gate. A slow thread cannot fail the check
    // below, since answer is then still empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(answer.has_value());
    gate.Release();
    // Joining orders the thread's write to answer before the reads that follow.
    list.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Body, "[]");

    // The first listing used up the one permit, so this one waits at the gate until the token
    // fires after 30 ms.
    CancellationSource caller;
    caller.CancelAfter(std::chrono::milliseconds(30));
    EXPECT_THROW(Call(*service_, "GET", "rest/v1/vs_native_drafts?select=*", std::nullopt, caller.Token()), OperationCanceled);
}

TEST(FakeServiceClient, ACheckInsideTheServiceReachesTheClientsCall)
{
    testing::FakeBackend backend;
    backend.Service->ItemScopeOnly = true;
    backend.Client->SignIn("autora@kitmoor.test", "pw", false);
    EXPECT_EQ(MessageOf<IoError>([&] { backend.Client->Drafts(); }), "NATIVE_TEST: per-item operation requested entire catalog");
}

} // namespace
} // namespace kitmoor
