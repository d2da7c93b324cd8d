/*
 * Checks the window mode of Program::Main, from the words on the command line to the EditorStart
 * handed to the game and the cleanup after it. The ProgramWindow fixture replaces the game with
 * one that runs a test's own callback and notes when it was destroyed and whether its workspace
 * still existed. The cases cover misuse that must stop before a game is built, the properties each
 * word sets, and the choice of workspace. The rest follow a scripted run to its end: the game is
 * destroyed, its temporary workspace is deleted, and for two scenarios its catalog is exported.
 */
#include "editor/shell/Program.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TmpdirOverride.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Creates the missing parent folders first, so a test can name a deeply nested file in a workspace
// that does not exist yet.
void Put(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    Files::WriteAllText(path, text);
}

// The window mode over a game that records how it was built and does what the test says while it
// "runs"; every window word is marked built unless the test says otherwise.
class ProgramWindow : public ::testing::Test {
protected:
    struct FakeGame : EditorGame {
        FakeGame(ProgramWindow& test, EditorStart start) : Test(test), Start(std::move(start)) {}
        ~FakeGame() override
        {
            // The game is gone by the time Main returns, so the destructor writes what it saw into
            // the fixture, which outlives it.
            Test.disposed_ = true;
            // Looks at the disk at the moment of destruction, which is what lets a test prove that
            // the workspace is deleted after the game and not before.
            if (Start.WorkspaceFolder) Test.workspaceAtDisposal_ = fs::exists(*Start.WorkspaceFolder);
        }
        void Run() override
        {
            // An exception from the callback passes through Run into Main, which is how tests
            // simulate a failing editor.
            if (Test.body_) Test.body_(Start);
        }
        ProgramWindow& Test;
        EditorStart Start;
    };

    ProgramWindow()
    {
        table_ = Program::Table();
        // With no command rows left, every argument list goes on to the window mode.
        table_.Options.clear();
        for (WindowWord& word : table_.WindowWords) word.Built = true;
        table_.NewGame = [this](const EditorStart& start) -> std::unique_ptr<EditorGame> {
            // Recorded in the factory, so an empty start_ means that no game was built. A second
            // Main in the same test overwrites it.
            start_ = start;
            return std::make_unique<FakeGame>(*this, start);
        };
    }

    int Main(const Arguments& args) { return Program::Main(args, table_); }

    // Gives the test a temporary folder of its own; a Count of 0 then shows that Main left nothing
    // there or never created anything.
    TmpdirOverride tmp_;
    ProgramTable table_;
    std::function<void(const EditorStart&)> body_;
    std::optional<EditorStart> start_;
    bool disposed_ = false;
    // Three states: empty when no game with a workspace was destroyed, otherwise whether the
    // folder existed at that moment.
    std::optional<bool> workspaceAtDisposal_;
};

struct UsageCase {
    const char* Name;
    Arguments Args;
};

class ProgramWindowUsage : public ProgramWindow, public ::testing::WithParamInterface<UsageCase> {};

