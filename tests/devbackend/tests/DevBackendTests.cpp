/*
 * Runs the backend program for real and checks, over loopback HTTPS, what the client library and
 * the editor program get from it. The DevBackendRun fixture gives each of its tests a server on a
 * fresh folder, makes clients for it and runs the editor as a child process. Clients share a
 * remembered session through a store: one in memory when they live in this process, the key ring
 * when editor processes take part. Effects are checked in the answers, in the server's log and in
 * its state files. Tests that restart the server reuse its port, so that existing clients and
 * settings stay valid.
 */
#include "platform/ISessionStore.h"
#include "platform/SecretServiceSessionStore.h"
#include "services/CurlHttpTransport.h"
#include "services/NativeRoutes.h"
#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeDraftConflict.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/devbackend/tests/DevBackendProcess.h"
#include "tests/services/NativeServiceClientTestAccess.h"
#include "tests/fixtures/ProgramRun.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/stores/StoreSamples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Email = "autora@example.com";
constexpr std::string_view Password = "piedra-luna-42";
// Every folder saves its article under this one id, which is what makes two folders compete for
// the same draft.
constexpr const char* Article = "article-rueda";

// The key ring of one machine, in memory.
class MemoryStore final : public ISessionStore {
public:
    std::optional<std::string> Read() override
    {
        std::lock_guard lock(mutex_);
        return secret_;
    }
    void Write(std::string_view secret) override
    {
        // Checked before anything changes, so a secret refused here with an exception leaves the
        // stored one in place.
        CheckSecret(secret);
        std::lock_guard lock(mutex_);
        secret_ = std::string(secret);
    }
    void Delete() override
    {
        std::lock_guard lock(mutex_);
        secret_.reset();
    }

private:
    std::mutex mutex_;
    std::optional<std::string> secret_;
};

// The system's time, moved on by the test: a client that believes its access token lapsed.
class LaterClock final : public UtcClock {
public:
    std::chrono::system_clock::time_point GetUtcNow() const override
    {
        // Only the client that was given this clock sees the shift; the server runs on its own
        // time.
        return std::chrono::system_clock::now() + std::chrono::seconds(ahead_.load());
    }
    // Advances add up: two calls of two hours put the client four hours ahead.
    void Advance(std::chrono::seconds amount) { ahead_ += amount.count(); }

private:
    std::atomic<std::int64_t> ahead_{0};
};

// A kitmoor-devbackend process on a fresh state folder, reached by the real client and the real
// editor over loopback HTTPS.
class DevBackendRun : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests may take a serving
    // backend for granted.
    void SetUp() override { ASSERT_TRUE(backend.Start()) << backend.Output(); }

    // Reads the connection file anew on each call, so after a restart it shows what the server
    // offers now. The local root is moved under temp to keep tests apart from each other.
    NativeServiceConfig Settings() const
    {
        NativeServiceConfig settings = NativeServiceConfig::Parse(Files::ReadAllText(backend.Connection()));
        settings.LocalRoot = temp / "local";
        return settings;
    }

    // Each call builds a client with a transport of its own. Two clients have in common only the
    // store and clock passed to both, so they can stand for two processes or two machines.
    std::unique_ptr<NativeServiceClient> Client(std::shared_ptr<ISessionStore> store = nullptr,
                                                std::optional<fs::path> caFile = std::nullopt,
                                                std::shared_ptr<const UtcClock> clock = nullptr)
    {
        CurlHttpTransport::Options options;
        options.CaFile = caFile.value_or(backend.CaFile());
        return std::make_unique<NativeServiceClient>(Settings(), std::make_shared<CurlHttpTransport>(options),
                                                     std::move(store), std::move(clock));
    }

    // How many requests the backend refused with that status on the path so far.
    std::size_t Answered(std::string_view path, int status) const
    {
        // The slash in front and the line end behind pin the match: for auth/v1/token and 200 the
        // text is "/auth/v1/token 200" with its line end. Any status can be counted, not just
        // refusals, and the log covers all runs of the server.
        const std::string line = "/" + std::string(path) + " " + std::to_string(status) + "\n";
        const std::string log = backend.Output();
        std::size_t count = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }

    ProgramResult Kitmoor(const std::vector<std::string>& arguments, bool trusted)
    {
        // Home, configuration and runtime folders lie under temp, so the editor's files stay out
        // of the real user's. SSL_CERT_FILE is what makes the editor trust the backend's
        // authority; tests pass false to see it refuse.
        const std::map<std::string, std::optional<std::string>> environment = {
            {"HOME", (temp / "home").string()},
            {"XDG_CONFIG_HOME", (temp / "config").string()},
            {"SSL_CERT_FILE", trusted ? std::optional<std::string>(backend.CaFile().string()) : std::nullopt},
            {"XDG_RUNTIME_DIR", (temp / "run").string()},
        };
        return RunProgram(KITMOOR_PROGRAM, arguments, environment, temp.Path());
    }

    std::string Summary(std::int64_t head) const
    {
        // What the editor prints about the service. The head is the newest release's revision, 0
        // while nothing is published.
        return "NATIVE_SERVICE: vokra-spyre-native; instance=" + Settings().Instance.ToString("D") +
               "; revision=" + std::to_string(head) + "\n";
    }

    // A new article, or the saved one renamed, as the editor saves it.
    static void SaveArticle(const fs::path& root, const std::string& name)
    {
        const ArticleStore articles{LocalCatalogStore(root)};
        std::vector<NativeArticle> saved = articles.Load(false);
        // Changing the loaded article keeps its other fields, so two saves under different names
        // differ in the name alone. Only a folder without the article gets a new sample.
        for (NativeArticle& article : saved) {
            if (article.Id != Article) continue;
            article.Name = name;
            articles.Save(article, Png);
            return;
        }
        articles.Save(SampleArticle(Article, name), Png);
    }

    static std::string LocalHash(const fs::path& root)
    {
        const NativeDraftSync::DocumentMap documents = NativeDraftSync::Documents(root);
        const JsonNode* document = documents.Find(Article);
        // A missing article gives an empty text. Two folders that both lack it would compare
        // equal, so a test has to rule out the empty result first.
        return document ? NativeDraftSync::ContentHash(*document) : std::string();
    }

    // The first release, of no item and one mesh, as an author publishes it; the mesh's asset name.
    std::string PublishMesh(NativeServiceClient& author, const std::vector<std::uint8_t>& mesh) const
    {
        // An asset is named by the hash of its bytes plus an extension, so the same mesh gives the
        // same name in every test.
        const std::string asset = NativeServiceClient::Hash(mesh) + ".mesh";
        author.Upload(asset, mesh);
        JsonPtr manifest = JsonNode::Object();
        manifest->Set("schema", NativeCatalogSync::Schema);
        manifest->Set("instance", Settings().Instance.ToString("D"));
        manifest->Set("vehicles", JsonNode::Array());
        manifest->Set("articles", JsonNode::Array());
        manifest->Set("assets", JsonNode::Array()).Get("assets")->Push(asset);
        // The 0 says that no release exists yet. A second call on the same backend would therefore
        // be refused as built on an old head.
        author.Publish(Guid::NewGuid(), 0, *manifest);
        return asset;
    }

    // Every file of the state folder, as text.
    std::string StateText() const
    {
        // Goes through subfolders too and reads binary files as they are, so that a search for a
        // secret misses no stored object.
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(backend.State()))
            if (entry.is_regular_file()) text += Files::ReadAllText(entry.path()) + "\n";
        return text;
    }

    // The order of these two matters: the backend's paths are built from temp, and as the later
    // member it is destroyed first, so the server has ended before its folder goes.
    TempFolder temp;
    DevBackendProcess backend{temp / "state", temp / "logs"};
};

