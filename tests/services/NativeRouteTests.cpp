/*
 * Drives a signed-in client against a simulated backend and checks both what the caller gets back
 * and which requests went out to get it. The fixture signs in, starts recording and then empties
 * the request list, so a test can compare that list exactly from its own first call. Tests steer
 * the replies by changing the fake service's state or by laying a fixed reply over one route, then
 * read the recorded addresses, headers and bodies. Table routes are expected to ask for the
 * instance before anything else, while the inventory route goes straight to its own call.
 */
#include "services/NativeServiceClient.h"

#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kitmoor {
namespace {

using testing::FakeBackend;
using testing::MessageOf;

constexpr const char* OtherInstance =
    "Este servicio no corresponde a la instancia nativa configurada. Operación bloqueada.";

// The instance check is matched whole because it carries no query. The draft list is matched up to
// its question mark, which leaves the save call under /rpc/ out of the count.
bool IsInfo(std::string_view path) { return path == "/rest/v1/rpc/vs_native_info"; }
bool IsDraftList(std::string_view path) { return path.starts_with("/rest/v1/vs_native_drafts?"); }

HttpResponse JsonAnswer(int status, std::string json)
{
    return InProcessHttpTransport::JsonReply(status, std::move(json));
}

// The text of a refusal that has no message of its own; a stale draft or release ends up here with
// 409.
std::string Generic(int status)
{
    return "Servicio nativo: HTTP " + std::to_string(status) + ". Verificá sesión, permisos o versión de publicación.";
}

// Signed in against the simulated backend.
class Routes : public ::testing::Test {
protected:
    void SetUp() override
    {
        client().SignIn("autora@kitmoor.test", "pw", false);
        // Answer and the last inventory test call the hook they find in Intercept without testing
        // it for empty, so recording has to be set up before the test body runs.
        backend_.Record();
        // Drops the requests the sign-in made; otherwise they would stand at the front of each
        // exact comparison.
        backend_.Service->Requests.Clear();
    }

    NativeServiceClient& client() { return *backend_.Client; }
    FakeService& service() { return *backend_.Service; }

    // Adds rows under zero-padded ids, so text order equals number order: item-00499 sorts before
    // item-00500. Existing rows stay unless they have the same id, which is why a test that seeds
    // repeatedly clears the map first.
    void Seed(int count)
    {
        for (int i = 0; i < count; ++i) {
            char id[24];
            std::snprintf(id, sizeof id, "item-%05d", i);
            JsonPtr row = JsonNode::Object();
            row->Set("id", std::string(id));
            row->Set("revision", std::int64_t{1});
            row->Set("document", JsonNode::Object());
            row->Set("assets", JsonNode::Array());
            service().Drafts[id] = std::move(row);
        }
    }

    // Answers one route with a fixed reply; the rest goes to the service.
    void Answer(std::string prefix, int status, std::string json)
    {
        // The hook in place is copied and wrapped, so calls stack. When two of them name the same
        // prefix the later one wins, because the outer hook replaces whatever the inner one
        // returned.
        FakeService::InterceptHook recorded = service().Intercept;
        service().Intercept = [=](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
            // Runs first even when its answer is thrown away, so a request with a fixed reply is
            // still recorded for Last and Count.
            std::optional<HttpResponse> answer = recorded(request, cancel);
            if (request.Target.PathAndQuery().starts_with(prefix)) return JsonAnswer(status, json);
            return answer;
        };
    }

    // The last request whose address contains the text: address, body and headers.
    std::string Last(std::string_view part)
    {
        // Entries start with the address, followed by a line break and the rest. The search walks
        // from the newest entry back and looks at the first line alone, so a name that occurs only
        // in a body does not match.
        std::lock_guard lock(backend_.SeenMutex);
        for (auto seen = backend_.Seen.rbegin(); seen != backend_.Seen.rend(); ++seen)
            if (seen->substr(0, seen->find('\n')).find(part) != std::string::npos) return *seen;
        // With no match the empty text makes a later find return npos, so the expectation fails
        // instead of reading a request that was never made.
        return "";
    }

