/*
 * Runs the program's main function with a game that throws from inside its frame, and checks that
 * the same error comes out of Main once the temporary workspace is gone. The program table is the
 * way in: its NewGame is replaced by one that builds the failing game and notes the workspace
 * path. The test runs once per failing stage.
 */
#include "editor/shell/Program.h"
#include "framework/game/Game.h"
#include "framework/game/GameClock.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/ManualClock.h"
#include "tests/fixtures/TmpdirOverride.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

enum class Failing { Update, Draw };

// A real framework loop whose frame fails on its fifth update or its first draw, after writing
// into its workspace.
class FailingGame : public Game, public EditorGame {
public:
    FailingGame(const EditorStart& start, Failing failing)
        : Game(std::make_shared<ManualClock>()), workspace_(*start.WorkspaceFolder), failing_(failing)
    {
        InactiveSleepTime(TimeSpan::Zero);
    }

    void Run() override { Game::Run(); }

protected:
    void Update(const GameTime&) override
    {
        // Puts something in the workspace on each update, so the clean-up has a folder with
        // content to remove.
        fs::create_directories(workspace_ / "recovery");
        // The count moves in the Update case alone, because && stops before ++updates_ otherwise;
        // the first four updates pass and the fifth throws.
        if (failing_ == Failing::Update && ++updates_ == 5) throw IoError("Navigation smoke timeout");
    }
    void Draw(const GameTime&) override
    {
        if (failing_ == Failing::Draw) throw IoError("EDITOR_CAPTURE failed");
    }
    // Frames are drawn without a device.
    bool BeginDraw() override { return true; }
    void EndDraw() override {}

private:
    fs::path workspace_;
    Failing failing_;
    int updates_ = 0;
};

class EditorLoop : public ::testing::TestWithParam<Failing> {};

TEST_P(EditorLoop, AnErrorOfTheFrameLeavesTheLoopAndMainAfterTheCleanUp)
{
    TmpdirOverride tmp;
    ProgramTable table = Program::Table();
    for (WindowWord& word : table.WindowWords) word.Built = true;
    std::optional<fs::path> workspace;
    bool windowOpened = true;
    table.NewGame = [&](const EditorStart& start) -> std::unique_ptr<EditorGame> {
        // Noted before the game is built, since the folder itself should no longer exist when the
        // path is checked.
        workspace = start.WorkspaceFolder;
        try {
            return std::make_unique<FailingGame>(start, GetParam());
        } catch (const IoError&) {
            // Reached when the constructor throws, not when a frame does, so a missing display
            // skips the test while a frame's error is still compared. Rethrowing lets Main handle
            // the failure as usual.
            windowOpened = false;
            throw;
        }
    };
    const std::string message =
        MessageOf<IoError>([&] { Program::Main({"--navigation-smoke", "--capture", "c.png"}, table); });
    if (!windowOpened) GTEST_SKIP() << "No display to open a window on: " << message;
    EXPECT_EQ(message, GetParam() == Failing::Update ? "Navigation smoke timeout" : "EDITOR_CAPTURE failed");
    ASSERT_TRUE(workspace.has_value());
    EXPECT_FALSE(fs::exists(*workspace));
    EXPECT_EQ(tmp.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, EditorLoop, ::testing::Values(Failing::Update, Failing::Draw),
                         [](const auto& info) { return info.param == Failing::Update ? "Update" : "Draw"; });

} // namespace
} // namespace kitmoor::testing
