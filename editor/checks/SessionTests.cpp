/*
 * Checks how the service client and cloud panel keep, renew and drop a saved login, using a
 * scripted server and a session store held in memory. Most cases build a new client or panel over
 * a store left by the case before, which stands for restarting the program, so the blocks in
 * RunCases depend on their order. The server numbers the tokens it issues and records the ones it
 * receives, letting checks tell which token was saved, sent or replaced. Panel work advances only
 * through Poll, so the wait helpers alternate short pauses with polling. A separate keychain check
 * uses the real secret store and needs two runs of the program.
 */
#include "editor/checks/SessionTests.h"

#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteRun.h"
#include "network/WireProtocol.h"
#include "platform/SecretServiceSessionStore.h"
#include "services/InProcessHttpTransport.h"
#include "services/NativeFailures.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Tasks.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

namespace kitmoor {

namespace {

constexpr SuiteCheck<KitmoorError> CheckThat{"SESSION_TEST: "};
// A call that had to fail and returned: the bare text ends the run.
template <class... Accepted>
constexpr SuiteReject<KitmoorError, Accepted...> Refused{""};

constexpr const char* ProjectUrl = "https://session.kitmoor.test/";
constexpr const char* Key = "sb_publishable_mock";
constexpr const char* UserId = "user-test";
constexpr const char* FirstPassword = "quartzlike-lantern";
constexpr const char* FormPassword = "brambling";
constexpr const char* RetryPassword = "quoll";
constexpr const char* OwnedItem = "starter-car";
constexpr const char* Gorse = "gorse";
// Both kinds of token end in the same suffix: the fixed one after a password sign-in, or the
// renewal's number after a refresh. A check can therefore tell from the text alone which grant a
// token came from.
constexpr const char* AccessPrefix = "permit-";
constexpr const char* RenewalPrefix = "renewal-";
constexpr const char* PasswordSuffix = "opening";
// Every wait is for something that does come; the bound only keeps a fault from hanging the run, and
// a busy machine under the sanitizers can take over a second for one request.
constexpr auto Patience = std::chrono::seconds(30);
constexpr auto Pause = std::chrono::milliseconds(5);

std::string Access(const std::string& suffix) { return AccessPrefix + suffix; }
std::string Renewal(const std::string& suffix) { return RenewalPrefix + suffix; }
const std::string PasswordRenewal = Renewal(PasswordSuffix);

// Callers pass fixed positions in the panel's layout. Moving a button or field there means
// changing these clicks too, or they land on something else.
MenuInput ClickAt(float x, float y)
{
    MenuInput input;
    input.PointerPosition = Vector2(x, y);
    input.Click = true;
    return input;
}

MenuInput Confirm()
{
    MenuInput input;
    input.ConfirmPressed = true;
    return input;
}

MenuInput Back()
{
    MenuInput input;
    input.CancelPressed = true;
    return input;
}

// Sends moving and cancelling in one input, so the busy form has to ignore both at once.
MenuInput DownAndBack()
{
    MenuInput input;
    input.MoveY = 1;
    input.CancelPressed = true;
    return input;
}

void Type(NativeCloudPanel& panel, std::u16string_view text)
{
    for (char16_t c : text) panel.Text(c);
}

// Pauses of 5 ms with a Poll after each, stopping once the condition holds; running out is not a
// failure by itself.
template <class Condition>
void WaitUntil(NativeCloudPanel& panel, Condition done)
{
    // The condition is tested before the first pause, so one that already holds returns without
    // any Poll. That is why some callers poll once more themselves. The steady clock keeps changes
    // to the system time from moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(Pause);
        panel.Poll();
    }
}

// Unlike WaitWhileBusy, this fails by itself when the panel is still busy at the deadline, so the
// game cases can go straight on to their own checks.
void Drain(NativeCloudPanel& panel)
{
    WaitUntil(panel, [&] { return !panel.Busy(); });
    SessionTests::Check(!panel.Busy(), "game session operation timed out");
}

void WaitWhileBusy(NativeCloudPanel& panel)
{
    WaitUntil(panel, [&] { return !panel.Busy(); });
}

void WaitSignedIn(NativeCloudPanel& panel)
{
    WaitUntil(panel, [&] { return panel.SignedIn(); });
}

// An inventory that has not been loaded counts as not owning the item, the same as a loaded one
// without it.
bool Owns(const NativeCloudPanel& panel, const std::string& item)
{
    const std::optional<std::set<std::string>> items = panel.OnlineItems();
    return items && items->contains(item);
}

NativeServiceConfig Settings(const Guid& instance)
{
    return NativeServiceConfig(Url::Parse(ProjectUrl), Key, instance);
}

// Servers and clients made here share one random instance id. The client compares it with the
// server's before it trusts the project with a token, so a mismatch arises only where a case asks
// for it.
struct Fixture {
    Guid Instance = Guid::NewGuid();

