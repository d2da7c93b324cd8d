#include "platform/SecretServiceSessionStore.h"
#include "services/CurlHttpTransport.h"
#include "services/NativeServiceClient.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/FileLock.h"
#include "support/Files.h"
#include "tests/cloud/ReleaseManifestFixture.h"
#include "tests/devbackend/server/DevState.h"
#include "tests/devbackend/tests/DevBackendProcess.h"
#include "tests/fixtures/ProgramRun.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Email = "autora@example.com";
constexpr const char* Password = "piedra-luna-42";
// A bound on every run, never a pace: each normally takes a few seconds.
constexpr int Patience = 120;

using Environment = std::map<std::string, std::optional<std::string>>;

// A program left running beside the test. timeout(1) passes a SIGTERM on to the program's process
// group, so the script and its editor end with it; the backend the script started then stops, as
// no run holds runs.lock any more.
class BackgroundRun {
public:
    BackgroundRun(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment,
                  fs::path log)
        : log_(std::move(log))
    {
        pid_ = StartProgram(program, arguments, environment, log_, std::nullopt, Patience);
    }

    ~BackgroundRun()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Polls the output until it holds the text or the program ended; whether it holds it.
    bool WaitFor(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Patience);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Output().find(text) != std::string::npos) return true;
            if (Ended()) return Output().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Its exit status once it ended; 124 when timeout(1) ended it.
    int Wait()
    {
        if (pid_ <= 0) return exit_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_;
    }

    std::string Output() const { return fs::exists(log_) ? Files::ReadAllText(log_) : std::string(); }

private:
    bool Ended()
    {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    fs::path log_;
    pid_t pid_ = -1;
    int exit_ = -1;
};

