/*
 * Checks the panel in its game mode: the account page, catalog download retries, equipment per
 * account, the inventory behind the online token, and cancellation. GameRig joins a fake service,
 * a client with a temporary cache and the panel. Tests sign in through the client or the form,
 * step the clock by hand and poll until background work shows. ScriptedDownload and
 * HangingIdentity replace the parts whose failure or delay a test must control. Clicks use fixed
 * screen positions, so moving a control on the page means changing them here.
 */
#include "tests/cloud/NativeCloudPanelFixture.h"

#include "services/ISteamIdentity.h"
#include "shared/catalog/GaragePreferences.h"
#include "shared/cloud/GameProfileSync.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/TempFolder.h"

#include <atomic>

namespace kitmoor {
namespace {

using testing::ClickAt;
using testing::PanelRig;
using testing::RecordingCanvas;
using testing::RequestGate;
using testing::TempFolder;
using namespace std::chrono_literals;
using Kind = RecordingCanvas::Kind;

// A storefront identity whose ticket request waits until it is cancelled.
class HangingIdentity final : public ISteamIdentity {
public:
    bool IsAvailable() const override { return true; }
    std::string DisplayName() const override { return "Piloto de Steam"; }
    std::string UnavailableText() const override { return "Steam no está disponible."; }
    std::string AccountLabel() const override { return "piloto_steam"; }
    std::unique_ptr<SteamWebTicket> RequestWebTicket(const CancellationToken& cancel) override
    {
        Gate.Hold(cancel);
        // The gate opens for a release too, so the token decides: a cancelled request throws, and
        // a released one returns an empty ticket.
        cancel.ThrowIfCancellationRequested();
        return std::make_unique<SteamWebTicket>();
    }

    RequestGate Gate;
};

// Gives each vehicle its own recognisable wheel: "car-legacy" comes with "wheel-car-legacy". The
// other slots keep their defaults, which the choice page shows as not equipped.
GarageSelection Loadout(std::string vehicle)
{
    GarageSelection selection;
    selection.Vehicle = std::move(vehicle);
    // Reads selection.Vehicle because the parameter has already been moved from.
    selection.Wheel = "wheel-" + selection.Vehicle;
    return selection;
}

// The game's panel over the simulated backend, its cache in a folder of its own.
struct GameRig {
    explicit GameRig(std::shared_ptr<ISteamIdentity> identity = nullptr, bool withLoadout = false)
    {
        Client = std::make_shared<NativeServiceClient>(FakeService::Settings(Service->Instance, Temp.Path()),
                                                       Service->Transport(), std::make_shared<InMemorySessionStore>());
        NativeCloudPanel::LoadoutProvider loadout;
        // Reads Legacy at the time of the call, so a test can change it between sign-ins. The
        // lambda holds this rig's address, so the rig must stay where it was built.
        if (withLoadout) loadout = [this] { return Legacy; };
        Panel = std::make_unique<NativeCloudPanel>(false, Temp / "catalog", loadout, Client, true, std::move(identity),
                                                   Clock.Function());
    }

    // Signs in through the client, without the form. The Poll afterwards lets the panel notice the
    // account, so tests can look at ProfileSync right after this call. An empty user keeps the
    // service's current one.
    void SignIn(const std::string& user = {})
    {
        if (!user.empty()) Service->UserId = user;
        Client->SignIn("jugadora@kitmoor.test", "clave-secreta", false);
        Panel->Poll();
    }

    void Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Panel->Busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            Panel->Poll();
        }
        ASSERT_FALSE(Panel->Busy()) << "the operation did not end";
    }

