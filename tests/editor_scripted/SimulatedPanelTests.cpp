/*
 * Runs the editor against a simulated cloud panel and checks what it shows while a refresh is
 * running, after one has failed and after the panel is disposed in the middle of one. A test
 * installs the panel, asks for a refresh of one car and then runs frames, which is how a result
 * reaches the editor. The panel works off the test's thread, so the gate passed to it shares only
 * atomics with the test. Waits use the real clock and have a deadline, so a stuck refresh fails
 * the test instead of hanging it.
 */
#include "editor/checks/ServiceTests.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Errors.h"
#include "support/Tasks.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace kitmoor::testing {
namespace {

using namespace std::chrono_literals;

// The editor over a panel of the simulated backend, as the navigation scenario installs it, with a
// driver that counts its calls.
class SimulatedPanel : public EditorGameTest {
protected:
    std::unique_ptr<CatalogEditorGame> Editor()
    {
        auto game = Open(true);
        if (!game) return nullptr;
        game->UseScriptedDriver([this] {
            ++driverCalls;
            // Hands out the prepared input once and leaves an empty one, so a click lasts for a
            // single driver call.
            return std::exchange(nextInput, MenuInput());
        });
        return game;
    }

    // Call it before asking for a refresh, since it replaces the panel that does the work. The
    // gate runs inside that work and can delay it, fail it or watch for its cancellation.
    void Install(CatalogEditorGame& game, bool slow, ServiceTests::DraftGate gate = {})
    {
        game.Context().cloudPanel =
            ServiceTests::AuthoringPanel(game.Context().carModel->LocalStore().DirectoryPath(), slow, std::move(gate));
    }

    // Frames until the panel is idle again, at most ten seconds.
    bool UntilIdle(CatalogEditorGame& game)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (game.Context().cloudPanel->Busy() && std::chrono::steady_clock::now() < deadline) {
            // The simulated work takes real time, so the loop sleeps between frames instead of
            // spinning through them.
            std::this_thread::sleep_for(5ms);
            Frames(game, 1);
        }
        // One more frame after the panel turns idle lets the editor act on the result and call the
        // driver again.
        Frames(game, 1);
        return !game.Context().cloudPanel->Busy();
    }

    int driverCalls = 0;
    MenuInput nextInput;
};

#define EDITOR_OR_SKIP(game)                                                                                     \
    auto game = Editor();                                                                                        \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(SimulatedPanel, WhileASlowRefreshRunsTheCatalogStaysAndTheDriverWaits)
{
    EDITOR_OR_SKIP(game);
    Install(*game, true);
    const std::string car = game->BrowserItems().at(0);
    game->RefreshCatalogInPlace(car);
    // Forgets the calls made before the refresh, so the zero expected below covers only the busy
    // frames.
    driverCalls = 0;
    for (int i = 0; i < 5; ++i) {
        Frames(*game, 1);
        ASSERT_TRUE(game->Context().cloudPanel->Busy()) << "a second's refresh ended within five frames";
        EXPECT_TRUE(game->Modes().catalogHomeOn);
        EXPECT_FALSE(game->Context().cloudPanel->Visible());
    }
    EXPECT_EQ(driverCalls, 0);

    ASSERT_TRUE(UntilIdle(*game));
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->Context().carModel->Selection().Vehicle, car);
    EXPECT_GT(driverCalls, 0);
}

TEST_F(SimulatedPanel, AFailedOpeningKeepsItsRowAndAClickOnItRetriesTheSameCar)
{
    EDITOR_OR_SKIP(game);
    // Shared ownership keeps the flag alive for as long as the panel holds the gate, whichever of
    // the two goes first.
    auto failOnce = std::make_shared<std::atomic<bool>>(true);
    Install(*game, false, [failOnce](const CancellationToken& cancel) {
        // exchange returns the old value, so the first refresh throws and later ones go on. The
        // delay after it keeps the retry busy long enough for the check made one frame after the
        // click.
        if (failOnce->exchange(false)) throw IoError("Conexión de prueba interrumpida");
        Tasks::Delay(300ms, cancel);
    });
    const std::string car = game->BrowserItems().at(0);
    game->RefreshCatalogInPlace(car);
    ASSERT_TRUE(UntilIdle(*game));
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->FailedItemId(), car);
    EXPECT_NE(game->Notice().find("Conexión de prueba interrumpida"), std::string::npos) << game->Notice();

    // The failed car is the first item, so its row is the one to click. The input is used up by
    // the very next frame.
    nextInput = ScriptedRun::Click(*game, ControlId::FirstRow);
    Frames(*game, 1);
    ASSERT_TRUE(game->Context().cloudPanel->Busy()) << "the click did not retry";
    ASSERT_TRUE(UntilIdle(*game));
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->FailedItemId().has_value());
    EXPECT_EQ(game->Context().carModel->Selection().Vehicle, car);
}

TEST_F(SimulatedPanel, DisposingThePanelEndsAWaitingRefreshAndNothingOfItReachesTheEditor)
{
    EDITOR_OR_SKIP(game);
    auto reached = std::make_shared<std::atomic<bool>>(false);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    Install(*game, false, [reached, cancelled](const CancellationToken& cancel) {
        reached->store(true);
        try {
            Tasks::Delay(20s, cancel);
        } catch (const OperationCanceled&) {
            cancelled->store(true);
            // Passed on after being noted, so the panel's own work still ends as cancelled.
            throw;
        }
    });
    const std::string selected = game->Context().carModel->Selection().Vehicle;
    const std::string car = game->BrowserItems().at(1);
    game->RefreshCatalogInPlace(car);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reached->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // The gate must have been entered before the panel goes away. Otherwise the refresh could end
    // without reaching the wait, and the cancellation would never be seen.
    ASSERT_TRUE(reached->load());

    // Taken before Dispose, so the time Dispose itself needs counts towards the five seconds.
    const auto disposed = std::chrono::steady_clock::now();
    game->Context().cloudPanel->Dispose();
    game->Context().cloudPanel.reset();
    while (!cancelled->load() && std::chrono::steady_clock::now() < disposed + 5s) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(cancelled->load()) << "the gate's wait did not end with the panel";

    // Gives a late result the chance to arrive with no panel present. The catalog must stay open,
    // with no failed row and the old selection.
    Frames(*game, 5);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->FailedItemId().has_value());
    EXPECT_EQ(game->Context().carModel->Selection().Vehicle, selected);
}

} // namespace
} // namespace kitmoor::testing
