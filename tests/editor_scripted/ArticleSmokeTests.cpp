/*
 * Drives a scripted article run and judges it by its failure text, its pass lines on standard
 * output and the capture files it leaves. Two tests advance an in-process game to a chosen step,
 * damage the saved or drafted articles between frames and then let the run go on until it fails.
 * The last one runs the whole executable with an export folder and reads the result back through
 * the article store. Output capture starts before the first frame, so text from the early steps is
 * there to compare.
 */
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonNode.h"
#include "tests/editor_scripted/ScenarioTest.h"
#include "tests/fixtures/ProgramRun.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// At a line start: the particle check's line ends in the same words.
constexpr std::string_view ArticlePass = "\nARTICLE_GPU_PASS: ";

class ArticleSmoke : public ScenarioTest {
protected:
    std::unique_ptr<CatalogEditorGame> Article()
    {
        return Scenario([](ScriptedCheckProperties& p) { p.ArticleSmoke = true; });
    }

    // Frames until the step is the next to run.
    bool ToStep(CatalogEditorGame& game, int step)
    {
        return Until(game, [&] { return game.Scripted().articleStep == step; });
    }
};

TEST_F(ArticleSmoke, AWheelNoSlotReachesFailsItsSlotWithTheStudioNotice)
{
    auto game = Article();
    // The skip comes before capture starts, so a skipped test leaves no capture open.
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ::testing::internal::CaptureStdout();
    game->RunOneFrame();
    ASSERT_TRUE(ToStep(*game, 8));

    // The pack links the wheel, so it goes first; then no wheel article is left to fit.
    const ArticleStore store(game->Context().carModel->LocalStore());
    // Lookups use at(), which throws for a kind that was never saved, so a run that skipped a save
    // cannot slip through with an empty id.
    const std::map<std::string, std::string, std::less<>>& saved = game->Scripted().articleByKind;
    store.Delete(saved.at("pack"));
    store.Delete(saved.at("wheel"));

    const std::optional<std::string> failure = Failure(*game);
    // The added newline lets ArticlePass, which begins with one, match even a pass line that opens
    // the output.
    const std::string out = "\n" + ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failure.has_value());
    // The notice is read from the studio after the failure, so this pins the prefix and the slot,
    // not the notice's wording.
    EXPECT_EQ(*failure, "ARTICLE_GPU: vehicle reference: 1 / " + game->ArticleStudio().studioError);
    EXPECT_EQ(out.find(ArticlePass), std::string::npos);
    EXPECT_NE(out.find("ENGINE_THUMBNAIL_PASS: "), std::string::npos) << "printed before the failing step";
    for (const char* name : {"camera-wheel", "article-pack", "layers"}) EXPECT_TRUE(fs::exists(Capture(name))) << name;
    EXPECT_FALSE(fs::exists(Capture("vehicle-finish")));
}

TEST_F(ArticleSmoke, ATypedLifeTheLayerDoesNotKeepFailsTheNumericEdit)
{
    auto game = Article();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ::testing::internal::CaptureStdout();
    game->RunOneFrame();
    ASSERT_TRUE(ToStep(*game, 7));
    ASSERT_FALSE(game->ArticleStudio().textField) << "the typed life is committed";

    // Overwrites the first emitter's life while step 7 is still to run, so that step meets a value
    // other than the typed one.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Emitters->At(0)->Set("life", 0.5f); }, true);

    const std::optional<std::string> failure = Failure(*game);
    const std::string out = "\n" + ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "ARTICLE_GPU: particle numeric edit / " + game->ArticleStudio().studioError);
    EXPECT_EQ(out.find(ArticlePass), std::string::npos);
    EXPECT_TRUE(fs::exists(Capture("article-pack")));
    // Together the two captures place the failure: the pack was already drawn, while the layers
    // image, present when the run stops at step 8, is not.
    EXPECT_FALSE(fs::exists(Capture("layers")));
}

// The real program: the pass lines in order, then the exported catalog.
TEST(ArticleSmokeExport, ExportsNineSavedArticlesWithThumbnailsAndTheLayeredNitro)
{
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "No display to open a window on";
    const TempFolder folder;
    const fs::path exported = folder.Path() / "export";
    // OpenAL Soft's null driver needs no sound card. HOME and TMPDIR lead into the test folder,
    // and with the XDG variables unset the base directories fall back to paths under HOME.
    const ProgramResult run =
        RunProgram(KITMOOR_EXECUTABLE,
                   {"--article-smoke", "--capture", (folder.Path() / "captures" / "editor.png").string(), "--smoke-export",
                    exported.string()},
                   {{"ALSOFT_DRIVERS", "null"}, {"HOME", folder.Path().string()}, {"TMPDIR", folder.Path().string()},
                    {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}},
                   folder.Path(), 600);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::size_t particle = run.Out.find("\nPARTICLE_GPU_PASS: ");
    const std::size_t engine = run.Out.find("\nENGINE_THUMBNAIL_PASS: ");
    const std::size_t article = run.Out.find("\nARTICLE_GPU_PASS: ");
    // Only this offset needs the npos check: npos is the largest size_t, so a missing particle or
    // engine line breaks one of the two comparisons below.
    ASSERT_NE(article, std::string::npos) << run.Out;
    EXPECT_LT(particle, engine);
    EXPECT_LT(engine, article);
    // TMPDIR is this same folder, so a leftover workspace would show at its top level.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("vokra-editor-smoke-")) << entry.path();

    const std::vector<NativeArticle> articles = ArticleStore(LocalCatalogStore(exported)).Load(false);
    ASSERT_EQ(articles.size(), 9u);
    const LocalCatalogStore local(exported);
    std::map<std::string, int> kinds;
    for (const NativeArticle& saved : articles) {
        ++kinds[saved.Kind.value_or("")];
        ASSERT_TRUE(saved.Thumbnail.has_value()) << *saved.Id;
        std::ifstream png(local.Asset(*saved.Thumbnail), std::ios::binary);
        unsigned char header[24] = {};
        // The read fails for a missing file as well as for one shorter than 24 bytes.
        ASSERT_TRUE(png.read(reinterpret_cast<char*>(header), sizeof header)) << *saved.Id;
        // PNG stores width at byte 16 and height at byte 20, high byte first. Width 600 is 00 00
        // 02 58, or 512 + 88. The bytes must be unsigned: the low byte of 408 is 0x98, which a
        // signed char would make negative.
        const auto big = [&](int at) {
            return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
        };
        EXPECT_EQ(big(16), 600) << *saved.Kind;
        EXPECT_EQ(big(20), 408) << *saved.Kind;
        if (saved.Kind == "nitro") {
            ASSERT_TRUE(saved.Emitters && saved.Emitters->IsArray());
            EXPECT_EQ(saved.Emitters->Count(), 3u);
        }
    }
    // Nine articles under nine distinct keys means no kind repeats; two wheels would leave eight
    // keys.
    EXPECT_EQ(kinds.size(), 9u) << "one article of every kind";
}

} // namespace
} // namespace kitmoor::testing