    // Polls until the condition holds, at most ten seconds.
    template <class Condition>
    bool PollUntil(Condition done)
    {
        // The limit is real time, since the rig's own clock moves only by Advance.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            Panel->Poll();
        }
        // Checked once more, so a condition fulfilled by the last poll still counts.
        return done();
    }

    // Keeps the panel's order, which is also the order Step walks through. In these tests 0 is
    // back, 2 retry, 3 sign out, and 4 and 5 the two equipment choices.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& control : Panel->AccountControls()) ids.push_back(control.first);
        return ids;
    }

    std::size_t Count(std::string_view suffix) const
    {
        // Compares only the end of the path, so tests can name a remote procedure without its
        // prefix.
        return Service->Requests.Count([suffix](std::string_view path) { return path.ends_with(suffix); });
    }

    RecordingCanvas Draw()
    {
        RecordingCanvas canvas;
        Panel->Draw(canvas);
        return canvas;
    }

    // Declared first and so destroyed last, after the client and the panel that were given paths
    // inside it.
    TempFolder Temp;
    GarageSelection Legacy = Loadout("car-legacy");
    std::shared_ptr<FakeService> Service = std::make_shared<FakeService>(Guid::NewGuid());
    testing::SteppedClock Clock;
    std::shared_ptr<NativeServiceClient> Client;
    std::unique_ptr<NativeCloudPanel> Panel;
};

