#include "WorkspaceSamples.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kitmoor::testing {
namespace {

// The panel reads the snapshot every frame while the operation runs on the pool; under
// ThreadSanitizer this is the race the snapshot exists to avoid.
TEST(PromotionStatus, ReadableWhileOperationsRunOnThePool)
{
    auto backend = std::make_shared<PromotionFixture>();
    backend->CurrentDocument = DocumentOf({PlainShop()});
    PromotionWorkspace workspace(backend);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        do {
            const PromotionStatus status = workspace.Status();
            EXPECT_LE(status.PublishedRevision, 1);
            ++reads;
        } while (!done);
    });
    while (reads == 0) std::this_thread::yield();
    TaskPool::Shared().Run([&](const CancellationToken&) { workspace.Load(); }).Wait();
    workspace.Add(PlainShop());
    EXPECT_TRUE(workspace.Status().Dirty);
    TaskPool::Shared().Run([&](const CancellationToken&) { workspace.Save(); }).Wait();
    TaskPool::Shared().Run([&](const CancellationToken&) { workspace.Publish(); }).Wait();
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(workspace.Status(), (PromotionStatus{true, 1, 1, false, false, false, false}));
}

// Failed operations publish too, so the panel never shows a stale state after a refusal.
TEST(PromotionStatus, FailuresPublishTheirState)
{
    auto backend = std::make_shared<PromotionFixture>();
    backend->CurrentDocument = DocumentOf({PlainShop()});
    PromotionWorkspace workspace(backend);
    workspace.Load();
    backend->LoseResponse = true;
    EXPECT_ANY_THROW(workspace.Publish());
    EXPECT_TRUE(workspace.Status().UncertainPublication);
    EXPECT_EQ(workspace.Status().PublishedRevision, 0);
}

} // namespace
} // namespace kitmoor::testing
