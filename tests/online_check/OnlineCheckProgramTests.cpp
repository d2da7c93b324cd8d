/*
 * Launches the editor's command-line online checks as child processes and judges them by exit
 * code, standard output and standard error. A test prepares the loopback backend and the settings
 * on disk first, because the child can share nothing else with the test process than files,
 * environment and sockets. The two account-side checks need only the backend. The cloud checks
 * also talk to a match server or a coordinator that lives in the test process, so that server has
 * to be listening before the launch and may only be torn down after the child has exited.
 */
#include "tests/online_check/OnlineCheckFixture.h"

#include "support/Files.h"
#include "tests/fixtures/ProgramRun.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// std::getline gives no extra empty line for a trailing newline: "a\nb\n" yields two lines. The
// exact line counts asserted below rely on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts lines that begin with the prefix, so the same text further along a line adds nothing.
std::size_t CountPrefix(const std::string& text, const std::string& prefix)
{
    std::size_t count = 0;
    for (const std::string& line : Lines(text)) count += line.starts_with(prefix) ? 1 : 0;
    return count;
}

// The editor run as a child process against the loopback doubles.
class OnlineCheckProgram : public OnlineCheckTest {
protected:
    // Every launch gets a directory of its own, run-1, run-2 and so on, so a test that launches
    // several times never reuses the files of an earlier run.
    ProgramResult Kitmoor(const std::vector<std::string>& arguments)
    {
        const fs::path run = folder.Path() / ("run-" + std::to_string(++runs_));
        fs::create_directories(run);
        return RunProgram(KITMOOR_PROGRAM, arguments, Environment(), run, 300);
    }

private:
    // GoogleTest builds a new fixture object for each test, so the numbering restarts with each
    // one.
    int runs_ = 0;
};

TEST_F(OnlineCheckProgram, AccountAndInventoryPassWithTheStoredSession)
{
    std::set<std::string> owned = FirstCarEquipment();
    // Counted although no car uses it.
    owned.insert("spare-item");
    StartBackend(owned);
    InstallSettings();

    const ProgramResult account = Kitmoor({"--matchmaking-account"});
    EXPECT_EQ(account.ExitCode, 0) << account.Err;
    // The local result named account hides the fixture member, so the stored account has to be
    // reached through this.
    EXPECT_EQ(account.Out, "MATCHMAKING_ACCOUNT: " + this->account + "\n");
    EXPECT_EQ(account.Err, "");

    const ProgramResult inventory = Kitmoor({"--online-inventory-check"});
    EXPECT_EQ(inventory.ExitCode, 0) << inventory.Err;
    // The eight selections are listed whether or not they can be played, while the equipment of
    // one car makes exactly one available.
    EXPECT_EQ(CountPrefix(inventory.Out, "INVENTORY_SELECTION: "), 8u) << inventory.Out;
    EXPECT_EQ(CountPrefix(inventory.Out, "INVENTORY_AVAILABLE: "), 1u) << inventory.Out;
    EXPECT_NE(inventory.Out.find("INVENTORY_SELECTION: 0; "), std::string::npos);
    // The total is the size of the whole set, spare item included, so it counts entitlements and
    // not the pieces of the playable car.
    EXPECT_NE(inventory.Out.find("INVENTORY_CHECK_PASS: " + std::to_string(owned.size()) +
                                 " entitled items; 1 playable cars; no allocations or inventory changes.\n"),
              std::string::npos)
        << inventory.Out;
    EXPECT_EQ(inventory.Err, "");
}

TEST_F(OnlineCheckProgram, AnAccountOwningNothingHasNoPlayableCar)
{
    // The session is valid and only the inventory is empty, so the check gets past signing in and
    // fails on the collection.
    StartBackend({});
    InstallSettings();
    const ProgramResult inventory = Kitmoor({"--online-inventory-check"});
    EXPECT_EQ(inventory.ExitCode, 1);
    const std::vector<std::string> lines = Lines(inventory.Out);
    // Exactly eight lines also proves that no INVENTORY_AVAILABLE line was printed. The selections
    // come out before the check fails, numbered from 0.
    ASSERT_EQ(lines.size(), 8u) << inventory.Out;
    for (std::size_t slot = 0; slot < lines.size(); ++slot) {
        EXPECT_TRUE(lines[slot].starts_with("INVENTORY_SELECTION: " + std::to_string(slot) + "; ")) << lines[slot];
        EXPECT_TRUE(lines[slot].ends_with("; owned=False")) << lines[slot];
    }
    EXPECT_EQ(inventory.Err, "INVENTORY_CHECK_ERROR: No hay autos con equipo completo en la colección.\n");
}

TEST_F(OnlineCheckProgram, WithoutAStoredTokenBothChecksAskToSignIn)
{
    // The false leaves no token stored, while the backend itself still runs and has the equipment,
    // so signing in is the one thing lacking.
    StartBackend(FirstCarEquipment(), false);
    // The built-in settings serve when none are installed; installed ones point at the backend.
    for (const bool installed : {false, true}) {
        if (installed) InstallSettings();
        const ProgramResult account = Kitmoor({"--matchmaking-account"});
        EXPECT_EQ(account.ExitCode, 1);
        EXPECT_EQ(account.Out, "");
        EXPECT_EQ(account.Err, "MATCHMAKING_ACCOUNT_ERROR: Iniciá sesión en Kitmoor.\n") << installed;
        const ProgramResult inventory = Kitmoor({"--online-inventory-check"});
        EXPECT_EQ(inventory.ExitCode, 1);
        EXPECT_EQ(inventory.Err, "INVENTORY_CHECK_ERROR: Iniciá sesión en Kitmoor.\n") << installed;
    }
}

