#include "tests/devbackend/tests/DevBackendProcess.h"

#include "support/Files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kitmoor::testing {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A bound socket, or -1.
int Bound(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

int ExitStatus(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int FreePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = Bound(0);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(first, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);
        const int second = port < 65534 ? Bound(port + 1) : -1;
        ::close(first);
        if (second >= 0) {
            ::close(second);
            return port;
        }
    }
    throw std::runtime_error("no two free consecutive ports");
}

bool Listening(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

DevBackendProcess::DevBackendProcess(std::filesystem::path state, std::filesystem::path logs)
    : state_(std::move(state)), logs_(std::move(logs))
{
}

DevBackendProcess::~DevBackendProcess()
{
    Stop();
}

bool DevBackendProcess::Start(int port)
{
    if (port) return StartOn(port);
    // A port taken between choosing and binding only costs another attempt.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FreePortPair())) return true;
        const std::filesystem::path log = logs_ / ("devbackend-" + std::to_string(runs_) + ".log");
        if (Files::ReadAllText(log).find("puerto en uso") == std::string::npos) return false;
    }
    return false;
}

bool DevBackendProcess::StartOn(int port)
{
    Stop();
    port_ = port;
    exitCode_ = -1;
    std::filesystem::create_directories(logs_);
    const std::filesystem::path log = logs_ / ("devbackend-" + std::to_string(++runs_) + ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string program = KITMOOR_DEVBACKEND;
    const std::string portText = std::to_string(port);
    std::vector<char*> arguments = {const_cast<char*>(program.c_str()), const_cast<char*>("--state"),
                                    const_cast<char*>(state_.c_str()),  const_cast<char*>("--port"),
                                    const_cast<char*>(portText.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exitCode_ = ExitStatus(status);
            return false;
        }
        // The line comes once both roots listen.
        if (std::filesystem::exists(log) && Files::ReadAllText(log).find("kitmoor-devbackend: https://") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

int DevBackendProcess::Stop()
{
    if (pid_ <= 0) return exitCode_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    exitCode_ = ExitStatus(status);
    return exitCode_;
}

void DevBackendProcess::Kill()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    exitCode_ = -1;
}

std::string DevBackendProcess::Output() const
{
    std::string text;
    for (int run = 1; run <= runs_; ++run) {
        const std::filesystem::path log = logs_ / ("devbackend-" + std::to_string(run) + ".log");
        if (std::filesystem::exists(log)) text += Files::ReadAllText(log);
    }
    return text;
}

} // namespace kitmoor::testing