    std::shared_ptr<SessionTests::Server> NewServer() const { return std::make_shared<SessionTests::Server>(Instance); }

    std::shared_ptr<NativeServiceClient> NewClient(const std::shared_ptr<SessionTests::Server>& server,
                                                   std::shared_ptr<ISessionStore> store,
                                                   std::shared_ptr<const UtcClock> clock = nullptr) const
    {
        return std::make_shared<NativeServiceClient>(Settings(Instance), server->Transport(), std::move(store),
                                                     std::move(clock));
    }

    static std::unique_ptr<NativeCloudPanel> EditorPanel(std::shared_ptr<NativeServiceClient> client)
    {
        return std::make_unique<NativeCloudPanel>(true, std::filesystem::temp_directory_path(), nullptr,
                                                  std::move(client), false);
    }

    static std::unique_ptr<NativeCloudPanel> GamePanel(std::shared_ptr<NativeServiceClient> client)
    {
        auto panel = std::make_unique<NativeCloudPanel>(false, std::filesystem::temp_directory_path(), nullptr,
                                                        std::move(client), false);
        return panel;
    }
};

std::optional<std::string> Credentials(const HttpRequest& request)
{
    const std::optional<std::string> header = request.Headers.Get("Authorization");
    if (!header) return std::nullopt;
    // Drops the scheme in front of the token: "Bearer abc" gives "abc". A header without a space
    // is returned whole, and a missing header stays distinct from an empty one.
    const std::size_t space = header->find(' ');
    return space == std::string::npos ? *header : header->substr(space + 1);
}

int RunCases()
{
    Fixture fixture;
    // Passed from block to block on purpose: what one client saves or leaves behind is the
    // starting point of the next. Blocks that need a certain token set Value themselves.
    auto store = std::make_shared<SessionTests::MemoryStore>();
    auto clock = std::make_shared<SessionTests::Clock>();

    {
        auto server = fixture.NewServer();
        auto client = fixture.NewClient(server, store, clock);
        client->SignIn(SessionTests::Email, FirstPassword, true);
        SessionTests::Check(store->Value == PasswordRenewal, "renewable token not saved");
        // Disposing of the client is closing the program, not logging out, so the saved token has
        // to survive for the next block to restore.
        client->Dispose();
        SessionTests::Check(store->Value == PasswordRenewal, "Dispose erased session");
    }

    {
        auto server = fixture.NewServer();
        auto client = fixture.NewClient(server, store, clock);
        // A new client and a new server with the old store amount to a restart. The saved token is
        // exchanged once, the store then holds the token of renewal 1, and no password grant takes
        // place.
        const bool restored = client->RestoreSession();
        SessionTests::Check(restored && client->UserId() == UserId && client->Email() == SessionTests::Email,
                            "restart did not restore identity");
        SessionTests::Check(store->Value == Renewal("1") && server->LastRenewal() == PasswordRenewal &&
                                server->PasswordGrants == 0,
                            "restoration did not rotate token");

        // The server grants tokens for 3600 seconds, so this step makes the current one expire.
        // The five reads then all find it expired at about the same time and must share a single
        // renewal: the count goes from 1 to 2, where separate renewals would reach 6.
        clock->Now += std::chrono::seconds(3600);
        std::vector<Task<JsonPtr>> reads;
        for (int i = 0; i < 5; ++i)
            reads.push_back(Tasks::Run([client](const CancellationToken& cancel) { return client->Profile(cancel); }));
        // Waits for each read and passes on its failure, so the counters are compared only when
        // all five are finished.
        for (const Task<JsonPtr>& read : reads) read.Result();
        SessionTests::Check(server->RefreshGrants == 2 && store->Value == Renewal("2") &&
                                server->ProfileBearer() == Access("2"),
                            "renewal race or stale bearer");

        // The last bearer must be the one from renewal 2, which shows that logout revokes the
        // current session before the local token is erased.
        client->EndSession();
        client->Dispose();
        SessionTests::Check(!client->UserId() && !store->Value && server->LogoutBearer() == Access("2"),
                            "logout did not revoke local session/erase keychain");
    }

    {
        store->Value = Gorse;
        auto server = fixture.NewServer();
        server->Offline = true;
        auto client = fixture.NewClient(server, store);
        // A broken connection says nothing about whether the token is still good, so the restore
        // fails but the saved token stays. The 503 below follows the same rule, though it reaches
        // the caller as a different exception type.
        Refused<HttpRequestError>([&] { client->RestoreSession(); }, "offline accepted");
        SessionTests::Check(store->Value == Gorse && !client->UserId(), "offline destroyed session");

        server->Offline = false;
        server->Fail = true;
        server->FailStatus = 503;
        Refused<NativeAuthException>([&] { client->RestoreSession(); }, "503 accepted");
        SessionTests::Check(store->Value == Gorse, "503 destroyed session");

        server->Fail = false;
        server->FailStatus = 0;
        // The same client must be able to try again after both failures, without being rebuilt.
        SessionTests::Check(client->RestoreSession(), "retry failed");

        server->Offline = true;
        // The server cannot be told, and the call reports that by throwing, yet the local session
        // and the saved token must be gone all the same: the user asked to be logged out on this
        // machine.
        Refused<HttpRequestError>([&] { client->EndSession(); }, "offline logout accepted");
        client->Dispose();
        SessionTests::Check(!store->Value && !client->UserId(), "offline logout did not erase local session");
    }

    {
        store->Value = "spoiled";
        auto server = fixture.NewServer();
        server->Withdrawn = true;
        auto client = fixture.NewClient(server, store);
        // Here the server states that the token no longer exists. In contrast to the outages
        // above, this is final, so the saved token has to be deleted.
        Refused<IoError>([&] { client->RestoreSession(); }, "revoked accepted");
        SessionTests::Check(!store->Value && !client->UserId(), "revoked token retained");
    }

    {
        store->Value = "hollow-brookstone";
        auto server = fixture.NewServer();
        server->WrongInstance = true;
        auto client = fixture.NewClient(server, store);
        Refused<InvalidDataError>([&] { client->RestoreSession(); }, "wrong instance accepted");
        // The identity answer carries an empty id, and the client has to stop there. Zero refresh
        // grants prove that the token was not sent, and it is kept because the server it belongs
        // to did not reject it.
        SessionTests::Check(server->RefreshGrants == 0 && store->Value == "hollow-brookstone",
                            "token sent to wrong instance");
    }

    {
        auto client = fixture.NewClient(fixture.NewServer(), store);
        // The store still holds the token of the previous block, so this also shows that signing
        // in without remembering removes an older saved login.
        client->SignIn(SessionTests::Email, FormPassword, false);
        SessionTests::Check(!store->Value && client->UserId(), "remember opt-out ignored");
    }

    {
        store->Locked = true;
        auto client = fixture.NewClient(fixture.NewServer(), store);
        // Saving fails, but the sign-in itself must succeed; the failure surfaces only as a
        // notice. The store stays locked afterwards, and later blocks use stores of their own.
        client->SignIn(SessionTests::Email, FormPassword, true);
        SessionTests::Check(client->UserId() && client->SessionNotice() && !store->Value,
                            "keychain failure not reported");
    }

    {
        auto server = fixture.NewServer();
        auto client = fixture.NewClient(server, std::make_shared<SessionTests::MemoryStore>());
        SessionTests::Check(!client->RestoreSession() && server->RefreshGrants == 0, "empty keychain requested refresh");
    }

    // The editor's account form.
    auto formStore = std::make_shared<SessionTests::MemoryStore>(Gorse);
    {
        auto client = fixture.NewClient(fixture.NewServer(), formStore);
        auto panel = Fixture::EditorPanel(client);
        panel->Open();
        WaitSignedIn(*panel);
        panel->Poll();
        SessionTests::Check(panel->SignedIn() && formStore->Value == Renewal("1"), "form did not auto-restore");

        // The form takes no click while it is busy.
        WaitWhileBusy(*panel);
        // This position is the form's logout button. The wait before it is needed because being
        // signed in does not yet mean that the panel has finished its work.
        panel->Update(ClickAt(800, 499));
        WaitWhileBusy(*panel);
        panel->Poll();
        SessionTests::Check(!panel->SignedIn() && !formStore->Value, "form logout failed");

        // Turns remembering off; the next click selects the password field. The empty store after
        // the sign-in confirms that the first click had its effect.
        panel->Update(ClickAt(600, 488));
        panel->Update(ClickAt(600, 370));
        Type(*panel, u"brambling");
        panel->Update(Confirm());
        WaitSignedIn(*panel);
        panel->Poll();
        SessionTests::Check(panel->SignedIn() && !formStore->Value, "form remember opt-out failed");
    }

    {
        auto server = fixture.NewServer();
        // With the gate in place the grant stays unanswered, so the form is busy for as long as
        // the loop below needs. The failure is set up beforehand and returned once the gate opens.
        server->Gate = std::make_shared<SessionTests::Signal>();
        server->Fail = true;
        server->FailStatus = 401;
        auto client = fixture.NewClient(server, nullptr);
        auto panel = Fixture::EditorPanel(client);
        panel->Open();
        SessionTests::FillLogin(*panel);
        SessionTests::Check(panel->SigningIn(), "login did not become busy");
        // Sends confirmation, clicks on other controls, a letter, a tab and a cancel, four times
        // over. If any of it got through, the email or the form's mode would change, or a second
        // grant would be requested.
        for (int i = 0; i < 4; ++i) {
            panel->Update(Confirm());
            panel->Update(ClickAt(600, 625));
            panel->Update(ClickAt(600, 285));
            panel->Text(u'x');
            panel->Text(u'\t');
            panel->Update(DownAndBack());
        }
        // The held grant may still be on its way to the server.
        WaitUntil(*panel, [&] { return server->PasswordGrants > 0; });
        SessionTests::Check(!panel->AccountForm().CreateMode && panel->AccountEmail() == SessionTests::Email &&
                                server->PasswordGrants == 1,
                            "busy form accepted edits or duplicate submissions");

        // The signal stays completed, so the second attempt passes the same gate without waiting.
        server->Gate->Complete();
        WaitWhileBusy(*panel);
        SessionTests::Check(!panel->Busy() && !panel->SignedIn(), "failed login did not unblock");

        // The form must be usable again after the failure. The second password grant shows that
        // the new attempt was really sent.
        server->Fail = false;
        server->FailStatus = 0;
        panel->Update(ClickAt(600, 370));
        Type(*panel, u"quoll");
        panel->Update(Confirm());
        WaitWhileBusy(*panel);
        SessionTests::Check(panel->SignedIn() && !panel->Busy() && server->PasswordGrants == 2, "login retry failed");
    }

    // The game's online entry.
    auto gameStore = std::make_shared<SessionTests::MemoryStore>();
    {
        auto panel = Fixture::GamePanel(fixture.NewClient(fixture.NewServer(), gameStore));
        panel->OpenForOnline();
        // Opening first tries to restore a session. The store is empty, so the panel settles on
        // the login form, and only then may the typing begin.
        Drain(*panel);
        SessionTests::FillLogin(*panel);
        Drain(*panel);
        SessionTests::Check(panel->SignedIn() && !panel->Visible() && gameStore->Value == PasswordRenewal,
                            "game login did not remember/return to online");
        SessionTests::Check(Owns(*panel, OwnedItem), "game login omitted inventory");
        panel->Dispose();
        SessionTests::Check(gameStore->Value == PasswordRenewal, "game close erased saved login");
    }

    {
        auto server = fixture.NewServer();
        auto panel = Fixture::GamePanel(fixture.NewClient(server, gameStore));
        panel->AutoSync();
        Drain(*panel);
        // The session and the catalog are separate pieces of work, so the panel may stop being
        // busy before the catalog is ready.
        WaitUntil(*panel, [&] { return panel->GameCatalogReady(); });
        // One read of the releases and no password grant: the saved token alone was enough, and
        // the login page did not appear.
        SessionTests::Check(panel->SignedIn() && !panel->Visible() && panel->GameCatalogReady() &&
                                server->ReleaseReads == 1 && server->PasswordGrants == 0,
                            "startup restore lost catalog sync or opened login");
    }

    {
        // The previous block exchanged the saved token for that of renewal 1. Setting it back lets
        // the check below tell a new exchange from the old value.
        gameStore->Value = PasswordRenewal;
        auto server = fixture.NewServer();
        server->Offline = true;
        auto panel = Fixture::GamePanel(fixture.NewClient(server, gameStore));
        panel->OpenForOnline();
        Drain(*panel);
        SessionTests::Check(!panel->SignedIn() && gameStore->Value == PasswordRenewal,
                            "offline game restart erased login");

        server->Offline = false;
        // The retry button of the offline page. The saved token is used again, so the count of
        // password grants has to stay at zero.
        panel->Update(ClickAt(600, 518));
        Drain(*panel);
        SessionTests::Check(panel->SignedIn() && !panel->Visible() && gameStore->Value == Renewal("1") &&
                                server->PasswordGrants == 0,
                            "game restart/retry requested password");
        SessionTests::Check(Owns(*panel, OwnedItem), "restored game session omitted inventory");

        panel->Open();
        // The first click only asks for confirmation. Back must leave the session as it was, so
        // the button is pressed a second time and then confirmed by the click on the other
        // position.
        panel->Update(ClickAt(640, 650));
        SessionTests::Check(panel->SignedIn() && gameStore->Value, "game logout skipped confirmation");
        panel->Update(Back());
        SessionTests::Check(panel->SignedIn(), "cancel logout erased session");
        panel->Update(ClickAt(640, 650));
        panel->Update(ClickAt(790, 366));
        Drain(*panel);
        SessionTests::Check(!panel->SignedIn() && !gameStore->Value, "game logout retained session");
    }

    {
        auto panel = Fixture::GamePanel(fixture.NewClient(fixture.NewServer(), gameStore));
        panel->OpenForOnline();
        Drain(*panel);
        // Switches remembering off before the login is filled in; the logout above left the store
        // empty, so it has to be empty still.
        panel->Update(ClickAt(600, 488));
        SessionTests::FillLogin(*panel);
        Drain(*panel);
        SessionTests::Check(panel->SignedIn() && !gameStore->Value, "game remember opt-out ignored");
    }

    SuiteRun::Pass("SESSION_PASS: editor and game restart, rotation, inventory restoration, concurrent expiry, "
                   "revocation, offline retry/logout, project isolation, opt-out, storage failure, account form and "
                   "busy input lock/error recovery.");
    return 0;
}

// Accepts exactly 32 hexadecimal digits in either case. Forms with hyphens or braces are refused
// here, before the text is parsed.
bool IsGuidDigits(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

} // namespace

std::optional<std::string> SessionTests::MemoryStore::Read()
{
    return Value;
}

void SessionTests::MemoryStore::Write(std::string_view value)
{
    // Throws before the assignment, so a locked store keeps its old value. Reading and deleting
    // ignore the lock.
    if (Locked) throw IoError("Test keychain locked");
    Value = std::string(value);
}

void SessionTests::MemoryStore::Delete()
{
    Value.reset();
}

void SessionTests::Signal::Complete()
{
    {
        // The flag changes under the lock that Wait holds while testing it, so a wake-up cannot be
        // missed. Completing twice is a mistake in the test and raises an error.
        std::lock_guard lock(mutex_);
        if (done_) throw InvalidOperationError("The signal was already completed.");
        done_ = true;
    }
    completed_.notify_all();
}

void SessionTests::Signal::Wait(const CancellationToken& cancel)
{
    std::unique_lock lock(mutex_);
    // The wait gives false only when the token was stopped while the signal was still open, and
    // that becomes a cancellation. A signal already completed lets the caller through even if the
    // token is stopped.
    if (!completed_.wait(lock, cancel.StopToken(), [this] { return done_; })) cancel.ThrowIfCancellationRequested();
}

std::shared_ptr<HttpTransport> SessionTests::Server::Transport()
{
    // The handler holds a shared pointer to the server, which therefore lives as long as the
    // transport does. This requires the server itself to be owned by a shared_ptr;
    // shared_from_this throws otherwise.
    return std::make_shared<InProcessHttpTransport>(
        [self = shared_from_this()](const HttpRequest& request, const CancellationToken& cancel) {
            return self->SendAsync(request, cancel);
        });
}

HttpResponse SessionTests::Server::Json(const JsonNode& node, int status)
{
    HttpHeaders headers;
    headers.Add("Content-Type", "text/plain; charset=utf-8");
    return InProcessHttpTransport::Reply(status, JsonWriter::Compact(&node), std::move(headers));
}

std::optional<std::string> SessionTests::Server::LastRenewal() const
{
    // Requests may be handled on other threads than the test's, so the recorded tokens are written
    // and copied under the same mutex.
    std::lock_guard lock(mutex_);
    return lastRenewal_;
}

std::optional<std::string> SessionTests::Server::LogoutBearer() const
{
    std::lock_guard lock(mutex_);
    return logoutBearer_;
}

std::optional<std::string> SessionTests::Server::ProfileBearer() const
{
    std::lock_guard lock(mutex_);
    return profileBearer_;
}

HttpResponse SessionTests::Server::SendAsync(const HttpRequest& request, const CancellationToken& cancel)
{
    // Comes before any route, so nothing is counted or recorded while the server is offline.
    if (Offline) throw HttpRequestError("Test offline");
    const std::string path = request.Target.PathAndQuery();
    if (path.ends_with("vs_native_info")) {
        JsonPtr answer = JsonNode::Object();
        answer->Set("product", "vokra-spyre-native");
        // A default Guid replaces the real id; the rest of the answer stays valid, so the id is
        // the only reason for the client to refuse.
        answer->Set("instance", (WrongInstance ? Guid() : Instance).ToString("D"));
        answer->Set("protocol", std::int32_t{1});
        answer->Set("bucket", "vs-native-assets");
        return Json(*answer, 200);
    }
    if (path.find("grant_type=") != std::string::npos) return Grant(request, path, cancel);
    if (path == "/auth/v1/logout?scope=local") {
        {
            std::lock_guard lock(mutex_);
            logoutBearer_ = Credentials(request);
        }
        return InProcessHttpTransport::Reply(204);
    }
    if (path == "/rest/v1/rpc/vs_native_online_access") {
        JsonPtr answer = JsonNode::Object();
        answer->Set("userId", UserId);
        JsonPtr items = JsonNode::Array();
        items->Push(OwnedItem);
        answer->Set("items", std::move(items));
        return Json(*answer, 200);
    }
    if (path.starts_with("/rest/v1/vs_native_releases?")) {
        ++ReleaseReads;
        // An empty list is a valid answer: it lets the catalog sync finish with nothing to
        // install.
        return Json(*JsonNode::Array(), 200);
    }
    if (path.starts_with("/rest/v1/vs_native_profiles?")) {
        {
            std::lock_guard lock(mutex_);
            // Each read overwrites the last, so after the five parallel reads this holds the
            // bearer of whichever came last.
            profileBearer_ = Credentials(request);
        }
        return Json(*JsonNode::Array(), 200);
    }
    // A new request in the client shows up here as an error until a route is added for it.
    throw KitmoorError("Unexpected test route");
}

// The password and the refresh token that arrive are not compared with anything; the outcome
// depends only on Fail, Withdrawn and the gate. Fail is examined first, so it hides a withdrawn
// token.
HttpResponse SessionTests::Server::Grant(const HttpRequest& request, const std::string& path,
                                         const CancellationToken& cancel)
{
    cancel.ThrowIfCancellationRequested();
    const JsonPtr body = JsonReader::Parse(request.Content.value_or(std::string()));
    const bool renewal = path.find("grant_type=refresh_token") != std::string::npos;
    std::string suffix = PasswordSuffix;
    if (renewal) {
        // The number is raised before use, so the first renewal of a server issues tokens ending
        // in 1 and the second in 2.
        suffix = std::to_string(++RefreshGrants);
        {
            std::lock_guard lock(mutex_);
            lastRenewal_ = WireProtocol::S(body.get(), "refresh_token", std::nullopt);
        }
        const JsonNode* password = body && body->IsObject() ? body->Get("password") : nullptr;
        Check(password == nullptr, "password used for renewal");
        // Stretches the renewal so that parallel reads overlap with it. Answered at once, it could
        // be over before the others start, and the test for a shared renewal would prove little.
        Tasks::Delay(std::chrono::milliseconds(20), cancel);
    } else {
        ++PasswordGrants;
    }
    // Placed after the counting, so a test can see that a grant has arrived while it is still
    // being held.
    if (Gate) Gate->Wait(cancel);

    JsonPtr answer = JsonNode::Object();
    if (Fail) {
        answer->Set("error_code", "unexpected_failure");
        return Json(*answer, FailStatus);
    }
    if (renewal && Withdrawn) {
        answer->Set("error_code", "refresh_token_not_found");
        return Json(*answer, 400);
    }
    answer->Set("access_token", Access(suffix));
    answer->Set("refresh_token", Renewal(suffix));
    // The test that moves its clock by 3600 seconds relies on this lifetime; the two numbers have
    // to change together.
    answer->Set("expires_in", std::int32_t{3600});
    JsonPtr user = JsonNode::Object();
    user->Set("id", UserId);
    user->Set("email", Email);
    answer->Set("user", std::move(user));
    return Json(*answer, 200);
}

void SessionTests::Check(bool condition, std::string_view message)
{
    CheckThat(condition, message);
}

void SessionTests::FillLogin(NativeCloudPanel& panel)
{
    // Types the email into the field selected when the form opens, moves on with a tab, types the
    // password and submits. Widening char by char is right only for plain ASCII text.
    for (char c : std::string_view(Email)) panel.Text(static_cast<char16_t>(c));
    panel.Text(u'\t');
    for (char c : std::string_view(FormPassword)) panel.Text(static_cast<char16_t>(c));
    panel.Update(Confirm());
}

std::unique_ptr<NativeCloudPanel> SessionTests::PendingLogin()
{
    const Guid instance = Guid::NewGuid();
    auto server = std::make_shared<Server>(instance);
    // The signal is not handed out, so the caller cannot complete it: the login stays pending
    // until it is cancelled.
    server->Gate = std::make_shared<Signal>();
    auto client = std::make_shared<NativeServiceClient>(Settings(instance), server->Transport(), nullptr);
    auto panel = Fixture::EditorPanel(std::move(client));
    panel->Open();
    FillLogin(*panel);
    return panel;
}

int SessionTests::Run()
{
    return SuiteRun::Catching(RunCases);
}

int SessionTests::Keychain(const std::vector<std::string>& arguments)
{
    const auto option = std::find(arguments.begin(), arguments.end(), "--keychain-test");
    if (option == arguments.end()) return 2;
    const std::size_t at = static_cast<std::size_t>(option - arguments.begin());
    // Both the mode and the id must follow the option. With the option at index 1, at least four
    // arguments are needed. Each usage error returns 2, apart from the 1 of a failed check.
    if (arguments.size() < at + 3) return 2;
    const std::string& mode = arguments[at + 1];
    const std::string& id = arguments[at + 2];
    if (!IsGuidDigits(id)) return 2;
    const std::optional<Guid> guid = Guid::TryParse(id);
    if (!guid) return 2;
    if (mode != "write" && mode != "read-delete") return 2;

    // The id becomes part of the entry's name, so runs with different ids do not meet. The writing
    // run and the reading run must be given the same one.
    SecretServiceSessionStore store("com.velisork.vokraspyre.test." + guid->ToString("N"), "synthetic-session-test",
                                    SecretServiceSessionStore::EditorLabel);
    try {
        if (mode == "write") {
            Check(!store.Read(), "test entry already exists");
            // Two writes in a row check that the second replaces the first; the reading run
            // accepts only the later value. The entry is left in place for that run to find.
            store.Write("marigold-clover");
            store.Write("marigold-tumbling");
        } else {
            const bool restored = store.Read() == "marigold-tumbling";
            // Deletes before judging what was read, so a wrong value does not leave the test entry
            // in the user's keychain.
            store.Delete();
            Check(restored, "cross-process keychain restore failed");
            Check(!store.Read(), "keychain logout failed");
        }
        SuiteRun::Pass("KEYCHAIN_PASS: " + mode);
        return 0;
    } catch (const std::exception& failure) {
        // A failed run clears its entry as well, in either mode. A second failure while doing so
        // is dropped in favour of the first.
        try {
            store.Delete();
        } catch (const std::exception&) {
            // The failure that got here is the one to report.
        }
        std::cerr << failure.what() << std::endl;
        return 1;
    }
}

} // namespace kitmoor