TEST_F(OnlineCheckProgram, EndpointsOfTheWrongFormAreRefusedBeforeTheSettingsAreRead)
{
    // Settings that cannot be read: reading them first would fail with another message.
    fs::create_directories(NativeServiceConfig::Root());
    Files::WriteAllText(NativeServiceConfig::Root() / "connection.json", "{");
    // Each row breaks one rule. For the match endpoint: a scheme other than wss, user information,
    // a query, a bare root path, a trailing slash after the path. For the coordinator: plain http,
    // and a path beyond the root. The test starts no server, so the refusal has to come from the
    // form of the URL alone.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"--online-cloud-check", "ws://127.0.0.1:9/play"},
        {"--online-cloud-check", "wss://autora@127.0.0.1:9/play"},
        {"--online-cloud-check", "wss://127.0.0.1:9/play?room=1"},
        {"--online-cloud-check", "wss://127.0.0.1:9/"},
        {"--online-cloud-check", "wss://127.0.0.1:9/play/"},
        {"--matchmaking-cloud-check", "http://127.0.0.1:9/"},
        {"--matchmaking-cloud-check", "https://127.0.0.1:9/play"},
    };
    for (const auto& [option, url] : refused) {
        const ProgramResult result = Kitmoor({option, url});
        EXPECT_EQ(result.ExitCode, 1) << url;
        EXPECT_EQ(result.Out, "") << url;
        EXPECT_EQ(result.Err, "CLOUD_CHECK_ERROR: Indicá un endpoint seguro sin credenciales.\n") << url;
    }
    // With the URL left out, each option names the kind of address it lacks. Only that fragment is
    // looked for, so the rest of the message may change freely.
    for (const auto& [option, message] :
         std::vector<std::pair<std::string, std::string>>{{"--online-cloud-check", "Falta la URL WSS"},
                                                          {"--matchmaking-cloud-check", "Falta la URL del coordinador"}}) {
        const ProgramResult result = Kitmoor({option});
        EXPECT_EQ(result.ExitCode, 1) << option;
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
    }
}

TEST_F(OnlineCheckProgram, TheCloudCheckPlaysAMatchOnTheServer)
{
    StartBackend(FirstCarEquipment());
    InstallSettings();
    // The third argument is the clock that tests in the same process share with the server. A
    // child process cannot share it, so null is passed and the script sets a real interval between
    // snapshots.
    ScriptedMatchServer server(matchCertificate, *backend, nullptr);
    server.ChangeScript([](MatchScript& script) {
        script.Playing = 5;
        script.RealInterval = std::chrono::milliseconds(150);
    });

    const ProgramResult result = Kitmoor({"--online-cloud-check", server.Url()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    const std::vector<std::string> lines = Lines(result.Out);
    // This must be an ASSERT, since the lines below index up to lines[3] and shorter output would
    // be read out of bounds.
    ASSERT_EQ(lines.size(), 4u) << result.Out;
    EXPECT_TRUE(lines[0].starts_with("CLOUD_LOADOUT: ")) << lines[0];
    EXPECT_EQ(lines[1], "CLOUD_MATCH_STARTED: m1");
    EXPECT_EQ(lines[2], "CLOUD_RECONNECT_PASS");
    // The 8 depends on the script: a change to Playing above changes the number of snapshots
    // reported here.
    EXPECT_EQ(lines[3], "CLOUD_CHECK_PASS: authenticated WSS; published catalog; reconnect; 8 snapshots; reward=120; "
                        "participation=true");
    // The server records on its own side, so wait for both connections before reading its logs.
    // Index 1 is the resumed connection, and leaving the room has to be its last message.
    ASSERT_TRUE(server.WaitForBothConnections());
    EXPECT_FALSE(server.InputSeqs().empty());
    EXPECT_EQ(server.Received(1).back(), "room:leave");
}

TEST_F(OnlineCheckProgram, TheMatchmakingCheckEndsWithTheCoordinatorsRefusal)
{
    StartBackend(FirstCarEquipment());
    InstallSettings();
    // The certificate names the IP address because the URL below uses the address and not a host
    // name. TLS verification compares the two.
    const Certificate leaf = MakeLeaf(folder.Path(), "coordinator", "IP:127.0.0.1", authority);
    httplib::SSLServer coordinator(leaf.Cert.c_str(), leaf.Key.c_str());
    coordinator.Post("/session", [](const httplib::Request&, httplib::Response& response) {
        response.status = 403;
        response.set_content(R"({"error":"No hay partidas rápidas disponibles."})", "application/json");
    });
    // Binding comes before the thread starts, so the port picked by the system is already known
    // when the URL is built.
    const int port = coordinator.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), hence the thread. The loop after it waits until the
    // server is running, so the child cannot connect too early and stop() finds a server to stop.
    std::thread serving([&] { coordinator.listen_after_bind(); });
    while (!coordinator.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const ProgramResult result = Kitmoor({"--matchmaking-cloud-check", "https://127.0.0.1:" + std::to_string(port) + "/"});
    // stop() makes the listening call return, and the thread must be joined before it goes out of
    // scope, or its destructor would terminate the test program.
    coordinator.stop();
    serving.join();
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Out.starts_with("CLOUD_LOADOUT: ")) << result.Out;
    EXPECT_GE(CountPrefix(result.Out, "MATCHMAKING_STATUS: "), 1u) << result.Out;
    // The refusal's error text reaches standard error unchanged behind the check's own prefix, and
    // only after the loadout and status lines went to standard output.
    EXPECT_EQ(result.Err, "CLOUD_CHECK_ERROR: No hay partidas rápidas disponibles.\n") << result.Out;
}

} // namespace
} // namespace kitmoor::testing