    FakeBackend backend_;
};

TEST_F(Routes, DraftIdsAreCheckedBeforeAnyRequest)
{
    // One case for each way to fail: one character over the longest id, empty, a space, a dot, and
    // letters outside ASCII.
    for (const std::string& id : {std::string(81, 'a'), std::string(), std::string("con espacio"), std::string("a.b"),
                                  std::string("ñandú")}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { client().Drafts(id); }), "ID de borrador inválido.");
    }
    // Not even the instance check may go out for a malformed id.
    EXPECT_TRUE(service().Requests.Snapshot().empty());

    // 40 + 38 + 2 = 80 characters, the longest accepted length, using upper case, digits, hyphen
    // and underscore. Together with the 81 above it pins the limit from both sides.
    const std::string longest = std::string(40, 'A') + std::string(38, '9') + "-_";
    EXPECT_EQ(client().Drafts(longest)->Count(), 0u);
    EXPECT_EQ(service().Requests.Snapshot(),
              (std::vector<std::string>{"/rest/v1/rpc/vs_native_info",
                                        "/rest/v1/vs_native_drafts?select=*&id=eq." + longest + "&limit=1"}));
    EXPECT_NE(Last("vs_native_drafts").find("Authorization: Bearer plum-amber"), std::string::npos);
}

TEST_F(Routes, OneDraftIsItsRowOrNothing)
{
    // Neighbouring rows on either side show that the reply was filtered by id and not just cut to
    // one row.
    Seed(3);
    const JsonPtr rows = client().Drafts("item-00001");
    ASSERT_EQ(rows->Count(), 1u);
    EXPECT_EQ(rows->At(0)->Get("id")->GetString(), "item-00001");

    // Two rows for one id, a row for a different id, and a row without an id: a successful status
    // is not enough, the single row must be the one asked for.
    for (const char* reply : {R"([{"id":"item-1"},{"id":"item-1"}])", R"([{"id":"item-2"}])", R"([{"name":"item-1"}])"}) {
        SCOPED_TRACE(reply);
        // A new backend for each reply lets the hook be assigned directly, with no earlier fixed
        // reply underneath.
        FakeBackend other;
        other.Client->SignIn("a@kitmoor.test", "pw", false);
        other.Service->Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
            if (IsDraftList(request.Target.PathAndQuery())) return JsonAnswer(200, reply);
            return std::nullopt;
        };
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { other.Client->Drafts("item-1"); }), "Respuesta de borrador incorrecta.");
    }
}

TEST_F(Routes, TheCatalogIsReadInPagesOf500UpToTheOffsetLimit)
{
    struct Case {
        int Drafts;
        std::size_t Pages;
    };
    // A page shorter than 500 ends the reading; a full one forces another request. So 499 drafts
    // take one page, 500 take two with the second empty, and 10499 take 21, the last at offset
    // 10000 with 499 rows.
    const Case cases[] = {{0, 1}, {499, 1}, {500, 2}, {1000, 3}, {10499, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Drafts);
        // The fixture lives through the whole loop, so rows and requests of the previous case have
        // to go first.
        service().Drafts.clear();
        service().Requests.Clear();
        Seed(c.Drafts);
        const JsonPtr all = client().Drafts();
        ASSERT_EQ(all->Count(), static_cast<std::size_t>(c.Drafts));
        if (c.Drafts > 0) {
            // The last row must carry the greatest key in the map, which shows the pages were
            // joined in id order.
            EXPECT_EQ(all->At(all->Count() - 1)->Get("id")->GetString(), service().Drafts.rbegin()->first);
        }
        std::vector<std::string> expected{"/rest/v1/rpc/vs_native_info"};
        for (std::size_t page = 0; page < c.Pages; ++page)
            expected.push_back("/rest/v1/vs_native_drafts?select=*&order=id&limit=500&offset=" + std::to_string(page * 500));
        // The instance is checked once for the whole catalog, not once a page.
        EXPECT_EQ(service().Requests.Snapshot(), expected);
    }
}

