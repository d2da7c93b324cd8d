/*
 * Exercises the catalog work of NativeCloudPanel against the fixture's fake service: saving an
 * item, refreshing the catalog or a single item, cancelling and discarding. A call such as
 * RefreshEditor starts an operation, and its result reaches the panel when Poll collects it, so
 * tests run Settle before they check the outcome. To look at a busy panel, a test calls HoldDrafts
 * before starting the operation, waits with WaitReached, makes its checks and then releases the
 * gate. Without WaitReached the checks could run before the request has reached the service.
 */
#include "tests/cloud/NativeCloudPanelEditorFixture.h"

#include <algorithm>
#include <atomic>

namespace kitmoor {
namespace {

using testing::ClickAt;
using testing::EditorPanelTest;
using testing::RequestGate;
using Kind = testing::RecordingCanvas::Kind;

// Expected both in Status and in the failure callback, which must carry the same text.
constexpr const char* Cancelled = "Actualización cancelada. Tus cambios locales se conservan; podés reintentar.";

class EditorCatalogPage : public EditorPanelTest {
protected:
    // Holds every drafts list until released; the first one opens Reached.
    void HoldDrafts() { service().DraftGate = [this](const CancellationToken& cancel) { Gate.Hold(cancel); }; }

    // Hold receives the token of the request, so a cancelled request can leave the gate without
    // Release; the cancelling test relies on that.
    RequestGate Gate;
};

TEST_F(EditorCatalogPage, SaveWhileBusyOrSignedOutDoesNothing)
{
    // A failed save leaves its error behind.
    Panel->SaveEditorItem("missing-car_01");
    Settle();
    ASSERT_TRUE(Panel->EditorSaveError("missing-car_01"));

    HoldDrafts();
    Panel->RefreshEditor();
    ASSERT_TRUE(Gate.WaitReached());
    bool called = false;
    // The held refresh keeps the panel busy, so this save is turned away: its callback stays
    // uncalled even after Settle, and the earlier error is not cleared.
    Panel->SaveEditorItem("missing-car_01", [&] { called = true; });
    EXPECT_TRUE(Panel->EditorSaveError("missing-car_01"));
    Gate.Release();
    Settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(Panel->EditorSaveError("missing-car_01"));

    // A separate panel, so that the refresh run by the first one cannot be the reason for the
    // refusal. Busy being false straight after the call shows that no operation was started.
    NativeCloudPanel signedOut(true, root, nullptr,
                               std::make_shared<NativeServiceClient>(FakeService::Settings(backend.Instance),
                                                                     service().Transport(), nullptr, backend.Clock),
                               false);
    signedOut.SaveEditorItem("missing-car_01", [&] { called = true; });
    EXPECT_FALSE(signedOut.Busy());
    EXPECT_FALSE(called);
}

TEST_F(EditorCatalogPage, ASavedItemLosesItsErrorAndConflict)
{
    SavedCar("local-car_01");
    bool done = false;
    Panel->SaveEditorItem("local-car_01", [&] { done = true; });
    EXPECT_FALSE(Panel->Visible());
    Settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(Panel->EditorSaveError("local-car_01"));
    EXPECT_EQ(Panel->Status(), "Borrador guardado en el servidor. Publicá para verlo en el juego.");
    EXPECT_EQ(Panel->CatalogChanges(), 2);
}

TEST_F(EditorCatalogPage, ASaveThatMeetsAChangedSharedDraftOpensItsComparison)
{
    // The first case shares the changed draft before the save starts, the second from the
    // BeforeSave hook while the save is already under way. Both must end in the same comparison,
    // with revision 3 or 5 as the remote one.
    struct Case {
        const char* Id;
        bool DuringTheSave;
        std::int64_t Revision;
    };
    const Case cases[] = {{"local-car_01", false, 3}, {"local-car_02", true, 5}};
    for (const Case& c : cases) {
        SavedCar(c.Id);
        JsonPtr remote = Local(c.Id);
        remote->Set("name", "Cambiado en otro equipo");
        const auto share = [&] { Share(c.Id, c.Revision, *remote); };
        if (c.DuringTheSave) service().BeforeSave = share;
        else share();

        bool saved = false;
        Panel->SaveEditorItem(c.Id, [&] { saved = true; });
        Settle();
        // The hook refers to this pass's remote document, which is destroyed at the end of the
        // loop body, so it must be removed before the next pass.
        service().BeforeSave = nullptr;
        EXPECT_FALSE(saved) << c.Id;
        EXPECT_TRUE(Panel->EditorSaveError(c.Id)) << c.Id;
        EXPECT_TRUE(Panel->Visible()) << c.Id;
        EXPECT_TRUE(Panel->ComparisonOpen()) << c.Id;
        ASSERT_TRUE(Panel->ShownConflict()) << c.Id;
        EXPECT_EQ(Panel->ShownConflict()->Id, c.Id);
        EXPECT_EQ(Panel->ShownConflict()->RemoteRevision, c.Revision) << c.Id;
        EXPECT_EQ(Panel->ShownConflict()->Remote->Get("name")->GetString(), "Cambiado en otro equipo") << c.Id;
        EXPECT_TRUE(Panel->DraftConflicts().contains(c.Id)) << c.Id;
        const auto& rows = Panel->ComparisonRows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) {
            return row.Shared.find("Cambiado en otro equipo") != std::string::npos;
        }))
            << c.Id;
    }
}

