/*
 * Runs the editor's scripted smoke scenarios and checks what they print, capture and leave behind.
 * Dispatch, warm-up and time-out tests build a game with Scenario and step it on the fixture's
 * clock, finding captures under "captures". Whole-run tests call Main, which goes through
 * Program::Main with its own game factory and hands back the error text, the printed output and
 * the workspace path, with captures under "run". Failure tests give Main a hook that swaps the
 * driver for one that alters the game just before a chosen step, then check which error stopped
 * the run and how far it had got.
 */
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/Program.h"
#include "framework/graphics/ImageCodec.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using DriverMember = MenuInput (CatalogEditorGame::*)();

// The properties the entry sets for the options: every per-feature option also sets navigation.
EditorStart StartWithOptions(EditorStart start, const std::vector<std::string>& options)
{
    // Replaces the whole Properties value, so anything set in it earlier is lost. The caller's
    // start stays as it was, because the parameter is a copy.
    start.Properties = Program::ReadProperties(CommandLine(options));
    return start;
}

std::vector<std::string> PrintedPassLines(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> lines;
    // The marker may stand anywhere in a line, and matches keep their printed order.
    // "CATALOG_RETRY_PASS: ..." is kept, while a line such as "EDITOR_CAPTURE: ..." is dropped.
    for (std::string line; std::getline(stream, line);)
        if (line.find("_PASS: ") != std::string::npos) lines.push_back(line);
    return lines;
}

class NavigationSmoke : public EditorGameTest {
protected:
    // Null means no window could be opened, which callers turn into a skip. Otherwise the opening
    // frame has already run, so FrameCount starts at 1 in the tests and their frame arithmetic
    // depends on that.
    std::unique_ptr<CatalogEditorGame> Scenario(const std::vector<std::string>& options)
    {
        auto game = Make(StartWithOptions(Start(true), options));
        if (game) game->RunOneFrame();
        return game;
    }

    // Frames 0 to count - 1 in one tick: updates only, no draw between them.
    void OneTick(CatalogEditorGame& game, int count)
    {
        // The cap has to rise before the clock moves, or a long jump would be cut short and
        // updates lost. For a count of 3599 the cap becomes 3600 frame times and the clock
        // advances 3599, which leaves one frame time to spare. The raised cap stays in force for
        // the game's later frames.
        game.MaxElapsedTime(game.TargetElapsedTime() * (count + 1));
        clock_->Advance(game.TargetElapsedTime() * count);
        game.RunOneFrame();
    }

    // The whole run through the entry, in a temporary folder of the test's; hook sees each game
    // before its loop starts. The shipped garage has an article of every kind to build on.
    struct Run {
        // Empty when Program::Main returned; otherwise the text of the IoError that ended the run.
        // Workspace likewise stays empty if the game factory was never called, so tests assert it
        // has a value before using the path.
        std::optional<std::string> Failure;
        std::string Out;
        std::optional<fs::path> Workspace;
    };
    Run Main(const std::string& option, const std::function<void(CatalogEditorGame&)>& hook = {})
    {
        const fs::path temporary = folder / "tmp";
        fs::create_directories(temporary);
        // Has to outlive the Program::Main call below, since the variable is only redirected while
        // this object is in scope. The folder it names is created first.
        ScopedEnvironment tmpdir{"TMPDIR", temporary.c_str()};
        ProgramTable table = Program::Table();
        Run run;
        // Stands in for the entry's own factory so that the game runs on the fixture's clock and
        // never sleeps when its window is inactive. The workspace path is noted before the game is
        // built, so it is known even if the run fails later. Capturing by reference is fine here
        // because table, run and hook all last until Main returns.
        table.NewGame = [&](const EditorStart& start) -> std::unique_ptr<EditorGame> {
            run.Workspace = start.WorkspaceFolder;
            auto game = std::make_unique<CatalogEditorGame>(start, clock_);
            game->InactiveSleepTime(TimeSpan::Zero);
            if (hook) hook(*game);
            return game;
        };
        ::testing::internal::CaptureStdout();
        // Only an IoError is turned into a result. The exit code is checked only if the call
        // returns, so a failing run reports its error text and not a wrong code as well.
        try {
            EXPECT_EQ(Program::Main({option, "--capture", (folder / "run" / "editor.png").string()}, table), 0);
        } catch (const IoError& error) {
            run.Failure = error.what();
        }
        // Reached after success and after an IoError alike, which ends the capture and keeps the
        // lines printed before a failure.
        run.Out = ::testing::internal::GetCapturedStdout();
        return run;
    }