TEST_F(Routes, AFullPageAtTheOffsetLimitIsTooMany)
{
    // 10500 drafts fill exactly 21 pages. The page at offset 10000 comes back full, so the end is
    // still unknown, and the call fails there without asking for offset 10500.
    Seed(10500);
    EXPECT_EQ(MessageOf<IoError>([&] { client().Drafts(); }), "Demasiados borradores");
    EXPECT_EQ(backend_.Count(IsDraftList), 21u);
    EXPECT_EQ(backend_.Count(IsInfo), 1u);
}

TEST_F(Routes, SavingADraftReturnsItsRevision)
{
    const JsonPtr document = JsonReader::Parse(R"({"name":"Nitro","status":"ready"})");
    // Expecting revision 0 means the draft does not exist yet, and the save returns 1. The next
    // save expects 1 and returns 2.
    EXPECT_EQ(client().SaveDraft("article-nitro", 0, *document, {}), 1);
    EXPECT_NE(Last("vs_native_save_draft")
                  .find(R"({"p_id":"article-nitro","p_expected":0,"p_document":{"name":"Nitro","status":"ready"},"p_assets":[]})"),
              std::string::npos);
    EXPECT_EQ(client().SaveDraft("article-nitro", 1, *document, {"a.glb", "b.png"}), 2);
    EXPECT_EQ(JsonWriter::Compact(service().Drafts.at("article-nitro")->Get("assets")), R"(["a.glb","b.png"])");
    // The stored revision is 2 by now, so expecting 1 is stale. Drafts have no conflict type of
    // their own and report the general 409 text.
    EXPECT_EQ(MessageOf<IoError>([&] { client().SaveDraft("article-nitro", 1, *document, {}); }), Generic(409));
}

TEST_F(Routes, ReleasesArePublishedAgainstTheHead)
{
    // Before the first release there is no head, and that is a null result, not a failure.
    EXPECT_EQ(client().Latest(), nullptr);
    const JsonPtr manifest = JsonReader::Parse(R"({"schema":"vokra-spyre-native-release@1","assets":[]})");
    // Given in upper case on purpose: the body checked below must carry it in lower case.
    const Guid id = Guid::Parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    const JsonPtr reply = client().Publish(id, 0, *manifest);
    EXPECT_EQ(JsonWriter::Compact(reply.get()), R"({"revision":1})");
    EXPECT_NE(Last("vs_native_publish").find(R"({"p_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","p_expected":0,"p_manifest":)"),
              std::string::npos);

    const JsonPtr latest = client().Latest();
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->Get("revision")->TryGetInt64(), 1);
    EXPECT_EQ(JsonWriter::Compact(latest->Get("manifest")), JsonWriter::Compact(manifest.get()));
    // Only the address line is compared, since the rest of the entry holds headers and body.
    EXPECT_EQ(Last("vs_native_releases").substr(0, Last("vs_native_releases").find('\n')),
              "https://backend.kitmoor.test/rest/v1/vs_native_releases?select=revision,id,manifest&order=revision.desc&limit=1");
    // The head moved to 1 with the first publication, so a second one that still expects 0 is
    // refused.
    EXPECT_EQ(MessageOf<IoError>([&] { client().Publish(id, 0, *manifest); }), Generic(409));
}

TEST_F(Routes, EveryTableRouteChecksTheInstanceFirst)
{
    const JsonPtr object = JsonNode::Object();
    // The arguments are ones the routes would otherwise accept. The account calls use the
    // signed-in user's id, because another id would fail with the session message instead of the
    // instance one.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"Drafts", [&] { client().Drafts(); }},
        {"Draft", [&] { client().Drafts("item-1"); }},
        {"SaveDraft", [&] { client().SaveDraft("item-1", 0, *object, {}); }},
        {"Latest", [&] { client().Latest(); }},
        {"Publish", [&] { client().Publish(Guid::NewGuid(), 0, *object); }},
        {"Profile", [&] { client().Profile(); }},
        {"SaveProfile", [&] { client().SaveProfile("Autora", *object, 0); }},
        {"AccountProfile", [&] { client().AccountProfile(service().UserId); }},
        {"SaveAccountProfile", [&] { client().SaveAccountProfile(service().UserId, "Autora", *object, 0); }},
    };
    service().WrongInstance = true;
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MessageOf<InvalidDataError>(call), OtherInstance);
    }
    // Counts the requests that are not the instance check: no call may touch a table once the
    // instance is wrong.
    EXPECT_EQ(backend_.Count([](std::string_view path) { return !IsInfo(path); }), 0u);
}

