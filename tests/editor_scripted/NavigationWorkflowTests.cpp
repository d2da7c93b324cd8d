#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ServiceTests.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Tasks.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

using namespace std::chrono_literals;

// A gate that holds the panel's drafts listing until it opens; disposal cancels the wait. It counts
// its rounds of waiting, a clock of its own that a loaded machine slows down with everything else.
struct HeldGate {
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> rounds = std::make_shared<std::atomic<int>>(0);

    ServiceTests::DraftGate Gate() const
    {
        return [open = open, cancelled = cancelled, rounds = rounds](const CancellationToken& cancel) {
            try {
                while (!open->load()) {
                    rounds->fetch_add(1);
                    Tasks::Delay(5ms, cancel);
                }
            } catch (const OperationCanceled&) {
                cancelled->store(true);
                throw;
            }
        };
    }
};

// The navigation scenario's window with its driver counted, over a panel of the simulated backend.
class NavigationWorkflow : public EditorGameTest {
protected:
    std::unique_ptr<CatalogEditorGame> Editor()
    {
        EditorStart start = Start(true);
        start.Properties.NavigationSmoke = true;
        auto game = Make(start);
        if (!game) return nullptr;
        game->RunOneFrame();
        CatalogEditorGame* g = game.get();
        game->UseScriptedDriver([this, g] {
            ++driverCalls;
            return drive ? g->NavigationSmokeInput() : MenuInput();
        });
        return game;
    }

    std::filesystem::path Folder(CatalogEditorGame& game) const
    {
        return game.Context().carModel->LocalStore().DirectoryPath();
    }

    // Installed, past the editor's one check after a sign-in, and hidden.
    void Install(CatalogEditorGame& game, ServiceTests::DraftGate gate)
    {
        game.Context().cloudPanel = ServiceTests::AuthoringPanel(Folder(game), false, std::move(gate));
        Frames(game, 1);
        game.Context().cloudPanel->SetVisible(false);
    }

    // Frames, with real time for the panel's worker, until the condition holds; at most ten seconds.
    bool Within(CatalogEditorGame& game, const std::function<bool()>& reached)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!reached() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
            Frames(game, 1);
        }
        return reached();
    }

    // The panel's task is shown, not a hidden refresh, so the driver keeps its frames.
    void ShownBusyPanel(CatalogEditorGame& game, const HeldGate& held)
    {
        Install(game, held.Gate());
        game.RefreshCatalogInPlace(std::nullopt);
        game.Context().cloudPanel->SetVisible(true);
        ASSERT_TRUE(game.Context().cloudPanel->Busy());
    }

    int driverCalls = 0;
    bool drive = true;
};

#define EDITOR_OR_SKIP(game)                                                                                     \
    auto game = Editor();                                                                                        \
    if (!game) GTEST_SKIP() << "No display to open a window on"

class NavigationWaitingStep : public NavigationWorkflow, public ::testing::WithParamInterface<int> {};