TEST_F(EditorCatalogPage, AutoSyncDuringAnOperationRefreshesInThePollThatCollectsIt)
{
    HoldDrafts();
    bool collected = false;
    Panel->RefreshEditor(std::nullopt, false, [&] { collected = true; });
    ASSERT_TRUE(Gate.WaitReached());
    // The panel is busy, so the request cannot start now; it has to be remembered until the
    // running refresh is collected.
    Panel->AutoSync();
    EXPECT_FALSE(Panel->Visible());
    Gate.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls by hand because Settle would run past the moment of interest. The loop stops right
    // after the Poll that sets collected, so Busy and Visible below show the refresh begun in that
    // same Poll. The deadline keeps a missing callback from hanging the test.
    while (!collected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Panel->Poll();
    }
    ASSERT_TRUE(collected);
    EXPECT_TRUE(Panel->Busy());
    EXPECT_TRUE(Panel->Visible());
    Settle();
}

TEST_F(EditorCatalogPage, AnInPlaceRefreshClosesTheOpenPageWhileItRuns)
{
    // Opened first, so that the check below sees the refresh close the page and not a page that
    // was closed all along.
    Panel->SetVisible(true);
    HoldDrafts();
    Panel->RefreshEditor(std::nullopt, false, {}, true);
    ASSERT_TRUE(Gate.WaitReached());
    EXPECT_TRUE(Panel->Busy());
    EXPECT_FALSE(Panel->Visible());
    Gate.Release();
    Settle();
    EXPECT_FALSE(Panel->Visible());
}

TEST_F(EditorCatalogPage, KeptLocalWorkIsCountedInTheStatus)
{
    // The count in the expected status comes from these three ids.
    for (const char* id : {"local-car_01", "local-car_02", "local-car_03"}) EditedCar(id, 3);
    Panel->RefreshEditor();
    EXPECT_TRUE(Panel->Visible());
    Settle();
    EXPECT_FALSE(Panel->LastFailed());
    EXPECT_EQ(Panel->Status(), "Catálogo actualizado. 3 artículos conservan trabajo local; guardalos o descartalos "
                               "desde sus acciones.");
    // A status of more than three wrapped lines shows three, each under 89 characters.
    const testing::RecordingCanvas canvas = Draw();
    EXPECT_TRUE(canvas.TextAt(250, 645));
    EXPECT_TRUE(canvas.Find(Kind::Button, "ACTUALIZAR CATÁLOGO"));
    EXPECT_TRUE(canvas.Find(Kind::Button, "DESCARTAR CAMBIOS LOCALES"));
}