    // Matches the --capture path given in Main: the capture's name goes between "editor" and the
    // extension, so "login" becomes run/editor-login.png.
    fs::path Capture(const std::string& name) const { return folder / "run" / ("editor-" + name + ".png"); }
};

// Declares the game in the test's own scope, so it can't be wrapped in a block, and GTEST_SKIP
// returns from the enclosing function, so it belongs directly in a test body. The variadic
// parameter lets a braced option list contain commas, which the preprocessor would otherwise split
// into separate arguments.
#define NAVIGATION_SCENARIO_OR_SKIP(game, ...)                                                                             \
    auto game = Scenario(__VA_ARGS__);                                                                           \
    if (!game) GTEST_SKIP() << "No display to open a window on"

// ---- Dispatch and gate -------------------------------------------------------------------------------

struct FeatureDispatchCase {
    const char* Name;
    std::vector<std::string> Options;
    // Points to the step counter that must move; Idle lists the counters that must still be 0.
    // Member pointers let one test body read different counters of ScriptedState.
    int ScriptedState::*Runs;
    std::vector<int ScriptedState::*> Idle;
};

class NavigationDispatch : public NavigationSmoke, public ::testing::WithParamInterface<FeatureDispatchCase> {};

TEST_P(NavigationDispatch, OnlyTheFirstFlaggedDriverTakesTheFrame)
{
    NAVIGATION_SCENARIO_OR_SKIP(game, GetParam().Options);
    // The opening frame already counted 0, so these frames reach one past the warm-up and the
    // chosen driver gets its turn to step.
    Frames(*game, ScriptedRun::WarmUpFrames + 1);
    EXPECT_GT(game->Scripted().*GetParam().Runs, 0);
    for (int ScriptedState::*idle : GetParam().Idle) EXPECT_EQ(game->Scripted().*idle, 0);
}

