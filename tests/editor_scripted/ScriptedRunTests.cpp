/*
 * Checks how a scripted editor window picks its driver from the command line, and how the frame
 * gate, the step counters and the capture writer behave from one frame to the next. The dispatch
 * cases work on parsed flags alone and open no window. The gate cases install a lambda as the
 * driver, run frames and compare what it recorded. The capture cases set a pending name, let a
 * frame draw and then read both the disk and the standard output. The last case runs the whole
 * program with a failing driver and looks at what is left behind.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/Program.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Screen = CatalogEditorGame::ScriptedScreen;

// The drivers that take a frame of the screen: the table's, then the per-feature one behind the
// navigation driver.
std::vector<std::string> Picked(const std::vector<std::string>& arguments, Screen screen)
{
    const ScriptedCheckProperties flags = Program::ReadProperties(CommandLine(arguments));
    std::vector<std::string> names;
    // A null row means that no driver takes this screen, and the caller gets an empty list.
    const auto* row = CatalogEditorGame::PickDriver(CatalogEditorGame::ScriptedDrivers(), flags, screen);
    if (row == nullptr) return names;
    names.emplace_back(row->Name);
    // Only the navigation row hands its frame on, so the chain stops at one name for every other
    // row.
    if (row->Name != "NavigationSmokeInput") return names;
    // With no feature flag the lookup is null and the list keeps the navigation driver alone, as
    // the "Navigation" case expects.
    if (const auto* feature = CatalogEditorGame::PickDriver(CatalogEditorGame::FeatureDrivers(), flags))
        names.emplace_back(feature->Name);
    return names;
}

// Main and Dialog hold the whole expected chain for their screen, first driver first. A list with
// one empty string means a row was found whose name is empty, which differs from an empty list,
// where no row was found.
struct DispatchCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Main;
    std::vector<std::string> Dialog;
};

class ScriptedDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ScriptedDispatch, PicksTheFirstScenarioOfThePrecedence)
{
    EXPECT_EQ(Picked(GetParam().Arguments, Screen::Main), GetParam().Main);
    EXPECT_EQ(Picked(GetParam().Arguments, Screen::Dialog), GetParam().Dialog);
}

// Builds a case in which both screens expect the same chain of two. Feature("Archive",
// "--archive-smoke", "ArchiveSmokeInput") expects "NavigationSmokeInput" and then
// "ArchiveSmokeInput" on the main screen and in the dialog.
DispatchCase Feature(const char* name, const char* option, const char* driver)
{
    return {name, {option}, {"NavigationSmokeInput", driver}, {"NavigationSmokeInput", driver}};
}

// Also the dialog's expectation for the lighting, transparency, paint, cloud and article flags,
// whose own rows take the main screen only.
const std::vector<std::string> Smoke{"SmokeMenu"};
const std::vector<std::string> Navigation{"NavigationSmokeInput"};

INSTANTIATE_TEST_SUITE_P(
    Flags, ScriptedDispatch,
    ::testing::Values(
        DispatchCase{"Smoke", {"--smoke"}, Smoke, Smoke}, DispatchCase{"Import", {"--import-smoke"}, Smoke, Smoke},
        DispatchCase{"Lighting", {"--lighting-smoke"}, {"LightingSmokeInput"}, Smoke},
        DispatchCase{"Transparency", {"--transparency-smoke"}, {"TransparencySmokeInput"}, Smoke},
        DispatchCase{"Paint", {"--paint-smoke"}, {"PaintSmokeInput"}, Smoke},
        DispatchCase{"Navigation", {"--navigation-smoke"}, Navigation, Navigation},
        // The shell's update script drives the panel over the empty input.
        DispatchCase{"Cloud", {"--cloud-smoke"}, {""}, Smoke},
        DispatchCase{"Article", {"--article-smoke"}, {"ArticleSmokeInput"}, Smoke},
        Feature("ColliderFit", "--collider-fit-smoke", "ColliderFitSmokeInput"),
        Feature("ParticleTexture", "--particle-texture-smoke", "ParticleTextureSmokeInput"),
        Feature("ParticleModel", "--particle-model-smoke", "ParticleModelSmokeInput"),
        Feature("Promotions", "--promotions-smoke", "PromotionsSmokeInput"),
        // Without "--navigation-smoke" the navigation driver still hands it the frame.
        Feature("Commerce", "--commerce-smoke", "CommerceSmokeInput"),
        Feature("ArticleDrive", "--article-drive-smoke", "ArticleDriveSmokeInput"),
        Feature("Showroom", "--showroom-smoke", "ShowroomSmokeInput"),
        Feature("AudioLoop", "--audio-loop-smoke", "AudioLoopSmokeInput"),
        Feature("ExpandingEffect", "--expanding-effect-smoke", "ExpandingEffectSmokeInput"),
        Feature("ParticleLayer", "--particle-layer-smoke", "ParticleLayerSmokeInput"),
        Feature("Readiness", "--readiness-smoke", "ReadinessSmokeInput"),
        Feature("Archive", "--archive-smoke", "ArchiveSmokeInput"),
        DispatchCase{"LightingBeforePaint", {"--paint-smoke", "--lighting-smoke"}, {"LightingSmokeInput"}, Smoke},
        DispatchCase{"PaintBeforeNavigation", {"--commerce-smoke", "--paint-smoke"}, {"PaintSmokeInput"},
                     {"NavigationSmokeInput", "CommerceSmokeInput"}},
        DispatchCase{"ReadinessBeforeArchive",
                     {"--archive-smoke", "--readiness-smoke"},
                     {"NavigationSmokeInput", "ReadinessSmokeInput"},
                     {"NavigationSmokeInput", "ReadinessSmokeInput"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Parsing keeps both flags set, so lighting winning over paint is decided when the driver is
// picked. The commerce flag switches the navigation flag on as well, which is what lets the
// navigation row match in the feature cases.
TEST(ScriptedDispatch, LightingWithPaintKeepsPaintSetAndCommerceSetsNavigation)
{
    const ScriptedCheckProperties both = Program::ReadProperties(CommandLine({"--lighting-smoke", "--paint-smoke"}));
    EXPECT_TRUE(both.LightingSmoke);
    EXPECT_TRUE(both.PaintSmoke);
    EXPECT_TRUE(Program::ReadProperties(CommandLine({"--commerce-smoke"})).NavigationSmoke);
}

// A test's driver over the window: whatever the gate says on each call, and the frame it saw.
struct Call {
    int Frame;
    bool Held;
    // Lets EXPECT_EQ compare whole vectors of calls, so a missing or extra call fails as surely as
    // a wrong value.
    bool operator==(const Call&) const = default;
};

class ScriptedGateTest : public EditorGameTest {
protected:
    // Content loaded, the driver installed before the first frame.
    std::unique_ptr<CatalogEditorGame> Driven(std::function<MenuInput(CatalogEditorGame&)> driver)
    {
        auto game = Make(Start(true));
        if (!game) return nullptr;
        // The driver keeps a plain pointer because the game is handed to the caller by unique_ptr.
        // Moving that pointer does not move the game, so the address stays good.
        CatalogEditorGame* g = game.get();
        game->UseScriptedDriver([g, driver] { return driver(*g); });
        return game;
    }
};

// A macro because GTEST_SKIP returns from the function it is expanded in, which has to be the test
// itself. Locals that the driver captures by reference must be declared before it, so that they
// outlive the game. A comma in the driver outside parentheses would split the macro's argument.
#define DRIVEN_OR_SKIP(game, driver)                                                                             \
    auto game = Driven(driver);                                                                                  \
    if (!game) GTEST_SKIP() << "No display to open a window on"

// The driver sees the number of frames counted before its own call, so the first call reads 0. Of
// the 14 calls, 0 to 11 are held and 12 and 13 pass.
TEST_F(ScriptedGateTest, TheFirstTwelveCountedFramesOnlyRender)
{
    std::vector<Call> calls;
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame& g) {
        calls.push_back({g.FrameCount(), ScriptedRun::Holds(g, {"WC"})});
        return MenuInput();
    });
    Frames(*game, 14);
    std::vector<Call> expected;
    for (int frame = 0; frame < 14; ++frame) expected.push_back({frame, frame < ScriptedRun::WarmUpFrames});
    EXPECT_EQ(calls, expected);
}

TEST_F(ScriptedGateTest, APendingCaptureHoldsTheStepWhileTheFramesCount)
{
    std::vector<Call> calls;
    int step = 0;
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame& g) {
        const bool held = ScriptedRun::Holds(g, {"CW"});
        calls.push_back({g.FrameCount(), held});
        if (held) return MenuInput();
        // Consume returns the counter's value and then moves it on, so only the first call past
        // the gate asks for the capture.
        if (ScriptedRun::Consume(step) == 0) g.Context().pendingCapture = "held";
        return MenuInput();
    });
    Frames(*game, ScriptedRun::WarmUpFrames);
    // Drops the twelve warm-up calls, so the comparison below starts at frame 12.
    calls.clear();
    // Four updates before one draw: the first asks for the capture, the others wait for it.
    clock_->Advance(game->TargetElapsedTime() * 4);
    game->RunOneFrame();
    EXPECT_EQ(calls, (std::vector<Call>{{12, false}, {13, true}, {14, true}, {15, true}}));
    // The held updates count too: 12 warm-up frames and 4 updates make 16, although the step ran
    // once.
    EXPECT_EQ(game->FrameCount(), 16);
    EXPECT_EQ(step, 1);
    EXPECT_TRUE(fs::exists(folder / "captures" / "editor-held.png"));
    // The single draw wrote the file and cleared the request, which is what releases the gate for
    // frame 16 below.
    EXPECT_FALSE(game->Context().pendingCapture.has_value());

    Frames(*game, 1);
    EXPECT_EQ(calls.back(), (Call{16, false}));
    EXPECT_EQ(step, 2);
}

TEST_F(ScriptedGateTest, PastTheLimitTheRunEndsWithTheTimeOutTextAlone)
{
    constexpr int Limit = 14;
    int lastFrame = -1;
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame& g) {
        lastFrame = g.FrameCount();
        // A count equal to the limit still passes. The calls that read 0 to 14 go through, and the
        // one that reads 15 throws before its frame is counted, so the count stays at 15.
        ScriptedRun::Holds(g, {"LCW", Limit, "Navigation smoke timeout"});
        return MenuInput();
    });
    // Thirty frames are more than needed: the exception leaves the loop on the sixteenth. The text
    // must match in full, so no tag may be put before it.
    EXPECT_EQ(MessageOf<IoError>([&] { Frames(*game, 30); }), "Navigation smoke timeout");
    // Limit + 1 counted frames, then the failing one.
    EXPECT_EQ(lastFrame, Limit + 1);
    EXPECT_EQ(game->FrameCount(), Limit + 1);
}

TEST_F(ScriptedGateTest, TheLimitIsTestedInTheRowsOrder)
{
    // A pending capture tested first holds the frame before the limit can fail it.
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame& g) {
        // The letters are tested in the order they are written. With a limit of 0, the call at
        // frame 0 passes and asks for the capture, and those at 1 and 2 are already past the limit
        // but are held by the capture first.
        const bool held = ScriptedRun::Holds(g, {"CL", 0, "Late"});
        if (!held) g.Context().pendingCapture = "late";
        return MenuInput();
    });
    clock_->Advance(game->TargetElapsedTime() * 3);
    game->RunOneFrame();
    EXPECT_EQ(game->FrameCount(), 3);
    // The draw has cleared the capture by now, so the call at frame 3 reaches the limit test and
    // fails.
    EXPECT_EQ(MessageOf<IoError>([&] { Frames(*game, 1); }), "Late");
}

// For drivers that consume a step on entry, Wait puts the counter back so the next call gets the
// same step. Here step 1 waits twice: the counter goes from 1 to 2 and back to 1 each time, and
// the third visit lets it stand at 2.
TEST_F(ScriptedGateTest, AConsumePerCallWaitRunsTheSameStepOnTheNextCall)
{
    std::vector<int> steps;
    int counter = 0;
    int waits = 0;
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame& g) {
        if (ScriptedRun::Holds(g, {"W"})) return MenuInput();
        const int step = ScriptedRun::Consume(counter);
        steps.push_back(step);
        // True for the first two visits only, since waits is raised on each visit to step 1.
        if (step == 1 && waits++ < 2) return ScriptedRun::Wait(counter);
        return MenuInput();
    });
    Frames(*game, ScriptedRun::WarmUpFrames + 5);
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 1, 1, 2}));
    EXPECT_EQ(counter, 3);
}

// The other style of counting: the counter moves only through Advance, so a step that has to wait
// returns an input and has nothing to undo. The fifth call advances from 2, which leaves the
// counter at 3.
TEST_F(ScriptedGateTest, AnAdvanceOnSuccessStepThatWaitsSimplyReturns)
{
    std::vector<int> steps;
    int counter = 0;
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame& g) {
        if (ScriptedRun::Holds(g, {"W"})) return MenuInput();
        steps.push_back(counter);
        // Step 0 is done on its third call.
        if (counter > 0 || steps.size() == 3) return ScriptedRun::Advance(counter);
        return MenuInput();
    });
    Frames(*game, ScriptedRun::WarmUpFrames + 5);
    EXPECT_EQ(steps, (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(counter, 3);
}

TEST_F(ScriptedGateTest, TheChoiceDialogTakesTheDriversInput)
{
    std::optional<int> chosen;
    int calls = 0;
    DRIVEN_OR_SKIP(game, [&](CatalogEditorGame&) {
        ++calls;
        return MenuInput::Confirmed();
    });
    // The driver is called in this frame too, which is why the count is reset once the dialog is
    // open.
    game->RunOneFrame();
    game->Context().choiceDialog.Open("Elegí", "", {{"a", ""}, {"b", ""}, {"c", ""}}, 2,
                                      [&](int index) { chosen = index; });
    calls = 0;
    Frames(*game, 1);
    // One call per frame even with the dialog open: a second one would make a driver consume two
    // steps at once.
    EXPECT_EQ(calls, 1);
    // The input only confirms and points at nothing, so the answer is the index 2 that the dialog
    // was opened with.
    EXPECT_EQ(chosen, 2);
    EXPECT_FALSE(game->Context().choiceDialog.IsOpen());
}

TEST_F(EditorGameTest, AnEmptyRowGivesTheEmptyInput)
{
    EditorStart start = Start(true);
    start.Properties.LightingSmoke = true;
    auto game = Make(start);
    if (!game) GTEST_SKIP() << "No display to open a window on";
    game->RunOneFrame();
    EXPECT_EQ(game->ScriptedInput(Screen::Main), MenuInput());
    EXPECT_EQ(game->ScriptedInput(Screen::Dialog), MenuInput());
}

TEST_F(EditorGameTest, TypingReachesTheFocusedFieldOneCodePointAtATime)
{
    OPEN_OR_SKIP(game, true);
    // Typed text goes to whichever field is active, so the search has to be active before the
    // first character.
    game->Modes().searchActive = true;
    // Two bytes, four bytes (a pair of UTF-16 units) and a backspace that takes the whole last one.
    ScriptedRun::Type(*game, "a\xC3\xB1\xF0\x9F\x98\x80\b");
    EXPECT_EQ(game->Home().searchQuery, "a\xC3\xB1");
    // Typing again shows that the backspace left no half character behind to spoil the next one.
    ScriptedRun::Type(*game, "x");
    EXPECT_EQ(game->Home().searchQuery, "a\xC3\xB1x");
}

// The halves are integer divisions: 31 / 2 is 15 and 15 / 2 is 7, so the centre is (10 + 15, 20 +
// 7) = (25, 27). A click and a press aim at the same point and differ in the last flag only.
TEST(ScriptedRun, ClicksAndPressesPointAtTheIntegerCentre)
{
    const Rectangle r{10, 20, 31, 15};
    EXPECT_EQ(ScriptedRun::Centre(r), (Vector2{25.0f, 27.0f}));
    EXPECT_EQ(ScriptedRun::Click(r), MenuInput::PointedAt({25.0f, 27.0f}, true, true));
    EXPECT_EQ(ScriptedRun::Press(r), MenuInput::PointedAt({25.0f, 27.0f}, true, false));
}

TEST(ScriptedRun, ACheckThatFailsRaisesTheTaggedMessage)
{
    // MessageOf gives an empty string when nothing is thrown, which is how a passing check shows
    // here.
    EXPECT_EQ(MessageOf<IoError>([] { ScriptedRun::Check("EDITOR_GPU", true, "Search failed"); }), "");
    EXPECT_EQ(MessageOf<IoError>([] { ScriptedRun::Check("EDITOR_GPU", false, "Search failed"); }),
              "EDITOR_GPU: Search failed");
}

// ---- Captures -------------------------------------------------------------------------------------

bool PngSigned(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    // Starts as eight zero bytes, so a missing or shorter file fails the comparison instead of
    // raising an error. The binary mode above matters because the signature itself contains
    // line-end bytes.
    std::string head(8, '\0');
    stream.read(head.data(), 8);
    return head == "\x89PNG\r\n\x1a\n";
}

// The lines of the text that start with the prefix.
std::string Lines(const std::string& text, std::string_view prefix)
{
    std::istringstream stream(text);
    std::string kept;
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with(prefix)) kept += line + "\n";
    // Each kept line gets back the line end that getline removed, and the result is empty when
    // nothing matches, so callers can compare the whole text.
    return kept;
}

// Both paths are relative to the test's folder: Base is given to the editor as its capture path,
// and Written is where the capture must appear.
struct CaptureCase {
    const char* Name;
    fs::path Base;
    fs::path Written;
};

// Takes only the parameter interface, because EditorGameTest is already a test fixture and
// TestWithParam would bring in a second Test base.
class ScriptedCapture : public EditorGameTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(ScriptedCapture, IsWrittenBesideTheCapturePathAndAnnounced)
{
    EditorStart start = Start(true);
    start.CapturePath = (folder / GetParam().Base).string();
    auto game = Make(start);
    if (!game) GTEST_SKIP() << "No display to open a window on";
    // Runs before the output is captured, so anything printed while starting up stays out of the
    // exact comparison below.
    game->RunOneFrame();
    const fs::path written = folder / GetParam().Written;
    ::testing::internal::CaptureStdout();
    game->Context().pendingCapture = "catalog";
    Frames(*game, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "EDITOR_CAPTURE: " + written.string() + "\n");
    EXPECT_TRUE(PngSigned(written));
    // The written file must be the only entry in its folder, so neither a temporary file nor one
    // at the base path may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(written.parent_path()), fs::directory_iterator()), 1);
}

// The capture's name goes between the stem and the extension, and a base without an extension
// still yields a ".png" file.
INSTANTIATE_TEST_SUITE_P(Names, ScriptedCapture,
                         ::testing::Values(
                             // The folders do not exist yet.
                             CaptureCase{"Png", "run/new/editor.png", "run/new/editor-catalog.png"},
                             CaptureCase{"WithoutExtension", "run/out", "run/out-catalog.png"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorGameTest, ARepeatedCaptureNameIsOverwrittenAndAnnouncedAgain)
{
    OPEN_OR_SKIP(game, true);
    const fs::path written = folder / "captures" / "editor-catalog.png";
    ::testing::internal::CaptureStdout();
    game->Context().pendingCapture = "catalog";
    Frames(*game, 1);
    // Replaces the image with plain text, so the signature check at the end can pass only if the
    // second capture rewrote the file. The temporary stream closes at the end of the statement,
    // before the next frame draws.
    std::ofstream(written, std::ios::trunc) << "stale";
    game->Context().pendingCapture = "catalog";
    Frames(*game, 1);
    const std::string line = "EDITOR_CAPTURE: " + written.string() + "\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + line);
    EXPECT_TRUE(PngSigned(written));
}

// ---- A failing run ----------------------------------------------------------------------------------

TEST_F(EditorGameTest, AFailureAfterThreeCapturesEndsTheRunWithTheTaggedTextAndKeepsThem)
{
    // Tries a window first and drops it at once, since the run below opens its own inside
    // Program::Main, where the test could not skip.
    if (!Make(Start(true))) GTEST_SKIP() << "No display to open a window on";
    const fs::path temporary = folder / "tmp";
    fs::create_directories(temporary);
    // Points temporary files into the test's folder, so the parent of the run's workspace can be
    // checked afterwards.
    ScopedEnvironment tmpdir{"TMPDIR", temporary.c_str()};
    const fs::path captures = folder / "failing" / "editor.png";

    ProgramTable table = Program::Table();
    // The loop variable must be a reference, or the flag would be set on copies and the table
    // would reach Main unchanged.
    for (WindowWord& word : table.WindowWords) word.Built = true;
    std::optional<fs::path> workspace;
    table.NewGame = [&](const EditorStart& start) -> std::unique_ptr<EditorGame> {
        // Noted here because the folder's path is needed after Main has ended, when the game is
        // gone.
        workspace = start.WorkspaceFolder;
        auto game = std::make_unique<CatalogEditorGame>(start, clock_, garage.Garage());
        game->InactiveSleepTime(TimeSpan::Zero);
        CatalogEditorGame* g = game.get();
        // The counter lives inside the lambda, which must be mutable for Consume to change it.
        game->UseScriptedDriver([g, step = 0]() mutable {
            if (ScriptedRun::Holds(*g, {"WC"})) return MenuInput();
            const int now = ScriptedRun::Consume(step);
            // Steps 0, 1 and 2 each ask for one capture. The gate holds the following step until
            // that file is written, so all three are on disk before step 3 fails.
            if (now < 3) {
                g->Context().pendingCapture = "shot-" + std::to_string(now);
                return MenuInput();
            }
            // Throws, so the pass line and the exit below are not reached. The test relies on this
            // when it expects no "TEST_GPU_PASS" in the output.
            ScriptedRun::Check("TEST_GPU", false, "the fourth step fails");
            SuiteRun::Pass("TEST_GPU_PASS: every step");
            g->Exit();
            return MenuInput();
        });
        return game;
    };

    ::testing::internal::CaptureStdout();
    const std::string message =
        MessageOf<IoError>([&] { Program::Main({"--smoke", "--capture", captures.string()}, table); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "TEST_GPU: the fourth step fails");
    std::string announced;
    for (int i = 0; i < 3; ++i) {
        const fs::path shot = folder / "failing" / ("editor-shot-" + std::to_string(i) + ".png");
        EXPECT_TRUE(PngSigned(shot)) << shot;
        announced += "EDITOR_CAPTURE: " + shot.string() + "\n";
    }
    EXPECT_EQ(Lines(out, "EDITOR_CAPTURE: "), announced);
    EXPECT_EQ(Lines(out, "TEST_GPU_PASS"), "");
    // Stops here if the game was never created, because the next lines dereference the path.
    ASSERT_TRUE(workspace.has_value());
    EXPECT_EQ(workspace->parent_path(), temporary);
    // The workspace has to be removed even though the run ended with an exception, while the
    // captures stay.
    EXPECT_FALSE(fs::exists(*workspace));
}

} // namespace
} // namespace kitmoor::testing