// Whether the lock of the file is free, waited for while a backend still ends: it ends on its own
// once no run uses it.
bool FreedInTime(const fs::path& lock)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Patience);
    for (;;) {
        try {
            FileLock probe(lock, FileLock::Mode::Fail);
            return true;
        } catch (const FileBusyError&) {
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The names of the processes with a descriptor open on the file.
std::vector<std::string> Holders(const fs::path& file)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        std::error_code unreadable;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            if (fs::read_symlink(fd.path(), gone) != file) continue;
            std::string name = Files::ReadAllText(process.path() / "comm");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            names.push_back(name);
            break;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The processes the process started that still run, with their names.
std::vector<std::pair<pid_t, std::string>> Children(pid_t parent)
{
    std::vector<std::pair<pid_t, std::string>> children;
    const std::string id = std::to_string(parent);
    const fs::path list = fs::path("/proc") / id / "task" / id / "children";
    std::error_code gone;
    if (!fs::exists(list, gone)) return children;
    std::istringstream pids(Files::ReadAllText(list));
    for (pid_t child = 0; pids >> child;) {
        std::string name = Files::ReadAllText(fs::path("/proc") / std::to_string(child) / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        children.emplace_back(child, name);
    }
    return children;
}

// Whether the process has ended (or is only a zombie), waited for until the patience runs out.
bool EndedInTime(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Patience);
    for (;;) {
        std::string stat;
        try {
            stat = Files::ReadAllText(fs::path("/proc") / std::to_string(pid) / "stat");
        } catch (const std::exception&) {
            return true;
        }
        const std::size_t end = stat.rfind(')');
        if (stat.empty() || (end != std::string::npos && stat.compare(end, 3, ") Z") == 0)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// scripts/run.sh in a checkout of its own: the script itself and the setup, the build this test
// belongs to (its editor and backend folders), and the build step with its lock, recording what it
// was asked to build before a cmake that only waits, since the binaries are the ones under test. The checkout's backend has a port
// of its own; the default port is served meanwhile by a backend of another folder where it is
// free, as when the author has an editor open through scripts/run.sh.
class RunScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "No session bus for the key ring (DBUS_SESSION_BUS_ADDRESS unset).";
        const fs::path source = KITMOOR_SOURCE_DIR;
        fs::create_directories(root / "scripts");
        for (const char* script : {"run.sh", "setup.sh", "packages.txt"})
            fs::create_symlink(source / "scripts" / script, root / "scripts" / script);
        fs::create_symlink(source / "scripts" / "build.sh", root / "scripts" / "build-real.sh");
        Files::WriteAllText(root / "scripts" / "build.sh",
                            "#!/bin/sh\n"
                            "here=\"$(dirname \"$0\")/..\"\n"
                            "echo \"$@\" >> \"$here/built.txt\"\n"
                            "PATH=\"$here/fake-bin:$PATH\" CCACHE_DIR=\"$here/ccache\" exec \"$here/scripts/build-real.sh\" \"$@\"\n");
        fs::permissions(root / "scripts" / "build.sh", fs::perms::owner_all);
        // Its configure and build take a moment, as ones with nothing to do do, and it says when two
        // builds of the folder ran at once.
        fs::create_directory(root / "fake-bin");
        Files::WriteAllText(root / "fake-bin" / "cmake",
                            "#!/bin/sh\n"
                            "here=\"$(dirname \"$0\")/..\"\n"
                            "if [ \"$1\" = --build ]; then\n"
                            "    sleep 0.15; rmdir \"$here/building\" 2>/dev/null || true\n"
                            "else\n"
                            "    mkdir \"$here/building\" 2>/dev/null || echo 'two builds at once' >> \"$here/built.txt\"\n"
                            "    sleep 0.15\n"
                            "fi\n");
        fs::permissions(root / "fake-bin" / "cmake", fs::perms::owner_all);
        fs::create_directories(root / "build" / "dev" / "tests");
        fs::create_directory_symlink(fs::path(KITMOOR_PROGRAM).parent_path(), root / "build" / "dev" / "editor");
        fs::create_directory_symlink(fs::path(KITMOOR_DEVBACKEND).parent_path(),
                                     root / "build" / "dev" / "tests" / "devbackend");
        DevState{State(), FreePortPair()};
        if (Free(DevState::DefaultPort) && Free(DevState::DefaultPort + 1)) {
            occupant = std::make_unique<DevBackendProcess>(temp / "other-checkout", temp / "other-logs");
            // Taken meanwhile by another process is as good.
            occupant->Start(DevState::DefaultPort);
        }
    }

    void TearDown() override
    {
        EXPECT_TRUE(FreedInTime(State() / "server.lock")) << "the checkout's backend did not stop";
        if (occupant && occupant->Pid() > 0) {
            // Its log holds its line and nothing else: no run sent it a request.
            const std::string output = occupant->Output();
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
            EXPECT_EQ(occupant->Stop(), 0) << occupant->Output();
        }
        if (!keyRing) return;
        try {
            keyRing->Delete();
        } catch (const IoError&) {
        }
    }

    fs::path State() const { return root / "build" / "dev" / "devbackend"; }

    NativeServiceConfig Settings() const
    {
        return NativeServiceConfig::Parse(Files::ReadAllText(State() / "connection.json"));
    }

    std::unique_ptr<NativeServiceClient> Client(std::shared_ptr<ISessionStore> store) const
    {
        CurlHttpTransport::Options options;
        options.CaFile = State() / "tls" / "ca.crt";
        return std::make_unique<NativeServiceClient>(Settings(), std::make_shared<CurlHttpTransport>(options),
                                                     std::move(store));
    }

    // As a new author's terminal has it: no connection of the author's own, no trust file.
    Environment Terminal() const
    {
        return {{"HOME", (temp / "home").string()}, {"XDG_CONFIG_HOME", std::nullopt}, {"SSL_CERT_FILE", std::nullopt},
                {"ALSOFT_DRIVERS", "null"}};
    }

    ProgramResult Run(const std::vector<std::string>& arguments)
    {
        return RunProgram(root / "scripts" / "run.sh", arguments, Terminal(), temp.Path(), Patience);
    }

    // An author who signed in to the editor with "remember me" on an earlier run; the account's id.
    std::string RememberedAuthor()
    {
        DevBackendProcess first(State(), temp / "logs");
        EXPECT_TRUE(first.Start()) << first.Output();
        keyRing = std::make_shared<SecretServiceSessionStore>(
            SecretServiceSessionStore::ForEditor(Settings().SessionAccount()));
        auto editor = Client(keyRing);
        editor->Register(Email, Password);
        editor->SignIn(Email, Password, true);
        EXPECT_TRUE(keyRing->Read());
        return editor->UserId().value_or("");
    }

    TempFolder temp;
    fs::path root = temp / "checkout";
    std::shared_ptr<SecretServiceSessionStore> keyRing;
    std::unique_ptr<DevBackendProcess> occupant;
};

// The README's lines from a second terminal while the editor that run.sh started is open: the
// publication and the live check renew the session the editor remembered, the download needs
// none, and the editor is still signed in at its next request.
TEST_F(RunScript, CommandsBesideTheOpenEditorUseItsBackendAndKeepItSignedIn)
{
    // On a port of its own that the folder keeps for run.sh.
    const std::string account = RememberedAuthor();
    ASSERT_FALSE(HasFailure());
    const fs::path catalog = temp / "catalog";
    {
        const LocalCatalogStore store{catalog};
        LocalVehicle car = PublishableCar("local-coupe", store.Put("mesh of local-coupe", ".mesh"),
                                          {store.Put("paint of local-coupe", ".png")});
        car.Name = "Coupé local";
        car.Thumbnail.reset();
        store.Save(car, Png);
    }

    const fs::path close = temp / "close-editor";
    BackgroundRun editor(root / "scripts" / "run.sh", {"--session-watch", close.string()}, Terminal(),
                         temp / "editor.log");
    ASSERT_TRUE(editor.Started());
    ASSERT_TRUE(editor.WaitFor(std::string("SESSION_WATCH_READY: ") + Email + "\n")) << editor.Output();
    const std::string remembered = keyRing->Read().value_or("");

    ProgramResult run = Run({"--publish-reviewed-catalog", catalog.string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("CATALOG_PUBLISHED: revision=1; "), std::string::npos) << run.Out << run.Err;
    EXPECT_NE(keyRing->Read().value_or(""), remembered) << "the publication did not renew the session";

    run = Run({"--matchmaking-account"});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Out.ends_with("MATCHMAKING_ACCOUNT: " + account + "\n")) << run.Out << run.Err;

    run = Run({"--download-native"});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Catálogo nativo verificado: "), std::string::npos) << run.Out << run.Err;

    Files::WriteAllText(close, "");
    EXPECT_EQ(editor.Wait(), 0) << editor.Output();
    EXPECT_NE(editor.Output().find(std::string("SESSION_WATCH: signed in as ") + Email + "; "), std::string::npos)
        << editor.Output();
    // Its access token ended with the publication's renewal: refused once, then taken over from the
    // key ring and sent again.
    const std::string requests = Files::ReadAllText(root / "build" / "dev" / "devbackend.log");
    EXPECT_NE(requests.find("GET /rest/v1/vs_native_drafts 401\nPOST /auth/v1/token 200\n"
                            "GET /rest/v1/vs_native_drafts 200\n"),
              std::string::npos)
        << requests;
    // Only the editor's run started a backend, and it stopped once the editor closed.
    ASSERT_TRUE(FreedInTime(State() / "server.lock"));
    EXPECT_FALSE(Listening(Settings().Url.Port()));
    // One build of what it starts per run: the editor's and the three commands'.
    std::string builds;
    for (int i = 0; i < 4; ++i) builds += "dev -DKITMOOR_WERROR=ON --target kitmoor kitmoor-devbackend\n";
    EXPECT_EQ(Files::ReadAllText(root / "built.txt"), builds);

    // The next start is signed in too.
    DevBackendProcess again(State(), temp / "logs-again");
    ASSERT_TRUE(again.Start(Settings().Url.Port())) << again.Output();
    auto next = Client(keyRing);
    ASSERT_TRUE(next->RestoreSession());
    EXPECT_EQ(next->Email(), Email);
}

// Two runs at once, each wanting the backend: one starts it, the other uses it, and both end well.
TEST_F(RunScript, TwoRunsAtOnceShareTheBackendOneOfThemStarts)
{
    // The editor itself, where a download that ended waits for the other run's to end too, so that
    // neither run stops the backend while the other still uses it.
    const fs::path editorFolder = root / "build" / "dev" / "editor";
    fs::remove(editorFolder);
    fs::create_directory(editorFolder);
    const fs::path done = temp / "downloads-done";
    fs::create_directory(done);
    Files::WriteAllText(editorFolder / "kitmoor",
                        "#!/bin/sh\n"
                        "[ \"$1\" = --download-native ] || exec '" + std::string(KITMOOR_PROGRAM) + "' \"$@\"\n"
                        "status=0\n'" + std::string(KITMOOR_PROGRAM) + "' \"$@\" || status=$?\n"
                        "touch '" + done.string() + "/'$$\n"
                        "i=0\n"
                        "while [ \"$(ls '" + done.string() + "' | wc -l)\" -lt 2 ] && [ $i -lt 600 ]; do\n"
                        "    sleep 0.1; i=$((i + 1))\n"
                        "done\n"
                        "exit $status\n");
    fs::permissions(editorFolder / "kitmoor", fs::perms::owner_all);

    BackgroundRun first(root / "scripts" / "run.sh", {"--download-native"}, Terminal(), temp / "first.log");
    BackgroundRun second(root / "scripts" / "run.sh", {"--download-native"}, Terminal(), temp / "second.log");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    for (BackgroundRun* run : {&first, &second}) {
        EXPECT_EQ(run->Wait(), 0) << run->Output();
        EXPECT_NE(run->Output().find("NATIVE_SERVICE: vokra-spyre-native; "), std::string::npos) << run->Output();
    }

    // One backend served both, and its log has the usual name; the start that lost left nothing.
    const fs::path dev = root / "build" / "dev";
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(dev))
        if (entry.path().filename().string().starts_with("devbackend.log")) logs.push_back(entry.path().filename());
    EXPECT_EQ(logs, std::vector<std::string>{"devbackend.log"});
    const std::string requests = Files::ReadAllText(dev / "devbackend.log");
    std::size_t downloads = 0;
    for (std::size_t at = requests.find("GET /rest/v1/vs_native_releases 200\n"); at != std::string::npos;
         at = requests.find("GET /rest/v1/vs_native_releases 200\n", at + 1))
        ++downloads;
    EXPECT_EQ(downloads, 2u) << "the two downloads went to more than the one backend\n" << requests;
    EXPECT_EQ(Files::ReadAllText(root / "built.txt").find("two builds at once"), std::string::npos);
    ASSERT_TRUE(FreedInTime(State() / "server.lock"));
    EXPECT_FALSE(Listening(Settings().Url.Port()));
}

// Runs started a moment apart while the first one's backend serves: the first ends while the
// others still use its backend, which serves them all and stops after the last.
TEST_F(RunScript, RunsAMomentApartAllSucceedAndTheBackendStopsAfterTheLast)
{
    constexpr int Later = 3;
    // The editor itself, where the first run's download waits until every later run is at its own,
    // and the later ones download only once the first run has ended.
    const fs::path editorFolder = root / "build" / "dev" / "editor";
    fs::remove(editorFolder);
    fs::create_directory(editorFolder);
    const fs::path arrived = temp / "arrived";
    fs::create_directory(arrived);
    const fs::path firstEnded = temp / "first-ended";
    const std::string program = "'" + std::string(KITMOOR_PROGRAM) + "'";
    Files::WriteAllText(editorFolder / "kitmoor",
                        "#!/bin/sh\n"
                        "[ \"$1\" = --download-native ] || exec " + program + " \"$@\"\n"
                        "i=0\n"
                        "if [ \"$RUN_ROLE\" = first ]; then\n"
                        "    echo FIRST_AT_ITS_COMMAND\n"
                        "    while [ \"$(ls '" + arrived.string() + "' | wc -l)\" -lt " + std::to_string(Later) +
                        " ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done\n"
                        "else\n"
                        "    touch '" + arrived.string() + "/'$$\n"
                        "    while [ ! -e '" + firstEnded.string() +
                        "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done\n"
                        "fi\n"
                        "exec " + program + " \"$@\"\n");
    fs::permissions(editorFolder / "kitmoor", fs::perms::owner_all);

    const auto runEnvironment = [&](const char* role) {
        Environment environment = Terminal();
        environment["RUN_ROLE"] = role;
        return environment;
    };
    BackgroundRun first(root / "scripts" / "run.sh", {"--download-native"}, runEnvironment("first"),
                        temp / "first.log");
    ASSERT_TRUE(first.WaitFor("FIRST_AT_ITS_COMMAND\n")) << first.Output();
    std::vector<std::unique_ptr<BackgroundRun>> later;
    for (int i = 0; i < Later; ++i) {
        later.push_back(std::make_unique<BackgroundRun>(root / "scripts" / "run.sh",
                                                        std::vector<std::string>{"--download-native"},
                                                        runEnvironment("later"),
                                                        temp / ("later-" + std::to_string(i) + ".log")));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(first.Wait(), 0) << first.Output();
    Files::WriteAllText(firstEnded, "");
    for (const auto& run : later) {
        EXPECT_EQ(run->Wait(), 0) << run->Output();
        EXPECT_NE(run->Output().find("NATIVE_SERVICE: vokra-spyre-native; "), std::string::npos) << run->Output();
    }

    // The first run's backend served every download, then stopped by itself.
    ASSERT_TRUE(FreedInTime(State() / "server.lock"));
    EXPECT_FALSE(Listening(Settings().Url.Port()));
    const std::string requests = Files::ReadAllText(root / "build" / "dev" / "devbackend.log");
    std::size_t downloads = 0;
    for (std::size_t at = requests.find("GET /rest/v1/vs_native_releases 200\n"); at != std::string::npos;
         at = requests.find("GET /rest/v1/vs_native_releases 200\n", at + 1))
        ++downloads;
    EXPECT_EQ(downloads, static_cast<std::size_t>(Later + 1)) << requests;
    EXPECT_EQ(Files::ReadAllText(root / "built.txt").find("two builds at once"), std::string::npos);
    EXPECT_TRUE(requests.ends_with("; se detiene\n")) << requests;
}

// Two editors open through scripts/run.sh: the one whose run started the backend goes first, its
// window closed or its terminal interrupted (Ctrl+C reaches the terminal's whole process group),
// and the other still reaches the backend. Only the runs and the backend hold the runs' lock.
TEST_F(RunScript, TheSecondEditorStillWorksOnceTheFirstCloses)
{
    RememberedAuthor();
    ASSERT_FALSE(HasFailure());
    const std::string ready = std::string("SESSION_WATCH_READY: ") + Email + "\n";
    const std::string refreshed =
        std::string("SESSION_WATCH: signed in as ") + Email + "; Catálogo compartido actualizado.\n";
    for (const bool interrupted : {false, true}) {
        const std::string row = interrupted ? "interrupted" : "closed";
        const fs::path closeFirst = temp / ("close-first-" + row);
        const fs::path closeSecond = temp / ("close-second-" + row);
        BackgroundRun first(root / "scripts" / "run.sh", {"--session-watch", closeFirst.string()}, Terminal(),
                            temp / ("first-" + row + ".log"));
        ASSERT_TRUE(first.WaitFor(ready)) << row << "\n" << first.Output();
        BackgroundRun second(root / "scripts" / "run.sh", {"--session-watch", closeSecond.string()}, Terminal(),
                             temp / ("second-" + row + ".log"));
        ASSERT_TRUE(second.WaitFor(ready)) << row << "\n" << second.Output();

        // Each run's shell and the backend's own descriptor; no editor, no backend's copy of a run's.
        EXPECT_EQ(Holders(State() / "runs.lock"), (std::vector<std::string>{"bash", "bash", "kitmoor-devback"}))
            << row;

        if (interrupted) {
            // timeout(1) leads the run's process group, as a terminal's shell would.
            ASSERT_EQ(::kill(-first.Pid(), SIGINT), 0);
            first.Wait();
        } else {
            Files::WriteAllText(closeFirst, "");
            EXPECT_EQ(first.Wait(), 0) << first.Output();
            EXPECT_TRUE(first.Output().ends_with(refreshed)) << first.Output();
        }
        Files::WriteAllText(closeSecond, "");
        EXPECT_EQ(second.Wait(), 0) << row << "\n" << second.Output();
        EXPECT_TRUE(second.Output().ends_with(refreshed)) << row << "\n" << second.Output();
        EXPECT_TRUE(FreedInTime(State() / "server.lock")) << row;
    }
}

// A TERM sent to the run's shell alone, not its process group (as a service manager or a `kill` of
// the run would): the editor ends too instead of outliving the backend it uses, which then stops.
TEST_F(RunScript, ATermToTheRunAloneEndsItsEditor)
{
    RememberedAuthor();
    ASSERT_FALSE(HasFailure());
    const fs::path close = temp / "close-editor";
    BackgroundRun run(root / "scripts" / "run.sh", {"--session-watch", close.string()}, Terminal(),
                      temp / "run.log");
    ASSERT_TRUE(run.WaitFor(std::string("SESSION_WATCH_READY: ") + Email + "\n")) << run.Output();
    // timeout(1) runs the script's shell, which runs the editor beside the backend it started.
    const auto shells = Children(run.Pid());
    ASSERT_EQ(shells.size(), 1u);
    pid_t editor = -1;
    for (const auto& [pid, name] : Children(shells[0].first))
        if (name == "kitmoor") editor = pid;
    ASSERT_GT(editor, 0);

    ASSERT_EQ(::kill(shells[0].first, SIGTERM), 0);
    const bool ended = EndedInTime(editor);
    // An editor left running would keep the test waiting on it.
    Files::WriteAllText(close, "");
    EXPECT_TRUE(ended) << "the editor outlived its run";
    run.Wait();
}

// A check of the backend that fails for a lasting reason (here the editor's settings folder is a
// file) ends the run at once with the editor's line, never as a backend that does not answer.
TEST_F(RunScript, ALastingFailureOfTheCheckEndsTheRunWithTheEditorsLine)
{
    const fs::path config = root / "build" / "dev" / "devhome" / "config";
    fs::create_directories(config);
    Files::WriteAllText(config / "VokraSpyreNative", "");
    const ProgramResult run = Run({"--download-native"});
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("NATIVE_SERVICE_ERROR: "), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("does not answer"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("kill"), std::string::npos) << run.Err;
}

// A backend that holds the folder but does not answer (stopped here): the run ends within its own
// bound, non-zero, with a line that says so, names the process and what to do.
TEST_F(RunScript, ARunBesideABackendThatDoesNotAnswerSaysWhy)
{
    DevBackendProcess held(State(), temp / "held-logs");
    ASSERT_TRUE(held.Start()) << held.Output();
    ASSERT_EQ(::kill(held.Pid(), SIGSTOP), 0);
    // The script's bound is about a minute; this one only keeps a hanging run from hanging the test.
    const ProgramResult run =
        RunProgram(root / "scripts" / "run.sh", {"--download-native"}, Terminal(), temp.Path(), 70);
    ::kill(held.Pid(), SIGCONT);
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    const std::string pid = std::to_string(held.Pid());
    EXPECT_NE(run.Err.find("run.sh: the development backend holding " + State().string() + " (process " + pid +
                           ") does not answer. End it with 'kill " + pid + "'"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(held.Stop(), 0) << held.Output();
}

} // namespace
} // namespace kitmoor::testing
