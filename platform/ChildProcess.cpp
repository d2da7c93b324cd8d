/*
 * Starts a program as the leader of its own process group, feeds its standard input through a pipe
 * and collects its error stream, and on request its output, on background threads. The exit status
 * is polled and stored once, under the same mutex that guards the group kill. Input has a mutex of
 * its own, so a blocked write does not hold up waiting or killing. Collected text is read only
 * after the threads are joined, which happens once the pipes reach their end.
 */
#include "platform/ChildProcess.h"

#include "support/Errors.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kitmoor {

namespace {

// The -1 makes a second close harmless and marks the stream as absent for later checks.
void CloseQuietly(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// posix_spawn's attribute and action objects, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    bool attributesReady = false;
    bool actionsReady = false;

    // Destroys only what was initialised, as the two ready flags record.
    ~SpawnSetup()
    {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attributesReady) posix_spawnattr_destroy(&attributes);
    }
};

// Reads the pipe to its end on a thread of its own, so a child writing much to one stream never
// blocks on the other.
std::thread Drain(int fd, std::string& into)
{
    // The thread keeps the descriptor and a reference to the string, so it must be joined before
    // either is closed, read or destroyed.
    return std::thread([fd, &into] {
        std::array<char, 4096> chunk{};
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n > 0) {
                into.append(chunk.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    });
}

IoError StartFailure(const std::filesystem::path& program, int error)
{
    return IoError("No se pudo iniciar " + program.string() + ": " + std::strerror(error));
}

} // namespace

