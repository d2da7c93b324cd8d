/*
 * Drives the cloud panel as a player or an editor would, through Open, typed text, clicks and
 * drawn frames, against a simulated service. Operations run on a worker while the test's thread
 * polls or settles the panel, so results are checked after Settle, and a RequestGate holds the
 * worker wherever a test needs to look at the middle of an operation. The tests cover restoring a
 * session, the one-operation-at-a-time rule, the status after failures and cancellation, the
 * account page, and the sign-in form of the game.
 */
#include "tests/cloud/NativeCloudPanelFixture.h"

#include <atomic>
#include <chrono>
#include <set>

namespace kitmoor {
namespace {

using testing::ClickAt;
using testing::Confirm;
using testing::InfoPath;
using testing::PanelRig;
using testing::RecordingCanvas;
using testing::RefreshGrantPath;
using testing::RenewableGrants;
using testing::RequestGate;
using Kind = RecordingCanvas::Kind;

// The status from the start of an operation until that operation reports something of its own.
constexpr const char* Connecting = "Conectando con el servicio nativo...";

// A restorable session: "refresh-0" in the store, and grants that renew it.
struct RestoreRig : PanelRig {
    // The PanelRig base is built before the body runs, so Service exists when the grants are
    // installed on it.
    RestoreRig() : PanelRig(std::make_shared<InMemorySessionStore>("refresh-0")) { Grants.Install(Service); }
    RenewableGrants Grants;
};

TEST(NativeCloudPanel, FirstOpenRestoresTheStoredSessionOnce)
{
    RestoreRig rig;
    rig.Panel->Open();
    EXPECT_TRUE(rig.Panel->Visible());
    // Checked before Settle: the restore counts as signing in from the moment Open returns.
    EXPECT_TRUE(rig.Panel->SigningIn());
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
    EXPECT_EQ(rig.Panel->Status(), "Sesión recuperada");
    EXPECT_EQ(rig.Panel->AccountForm().Email, "autora@kitmoor.test");
    EXPECT_FALSE(rig.Panel->AccountForm().RetryOffered);
    // Renewing replaces the secret: "refresh-0" was spent and its successor has to be stored, or
    // the next start would have nothing valid to restore from.
    EXPECT_EQ(rig.Store->Read(), "refresh-1");

    // Opening again while signed in starts no operation. The request count stays at one and just
    // the status line changes.
    rig.Panel->Open();
    rig.Panel->Open();
    EXPECT_FALSE(rig.Panel->Busy());
    EXPECT_EQ(rig.Count(RefreshGrantPath), 1u);
    EXPECT_EQ(rig.Panel->Status(), "Sesión iniciada · Catálogo nativo");
}

TEST(NativeCloudPanel, AFailedRestoreIsOfferedAgainButNotRepeatedByOpen)
{
    RestoreRig rig;
    rig.Grants.Refresh = [](const HttpRequest&) { return InProcessHttpTransport::JsonReply(503, "{}"); };
    rig.Panel->Open();
    rig.Settle();
    EXPECT_FALSE(rig.Panel->SignedIn());
    EXPECT_TRUE(rig.Panel->LastFailed());
    EXPECT_TRUE(rig.Panel->AccountForm().RetryOffered);
    // A 503 says nothing against the secret itself, so it stays in the store for a later attempt.
    EXPECT_EQ(rig.Store->Read(), "refresh-0");

    // The restore is attempted by itself once, even if it failed; a further Open just shows the
    // form and its prompt.
    rig.Panel->Open();
    EXPECT_FALSE(rig.Panel->Busy());
    EXPECT_EQ(rig.Count(RefreshGrantPath), 1u);
    EXPECT_EQ(rig.Panel->Status(), "Iniciá sesión para abrir Kitmoor.");

    // The retry control restores on request.
    rig.Grants.Refresh = nullptr;
    rig.Panel->Update(ClickAt(600, 518));
    EXPECT_TRUE(rig.Panel->SigningIn());
    rig.Settle();
    EXPECT_TRUE(rig.Panel->SignedIn());
    EXPECT_FALSE(rig.Panel->AccountForm().RetryOffered);
}

TEST(NativeCloudPanel, AnEmptyStoreRestoresNothingAndSendsNothing)
{
    PanelRig rig;
    rig.Panel->Open();
    rig.Settle();
    EXPECT_FALSE(rig.Panel->SignedIn());
    EXPECT_EQ(rig.Panel->Status(), "Iniciá sesión para abrir Kitmoor.");
    // With no secret there is no reason to contact the service, not even for its information.
    EXPECT_TRUE(rig.Service->Requests.Snapshot().empty());
    // Nothing stored is nothing to retry.
    EXPECT_FALSE(rig.Panel->AccountForm().RetryOffered);
    EXPECT_FALSE(rig.Panel->LastFailed());
}

TEST(NativeCloudPanel, OpenDuringAnOperationOnlyShowsThePanel)
{
    PanelRig rig;
    RequestGate gate;
    rig.Panel->Run([&gate](const CancellationToken& cancel) { gate.Hold(cancel); });
    ASSERT_TRUE(gate.WaitReached());
    // Hidden first, so that Visible below can be credited to Open.
    rig.Panel->SetVisible(false);
    rig.Panel->Open();
    EXPECT_TRUE(rig.Panel->Visible());
    // Open must not replace the status of the running operation with its own prompt.
    EXPECT_EQ(rig.Panel->Status(), Connecting);
    gate.Release();
    rig.Settle();
    // That Open stopped before the restore, so the first idle one attempts it.
    rig.Panel->Open();
    EXPECT_TRUE(rig.Panel->SigningIn());
    rig.Settle();
}

TEST(NativeCloudPanel, ASecondOperationIsDroppedWithoutATrace)
{
    PanelRig rig;
    RequestGate gate;
    rig.Panel->Run([&gate](const CancellationToken& cancel) { gate.Hold(cancel); });
    ASSERT_TRUE(gate.WaitReached());
    // A status of its own makes a trace visible: had the second Run begun, it would have put the
    // connecting text back.
    rig.Panel->StatusReporter().Report("Trabajando");

    std::atomic<bool> secondRan{false};
    bool continued = false;
    NativeCloudPanel::Continuations next;
    next.OnSuccess = [&] { continued = true; };
    next.OnFailure = [&](const std::string&) { continued = true; };
    // Dropped whole, not queued: neither the work nor either continuation runs, even after the
    // first operation ends.
    rig.Panel->Run([&](const CancellationToken&) { secondRan = true; }, "OTRA", next);
    EXPECT_EQ(rig.Panel->Status(), "Trabajando");
    EXPECT_FALSE(rig.Panel->SigningIn());

    gate.Release();
    rig.Settle();
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(continued);
}

// Stands for a more specific transport failure. Its own message reaches the status, whereas the
// plain HttpRequestError in the table below is replaced by a fixed sentence.
class DerivedTransportError : public HttpRequestError {
public:
    using HttpRequestError::HttpRequestError;
};

TEST(NativeCloudPanel, AFailedOperationShowsItsStatusByKind)
{
    // Fail throws on the worker as the whole operation, and Status is the text the panel has to
    // show for it.
    struct Case {
        const char* Name;
        std::function<void()> Fail;
        std::string Status;
    };
    const std::string interrupted =
        "Se interrumpió la conexión con el catálogo. Volvé a comprobar para reintentar.";
    const std::string unfinished = "La operación no terminó. Volvé a comprobar para reintentar.";
    // Transport failures and cancellations hide their technical message behind a sentence that
    // invites a retry. A time-out reads the same as a cancellation, while an IoError already
    // carries text meant for the user and is shown unchanged.
    const std::vector<Case> cases = {
        {"transport", [] { throw HttpRequestError("Could not resolve host", 502); }, interrupted},
        {"derived transport", [] { throw DerivedTransportError("Respuesta de otro tipo."); },
         "Respuesta de otro tipo."},
        {"cancellation", [] { throw OperationCanceled(); }, unfinished},
        {"time-out", [] { throw OperationCanceled("The request timed out.", true); }, unfinished},
        {"refusal", [] { throw IoError("El catálogo rechazó la operación."); }, "El catálogo rechazó la operación."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh rig per case, so that no status or failure flag carries over from the one
        // before.
        PanelRig rig;
        std::optional<std::string> failure;
        bool succeeded = false;
        NativeCloudPanel::Continuations next;
        next.OnSuccess = [&] { succeeded = true; };
        next.OnFailure = [&](const std::string& status) { failure = status; };
        rig.Panel->Run([&c](const CancellationToken&) { c.Fail(); }, std::nullopt, next);
        rig.Settle();
        EXPECT_EQ(rig.Panel->Status(), c.Status);
        EXPECT_TRUE(rig.Panel->LastFailed());
        // The failure continuation gets the text that is displayed, not the message of the
        // exception.
        EXPECT_EQ(failure, c.Status);
        EXPECT_FALSE(succeeded);
    }
}

TEST(NativeCloudPanel, ACallersCancellationEndsTheOperationAsUnfinished)
{
    PanelRig rig;
    RequestGate gate;
    NativeCloudPanel::Continuations next;
    // The caller keeps a share of the source, so it can cancel after Run has taken the
    // continuations.
    next.Cancel = std::make_shared<CancellationSource>();
    const auto cancel = next.Cancel;
    rig.Panel->Run(
        [&gate](const CancellationToken& token) {
            gate.Hold(token);
            // The throw turns a cancelled hold into a cancellation; returning normally would end
            // the operation as a success.
            token.ThrowIfCancellationRequested();
        },
        std::nullopt, next);
    ASSERT_TRUE(gate.WaitReached());
    cancel->Cancel();
    rig.Settle();
    EXPECT_EQ(rig.Panel->Status(), "La operación no terminó. Volvé a comprobar para reintentar.");
}

TEST(NativeCloudPanel, DisposeDuringASignInCancelsItAndChangesNothingMore)
{
    auto store = std::make_shared<InMemorySessionStore>("kept-secret");
    // Declared before the rig, so it outlives the rig and the intercept that refers to it.
    RequestGate gate;
    // Optional so that the rig can be destroyed in the middle of the test, while the store stays
    // readable.
    std::optional<PanelRig> rig(std::in_place, store);
    rig->Service->Intercept = [&gate](const HttpRequest& request,
                                      const CancellationToken& cancel) -> std::optional<HttpResponse> {
        if (!request.Target.PathAndQuery().starts_with("/auth/v1/token")) return std::nullopt;
        gate.Hold(cancel);
        cancel.ThrowIfCancellationRequested();
        // Without a cancellation the fake would go on to answer the sign-in itself, and the checks
        // below would then fail.
        return std::nullopt;
    };
    rig->SignIn();
    ASSERT_TRUE(gate.WaitReached());
    EXPECT_EQ(rig->Panel->Status(), Connecting);

    rig->Panel->Dispose();
    ASSERT_TRUE(gate.WaitLeft());
    EXPECT_FALSE(rig->Panel->Busy());
    // The worker ends after the panel let go of it; give it the time to write, if it would.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A result left over from the worker would be applied by a poll, so one is made before the
    // state is compared.
    rig->Panel->Poll();
    EXPECT_EQ(rig->Panel->Status(), Connecting);
    EXPECT_FALSE(rig->Panel->SignedIn());
    EXPECT_EQ(rig->Panel->AccountForm().PasswordLength, 0u);
    // The cancelled sign-in neither replaced the stored secret nor deleted it.
    EXPECT_EQ(store->Read(), "kept-secret");
    // The panel goes while the client and the fake may still be referenced by the task.
    rig.reset();
    EXPECT_EQ(store->Read(), "kept-secret");
}

TEST(NativeCloudPanel, SignOutFromTheEditorPageEndsAndForgetsTheSession)
{
    RestoreRig rig;
    rig.Panel->Open();
    rig.Settle();
    ASSERT_TRUE(rig.Panel->SignedIn());
    // The account page has no password field, so typed text must not collect unseen in the form.
    rig.Panel->Text(u'x');
    EXPECT_EQ(rig.Panel->AccountForm().PasswordLength, 0u);

    // Inside the sign-out button, which spans 652 to 1030 across and 475 to 522 down.
    rig.Panel->Update(ClickAt(700, 498));
    EXPECT_TRUE(rig.Panel->Busy());
    // Signing out keeps the panel busy but is not reported as signing in.
    EXPECT_FALSE(rig.Panel->SigningIn());
    rig.Settle();
    EXPECT_FALSE(rig.Panel->SignedIn());
    EXPECT_EQ(rig.Panel->Status(), "Sesión cerrada y eliminada de este equipo");
    EXPECT_EQ(rig.Store->Read(), std::nullopt);
    // The service is told as well; dropping the local secret alone is not enough.
    EXPECT_EQ(rig.Count("/auth/v1/logout?scope=local"), 1u);
    // The e-mail stays for the next sign-in.
    EXPECT_EQ(rig.Panel->AccountForm().Email, "autora@kitmoor.test");
}

TEST(NativeCloudPanel, TheEditorPageShowsTheAccountAndItsCoreButtons)
{
    RestoreRig rig;
    rig.Panel->Open();
    rig.Settle();
    RecordingCanvas canvas;
    rig.Panel->Draw(canvas);
    const auto* title = canvas.Find(Kind::Center, "CUENTA Y CATÁLOGO");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->Area, Rectangle(250, 153, 780, 53));
    const auto* email = canvas.TextAt(250, 267);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->Label, "autora@kitmoor.test");
    // The address is the user's own data, so it must not go through the translation of labels.
    EXPECT_FALSE(email->Translate);
    const auto* signOut = canvas.Find(Kind::Button, "CERRAR SESIÓN");
    ASSERT_TRUE(signOut);
    EXPECT_EQ(signOut->Area, Rectangle(652, 475, 378, 47));
    EXPECT_TRUE(signOut->Enabled);
    const auto* back = canvas.Find(Kind::Button, "VOLVER AL CATÁLOGO");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Area, Rectangle(250, 408, 780, 47));
    const auto* status = canvas.TextAt(250, 645);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Label, "Sesión recuperada");
    EXPECT_EQ(status->Colour, NativeCloudPanel::Palette::Focus);

    // While an operation runs the back button is the busy one.
    RequestGate gate;
    rig.Panel->Run([&gate](const CancellationToken& cancel) { gate.Hold(cancel); });
    // Moves the rig's own clock and not real time, so the button shows exactly 2.5 seconds however
    // fast the test runs.
    rig.Busy.Advance(std::chrono::milliseconds(2500));
    RecordingCanvas busy;
    rig.Panel->Draw(busy);
    const auto* processing = busy.Find(Kind::LoadingButton, "PROCESANDO");
    ASSERT_TRUE(processing);
    EXPECT_DOUBLE_EQ(processing->Seconds, 2.5);
    // Still drawn but disabled, because a sign-out cannot start during another operation.
    EXPECT_FALSE(busy.Find(Kind::Button, "CERRAR SESIÓN")->Enabled);
    gate.Release();
    rig.Settle();

    // The back button and Esc leave the page; the session stays.
    rig.Panel->Update(ClickAt(640, 430));
    EXPECT_FALSE(rig.Panel->Visible());
    // The click above hid the panel, so it is shown again before Esc is tried.
    rig.Panel->SetVisible(true);
    rig.Panel->Update(testing::Back());
    EXPECT_FALSE(rig.Panel->Visible());
    EXPECT_TRUE(rig.Panel->SignedIn());
}

