/*
 * Runs EditorCloud over a real NativeCloudPanel whose client talks to an in-process FakeService.
 * Panel work runs in the background and is finished by polling, so each operation is started,
 * checked while busy, settled and checked again. The steps share one panel, one service and the
 * callback counters, so their order matters.
 */
#include "editor/shell/EditorCloud.h"

#include "platform/InMemorySessionStore.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Guid.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace kitmoor {
namespace {

// Polls until the panel is idle, because its work is only completed through Poll. After ten
// seconds it gives up without an error, so callers have to check the result themselves.
void Settle(NativeCloudPanel& panel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel.Busy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        panel.Poll();
    }
}

TEST(EditorCloud, TheViewOfTheRealPanelReadsItsCoreAndRunsItsPages)
{
    testing::TempFolder temp;
    auto service = std::make_shared<FakeService>(Guid::NewGuid());
    auto client = std::make_shared<NativeServiceClient>(FakeService::Settings(service->Instance), service->Transport(),
                                                        std::make_shared<InMemorySessionStore>());
    NativeCloudPanel panel(true, temp / "catalog", nullptr, client, false);
    // The view is declared after the panel and so is destroyed before it.
    const std::unique_ptr<EditorCloud> cloud = EditorCloud::Over(panel);
    EXPECT_FALSE(cloud->SignedIn());
    client->SignIn("autora@kitmoor.test", "clave", false);
    EXPECT_TRUE(cloud->SignedIn());

    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
    // The job blocks until release is set, which keeps the panel busy for as long as the checks
    // need. The flags are atomic because the job and the test run on different threads. Release
    // has to be set before Settle, or Settle waits out its full time.
    panel.Run([&](const CancellationToken&) {
        reached = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(cloud->Busy());
    EXPECT_FALSE(cloud->BusyItem());
    while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    panel.StatusReporter().Report("Trabajando en el catálogo");
    EXPECT_EQ(cloud->Status(), "Trabajando en el catálogo");
    release = true;
    Settle(panel);
    EXPECT_FALSE(cloud->Busy());
    EXPECT_EQ(cloud->CatalogChanges(), panel.CatalogChanges());
    panel.SetVisible(true);
    EXPECT_TRUE(cloud->Visible());
    panel.SetVisible(false);
    EXPECT_FALSE(cloud->Visible());

    // The pages' members run on the real panel.
    int done = 0;
    std::vector<std::string> failures;
    // This save is expected to fail: the callback is not called, and the error is kept under the
    // item's id.
    cloud->SaveEditorItem("car-a", [&] { ++done; });
    EXPECT_EQ(cloud->BusyItem(), "car-a");
    Settle(panel);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(cloud->SaveError("car-a"));
    EXPECT_FALSE(cloud->BusyItem());

    cloud->RefreshEditor(std::nullopt, [&] { ++done; }, [&](const std::string& text) { failures.push_back(text); });
    EXPECT_TRUE(cloud->Busy());
    EXPECT_FALSE(cloud->Visible());
    Settle(panel);
    EXPECT_EQ(done, 1);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(cloud->Status(), "Catálogo compartido actualizado.");

    // A cancelled refresh reports its own text through the failure callback.
    service->DraftGate = [](const CancellationToken& cancel) {
        while (!cancel.IsCancellationRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The gate holds the refresh until it is cancelled, so the checks below meet it still
        // running.
        cancel.ThrowIfCancellationRequested();
    };
    cloud->RefreshEditor(std::string("car-a"), [&] { ++done; }, [&](const std::string& text) { failures.push_back(text); });
    EXPECT_EQ(cloud->BusyItem(), "car-a");
    EXPECT_TRUE(cloud->CanCancelEditorRefresh());
    cloud->CancelEditorRefresh();
    // A second cancel is refused at once, before the panel has settled.
    EXPECT_FALSE(cloud->CanCancelEditorRefresh());
    Settle(panel);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Actualización cancelada. Tus cambios locales se conservan; podés reintentar.");
    // Still 1 from the first refresh: a cancelled one calls only the failure callback.
    EXPECT_EQ(done, 1);
    service->DraftGate = nullptr;

    cloud->ClearUpdatedIds();
    EXPECT_TRUE(cloud->UpdatedIds().empty());
    EXPECT_FALSE(cloud->TakeRecoveredItem());
    EXPECT_FALSE(cloud->TakePublicationEdit());
    EXPECT_TRUE(cloud->TakeReviewedIssues().empty());
    panel.Dispose();
}

} // namespace
} // namespace kitmoor