// The first case gives the archive option before the collider one and still expects the collider
// driver to run, so the order on the command line doesn't decide. The other two cases show that
// each flag alone starts its own driver.
INSTANTIATE_TEST_SUITE_P(
    Flags, NavigationDispatch,
    ::testing::Values(FeatureDispatchCase{"ColliderBeforeArchive",
                                   {"--archive-smoke", "--collider-fit-smoke"},
                                   &ScriptedState::colliderStep,
                                   {&ScriptedState::archiveStep, &ScriptedState::navigationStep}},
                      FeatureDispatchCase{"ArchiveAlone",
                                   {"--archive-smoke"},
                                   &ScriptedState::archiveStep,
                                   {&ScriptedState::navigationStep, &ScriptedState::colliderStep}},
                      FeatureDispatchCase{"NavigationAlone",
                                   {"--navigation-smoke"},
                                   &ScriptedState::navigationStep,
                                   {&ScriptedState::archiveStep, &ScriptedState::colliderStep}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NavigationSmoke, TheFirstStepWaitsForTheTwelfthCountedFrameAndAPendingCapture)
{
    NAVIGATION_SCENARIO_OR_SKIP(game, {"--navigation-smoke"});
    // The opening frame counted 0.
    Frames(*game, ScriptedRun::WarmUpFrames - 1);
    EXPECT_EQ(game->FrameCount(), ScriptedRun::WarmUpFrames);
    EXPECT_EQ(game->Scripted().navigationStep, 0);
    // Frames 12 to 14 in one tick, a capture pending from before: held until it is drawn.
    game->Context().pendingCapture = "held";
    // Three updates run before the one draw that ends the tick. The pending capture blocks the
    // driver in all three, although the warm-up is over, and the draw then writes editor-held.png,
    // so the next frame is free to take step 1.
    clock_->Advance(game->TargetElapsedTime() * 3);
    game->RunOneFrame();
    EXPECT_EQ(game->Scripted().navigationStep, 0);
    EXPECT_TRUE(fs::exists(folder / "captures" / "editor-held.png"));
    Frames(*game, 1);
    EXPECT_EQ(game->Scripted().navigationStep, 1);
    EXPECT_TRUE(fs::exists(folder / "captures" / "editor-login.png"));
}

struct DriverTimeoutCase {
    const char* Name;
    std::string Option;
    DriverMember Run;
    int Limit;
    const char* Message;
};

class NavigationTimeout : public NavigationSmoke, public ::testing::WithParamInterface<DriverTimeoutCase> {};

// Shows that the limit itself is still allowed and only the frame after it fails. With a limit of
// 3600 the driver idles through frame 3599, takes its first step in frame 3600 and throws in frame
// 3601. The idle wrapper matters because the real driver would otherwise work through its scenario
// on the way there.
TEST_P(NavigationTimeout, PastItsLimitADriverFailsWithItsTimeOutTextAlone)
{
    const DriverTimeoutCase& c = GetParam();
    NAVIGATION_SCENARIO_OR_SKIP(game, {c.Option});
    // The driver is stored inside the game, so it holds a plain pointer and not a share in the
    // game's ownership. The case is copied into it.
    CatalogEditorGame* g = game.get();
    // The driver's own gate from the frame of its limit on; its first step runs there.
    game->UseScriptedDriver([g, c] { return g->FrameCount() < c.Limit ? MenuInput() : (g->*c.Run)(); });
    OneTick(*game, c.Limit - game->FrameCount());
    ASSERT_EQ(game->FrameCount(), c.Limit);
    Frames(*game, 1);
    EXPECT_EQ(MessageOf<IoError>([&] { Frames(*game, 1); }), c.Message);
    // The failing frame isn't counted: the count went up once for the frame at the limit and stays
    // there when the next one throws.
    EXPECT_EQ(game->FrameCount(), c.Limit + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, NavigationTimeout,
    ::testing::Values(DriverTimeoutCase{"Navigation", "--navigation-smoke", &CatalogEditorGame::NavigationSmokeInput, 3600,
                                  "Navigation smoke timeout"},
                      DriverTimeoutCase{"Archive", "--archive-smoke", &CatalogEditorGame::ArchiveSmokeInput, 2000,
                                  "Archive smoke timeout"},
                      DriverTimeoutCase{"ColliderFit", "--collider-fit-smoke", &CatalogEditorGame::ColliderFitSmokeInput,
                                  1800, "Collider smoke timeout"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Whole runs through the entry ------------------------------------------------------------------------

struct ScenarioPassCase {
    const char* Name;
    // Compared as a whole list, so an extra, missing or reordered pass line fails the case.
    // Captures is weaker: each name listed must exist, but others may be written too.
    std::string Option;
    // In their order.
    std::vector<std::string> Lines;
    std::vector<std::string> Captures;
};

class NavigationPass : public NavigationSmoke, public ::testing::WithParamInterface<ScenarioPassCase> {};

TEST_P(NavigationPass, EndsWithItsWholePassLineAndItsCapturesAndLeavesNoWorkspace)
{
    // Only probes for a display. The probe game is destroyed at the end of this condition, before
    // the real run builds its own.
    if (!Make(Start(true))) GTEST_SKIP() << "No display to open a window on";
    const Run run = Main(GetParam().Option);
    // The streamed text is evaluated only when the check fails, which is just when Failure holds a
    // value, so the dereference never meets an empty optional.
    EXPECT_FALSE(run.Failure.has_value()) << *run.Failure;
    EXPECT_EQ(PrintedPassLines(run.Out), GetParam().Lines) << run.Out;
    for (const std::string& name : GetParam().Captures) EXPECT_TRUE(fs::exists(Capture(name))) << name;
    ASSERT_TRUE(run.Workspace.has_value());
    EXPECT_FALSE(fs::exists(*run.Workspace));
}

// Neighbouring string literals join into one expected line, and only a comma starts the next.
// Dropping a comma would merge two pass lines into one that is never printed.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, NavigationPass,
    ::testing::Values(
        ScenarioPassCase{"Navigation",
                 "--navigation-smoke",
                 {"NAVIGATION_GPU_PASS: library and all category routes; full-name tabs, paint/rarity selectors, "
                  "explicit choice, cancel and editable-field modal. Temporary workspace; no account or publication "
                  "created.",
                  "SHARED_AUTHORING_UI_PASS: account actions and backed-up discard confirmation rendered; simulated "
                  "session only.",
                  "STUDIO_UX_PASS: category shortcuts, vehicle navigation, persistent header and camera hit regions.",
                  "ARTICLE_UX_PASS: category, query, filter, order and page survive article editing.",
                  "CATALOG_OPEN_PASS: slow shared refresh stays in catalog, then opens vehicle without account "
                  "navigation.",
                  "CATALOG_RETRY_PASS: failed opening leaves row error; clicking retry opens the same vehicle.",
                  "COMPARISON_UI_PASS: thumbnails, paging, search, empty state, side-by-side separation, overlay, "
                  "toolbar hit regions, cancel/hide and unchanged calibration.",
                  "INTERIOR_UI_PASS: add, numeric edit, duplicate, mirror, scene render and persisted calibration in "
                  "temporary workspace.",
                  "TRANSPARENCY_GPU_PASS: nearest surface at 20/70/100%, both camera sides, triangle/material orders, "
                  "visible interior and foreground occlusion.",
                  "INTERIOR_UX_PASS: grouped fields, clipped scrolling list, camera isolation, fine steps, invalid "
                  "input, palette, visibility, focus, keyboard, undo, save/reload and viewer restoration.",
                  "PUBLICATION_GPU_PASS: changed items, actionable problems and explicit confirmation rendered with "
                  "simulated backend; no real publication.",
                  "CONFLICT_GPU_PASS: comparison, field detail and safe recovery confirmation rendered; no real service.",
                  "CATALOG_FILTER_GPU_PASS: explicit choices, category/query counts, text isolation, cancel, stable "
                  "price order, unpriced-last, empty state and clear filters; temporary workspace.",
                  "WORKFLOW_GPU_PASS: car/article/interior/equipment histories, preset picker, numeric buttons/help "
                  "and inline save error; no real publication.",
                  "CATALOG_TRANSFER_GPU_PASS: full refresh progress, cancel button, Esc, preserved catalog and "
                  "actionable retry."},
                 {"login", "library", "edit-description", "shared-account", "opening-error", "compare-cards",
                  "compare-beside", "interiors-overview", "interiors-many", "interiors-opacity-70-reverse",
                  "publication-problems", "conflict-confirm", "catalog-price-results", "workflow-numeric-help",
                  "catalog-sync-cancelled"}},
        ScenarioPassCase{"Readiness",
                 "--readiness-smoke",
                 {"READINESS_GPU_PASS: all editors, issue pagination, exact correction route, explicit review, save, "
                  "live edit, undo and modal isolation."},
                 {"readiness-complete", "readiness-pack", "readiness-interiors", "readiness-from-publication"}},
        ScenarioPassCase{"Archive",
                 "--archive-smoke",
                 {"ARCHIVE_GPU_PASS: cars and all nine article editors, confirmation, cancel, return to catalog, empty "
                  "editor, preserved draft/asset recovery and dependency blocking. Temporary catalog only."},
                 {"archive-blocked", "archive-article-pack"}},
        ScenarioPassCase{"ColliderFit",
                 "--collider-fit-smoke",
                 {"COLLIDER_FIT_GPU_PASS: collider fit and both axle ground buttons; keyboard/controller confirm, mouse, "
                  "constrained slider, preview, undo and folding/clip. Temporary workspace only."},
                 {"collider-fitted", "rear-grounded"}},
        // The held sign-in must not keep the process from ending.
        ScenarioPassCase{"Cloud",
                 "--cloud-smoke",
                 {"NATIVE_CLOUD_UI_PASS: blocked login and animated spinner rendered against a delayed simulated "
                  "service; no real network request or publication."},
                 {"cloud", "cloud-spinner"}}),
    [](const auto& info) { return std::string(info.param.Name); });

std::vector<Color> CapturedPixels(const fs::path& file)
{
    const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(file), 4096);
    std::vector<Color> pixels;
    // Takes four bytes per pixel and stops before an incomplete group: 8 bytes give pixels at
    // offsets 0 and 4, and an empty image gives an empty list.
    for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
        pixels.emplace_back(image.Rgba[i], image.Rgba[i + 1], image.Rgba[i + 2], image.Rgba[i + 3]);
    return pixels;
}

TEST_F(NavigationSmoke, TheCloudSpinnerTurnsBetweenItsTwoCaptures)
{
    if (!Make(Start(true))) GTEST_SKIP() << "No display to open a window on";
    const Run run = Main("--cloud-smoke");
    ASSERT_FALSE(run.Failure.has_value()) << *run.Failure;
    const std::vector<Color> first = CapturedPixels(Capture("cloud"));
    const std::vector<Color> second = CapturedPixels(Capture("cloud-spinner"));
    // Size and emptiness are settled first, so that the count below compares pixel with pixel and
    // means that the picture itself differs.
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    EXPECT_GT(Changed(first, second), 0);
}

// Runs the navigation driver, first doing what the test changes before the step.
void ChangeBeforeNavigationStep(CatalogEditorGame& game, int step, std::function<void(CatalogEditorGame&)> change)
{
    CatalogEditorGame* g = &game;
    // The closure is mutable because it carries its own done flag, which makes the change happen
    // once even if the driver stays on the step for several frames. The change waits while Holds
    // is true for "CW", and it runs in the same call as the step, so no frame passes between the
    // two.
    game.UseScriptedDriver([g, step, change, done = false]() mutable {
        if (!done && g->Scripted().navigationStep == step && !ScriptedRun::Holds(*g, {"CW"})) {
            done = true;
            change(*g);
        }
        return g->NavigationSmokeInput();
    });
}

TEST_F(NavigationSmoke, ANinthWheelFailsTheCategoryCountsAndKeepsTheEarlierCaptures)
{
    if (!Make(Start(true))) GTEST_SKIP() << "No display to open a window on";
    const Run run = Main("--navigation-smoke", [](CatalogEditorGame& game) {
        ChangeBeforeNavigationStep(game, 4, [](CatalogEditorGame& g) {
            ArticleWorkspace(g.Context().carModel->LocalStore().DirectoryPath()).Create("wheel");
            g.RefreshBrowser();
        });
    });
    // An empty Failure compares unequal to the text, so a run that ended without an error fails
    // here as well.
    EXPECT_EQ(run.Failure, "NAVIGATION_GPU: category counts incorrect");
    for (const char* name : {"login", "register", "vehicles"}) EXPECT_TRUE(fs::exists(Capture(name))) << name;
    // The count check stops the step before its capture, so the pictures of earlier steps exist
    // and this one doesn't.
    EXPECT_FALSE(fs::exists(Capture("categories")));
    EXPECT_EQ(run.Out.find("NAVIGATION_GPU_PASS"), std::string::npos);
    ASSERT_TRUE(run.Workspace.has_value());
    EXPECT_FALSE(fs::exists(*run.Workspace));
}

TEST_F(NavigationSmoke, AnEmptiedListBeforeTheCardStepFailsNamingTheMissingCard)
{
    if (!Make(Start(true))) GTEST_SKIP() << "No display to open a window on";
    const Run run = Main("--navigation-smoke", [](CatalogEditorGame& game) {
        // The query empties the list that the step takes its card from, and the count of 0 in the
        // expected message comes from that.
        ChangeBeforeNavigationStep(game, 7, [](CatalogEditorGame& g) { g.Home().searchQuery = "nothing-matches-this"; });
    });
    EXPECT_EQ(run.Failure, "NAVIGATION_GPU: first card of the second page missing: BrowserItems holds 0");
    ASSERT_TRUE(run.Workspace.has_value());
    EXPECT_FALSE(fs::exists(*run.Workspace));
}

TEST_F(NavigationSmoke, ALostFailedOpeningFailsTheRetryCheckAndKeepsTheEarlierLines)
{
    if (!Make(Start(true))) GTEST_SKIP() << "No display to open a window on";
    // A new refresh of the whole catalog forgets the failed opening, and it runs while the step checks.
    const Run run = Main("--navigation-smoke", [](CatalogEditorGame& game) {
        ChangeBeforeNavigationStep(game, 31, [](CatalogEditorGame& g) { g.RefreshCatalogInPlace(std::nullopt); });
    });
    EXPECT_EQ(run.Failure, "NAVIGATION_GPU: opening error left catalog or lost retry");
    const std::vector<std::string> lines = PrintedPassLines(run.Out);
    ASSERT_FALSE(lines.empty());
    // The last pass line marks how far the run got: opening had passed, and the retry line that
    // follows it in a full run was never printed. The two capture checks below place the stop at
    // the same point.
    EXPECT_TRUE(lines.back().starts_with("CATALOG_OPEN_PASS: ")) << run.Out;
    EXPECT_TRUE(fs::exists(Capture("opening-item")));
    EXPECT_FALSE(fs::exists(Capture("opening-error")));
    ASSERT_TRUE(run.Workspace.has_value());
    EXPECT_FALSE(fs::exists(*run.Workspace));
}

} // namespace
} // namespace kitmoor::testing