TEST(NativeCloudPanel, TheEditorPageWrapsTheStatusIntoThreeLinesAtMost)
{
    RestoreRig rig;
    rig.Panel->Open();
    rig.Settle();
    std::string words;
    // The digit runs from 0 to 9, which keeps the words at eight characters. Forty of them need
    // four lines of ten, one more than the page may show.
    for (int i = 0; i < 40; ++i) words += (i ? " " : "") + std::string("palabra") + std::to_string(i % 10);
    rig.Panel->StatusReporter().Report(words);
    RecordingCanvas canvas;
    rig.Panel->Draw(canvas);
    std::vector<std::string> lines;
    // Looks one line further than allowed: the fourth would stand at 645 + 21 * 3 = 708 and must
    // be absent.
    for (int line = 0; line < 4; ++line) {
        if (const auto* text = canvas.TextAt(250, static_cast<float>(645 + 21 * line))) lines.push_back(text->Label);
    }
    ASSERT_EQ(lines.size(), 3u);
    // Ten words of eight characters and their spaces make 89; an eleventh would pass it.
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 89u) << line;
    EXPECT_EQ(lines[0].substr(0, 9), "palabra0 ");
    // The second line starts with word 10, whose digit is 10 % 10 = 0 again.
    EXPECT_EQ(lines[1].substr(0, 8), "palabra0");
}