TEST_F(DevBackendRun, TheEditorInstallsAndChecksTheConnectionItWrites)
{
    // Installs the connection for the runs below, which are given no path and depend on this one.
    ProgramResult run = Kitmoor({"--configure-native", backend.Connection().string()}, true);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    run = Kitmoor({"--check-native"}, true);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // No release exists on a fresh backend, hence revision 0.
    EXPECT_EQ(run.Out, Summary(0));

    // The system's certificates do not know the backend's authority.
    run = Kitmoor({"--check-native"}, false);
    // The connection is still installed, so the missing certificate is the one thing that differs
    // from the run above.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("NATIVE_SERVICE_ERROR: ")) << run.Err;
}

TEST_F(DevBackendRun, AnAuthorSignsUpSavesAndRefreshesThroughTheRealClient)
{
    const auto store = std::make_shared<MemoryStore>();
    auto client = Client(store);
    client->Register(Email, Password);

    try {
        client->SignIn(Email, "otra-contraseña", false);
        // Reached only when the call returns normally, which would mean that the wrong password
        // was accepted.
        ADD_FAILURE() << "a wrong password signed in";
    } catch (const NativeAuthException& refused) {
        EXPECT_STREQ(refused.what(), "Correo o contraseña incorrectos.");
    }
    // The address is compared as the author typed it at sign-up, whatever its case.
    client->SignIn("Autora@Example.com", Password, true);
    ASSERT_TRUE(client->UserId());
    // Signing in with the last argument true puts the refresh token in the store. It is kept here
    // to be sent again once it is spent.
    const std::string firstRefresh = store->Read().value_or("");
    ASSERT_FALSE(firstRefresh.empty());
    // Held only for the search for leaked secrets at the end of the test.
    const std::string access = client->OnlineAccessToken().value_or("");

    // The two folders stand for two machines of the same author.
    const fs::path first = temp / "catalog-1";
    const fs::path second = temp / "catalog-2";
    SaveArticle(first, "Rueda de prueba");
    NativeDraftSync::SaveOne(*client, first, Article);
    NativeDraftSync::Refresh(*client, second, std::nullopt, false);
    // Ruled out first, because two missing articles would also have equal hashes.
    ASSERT_FALSE(LocalHash(second).empty());
    EXPECT_EQ(LocalHash(second), LocalHash(first));

    // The second folder saves first; the first one's base has moved since.
    SaveArticle(second, "Rueda del segundo equipo");
    // This succeeds because the second folder was just refreshed and builds on the newest
    // revision. The first folder still builds on its own earlier save, so its next save has to end
    // in a conflict instead of overwriting this one.
    NativeDraftSync::SaveOne(*client, second, Article);
    SaveArticle(first, "Rueda del primer equipo");
    EXPECT_THROW(NativeDraftSync::SaveOne(*client, first, Article), NativeDraftConflictException);

    // Another start on this machine renews the remembered session; the old token is spent.
    auto restarted = Client(store);
    ASSERT_TRUE(restarted->RestoreSession());
    EXPECT_EQ(restarted->UserId(), client->UserId());
    const std::string rotated = store->Read().value_or("");
    EXPECT_FALSE(rotated.empty());
    // A renewal replaces the refresh token. An unchanged one would mean that the session was
    // restored without being renewed.
    EXPECT_NE(rotated, firstRefresh);
    JsonPtr body = JsonNode::Object();
    body->Set("refresh_token", firstRefresh);
    try {
        restarted->Json("POST", NativeRoutes::RefreshGrant, body.get());
        ADD_FAILURE() << "a spent refresh token was renewed";
    } catch (const NativeAuthException& refused) {
        // The code must tell a token that was valid once from one that never existed, which the
        // next request checks with a made-up token.
        EXPECT_EQ(refused.Code(), "refresh_token_already_used");
    }
    body->Set("refresh_token", std::string(64, 'f'));
    try {
        restarted->Json("POST", NativeRoutes::RefreshGrant, body.get());
        ADD_FAILURE() << "an unknown refresh token was renewed";
    } catch (const NativeAuthException& refused) {
        EXPECT_EQ(refused.Code(), "refresh_token_not_found");
    }

    // Nothing secret is kept or logged in the clear.
    const std::string kept = StateText() + backend.Output();
    for (const std::string& secret : {std::string(Password), firstRefresh, rotated, access}) {
        // An empty text is found at position 0 of any string, so without this check a missing
        // token would be reported as a leak.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(kept.find(secret), std::string::npos) << "a secret is kept in the clear";
    }
    // Shows that requests really are logged, so the search above did not pass on an empty log.
    EXPECT_NE(backend.Output().find("POST /auth/v1/token 200\n"), std::string::npos) << backend.Output();
}

// The editor stays signed in while a command (a publication, a check) restores and renews the
// session it remembered: the backend spent the editor's tokens, the key ring holds the newer ones.
TEST_F(DevBackendRun, AnotherProcessRenewingTheRememberedSessionLeavesThisOneSignedIn)
{
    const auto store = std::make_shared<MemoryStore>();
    // Only the editor gets this clock; the command keeps to the system's time.
    const auto clock = std::make_shared<LaterClock>();
    auto editor = Client(store, std::nullopt, clock);
    editor->Register(Email, Password);
    editor->SignIn(Email, Password, true);
    const std::optional<std::string> author = editor->UserId();
    ASSERT_TRUE(author);
    const std::string drafts = std::string(NativeRoutes::Drafts);

    // A second client on the same store plays the other process. Restoring the session renews it,
    // which spends the token the editor still holds in memory.
    auto command = Client(store);
    ASSERT_TRUE(command->RestoreSession());
    // The starting point of the test: the stored token is already newer than the editor's.
    EXPECT_NE(store->Read(), NativeServiceClientTestAccess::RefreshToken(*editor));

    // The editor's access token ended with the command's renewal: refused once, then taken over.
    EXPECT_EQ(editor->Drafts()->Count(), 0u);
    // Exactly one refusal: the editor's old access token is turned away, it takes over the stored
    // session, and the repeated request succeeds.
    EXPECT_EQ(Answered(drafts, 401), 1u) << backend.Output();
    EXPECT_EQ(editor->UserId(), author);
    // The takeover was itself a renewal, so the editor's new token must have gone back to the
    // store for the others to find.
    EXPECT_EQ(store->Read(), NativeServiceClientTestAccess::RefreshToken(*editor));

    // The command, in turn, takes the editor's renewal over.
    EXPECT_EQ(command->Drafts()->Count(), 0u);
    // The count runs over the whole log, so 2 is the editor's refusal from before plus one for the
    // command.
    EXPECT_EQ(Answered(drafts, 401), 2u) << backend.Output();
    EXPECT_EQ(store->Read(), NativeServiceClientTestAccess::RefreshToken(*command));

    // The editor's refresh token was spent by that takeover: its renewal goes with the stored one,
    // since a reuse of a spent token ends the whole session on a backend that tells reuses.
    clock->Advance(std::chrono::hours(2));
    // Two hours ahead, the editor believes that its access token has lapsed and renews before it
    // sends anything.
    EXPECT_EQ(editor->Drafts()->Count(), 0u);
    EXPECT_EQ(editor->UserId(), author);
    EXPECT_EQ(store->Read(), NativeServiceClientTestAccess::RefreshToken(*editor));
    // A spent refresh token would be answered with 400, so the absence of that line shows that no
    // client ever sent one.
    EXPECT_EQ(backend.Output().find("POST /auth/v1/token 400\n"), std::string::npos) << backend.Output();
    EXPECT_EQ(command->Drafts()->Count(), 0u);
    EXPECT_EQ(command->UserId(), author);

    // The next start signs in from the stored item.
    auto next = Client(store);
    ASSERT_TRUE(next->RestoreSession());
    EXPECT_EQ(next->UserId(), author);
}