// A catalog download that fails while told to and counts its runs.
struct ScriptedDownload {
    NativeCloudPanel::CatalogDownload Function()
    {
        // Shares the state by value, so the function stays valid even if a running download
        // outlasts the ScriptedDownload.
        return [state = State](NativeServiceClient&, const CancellationToken&) {
            // Counted before the hold, so Runs tells how many attempts have started, and a test
            // can wait until one is under way.
            ++state->Runs;
            while (state->Hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (state->Fail) throw IoError("Servicio nativo: HTTP 503. Verificá sesión, permisos o versión de publicación.");
        };
    }
    // Atomic because the test changes and reads these while a download runs on another thread.
    // Fail starts as true, so downloads fail until a test clears it.
    struct Shared {
        std::atomic<int> Runs{0};
        std::atomic<bool> Fail{true};
        std::atomic<bool> Hold{false};
    };
    std::shared_ptr<Shared> State = std::make_shared<Shared>();
};

TEST(NativeCloudPanelGame, WithoutAnIdentityTheSignedInPageOffersOnlyBackAndSignOut)
{
    GameRig rig;
    rig.SignIn();
    rig.Panel->Open();
    rig.Settle();
    const RecordingCanvas canvas = rig.Draw();
    EXPECT_TRUE(canvas.Find(Kind::Text, "Iniciaste sesión con tu correo."));
    EXPECT_FALSE(canvas.Find(Kind::Button, "VINCULAR STEAM"));
    EXPECT_FALSE(canvas.Find(Kind::Button, "REINTENTAR"));
    EXPECT_EQ(rig.Ids(), (std::vector<int>{0, 3}));

    std::vector<int> visited;
    for (int i = 0; i < 3; ++i) {
        rig.Panel->Update(testing::Step(1));
        visited.push_back(rig.Panel->StorefrontSelection());
    }
    // From 0 the step goes to 3, wraps to 0 and reaches 3 again; the step back below then returns
    // to 0.
    EXPECT_EQ(visited, (std::vector<int>{3, 0, 3}));
    rig.Panel->Update(testing::Step(-1));
    EXPECT_EQ(rig.Panel->StorefrontSelection(), 0);
}

TEST(NativeCloudPanelGame, ADownloadFailureOffersRetryAndRetriesAfterThirtySeconds)
{
    GameRig rig;
    ScriptedDownload download;
    rig.Panel->SetCatalogDownload(download.Function());
    rig.SignIn();
    rig.Panel->AutoSync();
    rig.Settle();
    ASSERT_TRUE(rig.PollUntil([&] { return rig.Panel->SyncNeedsRetry(); }));
    EXPECT_EQ(download.State->Runs, 1);
    EXPECT_FALSE(rig.Panel->GameCatalogReady());
    rig.Panel->Open();
    EXPECT_EQ(rig.Ids(), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(rig.Draw().Find(Kind::Text, "No pudimos actualizar el contenido. Reintentaremos."));

    // Stepping visits the retry too.
    std::vector<int> visited;
    for (int i = 0; i < 3; ++i) {
        rig.Panel->Update(testing::Step(1));
        visited.push_back(rig.Panel->StorefrontSelection());
    }
    // With ids 0, 2 and 3 the walk from 0 is 2, 3 and back to 0.
    EXPECT_EQ(visited, (std::vector<int>{2, 3, 0}));

    // At 29,999 ms polling must not start another attempt; the one millisecond added below
    // completes 30,000 ms and lets the second run begin.
    rig.Clock.Advance(29999ms);
    for (int i = 0; i < 20; ++i) rig.Panel->Poll();
    EXPECT_EQ(download.State->Runs, 1);
    rig.Clock.Advance(1ms);
    ASSERT_TRUE(rig.PollUntil([&] { return download.State->Runs == 2; }));
    ASSERT_TRUE(rig.PollUntil([&] { return rig.Panel->SyncNeedsRetry(); }));

    // "REINTENTAR" goes at once; a success clears the retry, and its vanished selection falls back.
    download.State->Fail = false;
    // The clock has not moved since the second attempt, so a third run can only come from this
    // click and not from the wait.
    rig.Panel->Update(ClickAt(640, 415));
    EXPECT_EQ(rig.Panel->StorefrontSelection(), 2);
    ASSERT_TRUE(rig.PollUntil([&] { return rig.Panel->GameCatalogReady(); }));
    EXPECT_EQ(download.State->Runs, 3);
    EXPECT_FALSE(rig.Panel->SyncNeedsRetry());
    // The selection is corrected during Update, so a frame without input is enough: 2 is no longer
    // among the controls and falls back to 0.
    rig.Panel->Update(MenuInput{});
    EXPECT_EQ(rig.Panel->StorefrontSelection(), 0);
    EXPECT_EQ(rig.Ids(), (std::vector<int>{0, 3}));

    // The next one waits five minutes.
    rig.Clock.Advance(299999ms);
    for (int i = 0; i < 20; ++i) rig.Panel->Poll();
    EXPECT_EQ(download.State->Runs, 3);
    rig.Clock.Advance(1ms);
    EXPECT_TRUE(rig.PollUntil([&] { return download.State->Runs == 4; }));
}

TEST(NativeCloudPanelGame, ARetryAskedForDuringAFailingDownloadRunsAsSoonAsItEnds)
{
    GameRig rig;
    ScriptedDownload download;
    rig.Panel->SetCatalogDownload(download.Function());
    rig.SignIn();
    rig.Panel->AutoSync();
    rig.Settle();
    ASSERT_TRUE(rig.PollUntil([&] { return rig.Panel->SyncNeedsRetry(); }));
    rig.Panel->Open();

    // Set before the clock moves, so the second attempt stops inside the download. Waiting for
    // Runs to reach 2 then ensures that the click arrives during that attempt.
    download.State->Hold = true;
    rig.Clock.Advance(30000ms);
    ASSERT_TRUE(rig.PollUntil([&] { return download.State->Runs == 2; }));
    rig.Panel->Update(ClickAt(640, 415));
    // Fail is still true, so the held attempt now ends in the failure that the queued retry has to
    // follow.
    download.State->Hold = false;

    // No thirty-second wait: the retry goes once the running attempt has failed.
    EXPECT_TRUE(rig.PollUntil([&] { return download.State->Runs == 3; }));
}

TEST(NativeCloudPanelGame, BackWithAConfirmationOpenClosesOnlyTheConfirmation)
{
    GameRig rig;
    rig.SignIn();
    rig.Panel->Open();
    rig.Settle();
    rig.Panel->Update(ClickAt(640, 650));
    ASSERT_TRUE(rig.Panel->SignOutConfirmationOpen());
    EXPECT_TRUE(rig.Draw().Find(Kind::Text, "¿CERRAR SESIÓN?"));
    // Back goes to the question first and leaves the page and the session as they were; only the
    // second Back hides the panel.
    rig.Panel->Update(testing::Back());
    EXPECT_FALSE(rig.Panel->SignOutConfirmationOpen());
    EXPECT_TRUE(rig.Panel->Visible());
    EXPECT_TRUE(rig.Panel->SignedIn());
    rig.Panel->Update(testing::Back());
    EXPECT_FALSE(rig.Panel->Visible());
}

TEST(NativeCloudPanelGame, ConfirmingSignOutClosesTheEmailFormAndShowsTheStorefrontPage)
{
    auto identity = std::make_shared<HangingIdentity>();
    GameRig rig(identity);
    rig.Panel->Open();
    rig.Settle();
    EXPECT_TRUE(rig.Draw().Find(Kind::Button, "CONTINUAR CON STEAM"));
    // With an identity the signed-out page leads with the storefront, and the email form opens
    // from this second button.
    rig.Panel->Update(ClickAt(640, 480));
    ASSERT_TRUE(rig.Panel->EmailFormOpen());
    EXPECT_EQ(rig.Panel->Status(), "Entrá con tu correo y después elegí Vincular Steam en Cuenta.");
    for (char16_t c : std::u16string_view(u"jugadora@kitmoor.test")) rig.Panel->Text(c);
    rig.Panel->Text(testing::TabKey);
    for (char16_t c : std::u16string_view(u"clave-secreta")) rig.Panel->Text(c);
    rig.Panel->Update(testing::Confirm());
    rig.Settle();
    ASSERT_TRUE(rig.Panel->SignedIn());
    EXPECT_TRUE(rig.Draw().Find(Kind::Button, "VINCULAR STEAM"));

    rig.Panel->Update(ClickAt(640, 650));
    ASSERT_TRUE(rig.Panel->SignOutConfirmationOpen());
    // Hits the confirming button of the question. Signing out runs as an operation, so it has to
    // settle before the state is checked.
    rig.Panel->Update(ClickAt(790, 366));
    rig.Settle();
    EXPECT_FALSE(rig.Panel->SignedIn());
    // The form was opened before signing in; left open, it would take the place of the storefront
    // page expected below.
    EXPECT_FALSE(rig.Panel->EmailFormOpen());
    EXPECT_TRUE(rig.Draw().Find(Kind::Button, "CONTINUAR CON STEAM"));
}

TEST(NativeCloudPanelGame, OnlyTheFirstAccountOnAFreshDeviceGetsTheLegacyEquipment)
{
    GameRig rig(nullptr, true);
    NativeCloudPanel::GameHooks hooks;
    hooks.CurrentEquipment = [] { return Loadout("car-current"); };
    // The hooks must be in place before the sign-in, whose Poll creates the profile sync and asks
    // for the equipment.
    rig.Panel->SetGameHooks(std::move(hooks));
    const std::string first = Guid::NewGuid().ToString("D");
    const std::string second = Guid::NewGuid().ToString("D");
    rig.SignIn(first);
    ASSERT_TRUE(rig.Panel->ProfileSync());
    EXPECT_EQ(rig.Panel->ProfileSync()->Account(), first);
    EXPECT_EQ(rig.Panel->ProfileSync()->CurrentSnapshot().Loadout, rig.Legacy);
    // The claimed equipment counts as a local change, while the second account below starts from
    // the current equipment and has none.
    EXPECT_TRUE(rig.Panel->ProfileSync()->CurrentSnapshot().Dirty);

    rig.Client->SignOut();
    // The panel drops the first account's sync only when it polls.
    rig.Panel->Poll();
    EXPECT_FALSE(rig.Panel->ProfileSync());
    // Changed so that a later claim reveals its source: the stored file must still say car-legacy,
    // not this value.
    rig.Legacy = Loadout("car-after-sign-out");
    rig.SignIn(second);
    ASSERT_TRUE(rig.Panel->ProfileSync());
    EXPECT_EQ(rig.Panel->ProfileSync()->Account(), second);
    EXPECT_EQ(rig.Panel->ProfileSync()->CurrentSnapshot().Loadout, Loadout("car-current"));
    EXPECT_FALSE(rig.Panel->ProfileSync()->CurrentSnapshot().Dirty);

    const std::filesystem::path owner = rig.Client->Settings().CacheRoot() / "profiles" / "legacy-owner.json";
    const JsonPtr file = JsonReader::Parse(Files::ReadAllText(owner));
    EXPECT_EQ(file->Get("account")->GetString(), first);
    EXPECT_EQ(GaragePreferences::Parse(file->Get("loadout")), Loadout("car-legacy"));
    EXPECT_FALSE(std::filesystem::exists(owner.string() + ".tmp"));
    // The owner can claim again and gets the equipment stored at the first claim, although the
    // provider now returns another; a different account gets nothing.
    EXPECT_EQ(rig.Panel->ClaimLegacyEquipment(first), Loadout("car-legacy"));
    EXPECT_EQ(rig.Panel->ClaimLegacyEquipment(second), std::nullopt);
}

TEST(NativeCloudPanelGame, AProfileSyncThatCannotBeMadeShowsWhyUntilRetried)
{
    GameRig rig(nullptr, true);
    // The malformed user id makes creating the profile sync fail, and the text of that error
    // becomes the equipment status.
    rig.SignIn("not-a-guid");
    EXPECT_FALSE(rig.Panel->ProfileSync());
    EXPECT_TRUE(rig.Panel->SyncNeedsRetry());
    EXPECT_EQ(rig.Panel->EquipmentStatus(), "The text is not a valid GUID.");
    // The id is still malformed, so the next Poll tries again and asks for a retry once more.
    rig.Panel->RetryGameSync();
    rig.Panel->Poll();
    EXPECT_TRUE(rig.Panel->SyncNeedsRetry());
}

TEST(NativeCloudPanelGame, TheTokenReadsTheInventoryOncePerUserAndMinute)
{
    GameRig rig;
    // No value means signed out; an empty set means signed in with the inventory not read yet.
    EXPECT_EQ(rig.Panel->OnlineItems(), std::nullopt);
    rig.SignIn();
    EXPECT_EQ(rig.Panel->OnlineItems(), std::set<std::string>{});

    EXPECT_EQ(rig.Panel->OnlineAccessToken(), std::string(FakeService::AccessToken));
    // At exactly 60,000 ms the first reading still counts, so the request count stays at 1. One
    // millisecond more makes it stale and the count becomes 2.
    rig.Clock.Advance(60000ms);
    EXPECT_TRUE(rig.Panel->OnlineAccessToken());
    EXPECT_EQ(rig.Count("/vs_native_online_access"), 1u);
    EXPECT_EQ(rig.Panel->OnlineItems(), (std::set<std::string>{"factory-wheel", "owned-car"}));

    rig.Clock.Advance(1ms);
    EXPECT_TRUE(rig.Panel->OnlineAccessToken());
    EXPECT_EQ(rig.Count("/vs_native_online_access"), 2u);

    rig.Client->SignOut();
    // Already empty without a Poll after the sign-out, so one account's items do not show once it
    // has left.
    EXPECT_EQ(rig.Panel->OnlineItems(), std::nullopt);
    rig.SignIn(Guid::NewGuid().ToString("D"));
    EXPECT_EQ(rig.Panel->OnlineItems(), std::set<std::string>{});
    EXPECT_TRUE(rig.Panel->OnlineAccessToken());
    // The clock has not moved since the second reading, so this third request comes from the
    // change of account alone.
    EXPECT_EQ(rig.Count("/vs_native_online_access"), 3u);
}

TEST(NativeCloudPanelGame, InventorySnapshotTextForm)
{
    const NativeCloudPanel::InventorySnapshot snapshot{"user-1", {"b", "a"}, 42};
    // Items form an ordered set: given as b, a they print as a, b, and the order in which they
    // were given does not affect equality.
    EXPECT_EQ(snapshot.ToString(), "InventorySnapshot { Account = user-1, Items = a, b, At = 42 }");
    EXPECT_EQ(snapshot, (NativeCloudPanel::InventorySnapshot{"user-1", {"a", "b"}, 42}));
}

TEST(NativeCloudPanelGame, DisposeCancelsAHangingTicketRequest)
{
    auto identity = std::make_shared<HangingIdentity>();
    GameRig rig(identity);
    rig.Panel->Open();
    rig.Settle();
    rig.Panel->Update(testing::Confirm());
    // Waits until the request is really inside the gate; disposing earlier could miss the case
    // under test.
    ASSERT_TRUE(identity->Gate.WaitReached());
    EXPECT_TRUE(rig.Panel->SigningIn());
    EXPECT_TRUE(rig.Draw().Find(Kind::LoadingButton, "CONECTANDO CON STEAM"));
    rig.Panel->Dispose();
    // Nothing in this test releases the gate, so only the cancellation by Dispose can let the
    // request out.
    EXPECT_TRUE(identity->Gate.WaitLeft());
}

TEST(NativeCloudPanelGame, TheEquipmentChoicePageListsBothVersionsAndResolves)
{
    GameRig rig(nullptr, true);
    NativeCloudPanel::GameHooks hooks;
    hooks.CurrentEquipment = [] { return Loadout("car-current"); };
    // Knows only one of the two cars, so the page shows both cases: a resolved name, and the bare
    // id where no name is found.
    hooks.ItemName = [](const std::string& id) -> std::optional<std::string> {
        if (id == "car-online") return std::string("Auto Online");
        return std::nullopt;
    };
    rig.Panel->SetGameHooks(std::move(hooks));
    const std::string user = Guid::NewGuid().ToString("D");
    // The device's file changed from revision 1; online moved on to revision 2.
    JsonPtr row = JsonNode::Object();
    row->Set("user_id", user);
    row->Set("loadout", GaragePreferences::Json(Loadout("car-online")));
    row->Set("display_name", "Piloto");
    row->Set("revision", std::int64_t{2});
    // The row must exist before the sign-in, so that the new profile sync finds car-online on the
    // service while the device brings car-legacy.
    rig.Service->Profiles[user] = std::move(row);
    rig.SignIn(user);
    ASSERT_TRUE(rig.Panel->ProfileSync());
    ASSERT_TRUE(rig.PollUntil([&] { return rig.Panel->EquipmentChoicePending(); }));

    rig.Panel->Open();
    rig.Settle();
    EXPECT_EQ(rig.Ids(), (std::vector<int>{0, 4, 5, 3}));
    const RecordingCanvas canvas = rig.Draw();
    EXPECT_TRUE(canvas.Find(Kind::Text, "ELEGÍ TU EQUIPAMIENTO"));
    // The left column, at x 380, lists the device's equipment and the right one, at x 650, the
    // online equipment. Slots follow 24 units apart: 348, 372, 396.
    EXPECT_EQ(canvas.TextAt(380, 348)->Label, "Auto: car-legacy");
    EXPECT_EQ(canvas.TextAt(650, 348)->Label, "Auto: Auto Online");
    EXPECT_EQ(canvas.TextAt(380, 372)->Label, "Ruedas: wheel-car-legacy");
    EXPECT_EQ(canvas.TextAt(380, 396)->Label, "Cañón: Sin equipar");
    // The line contains an item id, so it must be drawn as it stands.
    EXPECT_FALSE(canvas.TextAt(380, 372)->Translate);

    // Takes the online version: the local equipment becomes car-online, nothing is left to choose,
    // and controls 4 and 5 leave the page.
    rig.Panel->Update(ClickAt(775, 580));
    EXPECT_FALSE(rig.Panel->EquipmentChoicePending());
    EXPECT_EQ(rig.Panel->ProfileSync()->CurrentSnapshot().Loadout, Loadout("car-online"));
    EXPECT_EQ(rig.Ids(), (std::vector<int>{0, 3}));
}

} // namespace
} // namespace kitmoor
