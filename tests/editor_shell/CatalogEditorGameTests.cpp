/*
 * Runs the editor's window and its frame loop as a whole: frame timing, leaving, captures, the
 * sign-in gate, dropped files, loss of focus and the start from the command line. Most tests open
 * a game on the fixture's folder and move it on with Frames, while those that call Run or Main
 * queue a quit event first or expect an error to end the loop. A scripted game has no cloud panel
 * and goes straight to the catalog; one that is not scripted shows the gate until there is a
 * session. Where no window can be opened, the tests that need one are skipped.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/Program.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/catalog/CalibrationStore.h"
#include "support/Errors.h"
#include "tests/calibration/CalibrationSamples.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/ManualClock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr int BodyHeight = 24;
constexpr Color GateClear{21, 17, 38, 255};

TEST_F(EditorGameTest, AScriptedRunCountsSixtyFramesASimulatedSecondWithoutPanelGateOrVerticalSync)
{
    OPEN_OR_SKIP(game, true);
    EXPECT_FALSE(game->VerticalSync());
    EXPECT_EQ(game->Context().cloudPanel, nullptr);
    EXPECT_FALSE(game->NeedsSignIn());
    // A tick is 100 nanoseconds, so a sixtieth of a second is 10,000,000 / 60 = 166,666.7 ticks,
    // rounded up.
    EXPECT_EQ(game->TargetElapsedTime(), TimeSpan::FromTicks(166'667));

    const int before = game->FrameCount();
    for (int i = 0; i < 4; ++i) {
        // Each pass moves the clock by 15 steps, and the single RunOneFrame after it has to catch
        // up on all of them: 4 × 15 = 60.
        clock_->Advance(game->TargetElapsedTime() * 15);
        game->RunOneFrame();
    }
    EXPECT_EQ(game->FrameCount() - before, 60);
}

TEST_F(EditorGameTest, ExitEndsTheTickWithoutUpdatingOrDrawingIt)
{
    OPEN_OR_SKIP(game, true);
    const int before = game->FrameCount();
    // Works as a probe: if the tick still drew, it would write this capture.
    game->Context().pendingCapture = "last";
    game->Exit();
    Frames(*game, 1);
    EXPECT_EQ(game->FrameCount(), before);
    EXPECT_FALSE(fs::exists(folder / "captures" / "editor-last.png"));
}

TEST_F(EditorGameTest, ACaptureIsWrittenBesideTheCapturePathAtTheFittedSizeAndCleared)
{
    OPEN_OR_SKIP(game, true);
    game->Context().pendingCapture = "catalog";
    Frames(*game, 1);
    const fs::path file = folder / "captures" / "editor-catalog.png";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(game->Context().pendingCapture.has_value());
    EXPECT_EQ(game->Context().surface->UiTarget()->Width(), RenderSurface::LogicalWidth);
    // The requested name is added to the file name, so no file without it appears.
    EXPECT_FALSE(fs::exists(folder / "captures" / "editor.png"));
}

TEST_F(EditorGameTest, WithoutASessionEveryFrameShowsOnlyTheGateAndADropIsDiscarded)
{
    OPEN_OR_SKIP(game, false);
    ASSERT_NE(game->Context().cloudPanel, nullptr);
    EXPECT_TRUE(game->VerticalSync());
    Frames(*game, 3);
    EXPECT_TRUE(game->NeedsSignIn());
    EXPECT_TRUE(game->Context().cloudPanel->Visible());
    // Two opposite corners and a point near the left edge: nothing of the catalog may show through
    // the gate at these places.
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{1270, 790}, std::pair{200, 400}})
        EXPECT_TRUE(Near(UiPixel(*game, x, y), GateClear, 1)) << x << ", " << y;

    // In a scripted game a single file like this one would become a pending import, so an empty
    // pendingImport here is due to the gate.
    game->FileDrop({(folder / "car.glb").string()});
    Frames(*game, 1);
    EXPECT_FALSE(game->Context().pendingImport.has_value());
}

struct DropCase {
    const char* Name;
    std::vector<std::string> Files;
    bool Pending;
};

class EditorGameDrop : public EditorGameTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(EditorGameDrop, OnlyADropOfExactlyOneFileBecomesPending)
{
    OPEN_OR_SKIP(game, true);
    game->FileDrop(GetParam().Files);
    const EditorContext& context = game->Context();
    if (GetParam().Pending) {
        // Checked before a frame runs, because the frame that tries the import also clears the
        // path.
        EXPECT_EQ(context.pendingImport, GetParam().Files.front());
        // The next frame imports it; this one does not exist.
        Frames(*game, 2);
        EXPECT_FALSE(context.pendingImport.has_value());
        EXPECT_EQ(context.carModel->Message().rfind("NO SE PUDO IMPORTAR / ", 0), 0u) << context.carModel->Message();
    } else {
        Frames(*game, 2);
        EXPECT_FALSE(context.pendingImport.has_value());
        // An empty drop gets the same message as one with two files.
        EXPECT_EQ(context.carModel->Message(), "Importá una carrocería GLB por vez.");
    }
}

// The lambda uses Name as the test's suffix, so it may hold only letters, digits and underscores
// and has to differ between cases.
INSTANTIATE_TEST_SUITE_P(Drops, EditorGameDrop,
                         ::testing::Values(DropCase{"One", {"/tmp/a.glb"}, true},
                                           DropCase{"Two", {"/tmp/a.glb", "/tmp/b.glb"}, false},
                                           DropCase{"None", {}, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorGameTest, AKeyHeldWhenTheWindowLosesTheFocusIsNotDownTheNextFrame)
{
    OPEN_OR_SKIP(game, true);
    // Where a window opens at all, it can be given the focus: not getting it is a failure.
    ASSERT_TRUE(Focus(*game)) << "the window did not get the keyboard focus";
    PushKey(*game, SDL_KEYDOWN, SDLK_a);
    Frames(*game, 3);
    ASSERT_TRUE(game->Context().keyboard.IsKeyDown(Keys::A));

    // Built by hand, so the test does not depend on a window manager moving the focus. The window
    // id has to be that of the game.
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = game->Window().Id();
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);
    Frames(*game, 1);
    EXPECT_FALSE(game->IsActive());
    // No key-up was ever pushed, so the release can come only from the loss of focus.
    EXPECT_FALSE(game->Context().keyboard.IsKeyDown(Keys::A));
}

TEST_F(EditorGameTest, ClosingAfterAnEditOfAShippedCarWritesItsRecoveryFile)
{
    OPEN_OR_SKIP(game, true);
    ASSERT_TRUE(game->Context().carModel->Change(BodyHeight, 0.25f, false));
    const fs::path recovery = Workspace() / EditorWorkspace::RecoveryFolder;
    // Iterating over a folder that does not exist throws, so a missing one counts as no files.
    const auto files = [&] {
        return fs::exists(recovery) ? std::distance(fs::directory_iterator(recovery), fs::directory_iterator()) : 0;
    };
    // The edit alone writes nothing; the file appears on closing.
    ASSERT_EQ(files(), 0);
    // Queued before Run, so the loop finds it and ends by itself.
    Push(SDL_QUIT);
    game->Run();
    EXPECT_EQ(files(), 1);
}

TEST_F(EditorGameTest, TheMigrationPreviewOnAGarageWithoutSuperMuscleEndsTheLoopWithAnError)
{
    EditorStart start = Start(false);
    start.Properties.MigrationPreview = true;
    auto game = Make(start);
    if (!game) GTEST_SKIP() << "No display to open a window on";
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { game->Run(); }),
              "MIGRATION_GPU: the catalog has no car named Super Muscle");
    // The game was not started as a scripted run, so here it is the preview that leaves out the
    // panel.
    EXPECT_EQ(game->Context().cloudPanel, nullptr);
    // The loop ran for a while before the error, so it does not come from opening the window.
    EXPECT_GE(game->FrameCount(), 20);
}

TEST_F(EditorGameTest, WithoutArgumentsTheWindowOpensOnTheDefaultWorkspaceUnderHomeAndClosingReturnsZero)
{
    ProgramTable table = Program::Table();
    std::optional<EditorStart> built;
    std::optional<fs::path> local;
    bool opened = true;
    // Takes the place of the table's own factory, so the test can keep the start that Main built
    // from no arguments, and queue the quit that ends the run.
    table.NewGame = [&](const EditorStart& start) -> std::unique_ptr<EditorGame> {
        built = start;
        auto game = Make(start);
        if (!game) {
            // Tells the error thrown here for want of a display from any other IoError, which is
            // thrown on and fails the test.
            opened = false;
            throw IoError("no display");
        }
        CatalogEditorGame* raw = game.get();
        // The path is copied out while the game still exists, since the factory hands it over and
        // the test no longer owns it. The raw pointer is used only inside this event.
        game->Exiting += [&local, raw] { local = raw->Context().carModel->LocalStore().DirectoryPath(); };
        Push(SDL_QUIT);
        return game;
    };
    int status = -1;
    try {
        status = Program::Main({}, table);
    } catch (const IoError&) {
        if (!opened) GTEST_SKIP() << "No display to open a window on";
        throw;
    }
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(built.has_value());
    EXPECT_FALSE(built->WorkspaceFolder.has_value());
    EXPECT_FALSE(built->ScriptedRun);
    ASSERT_TRUE(local.has_value());
    // Both paths are resolved before they are compared, so a symbolic link in one of them does not
    // make them look unrelated. The weak form also accepts a path whose last parts do not exist.
    const fs::path home = fs::weakly_canonical(Home());
    const fs::path store = fs::weakly_canonical(*local);
    // Reaching the end of home means all its parts begin the store's path. Whole parts are
    // compared, so a folder "home2" would not pass as lying under "home".
    EXPECT_TRUE(std::mismatch(home.begin(), home.end(), store.begin(), store.end()).first == home.end()) << store;
}

TEST(EditorGameTable, ThePreviewAndCloudWindowWordsAreBuilt)
{
    for (const char* name : {"--migration-preview", "--cloud"}) {
        const auto& words = Program::Table().WindowWords;
        const auto word = std::find_if(words.begin(), words.end(), [&](const WindowWord& w) { return w.Word == name; });
        // Stops here if the word is missing, as the lines below read through the iterator.
        ASSERT_NE(word, words.end()) << name;
        EXPECT_TRUE(word->Built) << name;
        EXPECT_FALSE(word->Scripted) << name;
    }
}

} // namespace
} // namespace kitmoor::testing
