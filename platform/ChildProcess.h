#pragma once

#include "support/Cancellation.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kitmoor {

// How a child ended: its exit code, or the signal that ended it.
struct ChildExit {
    int Code = 0;
    int Signal = 0;

    bool Succeeded() const { return Signal == 0 && Code == 0; }
    bool operator==(const ChildExit&) const = default;
};

// An outside program run directly, never through a shell: an absolute path and one argument per
// element, in its own process group with SIGPIPE at its default. Standard input is a pipe when
// asked for, else /dev/null (a child in its own group that read the terminal would be stopped);
// standard output goes to /dev/null unless captured; standard error, and a captured output, are
// drained on threads. Every pipe end of ours is close-on-exec, so a second child never holds the
// first one's input open.
class ChildProcess {
public:
    // An IoError naming the program when it cannot be started (missing, not executable, …); an
    // InvalidArgumentError for a relative path.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 bool redirectInput, bool captureOutput = false);
    // Kills the group when the child is still running, then reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Broken pipes become write errors instead of ending the program; call once at start-up.
    static void IgnoreBrokenPipes();

    pid_t Id() const { return pid_; }

    // All the bytes to standard input; false when the child stopped reading (or never had the pipe).
    // Blocks while the pipe is full; killing the child ends the wait.
    bool Write(std::span<const std::uint8_t> bytes, const CancellationToken& cancel = {});
    // Ends the child's input; safe to call twice.
    void CloseInput();

    // The exit once the child has ended, without waiting.
    std::optional<ChildExit> TryWait();
    // Waits for the end; OperationCanceled when the token fires first (the child keeps running).
    ChildExit Wait(const CancellationToken& cancel = {});
    bool HasExited();
    // kill(-group, SIGKILL) while the child has not been reaped; errors are ignored.
    void KillGroup();

    // Everything the child wrote to standard error, once the pipe has closed (waits for that).
    std::string ErrorText();
    // The same for standard output, when it was captured; empty otherwise.
    std::string OutputText();

private:
    // Waits until the child's streams have closed; both texts are complete after it.
    void JoinDrains();

    pid_t pid_ = -1;
    int input_ = -1;
    int error_ = -1;
    int output_ = -1;
    std::thread drain_;
    std::thread outputDrain_;
    std::string errorText_;
    std::string outputText_;
    std::mutex mutex_;
    std::mutex inputMutex_;
    std::mutex drainMutex_;
    std::optional<ChildExit> exit_;
};

} // namespace kitmoor