// A refused session ends, and its stored item goes only while it still holds this session's token.
TEST_F(DevBackendRun, ARefusedSessionEndsAndDeletesOnlyItsOwnStoredItem)
{
    struct Case {
        const char* Name;
        // The editor's clock says its access token lapsed, so it renews before the request.
        bool Lapsed;
        // Another account signs in with remember on this machine after the editor.
        bool OtherAccount;
    };
    // Two independent conditions give four cases: whether the refusal meets the request or the
    // renewal, and whether the stored item still belongs to the editor.
    const Case cases[] = {
        {"request refused", false, false},
        {"renewal refused", true, false},
        {"request refused, another account stored since", false, true},
        {"renewal refused, another account stored since", true, true},
    };
    // Both accounts are registered once, outside the loop: the cases share one server, which would
    // refuse the same address a second time.
    auto registrar = Client();
    registrar->Register(Email, Password);
    registrar->Register("otra@example.com", Password);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new store and clock for each case, so that neither a leftover item nor an advanced
        // time reaches the next one.
        const auto store = std::make_shared<MemoryStore>();
        const auto clock = std::make_shared<LaterClock>();
        auto editor = Client(store, std::nullopt, clock);
        editor->SignIn(Email, Password, true);
        const std::string spent = store->Read().value_or("");
        ASSERT_FALSE(spent.empty());
        // Renewed elsewhere without storing the result, as a revocation would leave it.
        JsonPtr body = JsonNode::Object();
        body->Set("refresh_token", spent);
        // This client has no store and its answer is dropped, so the editor and its store are left
        // with a token that is spent.
        Client()->Json("POST", NativeRoutes::RefreshGrant, body.get());

        std::optional<std::string> other;
        if (c.OtherAccount) {
            auto second = Client(store);
            // Signing in with remember overwrites the editor's item, so the store now holds a
            // token that is not the editor's to delete.
            second->SignIn("otra@example.com", Password, true);
            other = second->UserId();
        }
        if (c.Lapsed) clock->Advance(std::chrono::hours(2));
        // Whichever request meets the refusal, the caller sees an IoError and the client is left
        // without a user.
        EXPECT_THROW(editor->Drafts(), IoError);
        EXPECT_EQ(editor->UserId(), std::nullopt);
        if (!c.OtherAccount) {
            // The item still held this session's spent token, so it goes. Left behind, it would
            // fail again at every later start.
            EXPECT_EQ(store->Read(), std::nullopt);
            continue;
        }
        // The other account's item stays, renewed, and signs in at the next start.
        ASSERT_TRUE(store->Read());
        auto next = Client(store);
        ASSERT_TRUE(next->RestoreSession());
        // The restored user must be the other account, which shows that the editor's end did not
        // touch its session.
        EXPECT_EQ(next->UserId(), other);
    }
}

// The editor's item in the key ring of this test's session, locked where the editor's commands
// started by Kitmoor() lock it.
std::shared_ptr<SecretServiceSessionStore> KeyRing(const NativeServiceConfig& settings, const fs::path& run)
{
    // Service, account and label must be the ones the editor uses, or the test would watch a
    // different item. The last argument lies under the runtime folder that Kitmoor passes to the
    // editor, so both sides take the same lock.
    return std::make_shared<SecretServiceSessionStore>(SecretServiceSessionStore::EditorService,
                                                       settings.SessionAccount(), SecretServiceSessionStore::EditorLabel,
                                                       run / "VokraSpyreNative");
}

