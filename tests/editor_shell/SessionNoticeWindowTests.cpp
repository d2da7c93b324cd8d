/*
 * Checks that a sign-in notice survives the catalog refresh that follows it in the editor window.
 * The fixture opens an unscripted editor and replaces its cloud panel and service client with ones
 * on a simulated backend, whose session store refuses writes. The test types the credentials, runs
 * frames until sign-in and refresh have both ended, and then reads the panel and the home notice.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/Guid.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace kitmoor::testing {
namespace {

using namespace std::chrono_literals;

// Only the start of the status, which continues with further text; hence the comparison by prefix.
constexpr const char* NotRemembered = "Sesión iniciada, pero no se pudo recordar. ";

// An unscripted window whose panel signs in against the simulated backend, with a key ring that
// refuses to keep the session.
class SessionNoticeWindowTest : public EditorGameTest {
protected:
    // Returns null when no window could be opened, and the test then skips itself.
    std::unique_ptr<CatalogEditorGame> Editor()
    {
        auto game = Open(false);
        if (!game) return nullptr;
        grants.Install(service);
        store->FailWrite = true;
        client = std::make_shared<NativeServiceClient>(FakeService::Settings(service->Instance),
                                                       service->Transport(), store);
        EditorContext& c = game->Context();
        // The old panel is disposed of before the new one takes its place, and the context must
        // get the same client as the panel.
        if (c.cloudPanel) c.cloudPanel->Dispose();
        c.cloudPanel = std::make_unique<NativeCloudPanel>(true, c.carModel->LocalStore().DirectoryPath(), nullptr,
                                                          client, true);
        c.serviceClient = client;
        return game;
    }

    static void Type(NativeCloudPanel& panel, std::u16string_view text)
    {
        for (char16_t c : text) panel.Text(c);
    }

    std::shared_ptr<FakeService> service = std::make_shared<FakeService>(Guid::NewGuid());
    RenewableGrants grants;
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    std::shared_ptr<NativeServiceClient> client;
};

TEST_F(SessionNoticeWindowTest, TheNoticeOfASessionNotRememberedOutlivesTheRefreshAfterSignIn)
{
    auto game = Editor();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    NativeCloudPanel& panel = *game->Context().cloudPanel;
    Frames(*game, 1);
    ASSERT_TRUE(panel.Visible());
    Type(panel, u"autora@kitmoor.test");
    // Character 9 is a tab, sent between the account and the password.
    panel.Text(9);
    Type(panel, u"clave-secreta");
    panel.Update(Confirm());
    ASSERT_TRUE(panel.SigningIn());

    // Frames until the sign-in and the refresh that follows it have both ended.
    bool refreshed = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        Frames(*game, 1);
        // Remembered across frames, because a panel that is not busy could also mean that the
        // refresh has not started yet.
        if (game->Modes().loadingMessage) refreshed = true;
        if (refreshed && !panel.Busy()) break;
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(refreshed) << panel.Status();
    ASSERT_FALSE(panel.Busy());
    Frames(*game, 2);

    EXPECT_TRUE(panel.SignedIn());
    // The refused write leaves the store empty although the panel is signed in.
    EXPECT_FALSE(store->Read());
    EXPECT_TRUE(panel.Visible());
    EXPECT_TRUE(panel.Status().starts_with(NotRemembered)) << panel.Status();
    EXPECT_FALSE(panel.LastFailed());
    // The home still learns what the refresh did.
    EXPECT_EQ(game->Notice(), "Catálogo compartido actualizado.");

    // Once the author closes the page, later refreshes run behind the catalog as before.
    panel.Update(Cancel());
    EXPECT_FALSE(panel.Visible());
    game->RefreshCatalogInPlace(std::nullopt);
    EXPECT_TRUE(panel.Busy());
    EXPECT_FALSE(panel.Visible());
}

} // namespace
} // namespace kitmoor::testing