// The worker rewrites the status without pause while the test's thread draws it. A frame has to
// show one complete report, never parts of two.
TEST(NativeCloudPanel, AFrameNeverReadsAHalfWrittenStatus)
{
    PanelRig rig;
    rig.Panel->SetVisible(true);
    const auto text = [](int n) {
        // The number decides the length and the letter, so the whole text can be rebuilt from it.
        // For 27 that is "Estado 27 " followed by 327 times the letter b; a mixture of two reports
        // would not match.
        return "Estado " + std::to_string(n) + " " + std::string(300 + n % 97, char('a' + n % 26));
    };
    std::atomic<bool> stop{false};
    const NativeCloudPanel::StatusProgress progress = rig.Panel->StatusReporter();
    rig.Panel->Run([&](const CancellationToken&) {
        for (int n = 0; !stop; n = (n + 1) % 100000) progress.Report(text(n));
    });
    std::set<std::string> seen;
    // A loaded machine may schedule the worker rarely: keep drawing until it has moved on at least once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int frame = 0; frame < 10000 || (seen.size() < 2 && std::chrono::steady_clock::now() < deadline); ++frame) {
        RecordingCanvas canvas;
        rig.Panel->Draw(canvas);
        // Nobody is signed in here, so the status is drawn at the form's position and not at that
        // of the account page.
        const auto* status = canvas.TextAt(380, 437);
        ASSERT_TRUE(status);
        // Frames drawn before the first report still show the starting text, which has no number
        // to read.
        if (status->Label == Connecting) continue;
        // "Estado " takes seven characters, so the search from index 7 finds the space that ends
        // the number.
        const std::size_t space = status->Label.find(' ', 7);
        ASSERT_NE(space, std::string::npos) << status->Label;
        const int n = std::stoi(status->Label.substr(7, space - 7));
        ASSERT_EQ(status->Label, text(n));
        seen.insert(status->Label);
    }
    // The worker's loop ends on this flag alone, so it has to be set before Settle waits for the
    // worker.
    stop = true;
    rig.Settle();
    // At least two different reports must have been seen; a status that never changed would prove
    // nothing about torn reads.
    EXPECT_GT(seen.size(), 1u);
}