TEST_F(Routes, ProfileReadsTheSignedInAccountsRow)
{
    // An account without a row yields null, not an error.
    Answer("/rest/v1/vs_native_profiles?", 200, "[]");
    EXPECT_EQ(client().Profile(), nullptr);
    EXPECT_EQ(Last("vs_native_profiles").substr(0, Last("vs_native_profiles").find('\n')),
              "https://backend.kitmoor.test/rest/v1/vs_native_profiles?select=*&user_id=eq." + service().UserId);

    // Laid over the empty reply from above, it takes precedence. Of the two rows the first is
    // returned and the second ignored.
    Answer("/rest/v1/vs_native_profiles?", 200,
           R"([{"user_id":"u","display_name":"Autora","revision":4,"loadout":{"vehicle":"car"}},{"user_id":"x"}])");
    const JsonPtr row = client().Profile();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Get("display_name")->GetString(), "Autora");
    EXPECT_EQ(row->Get("revision")->TryGetInt64(), 4);

    // Without a session the instance check still goes out, because it comes before the session
    // test, but no profile request follows.
    client().SignOut();
    service().Requests.Clear();
    EXPECT_EQ(MessageOf<IoError>([&] { client().Profile(); }), "Iniciá sesión");
    EXPECT_EQ(service().Requests.Snapshot(), (std::vector<std::string>{"/rest/v1/rpc/vs_native_info"}));
}

TEST_F(Routes, ProfileSavesMapOnlyTheirOwnConflict)
{
    const JsonPtr loadout = JsonReader::Parse(R"({"vehicle":"car","wheel":"factory-wheel"})");
    // The reply is handed back as it came: the array around the row is not unwrapped.
    Answer("/rest/v1/rpc/vs_native_save_profile", 200, R"([{"revision":5}])");
    EXPECT_EQ(JsonWriter::Compact(client().SaveProfile("Autora", *loadout, 4).get()), R"([{"revision":5}])");
    EXPECT_NE(Last("vs_native_save_profile")
                  .find(R"({"p_name":"Autora","p_loadout":{"vehicle":"car","wheel":"factory-wheel"},"p_expected":4})"),
              std::string::npos);

    // Both profile saves turn code 40001 into the conflict type. The same status and code on the
    // draft route below stay a general failure, so the mapping depends on the route as well as on
    // the code.
    Answer("/rest/v1/rpc/vs_native_save_profile", 409, R"({"code":"40001","message":"moved"})");
    EXPECT_THROW(client().SaveProfile("Autora", *loadout, 4), NativeProfileConflictException);
    EXPECT_THROW(client().SaveAccountProfile(service().UserId, "Autora", *loadout, 4), NativeProfileConflictException);
    Answer("/rest/v1/rpc/vs_native_save_draft", 409, R"({"code":"40001"})");
    EXPECT_EQ(MessageOf<IoError>([&] { client().SaveDraft("item-1", 0, *loadout, {}); }), Generic(409));
}

TEST_F(Routes, AccountProfilesGoOnlyWithThatAccountsSession)
{
    Answer("/rest/v1/vs_native_profiles?", 200, "[]");
    const JsonPtr loadout = JsonNode::Object();
    const std::string changed = "La sesión cambió. Los cambios siguen guardados en este equipo.";
    // Any id that differs from the signed-in user's will do; both account calls must refuse it
    // before a profile request leaves.
    const std::string other = "7e2a9c44-1b3d-4f5e-8a6b-9c0d1e2f3a4b";
    EXPECT_EQ(MessageOf<IoError>([&] { client().AccountProfile(other); }), changed);
    EXPECT_EQ(MessageOf<IoError>([&] { client().SaveAccountProfile(other, "Autora", *loadout, 0); }), changed);
    EXPECT_EQ(backend_.Count([](std::string_view path) { return path.find("profile") != std::string_view::npos; }), 0u);

    EXPECT_EQ(client().AccountProfile(service().UserId), nullptr);
    // The matching account gets through with exactly one request, which also proves that the zero
    // above was not caused by a predicate that never matches.
    EXPECT_EQ(backend_.Count([](std::string_view path) { return path.find("profile") != std::string_view::npos; }), 1u);
}