// Commands in processes of their own renew the remembered session while an open editor keeps
// making requests: the renewals take turns at the key-ring item, so none sends a spent token.
TEST_F(DevBackendRun, ProcessesRenewingTheRememberedSessionAtOnceLeaveEveryoneSignedIn)
{
    struct Case {
        const char* Name;
        int Processes;
        int Runs;
    };
    // The first case runs 4 × 10 = 40 commands, up to four at a time, to provoke clashes between
    // commands. The second runs 10 in a row, so that only the open editor competes with them.
    const Case cases[] = {{"four processes at once", 4, 10}, {"one process back to back", 1, 10}};
    // The commands started below find the backend through this installed connection.
    ProgramResult configured = Kitmoor({"--configure-native", backend.Connection().string()}, true);
    ASSERT_EQ(configured.ExitCode, 0) << configured.Err;
    const auto store = KeyRing(Settings(), temp / "run");
    Client()->Register(Email, Password);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto editor = Client(store);
        // A new sign-in for each case replaces whatever item the previous case left in the key
        // ring.
        editor->SignIn(Email, Password, true);
        const std::optional<std::string> author = editor->UserId();
        ASSERT_TRUE(author);

        // The open editor: a request every 50 ms until the commands are done.
        std::atomic<bool> done{false};
        std::atomic<int> requests{0};
        std::atomic<int> refusals{0};
        // Written only by the editor's thread and read after it is joined, so it needs no lock.
        // The commands' failures come from several threads and have one.
        std::vector<std::string> editorFailures;
        std::jthread open([&] {
            while (!done) {
                try {
                    editor->Drafts();
                    // Counts only requests that succeeded; the wait after the commands relies on
                    // that to see one more answer.
                    ++requests;
                } catch (const std::exception& error) {
                    // An exception that left the thread would end the whole test program, so
                    // failures are collected and compared later.
                    editorFailures.push_back(error.what());
                    ++refusals;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::mutex mutex;
        std::vector<std::string> failures;
        {
            // These threads join when the enclosing block ends, so past it every command has
            // finished and failures can be read without the lock.
            std::vector<std::jthread> processes;
            for (int p = 0; p < c.Processes; ++p)
                processes.emplace_back([&] {
                    for (int run = 0; run < c.Runs; ++run) {
                        const ProgramResult result = Kitmoor({"--matchmaking-account"}, true);
                        // The output must name the author's own id: a command that succeeded with
                        // another account's session would still count as a failure.
                        if (result.ExitCode == 0 && result.Out == "MATCHMAKING_ACCOUNT: " + *author + "\n") continue;
                        std::lock_guard lock(mutex);
                        failures.push_back(std::to_string(result.ExitCode) + ": " + result.Out + result.Err);
                    }
                });
        }
        // One more request after the last renewal.
        const int before = requests;
        while (requests == before && refusals == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Ends the editor's loop at its next check. The join has to come before editorFailures and
        // the editor itself are used here again.
        done = true;
        open.join();

        EXPECT_EQ(failures, std::vector<std::string>());
        EXPECT_EQ(editorFailures, std::vector<std::string>());
        EXPECT_EQ(editor->UserId(), author);
        // Had two renewals sent the same token, the later one would have left a 400 in the log,
        // even if the client recovered from it.
        EXPECT_EQ(backend.Output().find("POST /auth/v1/token 400\n"), std::string::npos) << backend.Output();
        // The item holds the newest token, and it restores.
        ASSERT_TRUE(store->Read());
        // The newest token must still be known as the author's, not merely be present.
        EXPECT_EQ(store->OwnerOf(*store->Read()), author);
        auto next = Client(store);
        ASSERT_TRUE(next->RestoreSession());
        EXPECT_EQ(next->UserId(), author);
    }
}

// Right after a command renewed the session, the editor's transfers take the renewed session as
// its JSON calls do: the publication's asset upload and a promotion image upload.
TEST_F(DevBackendRun, TransfersRightAfterAnotherProcessRenewedTakeTheRenewedSession)
{
    ProgramResult configured = Kitmoor({"--configure-native", backend.Connection().string()}, true);
    ASSERT_EQ(configured.ExitCode, 0) << configured.Err;
    // The same item the commands use, so their renewals reach the editor through the key ring.
    const auto store = KeyRing(Settings(), temp / "run");
    auto editor = Client(store);
    editor->Register(Email, Password);
    editor->SignIn(Email, Password, true);
    const std::optional<std::string> author = editor->UserId();

    std::vector<std::uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0,    0,    0,    32,   0,    0,    0,    16,   8, 6, 0, 0,  0};
    png.resize(64, 0);
    const std::vector<std::uint8_t> mesh = {'m', 'e', 's', 'h', 4, 5, 6};
    // The transfers are kept as functions so that each runs inside the loop, after its own
    // renewal, and not while the table is built.
    struct Case {
        const char* Name;
        std::function<void()> Transfer;
    };
    const Case cases[] = {
        {"asset upload", [&] { editor->Upload(NativeServiceClient::Hash(mesh) + ".mesh", mesh); }},
        {"promotion image upload", [&] { editor->UploadPromotionImage(NativeServiceClient::Hash(png) + ".png", png); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The command renews the session before every case, so the editor starts each transfer
        // with an access token that has ended.
        const ProgramResult renewal = Kitmoor({"--matchmaking-account"}, true);
        ASSERT_EQ(renewal.ExitCode, 0) << renewal.Err;
        // Counted after the command has finished, so the one renewal expected below can only be
        // the editor's own.
        const std::size_t renewals = Answered("auth/v1/token", 200);
        c.Transfer();
        EXPECT_EQ(editor->UserId(), author);
        EXPECT_EQ(Answered("auth/v1/token", 200), renewals + 1) << "the session was not taken over once";
        // The editor's renewal went back to the key ring, where the next case's command picks it
        // up.
        EXPECT_EQ(store->Read(), NativeServiceClientTestAccess::RefreshToken(*editor));
    }
    EXPECT_EQ(backend.Output().find("POST /auth/v1/token 400\n"), std::string::npos) << backend.Output();
}

// Refusals are told apart by their code. The good account comes first because two of the cases
// need an address that is already taken, and because it must still work at the end.
TEST_F(DevBackendRun, SignUpRefusesWeakPasswordsAndRegisteredAddresses)
{
    auto client = Client();
    client->Register(Email, Password);
    struct Case {
        std::string Email;
        std::string Password;
        std::string Code;
    };
    // The second password has 7 characters but 9 bytes in UTF-8, so a minimum of 8 refuses it only
    // when characters are counted. The taken address is tried in capitals too, and the address
    // without an at sign comes with a good password, so that each case has one reason to fail.
    const std::vector<Case> cases = {
        {"nueva@example.com", "corta", "weak_password"},
        {"nueva@example.com", "ñandú12", "weak_password"},
        {std::string(Email), "otra-contraseña-larga", "user_already_exists"},
        {"AUTORA@example.com", "otra-contraseña-larga", "user_already_exists"},
        {"sin-arroba", Password.data(), "validation_failed"},
    };
    for (const Case& item : cases) {
        try {
            client->Register(item.Email, item.Password);
            ADD_FAILURE() << item.Email << " was registered";
        } catch (const NativeAuthException& refused) {
            EXPECT_EQ(refused.Code(), item.Code) << item.Email;
        }
    }
    // A refused sign-up changed nothing: the first password still works.
    client->SignIn(Email, Password, false);
    // Signing in with the first password also shows that the repeated sign-ups did not replace it.
    EXPECT_TRUE(client->UserId());
}

TEST_F(DevBackendRun, RequestsWithoutTheKeyOrALiveSessionAreRefused)
{
    auto client = Client();
    const std::string drafts = std::string(NativeRoutes::Drafts) + "?select=*&order=id";
    HttpResponse response = client->Send(client->Request("GET", drafts));
    // The client sends its key here but has no session yet, so the session is what is missing.
    EXPECT_EQ(response.Status, 401);

    CurlHttpTransport::Options options;
    options.CaFile = backend.CaFile();
    // A bare transport adds no headers of the client's own, which is how the request goes out
    // without the key.
    CurlHttpTransport transport(options);
    HttpRequest keyless("POST", Url::Resolve(Settings().Url, NativeRoutes::Info));
    keyless.Content = "{}";
    EXPECT_EQ(transport.Send(std::move(keyless), {}).Status, 401);

    client->Register(Email, Password);
    client->SignIn(Email, Password, false);
    // The control: with key and session the drafts are served, so the refusals around it are due
    // to what was left out.
    EXPECT_EQ(client->Drafts()->Count(), 0u);
    // An object name the client itself would refuse never becomes a path.
    HttpRequest escape = client->Request("GET", std::string(NativeRoutes::DraftObjects) + "..%2F..%2Faccounts.json", true);
    // The encoded slashes would climb out of the objects' folder if they were decoded into a path.
    // The session is live here, so 400 is about the name and not about missing rights.
    EXPECT_EQ(client->Send(std::move(escape)).Status, 400);

    client->EndSession();
    // The same request as at the start of the test: ending the session brings the client back to
    // being refused.
    EXPECT_EQ(client->Send(client->Request("GET", drafts)).Status, 401);
}

// The editor's download holds no session, as the game's does.
TEST_F(DevBackendRun, TheCatalogDownloadNeedsNoSession)
{
    ASSERT_EQ(Kitmoor({"--configure-native", backend.Connection().string()}, true).ExitCode, 0);
    ProgramResult run = Kitmoor({"--download-native"}, true);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // With nothing published the download is not an error: it says so, reports revision 0 and
    // exits with 0.
    EXPECT_EQ(run.Out, "El proyecto nativo todavía no tiene publicaciones.\n" + Summary(0));

    const std::vector<std::uint8_t> mesh = {'r', 'u', 'e', 'd', 'a'};
    std::string asset;
    {
        // This client has no store, so its session is never remembered and the editor's download
        // cannot lean on it.
        auto author = Client();
        author->Register(Email, Password);
        author->SignIn(Email, Password, false);
        asset = PublishMesh(*author, mesh);
    }

    run = Kitmoor({"--download-native"}, true);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string prefix = "Catálogo nativo verificado: ";
    ASSERT_TRUE(run.Out.starts_with(prefix)) << run.Out << run.Err;
    // The folder is what stands between the prefix and the first line end. The full output is
    // compared below, so a stray line cannot slip through.
    const fs::path folder = run.Out.substr(prefix.size(), run.Out.find('\n') - prefix.size());
    EXPECT_EQ(run.Out, prefix + folder.string() + "\n" + Summary(1));
    // The cache is kept apart by the service's instance, so releases of two backends never share a
    // folder.
    EXPECT_EQ(folder.parent_path(),
              temp / "config" / "VokraSpyreNative" / "services" / "cache" / Settings().Instance.ToString("D"));
    EXPECT_TRUE(folder.filename().string().starts_with("release-1-")) << folder;
    const std::vector<std::uint8_t> kept = Files::ReadAllBytes(folder / "assets" / asset);
    // The bytes are compared with those the author uploaded, not just the presence of the file.
    EXPECT_EQ(kept, mesh);
}

// A path that is no catalog store's root is refused before anything is sent: a mistyped one
// would otherwise publish the previous release again as a new revision.
TEST_F(DevBackendRun, APublicationOfAFolderThatHoldsNoCatalogIsRefused)
{
    // The editor runs as a process of its own and can find the author's session only in a real key
    // ring, so without one the test is skipped and does not fail.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "No session bus for the key ring (DBUS_SESSION_BUS_ADDRESS unset).";
    const auto keyRing = std::make_shared<SecretServiceSessionStore>(
        SecretServiceSessionStore::ForEditor(Settings().SessionAccount()));
    try {
        // A session bus alone does not mean that a key ring answers on it; this read finds out
        // before anything is stored.
        keyRing->Read();
    } catch (const IoError& failure) {
        GTEST_SKIP() << "No key ring: " << failure.what();
    }
    // Removes the stored session even when an assertion leaves the test early. The exception is
    // swallowed because one that escaped a destructor would end the test program.
    struct ForgetItem {
        ISessionStore& Store;
        ~ForgetItem()
        {
            try {
                Store.Delete();
            } catch (const IoError&) {
            }
        }
    } forget{*keyRing};
    ASSERT_EQ(Kitmoor({"--configure-native", backend.Connection().string()}, true).ExitCode, 0);
    auto author = Client(keyRing);
    author->Register(Email, Password);
    // Must be remembered: the publishing command restores this session from the key ring.
    author->SignIn(Email, Password, true);

    // This is release 1, which is why the catalog published next has to be revision 2.
    PublishMesh(*author, {'r', 'u', 'e', 'd', 'a'});
    // A store's root, even with one folder only, publishes as before.
    fs::create_directories(temp / "catalog" / "articles");
    ProgramResult run = Kitmoor({"--publish-reviewed-catalog", (temp / "catalog").string()}, true);
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    ASSERT_NE(run.Out.find("CATALOG_PUBLISHED: revision=2; "), std::string::npos) << run.Out;

    const fs::path file = temp / "catalogo.json";
    Files::WriteAllText(file, "{}");
    fs::create_directories(temp / "vacia");
    // Near a store, but none of its folders: an "items" that is a file, and folders of other names.
    fs::create_directories(temp / "otra" / "fotos");
    fs::create_directories(temp / "otra" / "catalog");
    // An "items" that is a file must not count as the store's folder of that name, so the check
    // has to look at the type and not just at the name.
    Files::WriteAllText(temp / "otra" / "items", "");
    const std::string lacks = "no es un catálogo local: no tiene ninguna de sus carpetas (items, drafts, trash, "
                              "assets, thumbnails, articles, article-drafts, article-trash).";
    struct Case {
        fs::path Folder;
        std::string Message;
    };
    // One case for each way to be wrong: nothing there, a file, an empty folder, and a folder
    // whose contents only resemble a store.
    const std::vector<Case> cases = {
        {temp / "no-existe", "No existe la carpeta \"" + (temp / "no-existe").string() + "\"."},
        {file, "\"" + file.string() + "\" no es una carpeta."},
        {temp / "vacia", "La carpeta \"" + (temp / "vacia").string() + "\" " + lacks},
        {temp / "otra", "La carpeta \"" + (temp / "otra").string() + "\" " + lacks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder.string());
        // Renewing replaces the refresh token, so an item that is the same afterwards shows that
        // the command never reached the session.
        const std::optional<std::string> remembered = keyRing->Read();
        run = Kitmoor({"--publish-reviewed-catalog", c.Folder.string()}, true);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "CATALOG_PUBLISH_ERROR: " + c.Message + "\n");
        // Not even the session was renewed.
        EXPECT_EQ(keyRing->Read(), remembered);
        // The head stays at the revision of the one good publication, so no refused folder was
        // published.
        EXPECT_EQ(author->Latest()->Get("revision")->TryGetInt64(), 2);
    }
    // Being refused must not create the folder or touch the file that was named.
    EXPECT_FALSE(fs::exists(temp / "no-existe"));
    EXPECT_EQ(Files::ReadAllText(file), "{}");
}

// Without a session exactly one read is served: the newest release, with the columns it names.
TEST_F(DevBackendRun, WithoutASessionOnlyTheNewestReleaseIsRead)
{
    auto author = Client();
    author->Register(Email, Password);
    author->SignIn(Email, Password, false);
    JsonPtr manifest = JsonNode::Object();
    manifest->Set("assets", JsonNode::Array());
    // Two releases, so that a read of the newest can be told from a read of the first. Both
    // manifests are the same; the revisions differ.
    author->Publish(Guid::NewGuid(), 0, *manifest);
    author->Publish(Guid::NewGuid(), 1, *manifest);
    author->SaveDraft("borrador", 0, *JsonReader::Parse(R"({"name":"Rueda"})"), {});

    const std::string newest(NativeRoutes::LatestReleaseQuery);
    const std::string releases = std::string(NativeRoutes::Releases) + "?";
    struct Case {
        std::string Method;
        std::string Path;
        int Status;
        // Sent without the "apikey" header, or with a bearer no session holds.
        bool Keyless = false;
        bool DeadToken = false;
    };
    // The first row is the one read allowed without a session. The next two spoil only its
    // headers, then come small changes to its query (other columns, no limit, an offset), then
    // other tables, an object and the two writing calls. A server that matched the query loosely
    // would fail on the near misses.
    const std::vector<Case> cases = {
        {"GET", releases + newest, 200},
        {"GET", releases + newest, 401, true},
        {"GET", releases + newest, 401, false, true},
        {"GET", releases + "select=*&order=revision.desc&limit=1", 401},
        {"GET", releases + "select=revision,id,manifest&order=revision.desc", 401},
        {"GET", releases + newest + "&offset=1", 401},
        {"GET", std::string(NativeRoutes::Drafts) + "?select=*&id=eq.borrador&limit=1", 401},
        {"GET", std::string(NativeRoutes::Drafts) + "?select=*&order=id&limit=500&offset=0", 401},
        {"GET", std::string(NativeRoutes::Profiles) + "?select=*", 401},
        {"GET", std::string(NativeRoutes::PromotionReleases) + "?select=*", 401},
        {"GET", std::string(NativeRoutes::MatchResults) + "?match_id=eq.m", 401},
        {"GET", NativeRoutes::Object(NativeRoutes::DraftsBucket, NativeServiceClient::Hash({}) + ".png"), 401},
        {"POST", std::string(NativeRoutes::Publish), 401},
        {"POST", std::string(NativeRoutes::SaveDraft), 401},
    };
    // Never signs in, so its requests carry no session unless the loop adds a bearer itself.
    auto anonymous = Client();
    CurlHttpTransport::Options options;
    options.CaFile = backend.CaFile();
    CurlHttpTransport keyless(options);
    for (const Case& item : cases) {
        HttpRequest request = anonymous->Request(item.Method, item.Path);
        if (item.Method == "POST") request.Content = "{}";
        // A bearer that no session holds must be refused even for the public read, and not be
        // treated as if none had been sent.
        if (item.DeadToken) request.Headers.Set("Authorization", "Bearer " + std::string(64, 'f'));
        // The same request goes through the bare transport when the key is to be left out, since
        // that one adds no key.
        HttpResponse response = item.Keyless ? keyless.Send(std::move(request), {}) : anonymous->Send(std::move(request));
        EXPECT_EQ(response.Status, item.Status) << item.Method << " " << item.Path << (item.Keyless ? " keyless" : "")
                                                << (item.DeadToken ? " dead token" : "");
    }
    const JsonPtr latest = anonymous->Latest();
    ASSERT_TRUE(latest);
    // Collected into a set, so the order of the columns does not matter but an extra one fails the
    // test.
    std::set<std::string> columns;
    for (const JsonMember& member : latest->Members()) columns.insert(member.Name);
    EXPECT_EQ(columns, (std::set<std::string>{"revision", "id", "manifest"}));
    EXPECT_EQ(latest->Get("revision")->TryGetInt64(), 2);
    // The drafts stay the author's.
    EXPECT_EQ(author->Drafts()->Count(), 1u);
}

TEST_F(DevBackendRun, ReleasesAndPromotionsTravelOverTheSocket)
{
    auto client = Client();
    client->Register(Email, Password);
    client->SignIn(Email, Password, false);

    const std::vector<std::uint8_t> mesh = {'m', 'e', 's', 'h', 1, 2, 3};
    const std::string asset = NativeServiceClient::Hash(mesh) + ".mesh";
    // Uploading comes before the release that names the asset; until then the asset exists but is
    // not served.
    client->Upload(asset, mesh);
    // Stored already with the same bytes: the repeat counts as uploaded.
    client->Upload(asset, mesh);
    EXPECT_THROW(client->Download(asset), IoError) << "served before any release named it";
    JsonPtr manifest = JsonNode::Object();
    JsonPtr assets = JsonNode::Array();
    assets->Push(asset);
    manifest->Set("assets", std::move(assets));
    EXPECT_EQ(client->Publish(Guid::NewGuid(), 0, *manifest)->Get("revision")->TryGetInt64(), 1);
    EXPECT_EQ(client->Latest()->Get("revision")->TryGetInt64(), 1);
    EXPECT_EQ(client->Download(asset), mesh);
    try {
        // Built on 0 while the head is already 1, so it is refused with 409. The author would have
        // to start from the newest release.
        client->Publish(Guid::NewGuid(), 0, *manifest);
        ADD_FAILURE() << "a release against a moved head was accepted";
    } catch (const NativeRefusalException& refused) {
        EXPECT_EQ(refused.Status(), 409);
    }

    // Cloned because the node belongs to the answer, which is gone at the end of this statement.
    JsonPtr document = client->PromotionDraft()->Get("document")->Clone();
    EXPECT_EQ(client->SavePromotions(0, *document)->Get("revision")->TryGetInt64(), 1);
    // The first save moved the draft to revision 1, so a second one that still builds on 0 has to
    // conflict.
    EXPECT_THROW(client->SavePromotions(0, *document), NativePromotionConflictException);
    const Guid request = Guid::NewGuid();
    const JsonPtr published = client->PublishPromotions(request, 1, 0);
    EXPECT_EQ(published->Get("revision")->TryGetInt64(), 1);
    // A repeated request id answers from the record instead of publishing again.
    EXPECT_EQ(client->PublishPromotions(request, 1, 0)->Get("revision")->TryGetInt64(), 1);
    // The history is what shows that the repeated request added nothing; the equal revision alone
    // would not.
    EXPECT_EQ(client->PromotionHistory()->Count(), 1u);

    std::vector<std::uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0,    0,    0,    32,   0,    0,    0,    16,   8, 6, 0, 0,  0};
    png.resize(64, 0);
    const std::string picture = NativeServiceClient::Hash(png) + ".png";
    client->UploadPromotionImage(picture, png);
    client->UploadPromotionImage(picture, png);
    // The image was uploaded twice on purpose: the repeat is accepted and the stored bytes are
    // unchanged.
    EXPECT_EQ(client->DownloadPromotionImage(picture), png);
}

// Ownership is tested from both sides. The owner's second save fails on its old revision, and
// another account gets no row of the owner's profile even when it asks for it by id.
TEST_F(DevBackendRun, AProfileIsReadAndWrittenByItsAccountOnly)
{
    auto owner = Client();
    owner->Register(Email, Password);
    owner->SignIn(Email, Password, false);
    const JsonPtr loadout = JsonNode::Object();
    EXPECT_EQ(owner->SaveProfile("Autora", *loadout, 0)->Get("revision")->TryGetInt64(), 1);
    // The profile stands at revision 1, so a save that still claims 0 is refused and cannot
    // overwrite it.
    EXPECT_THROW(owner->SaveProfile("Autora", *loadout, 0), NativeProfileConflictException);
    ASSERT_TRUE(owner->Profile());
    EXPECT_EQ(owner->Profile()->Get("display_name")->GetString(), "Autora");

    auto other = Client();
    other->Register("otra@example.com", Password);
    other->SignIn("otra@example.com", Password, false);
    EXPECT_EQ(other->Profile(), nullptr);
    const std::string foreign = std::string(NativeRoutes::Profiles) + "?select=*&user_id=eq." + *owner->UserId();
    // The foreign row is filtered out instead of refused: the answer is an empty list, just as for
    // an id that does not exist.
    EXPECT_EQ(other->Json("GET", foreign, nullptr, {}, true)->Count(), 0u);
    EXPECT_TRUE(other->OnlineInventory().empty());
}

TEST_F(DevBackendRun, ARestartKeepsCertificateInstanceAccountsAndDrafts)
{
    // A copy from before the restart. The client below trusts only this one, so it can connect
    // only if the server kept its authority.
    const fs::path earlierCa = temp / "earlier-ca.crt";
    fs::copy_file(backend.CaFile(), earlierCa);
    const NativeServiceConfig before = Settings();
    {
        auto client = Client();
        client->Register(Email, Password);
        client->SignIn(Email, Password, false);
        SaveArticle(temp / "catalog", "Rueda de prueba");
        NativeDraftSync::SaveOne(*client, temp / "catalog", Article);
    }

    const pid_t first = backend.Pid();
    // An exit status of 0 shows that the server handled SIGTERM itself; a death by the signal
    // would read as 143.
    EXPECT_EQ(backend.Stop(), 0);
    EXPECT_FALSE(Listening(backend.Port()));
    // What an account may use online is whatever its record lists.
    const fs::path accounts = backend.State() / "accounts.json";
    // Edited while no server runs, because the files are read at the start. The first entry is the
    // only account this test registers.
    JsonPtr records = JsonReader::Parse(Files::ReadAllText(accounts));
    JsonPtr items = JsonNode::Array();
    items->Push("owned-car");
    records->Get("accounts")->At(0)->Set("items", std::move(items));
    Files::WriteAllText(accounts, JsonWriter::Indented(records.get()));
    // Started on the earlier port, since the settings compared below include the address with its
    // port.
    ASSERT_TRUE(backend.Start(before.Url.Port())) << backend.Output();
    EXPECT_NE(backend.Pid(), first);

    EXPECT_EQ(Settings(), before);
    auto client = Client(nullptr, earlierCa);
    client->SignIn(Email, Password, false);
    const JsonPtr rows = client->Drafts(std::string(Article));
    ASSERT_EQ(rows->Count(), 1u);
    // Still revision 1: the restart did not save the draft again.
    EXPECT_EQ(rows->At(0)->Get("revision")->TryGetInt64(), 1);
    EXPECT_EQ(rows->At(0)->Get("document")->Get("name")->GetString(), "Rueda de prueba");
    // The item comes from the edited record, which shows that the inventory is read from the file.
    EXPECT_EQ(client->OnlineInventory(), std::set<std::string>{"owned-car"});
}

// The inode of each state file: a save replaces a file by renaming a new one over it.
std::map<std::string, ino_t> StateFiles(const fs::path& folder)
{
    std::map<std::string, ino_t> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        // An inode gives away a rewrite even when the new file has the same bytes. Only the top
        // folder's JSON files are looked at, not the stored objects.
        if (entry.path().extension() == ".json" && ::stat(entry.path().c_str(), &info) == 0)
            files[entry.path().filename().string()] = info.st_ino;
    }
    return files;
}

// Searches subfolders too and returns relative paths, so a failed comparison names the leftover
// files.
std::vector<std::string> Temporaries(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().lexically_relative(folder).string());
    return found;
}

// Every state file of before is there after; those named were replaced, the others are the same file.
void ExpectReplacedOnly(const std::map<std::string, ino_t>& before, const std::map<std::string, ino_t>& after,
                        const std::set<std::string>& replaced, const std::string& by)
{
    // Equal sizes together with the lookup of every earlier name below mean that both sides hold
    // the same names. The assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(after.size(), before.size()) << by;
    for (const auto& [name, inode] : before) {
        if (replaced.contains(name)) EXPECT_NE(after.at(name), inode) << name << " was not rewritten by " << by;
        else EXPECT_EQ(after.at(name), inode) << name << " was rewritten by " << by;
    }
}

TEST_F(DevBackendRun, ASaveRewritesOnlyTheStateFileItChanged)
{
    auto client = Client();
    client->Register(Email, Password);
    client->SignIn(Email, Password, false);
    const JsonPtr document = JsonReader::Parse(R"({"name":"Rueda"})");
    // A first save before the snapshot, so that drafts.json already exists and the next save
    // replaces it instead of creating it.
    client->SaveDraft("primer-borrador", 0, *document, {});
    const std::map<std::string, ino_t> before = StateFiles(backend.State());
    ASSERT_TRUE(before.contains("drafts.json"));
    ASSERT_TRUE(before.contains("accounts.json"));

    client->SaveDraft("segundo-borrador", 0, *document, {});
    // A read is included on purpose: it must not write any file either.
    client->Drafts();
    const std::map<std::string, ino_t> after = StateFiles(backend.State());
    ExpectReplacedOnly(before, after, {"drafts.json"}, "a draft save");
    EXPECT_EQ(client->Drafts()->Count(), 2u);

    // A restart reads every state file and rewrites none of them, identity.json included (the
    // editor's connection file is not state); the first save after it rewrites only the file it
    // changed.
    const int port = Settings().Url.Port();
    ASSERT_EQ(backend.Stop(), 0);
    ASSERT_TRUE(backend.Start(port)) << backend.Output();
    std::map<std::string, ino_t> restarted = StateFiles(backend.State());
    ASSERT_TRUE(restarted.contains("identity.json"));
    std::map<std::string, ino_t> stopped = after;
    // Taken out of both sides, because the comparison of sizes would fail if it were missing from
    // just one.
    for (std::map<std::string, ino_t>* files : {&stopped, &restarted}) files->erase("connection.json");
    ExpectReplacedOnly(stopped, restarted, {}, "the restart");
    auto again = Client();
    again->SignIn(Email, Password, false);
    // Taken after the sign-in, so that whatever signing in writes is not charged to the draft
    // save.
    const std::map<std::string, ino_t> signedIn = StateFiles(backend.State());
    again->SaveDraft("tercer-borrador", 0, *document, {});
    ExpectReplacedOnly(signedIn, StateFiles(backend.State()), {"drafts.json"}, "the first draft save after a restart");
    // Two drafts from before the restart and one after it: skipping the rewrite lost nothing.
    EXPECT_EQ(again->Drafts()->Count(), 3u);
}

TEST_F(DevBackendRun, TemporariesLeftByAKillAreRemovedAtTheNextStart)
{
    auto client = Client();
    client->Register(Email, Password);
    const int port = backend.Port();
    // A kill and not a stop, so that the server gets no chance to tidy up by itself.
    backend.Kill();
    // Where a kill between writing and renaming leaves them, named as a save names them.
    const std::string hex = "0123456789abcdef0123456789abcdef";
    const std::vector<fs::path> leftovers = {backend.State() / ("drafts.json." + hex + ".tmp"),
                                             backend.State() / ("connection.json." + hex + ".tmp"),
                                             backend.State() / "objects" / "vs-native-drafts" / ("a.png." + hex + ".tmp")};
    // Files of other names are not this backend's to remove.
    const std::vector<fs::path> others = {backend.State() / "notas.tmp", backend.State() / ("drafts.json." + hex)};
    // The text is cut-off JSON, so a server that took a leftover for the real file would fail to
    // read it.
    for (const fs::path& file : leftovers) Files::AtomicSave(file, std::string_view("{\"drafts\":[]"));
    for (const fs::path& file : others) Files::AtomicSave(file, std::string_view("de la autora"));

    ASSERT_TRUE(backend.Start(port)) << backend.Output();
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : others) EXPECT_TRUE(fs::exists(file)) << file;
    // The client from before the kill still works, as the server came back on the same port with
    // the same authority.
    client->SignIn(Email, Password, false);
    EXPECT_EQ(client->Drafts()->Count(), 0u);
}