TEST_P(NavigationWaitingStep, HoldsItsStepWhileThePanelIsBusyAndRunsOnceItIsIdle)
{
    EDITOR_OR_SKIP(game);
    const int step = GetParam();
    HeldGate held;
    drive = false;
    Frames(*game, ScriptedRun::WarmUpFrames);
    ShownBusyPanel(*game, held);
    game->Scripted().navigationStep = step;
    drive = true;
    driverCalls = 0;
    for (int i = 0; i < 10; ++i) {
        Frames(*game, 1);
        EXPECT_EQ(game->Scripted().navigationStep, step);
    }
    EXPECT_GE(driverCalls, 10) << "the driver lost its frames";

    held.open->store(true);
    ASSERT_TRUE(Within(*game, [&] { return game->Scripted().navigationStep > step; }));
    EXPECT_EQ(game->Scripted().navigationStep, step + 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, NavigationWaitingStep, ::testing::Values(59, 62, 64));

TEST_F(NavigationWorkflow, ATaskThatNeverEndsRunsIntoTheTimeOutAndDisposalStillEndsItsWait)
{
    EDITOR_OR_SKIP(game);
    HeldGate held;
    drive = false;
    Frames(*game, ScriptedRun::WarmUpFrames);
    ShownBusyPanel(*game, held);
    game->Scripted().navigationStep = 59;
    drive = true;
    // Up to the limit in one tick: updates only.
    const int limit = 3600;
    game->MaxElapsedTime(game->TargetElapsedTime() * (limit + 1));
    clock_->Advance(game->TargetElapsedTime() * (limit - game->FrameCount()));
    game->RunOneFrame();
    EXPECT_EQ(game->Scripted().navigationStep, 59);
    EXPECT_EQ(MessageOf<IoError>([&] { Frames(*game, 2); }), "Navigation smoke timeout");

    // Counted in the gate's rounds, not in seconds, so the machine's speed does not matter; the
    // smoke's own time-out, in real time, only keeps a broken wait from hanging the run.
    const auto hangs = [&, since = std::chrono::steady_clock::now()] {
        return std::chrono::steady_clock::now() - since >
               std::chrono::microseconds(game->TargetElapsedTime().Ticks / 10 * limit);
    };
    // The gate is waiting, so disposal has a wait to end.
    while (held.rounds->load() == 0 && !hangs()) std::this_thread::sleep_for(1ms);
    ASSERT_GT(held.rounds->load(), 0) << "the gate never began its wait";
    game->Context().cloudPanel->Dispose();
    // Cancellation wakes the round in progress: at most the one that began as the panel went may
    // follow.
    const int atDisposal = held.rounds->load();
    while (!held.cancelled->load() && held.rounds->load() <= atDisposal + 1 && !hangs())
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(held.cancelled->load()) << "the gate's wait outlived the panel";
    EXPECT_LE(held.rounds->load(), atDisposal + 1) << "the gate kept waiting after the panel was disposed";
}

struct LoadingCancelCase {
    const char* Name;
    MenuInput Input;
};

class NavigationLoadingCancel : public NavigationWorkflow,
                                public ::testing::WithParamInterface<LoadingCancelCase> {};

TEST_P(NavigationLoadingCancel, CancelsTheRefreshKeepsTheCatalogSaysSoAndKeepsALocalDraft)
{
    EDITOR_OR_SKIP(game);
    drive = false;
    ArticleWorkspace articles(Folder(*game), game->GarageFolder());
    articles.Create("wheel");
    articles.Edit([](NativeArticle& article) { article.Name = "Rueda sin guardar"; }, true);
    const std::string id = *articles.Current()->Id;
    const std::filesystem::path draft = ArticleStore(articles.Store().Catalog()).PathFor(id, "article-drafts");
    const std::vector<std::uint8_t> before = Files::ReadAllBytes(draft);

    Install(*game, [](const CancellationToken& cancel) { Tasks::Delay(1000ms, cancel); });
    game->RefreshCatalogInPlace(std::nullopt);
    ASSERT_TRUE(game->Context().cloudPanel->CanCancelEditorRefresh());
    game->CatalogLoadingInput(GetParam().Input);
    EXPECT_FALSE(game->Context().cloudPanel->CanCancelEditorRefresh());

    ASSERT_TRUE(Within(*game, [&] { return !game->Context().cloudPanel->Busy(); }));
    Frames(*game, 1);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->Context().cloudPanel->RefreshingEditor());
    EXPECT_NE(game->Notice().find("cancelada"), std::string::npos) << game->Notice();
    EXPECT_EQ(Files::ReadAllBytes(draft), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NavigationLoadingCancel,
    ::testing::Values(LoadingCancelCase{"Back", MenuInput::Cancelled()},
                      LoadingCancelCase{"CancelButton", ScriptedRun::Press(Rectangle{1104, 692, 150, 37})}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NavigationWorkflow, TheConflictPagesAndTheAskedRecoveryKeepTheLocalCopy)
{
    EDITOR_OR_SKIP(game);
    drive = false;
    const std::filesystem::path folder = Folder(*game);
    auto panel = ServiceTests::ConflictPreview(folder);
    const ArticleStore store(game->Context().carModel->LocalStore());
    std::optional<std::filesystem::path> draft;
    for (const NativeArticle& article : store.Load(true))
        if (article.Description.starts_with("Mi propuesta")) draft = store.PathFor(*article.Id, "article-drafts");
    ASSERT_TRUE(draft.has_value());
    const std::vector<std::uint8_t> before = Files::ReadAllBytes(*draft);

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (panel->Busy() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        panel->Poll();
    }
    ASSERT_FALSE(panel->Busy());
    // The scenario's pages: a field's detail, back, the recovery asked for, then back out.
    const auto press = [](float x, float y) { return MenuInput::PointedAt({x, y}, true, false); };
    for (const MenuInput& input : {press(800.0f, 294.0f), MenuInput::Cancelled(), press(550.0f, 746.0f),
                                   MenuInput::Cancelled(), MenuInput::Cancelled()})
        panel->Update(input);
    panel->Dispose();
    EXPECT_EQ(Files::ReadAllBytes(*draft), before);
}

} // namespace
} // namespace kitmoor::testing