TEST_F(Routes, OnlineInventoryIsTheSetOfOwnedIds)
{
    EXPECT_EQ(client().OnlineInventory(), (std::set<std::string>{"factory-wheel", "owned-car"}));
    EXPECT_EQ(service().Requests.Snapshot(), (std::vector<std::string>{"/rest/v1/rpc/vs_native_online_access"}))
        << "no instance check";
    // The call has no arguments, yet it sends an empty object as its body, recorded on a line of
    // its own.
    EXPECT_EQ(Last("vs_native_online_access").find("\n{}\n") != std::string::npos, true);

    // Three entries become two: the exact duplicate collapses, while the spelling with a capital
    // stays separate.
    service().OwnedItems = JsonReader::Parse(R"(["Car","car","car"])");
    EXPECT_EQ(client().OnlineInventory(), (std::set<std::string>{"Car", "car"}));
}

TEST_F(Routes, OnlineInventoryRefusesRepliesItCannotTrust)
{
    constexpr const char* Invalid = "No se pudo validar la colección de esta cuenta.";
    const std::string user = service().UserId;
    struct Case {
        std::string Reply;
        std::string Message;
    };
    // In order: no items, items that are not an array, another user's id, a user id that is not
    // text, and a bare array without a user. The last case has a valid envelope and fails on one
    // null item, hence its own message.
    const Case cases[] = {
        {R"({"userId":")" + user + R"("})", Invalid},
        {R"({"userId":")" + user + R"(","items":{"a":1}})", Invalid},
        {R"({"userId":"someone-else","items":[]})", Invalid},
        {R"({"userId":7,"items":[]})", Invalid},
        {R"(["owned-car"])", Invalid},
        {R"({"userId":")" + user + R"(","items":["a",null]})", "Artículo de colección inválido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reply);
        Answer("/rest/v1/rpc/vs_native_online_access", 200, c.Reply);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { client().OnlineInventory(); }), c.Message);
    }
    // A number among the items fails with a different error type than a null, so it is kept out of
    // the table.
    Answer("/rest/v1/rpc/vs_native_online_access", 200, R"({"userId":")" + user + R"(","items":["a",3]})");
    EXPECT_THROW(client().OnlineInventory(), InvalidOperationError);
}

TEST_F(Routes, OnlineInventoryOfAnotherAccountIsRefused)
{
    service().ForeignInventory = true;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { client().OnlineInventory(); }), "No se pudo validar la colección de esta cuenta.");
    service().ForeignInventory = false;

    // The account changes while the reply is on its way.
    FakeService::InterceptHook recorded = service().Intercept;
    // Wraps the recording hook as Answer does, but changes the session in passing and leaves the
    // reply alone.
    service().Intercept = [&](const HttpRequest& request, const CancellationToken& cancel) {
        if (request.Target.PathAndQuery().ends_with("vs_native_online_access"))
            client().AcceptSession(*JsonReader::Parse(R"({"access_token":"t2","user":{"id":"another"}})"));
        return recorded(request, cancel);
    };
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { client().OnlineInventory(); }), "No se pudo validar la colección de esta cuenta.");

    // Unlike the profile read, this leaves the request list empty: with no instance check in
    // front, the session test is the first step.
    client().SignOut();
    service().Requests.Clear();
    EXPECT_EQ(MessageOf<IoError>([&] { client().OnlineInventory(); }), "Iniciá sesión para consultar tu colección.");
    EXPECT_TRUE(service().Requests.Snapshot().empty());
}

} // namespace
} // namespace kitmoor
