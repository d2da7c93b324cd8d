/*
 * Starts real shell programs through ChildProcess and checks their exit results, streams, process
 * groups and cleanup. The scripts mostly report on standard error, since standard output goes to
 * /dev/null unless it is captured. Signals to broken pipes are dealt with once for the whole
 * suite, before any test writes to a child. Several checks read /proc, so they need Linux.
 */
#include "platform/ChildProcess.h"

#include "support/Cancellation.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kitmoor {
namespace {

using namespace std::chrono_literals;

// A full path, because ChildProcess refuses a bare program name.
const std::filesystem::path Shell = "/bin/sh";

// A shell program of the test, started through the runner like any other program.
ChildProcess Script(const std::string& text, bool redirectInput = false, std::vector<std::string> extra = {})
{
    // After -c and its text, sh takes the next word as $0, so the extra arguments start at $1.
    std::vector<std::string> arguments{"-c", text, "script"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return ChildProcess(Shell, arguments, redirectInput);
}

bool Gone(pid_t pid)
{
    // Reparented children may linger as zombies under an init that does not reap: count those too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // No entry under /proc means that the process has ended and been reaped.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the last one is the safe landmark. In "42 (sleep) Z" it is at index 9 and the state letter
    // at 11.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the deadline, in case the thread slept past it while the condition came
    // true.
    return condition();
}

class ChildProcessTest : public ::testing::Test {
protected:
    // By default, writing to a pipe that nobody reads would end the test program itself instead of
    // returning an error.
    static void SetUpTestSuite() { ChildProcess::IgnoreBrokenPipes(); }
    testing::TempFolder folder;
};

TEST_F(ChildProcessTest, ExitCodesAndSignalsComeBack)
{
    struct Case {
        std::string script;
        ChildExit expected;
    };
    // The expected pairs are exit code and signal. A child ended by a signal has no exit code and
    // reports -1.
    const std::vector<Case> cases{{"exit 0", {0, 0}}, {"exit 3", {3, 0}}, {"kill -9 $$", {-1, SIGKILL}},
                                  {"kill -TERM $$", {-1, SIGTERM}}};
    for (const Case& c : cases) {
        ChildProcess child = Script(c.script);
        EXPECT_EQ(child.Wait(), c.expected) << c.script;
        EXPECT_TRUE(child.HasExited());
    }
}

TEST_F(ChildProcessTest, ArgumentsReachTheProgramVerbatim)
{
    // If a shell read these arguments again, the second would create the file "ran". The empty
    // last one must arrive too, as a bare [].
    const std::vector<std::string> tricky{"a b", "$(touch " + (folder / "ran").string() + ")", "'\"", ";|&", ""};
    ChildProcess child = Script("for a in \"$@\"; do printf '[%s]' \"$a\" >&2; done", false, tricky);
    EXPECT_EQ(child.Wait(), (ChildExit{0, 0}));
    std::string expected;
    for (const std::string& a : tricky) expected += "[" + a + "]";
    EXPECT_EQ(child.ErrorText(), expected);
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

TEST_F(ChildProcessTest, StandardStreamsAreNullUnlessInputIsRedirected)
{
    // Inside $(...) standard output is a pipe, but $$ still names the outer shell, so readlink
    // sees the streams the child was given. The cat ends at once because /dev/null is at its end.
    ChildProcess child = Script("a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); echo \"$a\" >&2; echo \"$b\" >&2; cat; echo end >&2");
    EXPECT_EQ(child.Wait(), (ChildExit{0, 0}));
    EXPECT_EQ(child.ErrorText(), "/dev/null\n/dev/null\nend\n");
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(child.Write(bytes));
}

TEST_F(ChildProcessTest, RedirectedInputCarriesEveryByte)
{
    ChildProcess child = Script("wc -c >&2", true);
    // Far more than a pipe holds at once and not a round size, so a write cut short would show in
    // the count.
    const std::vector<std::uint8_t> bytes(3 * 1024 * 1024 + 7, 0x5A);
    EXPECT_TRUE(child.Write(bytes));
    // wc reports only when its input ends. Closing a second time has no effect.
    child.CloseInput();
    child.CloseInput();
    EXPECT_EQ(child.Wait(), (ChildExit{0, 0}));
    EXPECT_EQ(std::stoul(child.ErrorText()), bytes.size());
}

TEST_F(ChildProcessTest, LargeErrorOutputNeverBlocksTheChild)
{
    ChildProcess child = Script("head -c 2000000 /dev/zero | tr '\\0' x >&2");
    // The output is larger than a pipe's buffer, so it has to be drained while the child runs, or
    // the child would never exit.
    EXPECT_EQ(child.Wait(), (ChildExit{0, 0}));
    EXPECT_EQ(child.ErrorText().size(), 2000000u);
}

TEST_F(ChildProcessTest, CapturedOutputAndErrorsAreReadTogether)
{
    // Both streams well past a pipe's buffer, the larger one second: read one after the other, the
    // child would block on it.
    ChildProcess child(Shell,
                       {"-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"},
                       false, true);
    EXPECT_EQ(child.Wait(), (ChildExit{0, 0}));
    EXPECT_EQ(child.OutputText(), std::string(2000000, 'o'));
    EXPECT_EQ(child.ErrorText(), std::string(300000, 'e'));
}

TEST_F(ChildProcessTest, ALaterChildDoesNotHoldTheFirstOnesInputOpen)
{
    // The reader ends only when every copy of its input's write end is closed. Had the sleeper
    // inherited one, CloseInput would not be enough.
    ChildProcess reader = Script("cat >/dev/null; echo end >&2", true);
    ChildProcess sleeper = Script("sleep 30");
    reader.CloseInput();
    EXPECT_TRUE(Eventually([&] { return reader.HasExited(); }));
    EXPECT_EQ(reader.ErrorText(), "end\n");
    // The sleeper must still be running here; otherwise its own exit might have closed a leaked
    // copy.
    EXPECT_FALSE(sleeper.HasExited());
    sleeper.KillGroup();
    EXPECT_EQ(sleeper.Wait(), (ChildExit{-1, SIGKILL}));
}

TEST_F(ChildProcessTest, ChildRunsInItsOwnGroupWithSigpipeAtDefault)
{
    // The report closes standard error, so the text is complete while the child still runs.
    ChildProcess child = Script("grep SigIgn /proc/self/status >&2; exec 2>&-; sleep 30");
    std::istringstream line(child.ErrorText());
    // A group id equal to the process id means that the child leads its own group, so KillGroup
    // cannot hit the test program.
    EXPECT_EQ(::getpgid(child.Id()), child.Id());
    EXPECT_NE(::getpgid(child.Id()), ::getpgid(0));
    child.KillGroup();
    child.Wait();
    std::string label;
    std::string mask;
    line >> label >> mask;
    ASSERT_EQ(label, "SigIgn:");
    const unsigned long long ignored = std::stoull(mask, nullptr, 16);
    // The mask has one bit per signal, counted from zero: SIGPIPE is 13, so its bit is 12. An
    // ignored signal stays ignored across exec, so the runner has to restore the default for the
    // child.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(ChildProcessTest, KillGroupEndsTheChildAndWhatItStarted)
{
    const std::filesystem::path pidFile = folder / "sleep.pid";
    ChildProcess child = Script("sleep 30 & echo $! > \"$1\"; wait", false, {pidFile.string()});
    // The shell creates the file before echo writes to it, so existing is not enough; it must have
    // content.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0; }));
    pid_t sleeper = 0;
    std::ifstream(pidFile) >> sleeper;
    ASSERT_GT(sleeper, 0);
    child.KillGroup();
    EXPECT_EQ(child.Wait(), (ChildExit{-1, SIGKILL}));
    // The inner sleep is no child of the test and cannot be waited for, so its end is polled.
    EXPECT_TRUE(Eventually([&] { return Gone(sleeper); }));
    EXPECT_EQ(child.ErrorText(), "");
    // Killing again after the child has been waited for must do no harm.
    child.KillGroup();
}

TEST_F(ChildProcessTest, WaitWakesOnCancellation)
{
    ChildProcess child = Script("sleep 30");
    CancellationSource cancel;
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        cancel.Cancel();
    });
    EXPECT_THROW(child.Wait(cancel.Token()), OperationCanceled);
    // Joined before cancel leaves scope, since the thread uses it by reference.
    later.join();
    // Cancelling ends only the wait. The child keeps running until its destructor kills it.
    EXPECT_FALSE(child.HasExited());
}

TEST_F(ChildProcessTest, AWriteToAChildThatStoppedReadingFails)
{
    ChildProcess child = Script("exit 0", true);
    // Once the child has exited, nobody reads the pipe and the write has to fail.
    child.Wait();
    const std::vector<std::uint8_t> bytes(1 << 20, 1);
    EXPECT_FALSE(child.Write(bytes));
}

TEST_F(ChildProcessTest, KillingAChildUnblocksAPendingWrite)
{
    ChildProcess child = Script("sleep 30", true);
    bool written = true;
    std::thread writer([&] {
        // 8 MiB does not fit into the pipe and sleep reads nothing, so the write blocks partway.
        const std::vector<std::uint8_t> bytes(8 << 20, 1);
        written = child.Write(bytes);
    });
    std::this_thread::sleep_for(100ms);
    child.KillGroup();
    // The join also makes it correct to read written from this thread.
    writer.join();
    EXPECT_FALSE(written);
}

TEST_F(ChildProcessTest, ProgramsThatCannotStartAreRefused)
{
    EXPECT_THROW(ChildProcess("sh", {"-c", "exit 0"}, false), InvalidArgumentError);
    // A program that fails to start is reported by the constructor, not later by Wait.
    EXPECT_THROW(ChildProcess(folder / "missing", {}, false), IoError);
    const std::filesystem::path plain = folder / "plain";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    ::chmod(plain.c_str(), 0644);
    EXPECT_THROW(ChildProcess(plain, {}, false), IoError);
    ::chmod(plain.c_str(), 0755);
    // The same file with its execute bit set runs, so the missing bit was the only reason for the
    // refusal above.
    ChildProcess ok(plain, {}, true);
    EXPECT_EQ(ok.Wait(), (ChildExit{0, 0}));
}

TEST_F(ChildProcessTest, DestroyingARunningChildKillsAndReapsIt)
{
    pid_t pid = 0;
    {
        ChildProcess child = Script("sleep 30", true);
        pid = child.Id();
    }
    // Asked once, without Eventually: the process must have ended by the time the destructor
    // returns.
    EXPECT_TRUE(Gone(pid));
}

} // namespace
} // namespace kitmoor