// Applies to the whole process. Without it, writing to a child that has closed its input would end
// this program instead of making Write return false.
void ChildProcess::IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           bool redirectInput, bool captureOutput)
{
    if (!program.is_absolute()) throw InvalidArgumentError("The program path must be absolute: " + program.string());

    std::array<int, 2> inputPipe{-1, -1};
    std::array<int, 2> errorPipe{-1, -1};
    std::array<int, 2> outputPipe{-1, -1};
    const auto closeAll = [&] {
        for (int& fd : inputPipe) CloseQuietly(fd);
        for (int& fd : errorPipe) CloseQuietly(fd);
        for (int& fd : outputPipe) CloseQuietly(fd);
    };
    if (redirectInput && ::pipe2(inputPipe.data(), O_CLOEXEC) != 0) throw StartFailure(program, errno);
    if (::pipe2(errorPipe.data(), O_CLOEXEC) != 0 || (captureOutput && ::pipe2(outputPipe.data(), O_CLOEXEC) != 0)) {
        // Saved first, since closing the pipes may change errno.
        const int error = errno;
        closeAll();
        throw StartFailure(program, error);
    }

    SpawnSetup setup;
    int failure = posix_spawnattr_init(&setup.attributes);
    setup.attributesReady = failure == 0;
    if (failure == 0) failure = posix_spawn_file_actions_init(&setup.actions);
    setup.actionsReady = setup.attributesReady && failure == 0;
    if (failure == 0) {
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so the child gets the default SIGPIPE back,
        // and an empty signal mask.
        sigaddset(&defaults, SIGPIPE);
        sigset_t unblocked;
        sigemptyset(&unblocked);
        failure = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
        if (failure == 0) failure = posix_spawnattr_setsigmask(&setup.attributes, &unblocked);
        // Group 0 means a new group whose id is the child's pid, which lets KillGroup signal
        // -pid_.
        if (failure == 0) failure = posix_spawnattr_setpgroup(&setup.attributes, 0);
        if (failure == 0)
            failure = posix_spawnattr_setflags(&setup.attributes,
                                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    // The duplicates lose close-on-exec while the pipe ends themselves keep it, so the new program
    // sees them only as its standard streams.
    if (failure == 0)
        failure = redirectInput ? posix_spawn_file_actions_adddup2(&setup.actions, inputPipe[0], STDIN_FILENO)
                                : posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (failure == 0)
        failure = captureOutput ? posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDOUT_FILENO)
                                : posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (failure == 0) failure = posix_spawn_file_actions_adddup2(&setup.actions, errorPipe[1], STDERR_FILENO);

    // argv needs writable strings that outlive the spawn call. Program /bin/ls with argument -l
    // gives "/bin/ls", "-l", null.
    std::vector<std::string> argv0{program.string()};
    std::vector<char*> argv;
    argv.push_back(argv0.front().data());
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // posix_spawn returns the error number rather than setting errno.
    if (failure == 0)
        failure = posix_spawn(&pid_, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (failure != 0) {
        pid_ = -1;
        closeAll();
        throw StartFailure(program, failure);
    }

    // The child's ends must be closed here: a write end left open in this process would keep the
    // drains from ever seeing end of file.
    CloseQuietly(inputPipe[0]);
    CloseQuietly(errorPipe[1]);
    CloseQuietly(outputPipe[1]);
    input_ = inputPipe[1];
    error_ = errorPipe[0];
    output_ = outputPipe[0];
    try {
        drain_ = Drain(error_, errorText_);
        if (output_ >= 0) outputDrain_ = Drain(output_, outputText_);
    } catch (...) {
        KillGroup();
        Wait();
        JoinDrains();
        CloseQuietly(input_);
        CloseQuietly(error_);
        CloseQuietly(output_);
        throw;
    }
}

void ChildProcess::JoinDrains()
{
    // The lock lets several threads ask for text at once; whoever comes second finds nothing left
    // to join.
    std::lock_guard lock(drainMutex_);
    if (drain_.joinable()) drain_.join();
    if (outputDrain_.joinable()) outputDrain_.join();
}

ChildProcess::~ChildProcess()
{
    // Killing comes before joining, because a drain ends only when the write end of its pipe is
    // closed.
    KillGroup();
    CloseInput();
    try {
        Wait();
    } catch (...) {
        // A reaped or vanished child leaves nothing to wait for.
    }
    JoinDrains();
    CloseQuietly(error_);
    CloseQuietly(output_);
}

bool ChildProcess::Write(std::span<const std::uint8_t> bytes, const CancellationToken& cancel)
{
    // Held for the whole loop, so two messages never interleave and the descriptor is not closed
    // during a write.
    std::lock_guard lock(inputMutex_);
    if (input_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Checked before each write; when it throws, part of the bytes may already be in the pipe.
        cancel.ThrowIfCancellationRequested();
        const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

void ChildProcess::CloseInput()
{
    std::lock_guard lock(inputMutex_);
    CloseQuietly(input_);
}

std::optional<ChildExit> ChildProcess::TryWait()
{
    std::lock_guard lock(mutex_);
    // A child can be reaped only once, so the stored result answers every later call.
    if (exit_ || pid_ < 0) return exit_;
    int status = 0;
    pid_t reaped = 0;
    do reaped = ::waitpid(pid_, &status, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return std::nullopt;
    // A failed waitpid is stored as code -1 without a signal, which keeps Wait from polling
    // forever. Otherwise exit(3) gives {3, 0} and SIGKILL gives {-1, 9}.
    if (reaped < 0) exit_ = ChildExit{-1, 0};
    else if (WIFSIGNALED(status)) exit_ = ChildExit{-1, WTERMSIG(status)};
    else exit_ = ChildExit{WEXITSTATUS(status), 0};
    return exit_;
}

ChildExit ChildProcess::Wait(const CancellationToken& cancel)
{
    // Polled rather than blocking in waitpid, so a cancellation wakes the wait and a kill from
    // another thread never races a reap (the group id is only signalled before the reap).
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        // Tested before the cancellation, so a child that has already ended is reported even to a
        // cancelled caller.
        if (const std::optional<ChildExit> done = TryWait()) return *done;
        cancel.ThrowIfCancellationRequested();
        std::this_thread::sleep_for(pause);
        // Pauses run 200, 400, 800, 1600, 3200, then 5000 microseconds: short children are noticed
        // quickly, long ones cost little.
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

bool ChildProcess::HasExited() { return TryWait().has_value(); }

void ChildProcess::KillGroup()
{
    std::lock_guard lock(mutex_);
    // After the reap the id may belong to another process, and a pid of 0 would signal this
    // program's own group.
    if (exit_ || pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
}

// Blocks until the drained streams end, so the text is complete and no thread is still appending
// to it.
std::string ChildProcess::ErrorText()
{
    JoinDrains();
    return errorText_;
}

std::string ChildProcess::OutputText()
{
    JoinDrains();
    return outputText_;
}

} // namespace kitmoor