// The check comes before the game and the temporary workspace, so a refused run has nothing to
// clean up. "--capture" in last place has no value and counts as missing, and a "--workspace" does
// not stand in for it.
TEST_P(ProgramWindowUsage, AScriptedRunWithoutACapturePathPrintsTheUsageLineAndBuildsNothing)
{
    ::testing::internal::CaptureStderr();
    const int status = Main(GetParam().Args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Uso: --smoke --capture /ruta/editor.png\n");
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(start_.has_value());
    EXPECT_EQ(tmp_.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramWindowUsage,
                         ::testing::Values(UsageCase{"SmokeAlone", {"--smoke"}},
                                           UsageCase{"CaptureLast", {"--smoke", "--capture"}},
                                           UsageCase{"FeatureScenario", {"--commerce-smoke", "--workspace", "w"}},
                                           UsageCase{"CloudSmoke", {"--cloud-smoke", "--cloud"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// NavigationSmoke is set although the matching arguments never contain "--navigation-smoke",
// because several of the other words imply it. SessionWatch stays at its default, since those
// arguments leave out "--session-watch".
ScriptedCheckProperties Everything()
{
    ScriptedCheckProperties p;
    p.ColliderFitSmoke = p.ParticleTextureSmoke = p.ParticleModelSmoke = p.CinemaSmoke = p.CaptureCatalog = true;
    p.ParticleTextureGlb = "model.glb";
    p.CaptureKinds = "vehicle";
    p.AcceptedReview = "review.json";
    p.LightingSmoke = p.TransparencySmoke = p.PaintSmoke = p.ReadinessSmoke = p.ExpandingEffectSmoke = true;
    p.ParticleLayerSmoke = p.AudioLoopSmoke = p.ShowroomSmoke = p.ArticleDriveSmoke = p.CommerceSmoke = true;
    p.PromotionsSmoke = p.NavigationSmoke = p.ArchiveSmoke = true;
    p.ImportAtStartup = "body.glb";
    p.ImportSmoke = p.ArticleSmoke = p.CloudSmoke = p.CloudAtStartup = p.MigrationPreview = p.AuthoringPreview = true;
    return p;
}

struct PropertiesCase {
    const char* Name;
    Arguments Args;
    // Edits a default set of properties into the expected one, so a case names only what its words
    // change.
    std::function<void(ScriptedCheckProperties&)> Expect;
    bool Scripted;
};

class ProgramWindowProperties : public ProgramWindow, public ::testing::WithParamInterface<PropertiesCase> {};

TEST_P(ProgramWindowProperties, SetsEachPropertyFromItsOption)
{
    const PropertiesCase& c = GetParam();
    ASSERT_EQ(Main(c.Args), 0);
    ASSERT_TRUE(start_.has_value());
    ScriptedCheckProperties expected;
    c.Expect(expected);
    // Compares the whole set, so a word that switches on something extra fails just like one that
    // sets nothing.
    EXPECT_EQ(start_->Properties, expected);
    EXPECT_EQ(start_->ScriptedRun, c.Scripted);
    EXPECT_TRUE(disposed_);
}

// Archive, commerce, readiness and particle texture also turn on NavigationSmoke, while import,
// lighting, paint, cinema and cloud do not. A capture path does not make a run scripted by itself:
// the catalog capture has one and still expects false. Plain "--smoke" is the opposite case,
// scripted without setting a property.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWindowProperties,
    ::testing::Values(
        PropertiesCase{"NoArguments", {}, [](auto&) {}, false},
        PropertiesCase{"SmokeSetsNoProperty", {"--smoke", "--capture", "c.png"}, [](auto&) {}, true},
        PropertiesCase{"NavigationSmoke", {"--navigation-smoke", "--capture", "c.png"},
                       [](auto& p) { p.NavigationSmoke = true; }, true},
        PropertiesCase{"ArchiveBehindNavigation", {"--archive-smoke", "--capture", "c.png"},
                       [](auto& p) { p.ArchiveSmoke = p.NavigationSmoke = true; }, true},
        PropertiesCase{"CommerceBehindNavigation", {"--commerce-smoke", "--capture", "c.png"},
                       [](auto& p) { p.CommerceSmoke = p.NavigationSmoke = true; }, true},
        PropertiesCase{"ReadinessBehindNavigation", {"--capture", "c.png", "--readiness-smoke"},
                       [](auto& p) { p.ReadinessSmoke = p.NavigationSmoke = true; }, true},
        PropertiesCase{"ParticleTextureWithItsModel",
                       {"--particle-texture-smoke", "--particle-texture-glb", "m.glb", "--capture", "c.png"},
                       [](auto& p) {
                           p.ParticleTextureSmoke = p.NavigationSmoke = true;
                           p.ParticleTextureGlb = "m.glb";
                       },
                       true},
        PropertiesCase{"ImportIsNotNavigation", {"--import-smoke", "--import-glb", "b.glb", "--capture", "c.png"},
                       [](auto& p) {
                           p.ImportSmoke = true;
                           p.ImportAtStartup = "b.glb";
                       },
                       true},
        PropertiesCase{"LightingAndPaintBothSet", {"--lighting-smoke", "--paint-smoke", "--capture", "c.png"},
                       [](auto& p) { p.LightingSmoke = p.PaintSmoke = true; }, true},
        PropertiesCase{"CinemaIsNotNavigation", {"--cinema-smoke", "--capture", "c.png"},
                       [](auto& p) { p.CinemaSmoke = true; }, true},
        PropertiesCase{"CloudSmoke", {"--cloud-smoke", "--capture", "c.png"}, [](auto& p) { p.CloudSmoke = true; },
                       true},
        PropertiesCase{"CatalogCapture",
                       {"--capture-catalog", "--capture-kinds", "wheel", "--accept-reviewed-catalog", "r.json",
                        "--workspace", "w", "--capture", "c.png"},
                       [](auto& p) {
                           p.CaptureCatalog = true;
                           p.CaptureKinds = "wheel";
                           p.AcceptedReview = "r.json";
                       },
                       false},
        PropertiesCase{"SessionWatch", {"--session-watch", "close"}, [](auto& p) { p.SessionWatch = "close"; }, false},
        PropertiesCase{"Previews", {"--migration-preview", "--authoring-preview", "--cloud"},
                       [](auto& p) { p.MigrationPreview = p.AuthoringPreview = p.CloudAtStartup = true; }, false},
        PropertiesCase{"Everything",
                       {"--collider-fit-smoke", "--particle-texture-smoke", "--particle-texture-glb", "model.glb",
                        "--particle-model-smoke", "--cinema-smoke", "--capture-catalog", "--capture-kinds", "vehicle",
                        "--accept-reviewed-catalog", "review.json", "--lighting-smoke", "--transparency-smoke",
                        "--paint-smoke", "--readiness-smoke", "--expanding-effect-smoke", "--particle-layer-smoke",
                        "--audio-loop-smoke", "--showroom-smoke", "--article-drive-smoke", "--commerce-smoke",
                        "--promotions-smoke", "--archive-smoke", "--import-glb", "body.glb", "--import-smoke",
                        "--article-smoke", "--cloud-smoke", "--cloud", "--migration-preview", "--authoring-preview",
                        "--workspace", "w", "--capture", "c.png"},
                       [](auto& p) { p = Everything(); }, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// In a scripted run the author's "--workspace" is set aside for a fresh folder name ending in 32
// hexadecimal digits. Main only chooses the path; the folder appears when the game writes to it.
TEST_F(ProgramWindow, AScriptedRunGetsANewTemporaryWorkspaceThatMainDoesNotCreate)
{
    body_ = [&](const EditorStart& start) {
        // Inside the callback this leaves only the lambda, so Main still finishes its run and
        // cleanup after a failure here.
        ASSERT_TRUE(start.WorkspaceFolder.has_value());
        EXPECT_EQ(start.WorkspaceFolder->parent_path(), tmp_.Path());
        EXPECT_TRUE(std::regex_match(start.WorkspaceFolder->filename().string(),
                                     std::regex("vokra-editor-smoke-[0-9a-f]{32}")));
        EXPECT_FALSE(fs::exists(*start.WorkspaceFolder));
    };
    ASSERT_EQ(Main({"--smoke", "--workspace", "ignored", "--capture", "c.png"}), 0);
    EXPECT_EQ(start_->CapturePath, "c.png");
}

// Without a scripted word the workspace and the capture path are independent: each holds its
// option's value, or is empty when the option is absent.
TEST_F(ProgramWindow, OutsideAScriptedRunTheWorkspaceIsTheOptionsValueOrNothing)
{
    ASSERT_EQ(Main({"--workspace", "/data/work"}), 0);
    EXPECT_EQ(start_->WorkspaceFolder, fs::path("/data/work"));
    EXPECT_EQ(start_->CapturePath, std::nullopt);
    ASSERT_EQ(Main({"--capture", "c.png"}), 0);
    EXPECT_EQ(start_->WorkspaceFolder, std::nullopt);
    EXPECT_EQ(start_->CapturePath, "c.png");
}

// These words open an ordinary window, so they must neither trigger the usage line nor be given a
// folder that would be deleted afterwards.
TEST_F(ProgramWindow, PreviewAndCloudWordsNeedNoCaptureAndGetNoTemporaryWorkspace)
{
    for (const char* word : {"--migration-preview", "--authoring-preview", "--cloud"}) {
        ASSERT_EQ(Main({word}), 0) << word;
        EXPECT_FALSE(start_->ScriptedRun);
        EXPECT_EQ(start_->WorkspaceFolder, std::nullopt);
        EXPECT_EQ(tmp_.Count(), 0u);
    }
}

struct CaptureMisuseCase {
    const char* Name;
    Arguments Args;
    const char* Message;
};

class ProgramWindowCaptureMisuse : public ProgramWindow, public ::testing::WithParamInterface<CaptureMisuseCase> {};

// These combinations raise an exception instead of returning status 2, and they do so before a
// game or a temporary folder exists.
TEST_P(ProgramWindowCaptureMisuse, RaisesInvalidArgumentWithoutBuildingTheGame)
{
    EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { Main(GetParam().Args); }), GetParam().Message);
    EXPECT_FALSE(start_.has_value());
    EXPECT_EQ(tmp_.Count(), 0u);
}

// The catalog review needs both a workspace and a capture path, and lacking either gives the same
// message. Accepting a review is refused without "--capture-catalog", whatever else is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWindowCaptureMisuse,
    ::testing::Values(
        CaptureMisuseCase{"CaptureCatalogWithoutWorkspace", {"--capture-catalog", "--capture", "c.png"},
                          "La revisión requiere --workspace aislado y --capture."},
        CaptureMisuseCase{"CaptureCatalogWithoutCapture", {"--capture-catalog", "--workspace", "w"},
                          "La revisión requiere --workspace aislado y --capture."},
        CaptureMisuseCase{"AcceptWithoutCaptureCatalog", {"--accept-reviewed-catalog", "r.json"},
                          "Usá --accept-reviewed-catalog junto con --capture-catalog."},
        CaptureMisuseCase{"SessionWatchWithoutItsFile", {"--session-watch"}, "Indicá el archivo que cierra el editor."},
        // Tested before the usage line of a scripted run.
        CaptureMisuseCase{"BeforeTheUsageCheck", {"--smoke", "--accept-reviewed-catalog", "r.json"},
                          "Usá --accept-reviewed-catalog junto con --capture-catalog."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProgramWindow, AWindowWordNotBuiltSaysSoAfterTheUsageCheck)
{
    // The shipped words, with three of them as a build without their scenarios has them.
    const std::vector<std::string_view> unbuilt{"--smoke", "--import-smoke", "--paint-smoke"};
    // Undoes the fixture's marking of every word as built, so the other words keep the state they
    // ship with.
    table_.WindowWords = Program::Table().WindowWords;
    for (WindowWord& word : table_.WindowWords)
        if (std::find(unbuilt.begin(), unbuilt.end(), word.Word) != unbuilt.end()) word.Built = false;
    ::testing::internal::CaptureStderr();
    // The word is both unbuilt and lacking its capture path, and the usage line is the one that
    // must appear.
    EXPECT_EQ(Main({"--smoke"}), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Uso: --smoke --capture /ruta/editor.png\n");

    for (const std::string_view word : unbuilt) {
        ::testing::internal::CaptureStderr();
        // With a capture path the usage check passes, so the answer now comes from the word being
        // unbuilt. The status is 2 in both cases; only the printed line tells them apart.
        EXPECT_EQ(Main({std::string(word), "--capture", "c.png", "--workspace", "w"}), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(word) + ": not available in this build\n");
    }
    EXPECT_FALSE(start_.has_value());
    EXPECT_EQ(tmp_.Count(), 0u);
}

// The error has to reach the caller unchanged after two steps in a fixed order: the game is
// destroyed, then its workspace is removed. A game may still use its files while closing, so
// deleting first would pull them from under it.
TEST_F(ProgramWindow, AFailingGameIsDisposedAndItsScriptedWorkspaceDeleted)
{
    fs::path workspace;
    body_ = [&](const EditorStart& start) {
        workspace = *start.WorkspaceFolder;
        // Writing a file creates the workspace, which Main does not do; without it there would be
        // no folder to find at disposal or to delete.
        Put(workspace / "catalog" / "vehicles" / "draft.json", "{}");
        throw IoError("EDITOR_GPU: Search failed");
    };
    EXPECT_EQ(MessageOf<IoError>([&] { Main({"--smoke", "--capture", "c.png"}); }), "EDITOR_GPU: Search failed");
    EXPECT_TRUE(disposed_);
    // Disposed first, while its workspace still stood.
    EXPECT_EQ(workspaceAtDisposal_, true);
    EXPECT_FALSE(fs::exists(workspace));
    EXPECT_EQ(tmp_.Count(), 0u);
}

// Success takes the same cleanup path as failure, and the folder goes even when it holds recovery
// files.
TEST_F(ProgramWindow, APassingScriptedRunAlsoDeletesItsWorkspace)
{
    fs::path workspace;
    body_ = [&](const EditorStart& start) {
        workspace = *start.WorkspaceFolder;
        Put(workspace / "recovery" / "car.json", "{}");
    };
    ASSERT_EQ(Main({"--navigation-smoke", "--capture", "c.png"}), 0);
    EXPECT_EQ(workspaceAtDisposal_, true);
    EXPECT_FALSE(fs::exists(workspace));
}

// Only the folder Main invented may be removed. The game fails here on purpose, because the error
// path also runs cleanup and must leave the author's files alone.
TEST_F(ProgramWindow, AWorkspaceOfTheAuthorIsNeverDeleted)
{
    TempFolder author;
    Put(author / "catalog" / "car.json", "{}");
    body_ = [](const EditorStart&) { throw IoError("broken"); };
    EXPECT_THROW(Main({"--workspace", author.Path().string()}), IoError);
    EXPECT_TRUE(fs::exists(author / "catalog" / "car.json"));
}

// The deletion has to remove links as entries and not follow them. One link points to a folder and
// one to a file, and the file behind both must keep its text.
TEST_F(ProgramWindow, ALinkPlantedInTheScriptedWorkspaceLosesOnlyItself)
{
    TempFolder outside;
    Put(outside / "keep.txt", "mine");
    fs::path workspace;
    body_ = [&](const EditorStart& start) {
        workspace = *start.WorkspaceFolder;
        fs::create_directories(workspace / "catalog");
        fs::create_directory_symlink(outside.Path(), workspace / "catalog" / "escape");
        fs::create_symlink(outside / "keep.txt", workspace / "keep-link.txt");
    };
    ASSERT_EQ(Main({"--smoke", "--capture", "c.png"}), 0);
    EXPECT_FALSE(fs::exists(workspace));
    EXPECT_EQ(Files::ReadAllText(outside / "keep.txt"), "mine");
}

// The game leaves a catalog with a nested file, and something outside "catalog".
void WriteCatalog(const EditorStart& start)
{
    Put(*start.WorkspaceFolder / "catalog" / "articles" / "wheel.json", "{\"new\":1}");
    Put(*start.WorkspaceFolder / "catalog" / "assets" / "ab" / "mesh.bin", "bytes");
    // Lies beside "catalog", so an export that copied the whole workspace would be noticed.
    Put(*start.WorkspaceFolder / "recovery" / "car.json", "{}");
}

// The content of "catalog" is merged into the destination without the "catalog" level itself: a
// file with the same name is replaced, an unrelated one is kept. The copy has to happen between
// the end of the game and the deletion of the workspace.
TEST_F(ProgramWindow, TheSmokeExportCopiesTheCatalogTreeAfterANormalExit)
{
    TempFolder destination;
    Put(destination / "articles" / "wheel.json", "{\"old\":1}");
    Put(destination / "other.txt", "kept");
    body_ = WriteCatalog;
    for (const char* word : {"--import-smoke", "--article-smoke"}) {
        ASSERT_EQ(Main({word, "--capture", "c.png", "--smoke-export", destination.Path().string()}), 0);
        EXPECT_EQ(Files::ReadAllText(destination / "articles" / "wheel.json"), "{\"new\":1}") << word;
        EXPECT_EQ(Files::ReadAllText(destination / "assets" / "ab" / "mesh.bin"), "bytes");
        EXPECT_EQ(Files::ReadAllText(destination / "other.txt"), "kept");
        EXPECT_FALSE(fs::exists(destination / "recovery"));
        EXPECT_FALSE(fs::exists(destination / "car.json"));
        // Puts the old text back, so the second word has to replace it again and cannot pass on
        // the first one's result.
        Put(destination / "articles" / "wheel.json", "{\"old\":1}");
    }
}

// A failed run may leave half a catalog, so nothing is exported even though the files were written
// before the error. The second part writes the same tree and ends normally, but its word is not
// one of the two that export.
TEST_F(ProgramWindow, TheSmokeExportCopiesNothingAfterAFailureOrForOtherScenarios)
{
    TempFolder destination;
    body_ = [](const EditorStart& start) {
        WriteCatalog(start);
        throw IoError("Import smoke timeout");
    };
    EXPECT_THROW(Main({"--import-smoke", "--capture", "c.png", "--smoke-export", destination.Path().string()}),
                 IoError);
    EXPECT_TRUE(fs::is_empty(destination.Path()));

    body_ = WriteCatalog;
    ASSERT_EQ(Main({"--navigation-smoke", "--capture", "c.png", "--smoke-export", destination.Path().string()}), 0);
    EXPECT_TRUE(fs::is_empty(destination.Path()));
}

} // namespace
} // namespace kitmoor::testing