TEST_F(EditorCatalogPage, WholeRefreshRebuildsTheConflictsAndASingleOneKeepsTheOthers)
{
    EditedCar("local-car_01", 4);
    EditedCar("local-car_02", 4);
    Panel->RefreshEditor();
    Settle();
    ASSERT_EQ(Panel->DraftConflicts().size(), 2u);

    // The single item's own conflict opens the comparison in the Poll that collects it.
    Panel->RefreshEditor(std::string("local-car_01"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The check sits inside the loop because the first Poll that leaves Busy false is the one that
    // took the result; checking after a further Poll would not prove that.
    while (Panel->Busy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Panel->Poll();
        if (!Panel->Busy()) {
            EXPECT_TRUE(Panel->ComparisonOpen());
        }
    }
    ASSERT_TRUE(Panel->ShownConflict());
    EXPECT_EQ(Panel->ShownConflict()->Id, "local-car_01");
    // Refreshing local-car_01 must touch its own conflict alone, so the one found earlier for
    // local-car_02 still counts.
    EXPECT_EQ(Panel->DraftConflicts().size(), 2u);

    // Shared drafts that equal the local ones leave no conflict after a whole refresh.
    for (const char* id : {"local-car_01", "local-car_02"}) {
        Share(id, 4, *Local(id));
    }
    Panel->Open();
    Panel->RefreshEditor();
    Settle();
    EXPECT_TRUE(Panel->DraftConflicts().empty());

    EditedCar("local-car_03", 4);
    EditedCar("local-car_04", 4);
    Panel->RefreshEditor();
    Settle();
    ASSERT_EQ(Panel->DraftConflicts().size(), 2u);
    // The shared draft now equals the local document, so refreshing this id drops its conflict,
    // while local-car_04 was not asked about and keeps its own.
    Share("local-car_03", 5, *Local("local-car_03"));
    Panel->RefreshEditor(std::string("local-car_03"));
    Settle();
    const auto conflicts = Panel->DraftConflicts();
    EXPECT_FALSE(conflicts.contains("local-car_03"));
    EXPECT_TRUE(conflicts.contains("local-car_04"));
}

TEST_F(EditorCatalogPage, CancellingShowsItsTextsAndCannotBeAskedTwice)
{
    HoldDrafts();
    std::optional<std::string> failure;
    Panel->RefreshEditor(std::nullopt, false, {}, true, [&](const std::string& text) { failure = text; });
    EXPECT_FALSE(Panel->Visible());
    ASSERT_TRUE(Gate.WaitReached());
    EXPECT_TRUE(Panel->CanCancelEditorRefresh());
    // The drafts request is still held, so the status first shows the interim text. Cancelled
    // appears once Settle has collected the ended operation, and no Release is needed.
    Panel->CancelEditorRefresh();
    EXPECT_EQ(Panel->Status(), "Cancelando actualización...");
    EXPECT_FALSE(Panel->CanCancelEditorRefresh());
    Settle();
    EXPECT_TRUE(Panel->LastFailed());
    EXPECT_EQ(Panel->Status(), Cancelled);
    EXPECT_EQ(failure, Cancelled);
    EXPECT_FALSE(Panel->CanCancelEditorRefresh());
}

TEST_F(EditorCatalogPage, OtherCancellationsKeepTheirKind)
{
    // This cancellation comes from the service without a call to CancelEditorRefresh, so the
    // general text is expected and not the one for a refresh the user cancelled.
    service().DraftGate = [](const CancellationToken&) { throw OperationCanceled(true); };
    Panel->RefreshEditor();
    Settle();
    EXPECT_EQ(Panel->Status(), "La operación no terminó. Volvé a comprobar para reintentar.");
}

TEST_F(EditorCatalogPage, AReleaseWithoutManifestIsAKnownEmptyCatalog)
{
    SavedCar("local-car_01");
    const JsonPtr local = Local("local-car_01");
    // The result is an optional bool: empty while the published catalog is unknown, false when it
    // is known and has no match. EXPECT_FALSE on the optional itself tests just for emptiness,
    // which is why the check after the refresh dereferences it.
    EXPECT_FALSE(Panel->PublishedMatches("local-car_01", *local));
    EXPECT_FALSE(Panel->PublishedMatches("local-car_01", *local).has_value());
    Panel->RefreshEditor();
    Settle();
    ASSERT_TRUE(Panel->PublishedMatches("local-car_01", *local).has_value());
    EXPECT_FALSE(*Panel->PublishedMatches("local-car_01", *local));

    // A release that cannot be read leaves the catalog unknown and the refresh succeeds.
    service().Intercept = [](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        // Failing this path alone lets the drafts part of the refresh succeed; nullopt leaves
        // other requests to the fake service.
        if (request.Target.PathAndQuery().starts_with("/rest/v1/vs_native_releases"))
            return InProcessHttpTransport::JsonReply(500, "{}");
        return std::nullopt;
    };
    Panel->RefreshEditor();
    Settle();
    EXPECT_FALSE(Panel->LastFailed());
    // The answer goes from false back to empty, so the result of the earlier refresh is not kept
    // as if it were still known.
    EXPECT_FALSE(Panel->PublishedMatches("local-car_01", *local).has_value());
}

TEST_F(EditorCatalogPage, DiscardConfirmationWhileBusyStartsNothing)
{
    Panel->SetVisible(true);
    Panel->Update(ClickAt(600, 570));
    ASSERT_TRUE(Panel->DiscardConfirmationOpen());
    const testing::RecordingCanvas canvas = Draw();
    EXPECT_TRUE(canvas.Find(Kind::Center, "¿DESCARTAR TODOS LOS CAMBIOS?"));
    const auto* cancel = canvas.Find(Kind::Button, "CANCELAR");
    ASSERT_TRUE(cancel);
    // With the focus starting on CANCELAR, confirming at once does not discard anything.
    EXPECT_TRUE(cancel->Focused);

    HoldDrafts();
    Panel->RefreshEditor(std::nullopt, false, {}, true);
    ASSERT_TRUE(Gate.WaitReached());
    // The in-place refresh closed the panel, so it is shown again for the click to reach the
    // confirmation.
    Panel->SetVisible(true);
    // This is the spot that accepts the discard, as in the next test. While busy it just closes
    // the confirmation.
    Panel->Update(ClickAt(800, 500));
    EXPECT_FALSE(Panel->DiscardConfirmationOpen());
    Gate.Release();
    Settle();
    // The single drafts list belongs to the held refresh, which shows that the accepted discard
    // started no operation of its own.
    EXPECT_EQ(service().Requests.Count([](std::string_view path) { return path.starts_with("/rest/v1/vs_native_drafts?"); }),
              1u);
}

TEST_F(EditorCatalogPage, DiscardingRecoversTheSharedDrafts)
{
    EditedCar("local-car_01", 3);
    Panel->SetVisible(true);
    // The first click opens the confirmation and the second accepts it; a discard takes both.
    Panel->Update(ClickAt(600, 570));
    Panel->Update(ClickAt(800, 500));
    EXPECT_FALSE(Panel->DiscardConfirmationOpen());
    Settle();
    EXPECT_EQ(Panel->Status(),
              "Cambios descartados. Respaldo en catalog/backups; se recuperó el borrador compartido.");
    const auto updated = Panel->UpdatedIds();
    EXPECT_NE(std::find(updated.begin(), updated.end(), "local-car_01"), updated.end());
    // The local file now carries the shared draft's name, so the recovery reached the disk and not
    // just the status text.
    EXPECT_EQ(Local("local-car_01")->Get("name")->GetString(), "Compartido");
}

} // namespace
} // namespace kitmoor
