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

namespace kitmoor {
namespace {

void Settle(NativeCloudPanel& panel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel.Busy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        panel.Poll();
    }
}

TEST(EditorCloud, TheViewOfTheRealPanelReadsItsCoreAndLeavesThePagesInert)
{
    testing::TempFolder temp;
    auto service = std::make_shared<FakeService>(Guid::NewGuid());
    auto client = std::make_shared<NativeServiceClient>(FakeService::Settings(service->Instance), service->Transport(),
                                                        std::make_shared<InMemorySessionStore>());
    NativeCloudPanel panel(true, temp / "catalog", nullptr, client, false);
    const std::unique_ptr<EditorCloud> cloud = EditorCloud::Over(panel);
    EXPECT_FALSE(cloud->SignedIn());
    client->SignIn("autora@kitmoor.test", "clave", false);
    EXPECT_TRUE(cloud->SignedIn());

    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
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

    // The pages' members start nothing and report nothing until the panel has them.
    const std::size_t requests = service->Requests.Snapshot().size();
    bool called = false;
    cloud->SaveEditorItem("car-a", [&] { called = true; });
    cloud->RefreshEditor(std::nullopt, [&] { called = true; }, [&](const std::string&) { called = true; });
    cloud->CancelEditorRefresh();
    cloud->CompareEditorItem("car-a");
    cloud->ClearUpdatedIds();
    Settle(panel);
    EXPECT_FALSE(called);
    EXPECT_FALSE(cloud->Busy());
    EXPECT_FALSE(cloud->CanCancelEditorRefresh());
    EXPECT_FALSE(cloud->SaveError("car-a"));
    EXPECT_TRUE(cloud->UpdatedIds().empty());
    EXPECT_FALSE(cloud->TakeRecoveredItem());
    EXPECT_FALSE(cloud->TakePublicationEdit());
    EXPECT_TRUE(cloud->TakeReviewedIssues().empty());
    EXPECT_EQ(service->Requests.Snapshot().size(), requests);
    panel.Dispose();
}

} // namespace
} // namespace kitmoor