TEST(NativeCloudPanel, ActionsWithoutAClientOpenThePanelInstead)
{
    // The first Open builds a client from the settings, so only a fresh panel has none.
    NativeCloudPanel panel(true, "catalog", nullptr, nullptr, false);
    EXPECT_FALSE(panel.SignedIn());
    EXPECT_FALSE(panel.Visible());
    // There is nothing to sign in with yet, so the action shows the panel and starts no operation.
    panel.Action(NativeCloudPanel::SignInAction);
    EXPECT_TRUE(panel.Visible());
    EXPECT_FALSE(panel.Busy());
    EXPECT_NE(panel.Status(), "Conectá la infraestructura nativa para sincronizar.");
}

TEST(NativeCloudPanel, AnOnlineSignInClosesTheGamesPanelWithEmptyPasswords)
{
    PanelRig rig(nullptr);
    // A second panel, in game mode, that borrows the client of the rig. The rig does not poll it,
    // so the test does that itself below.
    NativeCloudPanel game(false, "catalog", nullptr, rig.Client, false);
    game.OpenForOnline();
    EXPECT_TRUE(game.Visible());
    EXPECT_EQ(game.Status(), "Iniciá sesión para buscar una partida online.");
    // The tab moves from the e-mail to the password field, so a single string fills in both.
    for (char16_t c : std::u16string(u"autora@kitmoor.test\tclave")) game.Text(c);
    game.Update(Confirm());
    ASSERT_TRUE(game.SigningIn());
    // Limits the wait, so a sign-in that never ends fails the checks below instead of hanging the
    // run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (game.Busy() && std::chrono::steady_clock::now() < deadline) game.Poll();
    EXPECT_TRUE(game.SignedIn());
    // Signing in was the whole purpose of an online opening, so success closes the panel by
    // itself.
    EXPECT_FALSE(game.Visible());
    EXPECT_EQ(game.AccountForm().PasswordLength, 0u);
    EXPECT_EQ(game.AccountForm().RepeatLength, 0u);
}

TEST(NativeCloudPanel, BackClosesTheGamesFormButNotTheEditors)
{
    PanelRig rig(nullptr);
    NativeCloudPanel game(false, "catalog", nullptr, rig.Client, false);
    game.OpenForOnline();
    for (char16_t c : std::u16string(u"a\tclave")) game.Text(c);
    game.Update(testing::Back());
    EXPECT_FALSE(game.Visible());
    // Leaving the form wipes the typed password, so it is not waiting there at the next opening.
    EXPECT_EQ(game.AccountForm().PasswordLength, 0u);

    game.OpenForOnline();
    // A click near the top left corner of the screen leaves the form just as Back does.
    game.Update(ClickAt(60, 50));
    EXPECT_FALSE(game.Visible());
}

} // namespace
} // namespace kitmoor
