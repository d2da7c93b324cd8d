#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kitmoor::testing {

// Two free consecutive loopback ports, the first one returned: the backend root and the
// distribution root. Another process may still take them before they are bound.
int FreePortPair();
// Whether something accepts connections on 127.0.0.1 at the port.
bool Listening(int port);

// A kitmoor-devbackend process on a state folder, stopped by its PID when this ends.
class DevBackendProcess {
public:
    DevBackendProcess(std::filesystem::path state, std::filesystem::path logs);
    ~DevBackendProcess();
    DevBackendProcess(const DevBackendProcess&) = delete;
    DevBackendProcess& operator=(const DevBackendProcess&) = delete;

    // Starts on free ports (on the port, when given) and waits until it serves; false when it
    // ended first, its exit status in ExitCode().
    bool Start(int port = 0);
    // SIGTERM, then waits; the exit status.
    int Stop();
    // SIGKILL, as a crash or a power cut would end it, then waits.
    void Kill();

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    int ExitCode() const { return exitCode_; }
    const std::filesystem::path& State() const { return state_; }
    std::filesystem::path CaFile() const { return state_ / "tls" / "ca.crt"; }
    std::filesystem::path Connection() const { return state_ / "connection.json"; }
    // What it wrote to its standard output and error so far.
    std::string Output() const;

private:
    bool StartOn(int port);

    std::filesystem::path state_;
    std::filesystem::path logs_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
    int runs_ = 0;
};

} // namespace kitmoor::testing
