#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kitmoor::testing {

// Two free consecutive loopback ports, the first one returned: the backend root and the
// distribution root, below the kernel's range for outgoing connections when it leaves room.
// Another process may still take them before they are bound.
int FreePortPair();
// Whether something accepts connections on 127.0.0.1 at the port.
bool Listening(int port);
// Whether a server could bind 127.0.0.1 at the port now, as the backend binds (SO_REUSEADDR).
bool Free(int port);
// How many sockets of any process listen on 127.0.0.1 at the port, as the kernel lists them.
int Listeners(int port);
// A descriptor, in this process, of the socket listening on the loopback port in the process (a
// child of this one, or this one when 0); -1 when there is none (ENOENT) or the system refuses to
// hand out another process's descriptors (EPERM, ENOSYS).
int ListeningSocket(int port, pid_t process = 0);

// A kitmoor-devbackend process on a state folder, stopped by its PID when this ends.
class DevBackendProcess {
public:
    DevBackendProcess(std::filesystem::path state, std::filesystem::path logs);
    ~DevBackendProcess();
    DevBackendProcess(const DevBackendProcess&) = delete;
    DevBackendProcess& operator=(const DevBackendProcess&) = delete;

    // Starts on free ports (on the port, when given) and waits until it serves; false when it
    // ended first, its exit status in ExitCode(), or when it stopped making progress, then killed.
    bool Start(int port = 0);
    // SIGTERM, then waits; the exit status. One that stops making progress is killed instead.
    int Stop();
    // SIGKILL, as a crash or a power cut would end it, then waits.
    void Kill();
    // Waits for it to end by itself; the exit status. One that stops making progress is killed.
    int Wait();

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    int ExitCode() const { return exitCode_; }
    const std::filesystem::path& State() const { return state_; }
    std::filesystem::path CaFile() const { return state_ / "tls" / "ca.crt"; }
    std::filesystem::path Connection() const { return state_ / "connection.json"; }
    // What it wrote to its standard output and error so far, and after a run that did not start
    // or stop as asked, how it ended.
    std::string Output() const;

private:
    enum class Outcome { Served, Ended, Stuck };

    bool StartOn(int port);
    std::filesystem::path Log(int run) const;
    // Waits for the process to end or, with a log, to print its banner there.
    Outcome Follow(const std::filesystem::path* log);
    void Reap(int status);

    std::filesystem::path state_;
    std::filesystem::path logs_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
    int runs_ = 0;
    std::chrono::steady_clock::time_point started_;
    // How each run that did not start or stop as asked ended, by run.
    std::map<int, std::string> notes_;
};

} // namespace kitmoor::testing
