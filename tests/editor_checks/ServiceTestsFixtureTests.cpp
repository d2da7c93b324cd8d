/*
 * Exercises the ready-made cloud panels, the transfer suite and the JSON reshaping that the
 * editor's service checks supply. Each panel test builds its NativeCloudPanel in a temporary
 * folder, hands it to Finish so that the pending work can end, and then reads the status, rows or
 * conflict it settled on. The transfer suite is judged by its printed pass line, and the JSON
 * helper by the exact text it leads to.
 */
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/ReadinessTests.h"
#include "editor/checks/ServiceTests.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/GarageTest.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kitmoor::testing {
namespace {

// The articles resolve against a small garage of their own.
class ServiceFixtures : public GarageTest {};

// Polls as the scripted checks do: 500 rounds of 10 ms at most.
void Finish(NativeCloudPanel& panel)
{
    // An idle panel leaves the loop at once. A stuck one costs about five seconds and then fails
    // the assertion below, so it cannot hang the whole run.
    for (int round = 0; round < 500 && panel.Busy(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        panel.Poll();
    }
    // A fatal assertion leaves just the function it stands in, so the calling test goes on with
    // its own expectations after a failure here.
    ASSERT_FALSE(panel.Busy());
}

TEST_F(ServiceFixtures, TheAuthoringPanelIsSignedInAndASlowOneWaitsForEveryListing)
{
    const TempFolder work;
    const std::unique_ptr<NativeCloudPanel> panel = ServiceTests::AuthoringPanel(work.Path(), true);
    EXPECT_TRUE(panel->SignedIn());
    EXPECT_TRUE(panel->Visible());
    const auto start = std::chrono::steady_clock::now();
    // The clock is read before the refresh starts and again after Finish, so the one-second
    // minimum covers the whole listing. The delay also has to fit inside the polling limit of
    // Finish.
    panel->RefreshEditor(std::nullopt, false, {}, true);
    Finish(*panel);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(panel->LastFailed()) << panel->Status();

    // A gate given is waited for instead; cancelling the refresh releases it.
    bool reached = false;
    const std::unique_ptr<NativeCloudPanel> gated =
        ServiceTests::AuthoringPanel(work.Path() / "gated", false, [&](const CancellationToken& cancel) {
            reached = true;
            cancel.ThrowIfCancellationRequested();
        });
    gated->RefreshEditor();
    Finish(*gated);
    EXPECT_TRUE(reached);
}

TEST_F(ServiceFixtures, ThePublicationPreviewReviewsThreeArticlesOneChanged)
{
    for (const bool problem : {false, true}) {
        SCOPED_TRACE(problem);
        const TempFolder work;
        const std::unique_ptr<NativeCloudPanel> panel = ServiceTests::PublicationPreview(work.Path(), problem);
        // The review is open before the first poll; its rows and issues are read after Finish.
        EXPECT_TRUE(panel->ReviewOpen());
        Finish(*panel);
        ASSERT_FALSE(panel->LastFailed()) << panel->Status();
        const std::vector<NativeCloudPanel::PublicationRow> changes = panel->PublicationChanges();
        ASSERT_EQ(changes.size(), 3u);
        int updated = 0;
        // Each comparison adds 0 or 1, so three rows of which one reads "ACTUALIZACIÓN" give 1.
        for (const NativeCloudPanel::PublicationRow& row : changes) updated += row.Detail == "ACTUALIZACIÓN";
        EXPECT_EQ(updated, 1);
        const std::vector<std::string> issues = panel->PreparedPublication()->Issues;
        if (problem) {
            // The count is asserted fatally because the next line indexes the first issue.
            ASSERT_EQ(issues.size(), 1u);
            EXPECT_EQ(issues[0], "Estela azul: falta miniatura");
        } else {
            EXPECT_TRUE(issues.empty());
        }
    }
}

TEST_F(ServiceFixtures, TheConflictPreviewEndsOnItsComparison)
{
    const TempFolder work;
    const std::unique_ptr<NativeCloudPanel> panel = ServiceTests::ConflictPreview(work.Path());
    Finish(*panel);
    // The comparison takes over from the failed save, whose error stays with the item.
    EXPECT_FALSE(panel->LastFailed());
    EXPECT_EQ(panel->Status(), "Tus cambios se conservan. Elegí cómo continuar.");
    EXPECT_TRUE(panel->ComparisonOpen());
    // Fatal as well, since the conflict is dereferenced below.
    ASSERT_TRUE(panel->ShownConflict());
    EXPECT_EQ(panel->ShownConflict()->RemoteRevision, 2);
    EXPECT_FALSE(panel->ComparisonRows().empty());
    EXPECT_TRUE(panel->EditorSaveError(panel->ShownConflict()->Id));
}

TEST_F(ServiceFixtures, TheCatalogTransfersPass)
{
    const TempFolder work;
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(ServiceTests::TransferTests(work.Path(), ParticleModelTests::Png()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "CATALOG_TRANSFER_PASS: bounded parallel initial download, shared-resource deduplication, cache reuse, "
              "byte progress, stalled-body timeout, active slow body, cancellation, preservation and retry; simulated "
              "network only.\n");
}

TEST(ServerJson, ReversesMembersAndWritesWholeNumbersWithTwoDecimals)
{
    const JsonPtr node = JsonReader::Parse(R"({"a":3,"b":[-3,1.5,"x",true,null],"c":{"d":2147483648,"e":1e2}})");
    // Members turn round at both depths: a, b, c become c, b, a, and d, e become e, d, while the
    // array keeps its order. 3 and -3 gain two decimals; 1.5 and 1e2 keep their spelling, and so
    // does 2147483648, which is one more than a signed 32-bit integer holds.
    EXPECT_EQ(JsonWriter::Compact(ReadinessTests::ServerJson(node.get()).get()),
              R"({"c":{"e":1e2,"d":2147483648},"b":[-3.00,1.5,"x",true,null],"a":3.00})");
    EXPECT_EQ(ReadinessTests::ServerJson(nullptr), nullptr);
}

} // namespace
} // namespace kitmoor::testing