// How many saves the workers have seen acknowledged, for the kills to wait on: a loaded machine
// acknowledges few saves in a fixed time.
class Acknowledgements {
public:
    void Add()
    {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        // Notified after the lock is released, so a woken thread does not have to wait for it at
        // once.
        changed_.notify_all();
    }
    int Count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // The count is a total since the start, not a number of further saves; a caller adds what it
    // wants to the current count. If the total is already reached this returns at once, and after
    // the limit it returns false.
    bool WaitFor(int count, std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST_F(DevBackendRun, ConcurrentSavesThroughKillsLoseNothingAcknowledged)
{
    constexpr int Workers = 4;
    constexpr int Kills = 6;
    // Each server process, the last one included, acknowledges this many saves before it is killed
    // or the workers stop; the others are still in flight when the kill lands.
    constexpr int SavesPerServer = Workers + 1;
    constexpr std::chrono::seconds Patience{90};
    {
        auto first = Client();
        first->Register(Email, Password);
    }
    std::vector<std::unique_ptr<NativeServiceClient>> clients;
    for (int i = 0; i < Workers; ++i) {
        // All sign in before the first kill, and their sessions have to outlive the restarts,
        // since no worker signs in again.
        clients.push_back(Client());
        clients.back()->SignIn(Email, Password, false);
    }

    std::atomic<bool> stop{false};
    Acknowledgements acknowledgements;
    // Each worker writes only to its own list and the lists are read after the threads are joined,
    // so they need no lock.
    std::vector<std::vector<std::string>> acknowledged(Workers);
    std::vector<std::thread> threads;
    for (int worker = 0; worker < Workers; ++worker)
        threads.emplace_back([&, worker] {
            JsonPtr document = JsonNode::Object();
            for (int n = 0; !stop; ++n) {
                // Ids such as "w2-7" are never reused: n also grows after a failure. A save that
                // failed may be stored all the same, and a repeat on base 0 would then conflict.
                const std::string id = "w" + std::to_string(worker) + "-" + std::to_string(n);
                document->Set("name", id);
                try {
                    clients[worker]->SaveDraft(id, 0, *document, {});
                    // Noted only once the call has returned, so the list holds nothing but saves
                    // the server has confirmed.
                    acknowledged[worker].push_back(id);
                    acknowledgements.Add();
                } catch (const std::exception&) {
                    // The server is down or went down mid-answer: that save may or may not stand.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
    const int port = backend.Port();
    bool served = true;
    // Seven rounds for six kills: rounds 0 to 5 end in a kill and a restart, and round 6 only
    // waits, so the last server has to acknowledge saves as well.
    for (int kill = 0; kill <= Kills && served; ++kill) {
        // Taken anew for each server, so that saves counted during earlier rounds do not fulfil
        // this one.
        const int before = acknowledgements.Count();
        served = acknowledgements.WaitFor(before + SavesPerServer, Patience);
        EXPECT_TRUE(served) << "server " << kill << " acknowledged " << acknowledgements.Count() - before << " saves in "
                            << Patience.count() << " s";
        if (served && kill < Kills) {
            backend.Kill();
            // On the same port, since the workers' clients keep the address they were made with.
            served = backend.Start(port);
            EXPECT_TRUE(served) << backend.Output();
        }
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    // Checked only after the joins: an assertion that left the test while a thread was still
    // joinable would end the whole program.
    ASSERT_TRUE(served);
    EXPECT_EQ(backend.Stop(), 0);
    ASSERT_TRUE(backend.Start(port)) << backend.Output();
    // The last stop was an orderly one, but earlier kills may have struck in the middle of a
    // write. Whatever they left must be gone by now.
    EXPECT_EQ(Temporaries(backend.State()), std::vector<std::string>());

    auto reader = Client();
    reader->SignIn(Email, Password, false);
    const JsonPtr rows = reader->Drafts();
    std::map<std::string, std::int64_t> stored;
    for (const JsonPtr& row : rows->Items())
        stored[row->Get("id")->GetString()] = row->Get("revision")->TryGetInt64().value_or(-1);
    std::size_t total = 0;
    for (const std::vector<std::string>& ids : acknowledged) {
        total += ids.size();
        for (const std::string& id : ids) {
            // Only acknowledged ids are looked up. The store may hold more, from saves whose
            // answer was lost in a kill.
            const auto found = stored.find(id);
            ASSERT_NE(found, stored.end()) << id << " was acknowledged and lost";
            // Revision 1 means that the draft was stored exactly once, with no repeat after a
            // restart.
            EXPECT_EQ(found->second, 1) << id;
        }
    }
    // With 5 saves for each of 7 servers this is at least 35, which guards against a run that
    // passes because hardly anything was saved.
    EXPECT_GE(total, static_cast<std::size_t>(SavesPerServer * (Kills + 1)));
}

// A root whose accept loop fails (its listening socket shut down under it) ends the program with
// the reason, instead of leaving it up with one root dead.
TEST_F(DevBackendRun, ARootThatStopsAcceptingEndsTheProgramWithItsReason)
{
    // The second of the two consecutive ports, so the first root is untouched and would go on
    // serving if the program stayed up.
    const int socket = ListeningSocket(backend.Port() + 1, backend.Pid());
    // A container's seccomp profile may refuse pidfd_getfd; DevBackendListen still covers the ending.
    if (socket < 0 && (errno == EPERM || errno == ENOSYS))
        GTEST_SKIP() << "this system does not hand out another process's descriptors: " << std::strerror(errno);
    ASSERT_GE(socket, 0) << std::strerror(errno);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    // Wait and not Stop: no signal is sent, so the status 1 is the program's own decision.
    EXPECT_EQ(backend.Wait(), 1) << backend.Output();
    const std::string root = "https://127.0.0.1:" + std::to_string(backend.Port() + 1) + "/";
    EXPECT_NE(backend.Output().find("kitmoor-devbackend: " + root + " dejó de aceptar conexiones"), std::string::npos)
        << backend.Output();
    // The healthy root must be closed as well, since the program ended as a whole.
    EXPECT_FALSE(Listening(backend.Port()));
}

TEST_F(DevBackendRun, ASecondServerOnTheSameFolderIsRefused)
{
    // It gets a free pair of ports of its own, so the shared folder is the one thing the two
    // servers can clash over.
    const ProgramResult run = RunProgram(KITMOOR_DEVBACKEND,
                                         {"--state", backend.State().string(), "--port", std::to_string(FreePortPair())},
                                         {}, temp.Path(), 30);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Otro kitmoor-devbackend ya usa la carpeta de estado"), std::string::npos) << run.Err;
    // The first one still serves.
    EXPECT_TRUE(Listening(backend.Port()));
}

// Needs no running backend, so it does without the fixture. Neither an open port nor a state
// folder may be left behind, which shows that the address is checked before any work starts.
TEST(DevBackendProgram, AddressesOutsideLoopbackAreRefusedBeforeAnythingOpens)
{
    TempFolder temp;
    // Besides the wildcard addresses of IPv4 and IPv6 and one of a private network, the list has a
    // host name, which is refused although it usually stands for loopback.
    for (const char* address : {"0.0.0.0", "192.168.1.10", "::", "localhost"}) {
        const int port = FreePortPair();
        const ProgramResult run = RunProgram(
            KITMOOR_DEVBACKEND, {"--state", (temp / "state").string(), "--port", std::to_string(port), "--bind", address},
            {}, temp.Path(), 30);
        // Status 2 sets a wrong command line apart from the 1 that a server gives when its folder
        // is in use.
        EXPECT_EQ(run.ExitCode, 2) << address;
        // Exactly one line, so the message is a plain refusal without a usage text after it.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_NE(run.Err.find(address), std::string::npos) << run.Err;
        EXPECT_FALSE(Listening(port)) << address;
        EXPECT_FALSE(Listening(port + 1)) << address;
        EXPECT_FALSE(fs::exists(temp / "state")) << address;
    }
}

} // namespace
} // namespace kitmoor::testing
