/*
 * Runs the scripted commerce scenario up to a chosen step, alters the article store behind its
 * back and expects the next check to fail with an exact text. The store is reached through the car
 * model's local catalog, so the scenario meets the change as saved data. Image files on disk then
 * show how far the run got: those of earlier steps exist, the one after the failure does not. The
 * pass line must be missing from the output.
 */
#include "editor/article/ArticleWorkspace.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/NativeArticle.h"
#include "tests/editor_scripted/ScenarioTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// Searched for in the captured output; a failed run must not print it.
constexpr std::string_view CommercePass = "COMMERCE_GPU_PASS: ";
// The article phase's eight sub-steps for each of the seven kinds, then the car's steps.
constexpr int CarPhase = 56;

class CommerceSmoke : public ScenarioTest {
protected:
    std::unique_ptr<CatalogEditorGame> Commerce()
    {
        return Scenario([](ScriptedCheckProperties& p) {
            p.CommerceSmoke = true;
            p.NavigationSmoke = true;
        });
    }

    // Frames until the step is the next to run.
    bool ToStep(CatalogEditorGame& game, int step)
    {
        // The comparison is for equality, so the step has to be still ahead when this is called.
        return Until(game, [&] { return game.Scripted().commerceStep == step; });
    }

    // Reads a whole file. One that cannot be opened gives an empty vector, not an error.
    static std::vector<std::uint8_t> Bytes(const fs::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }
};

TEST_F(CommerceSmoke, ARememberedArticleWithoutItsPriceFailsTheBrowserWithNoSuffix)
{
    auto game = Commerce();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ::testing::internal::CaptureStdout();
    game->RunOneFrame();
    // Steps count from 0 with eight to a kind, so 7 is the last sub-step of the first kind.
    ASSERT_TRUE(ToStep(*game, 7));

    const LocalCatalogStore& local = game->Context().carModel->LocalStore();
    const ArticleStore store(local);
    for (NativeArticle& article : store.Load(false)) {
        if (article.Id != game->Scripted().commerceId) continue;
        // Proves the price was stored before it is taken away; otherwise the failure below could
        // have another cause.
        ASSERT_TRUE(article.Commerce.has_value());
        article.Commerce.reset();
        // Save takes the thumbnail's bytes along with the article, so they are read back from the
        // local assets and passed on as they were.
        store.Save(article, Bytes(local.Asset(article.Thumbnail.value_or(""))));
    }
    // Has the browser pick up the altered article before the step that inspects it runs.
    game->RefreshBrowser();

    const std::optional<std::string> failure = Failure(*game);
    // Taken before the first ASSERT that could leave the test, so the capture is ended even when
    // no failure came.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "COMMERCE_GPU: browser lacks USD price");
    EXPECT_EQ(out.find(CommercePass), std::string::npos);
    for (const char* name : {"commerce-pending", "commerce-invalid", "commerce-wheel"})
        EXPECT_TRUE(fs::exists(Capture(name))) << name;
    EXPECT_FALSE(fs::exists(Capture("commerce-catalog")));
}

TEST_F(CommerceSmoke, ASecondPricedWheelFailsThePickerOfTheWheelSlot)
{
    auto game = Commerce();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ::testing::internal::CaptureStdout();
    game->RunOneFrame();
    // Step 58: the 56 article sub-steps and the first two car steps are done.
    ASSERT_TRUE(ToStep(*game, CarPhase + 2));

    const LocalCatalogStore& local = game->Context().carModel->LocalStore();
    const ArticleStore store(local);
    bool added = false;
    for (const NativeArticle& article : store.Load(false)) {
        // Copies the first priced wheel and skips the rest, so the slot gains exactly one extra
        // candidate.
        if (added || article.Kind != "wheel" || !article.Commerce) continue;
        NativeArticle second = article.Clone();
        // The copy needs its own id, and its product id follows that id; with the old id it would
        // not count as a second article.
        second.Id = ArticleWorkspace::NewId();
        second.Version = 0;
        second.Commerce->ProductId = *second.Id;
        store.Save(second, Bytes(local.Asset(article.Thumbnail.value_or(""))));
        added = true;
    }
    ASSERT_TRUE(added);

    const std::optional<std::string> failure = Failure(*game);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "COMMERCE_GPU: picker must show one eligible part for 1");
    EXPECT_EQ(out.find(CommercePass), std::string::npos);
    for (const char* name : {"commerce-catalog", "commerce-engine", "commerce-car"})
        EXPECT_TRUE(fs::exists(Capture(name))) << name;
    EXPECT_FALSE(fs::exists(Capture("body-options-wheel")));
}

} // namespace
} // namespace kitmoor::testing
