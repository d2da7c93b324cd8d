/*
 * Starts, watches and ends a kitmoor-devbackend process for tests, and asks the kernel about
 * loopback ports. Start spawns the program with a log of its own for the run, then Follow polls
 * until the banner appears, the process ends or it stops making progress. Stop and Wait use the
 * same loop without a log, while Kill waits directly. A pid_ above 0 means a child not yet reaped;
 * both places that reap it set pid_ back to -1, so that no later signal goes to a reused PID. Much
 * of the state comes from /proc, so this runs on Linux.
 */
#include "tests/devbackend/tests/DevBackendProcess.h"

#include "support/Files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kitmoor::testing {

namespace {

// Port and address go in network byte order. Port 0 stays 0 and makes bind let the kernel choose.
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
    // No SO_REUSEADDR here, unlike Free: a port whose old connections linger in TIME_WAIT counts
    // as taken.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Follows the shell's convention: an exit with 3 gives 3, a death by SIGKILL (9) gives 137.
int ExitStatus(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string Ending(int status)
{
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    return "ended with wait status " + std::to_string(status);
}

// A process is given up only when it does no work at all for this long, blocked rather than slow,
// or when it keeps busy this long without getting there: a loaded machine only makes it slower.
constexpr std::chrono::seconds Stalled{60};
constexpr std::chrono::seconds Ceiling{300};

struct Progress {
    char State = '?';
    // CPU time in clock ticks and page faults: a process loading its pages from a busy disk
    // uses little CPU time, yet moves.
    long long Work = 0;
};

// The process's state and the work its threads did; none once it is gone.
std::optional<Progress> Sample(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // The command name in parentheses may hold spaces; the fields after it are numbers.
    const std::size_t name = text.rfind(')');
    // A file that could not be read leaves the text empty, so a process that is gone ends here
    // too.
    if (name == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(name + 1));
    Progress progress;
    long long ppid, group, session, terminal, foreground, flags;
    long long minor, childMinor, major, childMajor, user, system;
    // The fields come in a fixed order, state being the third of the file and user and system time
    // the 14th and 15th, so those in between must be read even though most go unused.
    fields >> progress.State >> ppid >> group >> session >> terminal >> foreground >> flags >> minor >> childMinor >>
        major >> childMajor >> user >> system;
    if (!fields) return std::nullopt;
    // Page faults and clock ticks are different units; the sum serves because Follow only asks
    // whether it changed.
    progress.Work = minor + major + user + system;
    return progress;
}

// Where the threads of a process that made no progress wait, as the kernel names it.
std::string Threads(pid_t pid)
{
    std::map<std::string, int> places;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an empty walk instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "wchan");
        std::string place;
        std::getline(in, place);
        // Counting by place keeps the note short: three threads in futex_wait and one running
        // become "3 futex_wait, 1 running".
        ++places[place.empty() || place == "0" ? "running" : place];
    }
    std::string text;
    for (const auto& [place, count] : places) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + place;
    return text;
}

std::string Seconds(std::chrono::steady_clock::duration duration)
{
    // Whole tenths, cut and not rounded: 61250 ms is 612 tenths, printed as "61.2 s".
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

} // namespace

int FreePortPair()
{
    // Below the range the kernel hands out for outgoing connections and for port 0, so that no
    // connection of another program, nor a client's own to the port it is down on, takes a port
    // between a kill and the restart on it.
    int outgoing = 0;
    // If the file cannot be read this stays 0, and the kernel chooses the first port instead.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> outgoing;
    constexpr int Lowest = 10000;
    const bool below = outgoing > Lowest + 100;
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The upper bound keeps port + 1 below the range as well: with a range from 32768 the draw
        // ends at 32766, its neighbour being 32767. The margin of 100 above leaves at least 100
        // ports to draw from.
        const int first = Bound(below ? std::uniform_int_distribution<int>(Lowest, outgoing - 2)(random) : 0);
        if (first < 0) continue;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(first, reinterpret_cast<sockaddr*>(&address), &length);
        // Asked back from the socket, because after binding port 0 only the kernel knows the
        // number.
        const int port = ntohs(address.sin_port);
        // The first socket is still open here, so both ports are free at the same moment.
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
    // This is a real connection, dropped at once: the server sees a client that sends nothing.
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

bool Free(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(port);
    // Connections in TIME_WAIT do not prevent this bind, but a listening socket on the port does.
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return bound;
}

int Listeners(int port)
{
    // "sl local_address rem_address st ...": 0100007F is 127.0.0.1, state 0A is LISTEN.
    char wanted[32];
    // The port is four upper-case hex digits, as in the table: 8080 becomes 1F90.
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column headings.
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") ++count;
    }
    return count;
}

// For another process each descriptor is copied into this one with pidfd_getfd. A copy refers to
// the same open socket, so a shutdown through it reaches the owner's, and the caller has to close
// it. With process 0 the result is the descriptor already in use here, not a copy.
int ListeningSocket(int port, pid_t process)
{
    const pid_t owner = process ? process : ::getpid();
    const int handle = process ? static_cast<int>(::syscall(SYS_pidfd_open, process, 0)) : -1;
    if (process && handle < 0) return -1;
    int found = -1;
    int refused = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(owner) + "/fd", error)) {
        const int target = std::stoi(entry.path().filename().string());
        const int fd = process ? static_cast<int>(::syscall(SYS_pidfd_getfd, handle, target, 0)) : target;
        if (fd < 0) {
            if (errno == EPERM || errno == ENOSYS) refused = errno;
            continue;
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // SO_ACCEPTCONN tells the listening socket from accepted connections, which have the same
        // local port.
        int accepting = 0;
        socklen_t size = sizeof accepting;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
            accepting) {
            found = fd;
            break;
        }
        if (process) ::close(fd);
    }
    if (process) ::close(handle);
    // Set last, since the close calls above may change errno. A refusal outranks ENOENT, so the
    // caller can tell "not allowed" from "not there".
    if (found < 0) errno = refused ? refused : ENOENT;
    return found;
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
        // Only a run that found its port taken is worth another pair; other failures are returned
        // at once. runs_ already counts the failed run, so this is its log.
        if (Files::ReadAllText(Log(runs_)).find("puerto en uso") == std::string::npos) return false;
    }
    return false;
}

std::filesystem::path DevBackendProcess::Log(int run) const
{
    return logs_ / ("devbackend-" + std::to_string(run) + ".log");
}

bool DevBackendProcess::StartOn(int port)
{
    // An earlier process must be reaped before pid_ is overwritten, or nobody could stop it any
    // more.
    Stop();
    port_ = port;
    exitCode_ = -1;
    std::filesystem::create_directories(logs_);
    // A new log per run keeps the banner of an earlier run from passing for this one's.
    const std::filesystem::path log = Log(++runs_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the open, so that both streams share one file and one write position.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string program = KITMOOR_DEVBACKEND;
    const std::string portText = std::to_string(port);
    // The pointers lead into strings that live until the spawn returns; the null ends the list.
    std::vector<char*> arguments = {const_cast<char*>(program.c_str()), const_cast<char*>("--state"),
                                    const_cast<char*>(state_.c_str()),  const_cast<char*>("--port"),
                                    const_cast<char*>(portText.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    started_ = std::chrono::steady_clock::now();
    return Follow(&log) == Outcome::Served;
}

// Each pass looks first for the exit, then for the banner, then for progress, so a server that
// printed its banner and died counts as ended. Served leaves pid_ set; the other two outcomes have
// reaped the process.
DevBackendProcess::Outcome DevBackendProcess::Follow(const std::filesystem::path* log)
{
    const pid_t pid = pid_;
    const std::string run = "kitmoor-devbackend run " + std::to_string(runs_) + " (pid " + std::to_string(pid) + ") ";
    const std::string stage = log ? "before serving" : "without ending";
    const auto since = std::chrono::steady_clock::now();
    auto moved = since;
    // No sum of counters is negative, so the first sample always counts as movement.
    long long work = -1;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            Reap(status);
            if (log)
                notes_[runs_] = run + Ending(status) + " " + Seconds(std::chrono::steady_clock::now() - started_) +
                                " after it started, before serving";
            return Outcome::Ended;
        }
        // The line comes once both roots listen.
        if (log && std::filesystem::exists(*log) &&
            Files::ReadAllText(*log).find("kitmoor-devbackend: https://") != std::string::npos)
            return Outcome::Served;
        const auto now = std::chrono::steady_clock::now();
        const std::optional<Progress> progress = Sample(pid);
        if (progress && progress->Work != work) {
            work = progress->Work;
            moved = now;
        }
        // If work last changed 10 s into the wait, this turns true at 70 s. A process that keeps
        // moving is given up at 300 s.
        const bool stalled = now - moved >= Stalled;
        if (stalled || now - since >= Ceiling) {
            // Read before the kill, because the threads' entries vanish with the process.
            const std::string threads = Threads(pid);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            Reap(status);
            notes_[runs_] = run + (stalled ? "did no work for " + Seconds(now - moved) : "kept busy for " + Seconds(now - since)) +
                            " " + stage + ", " + Seconds(now - started_) + " after it started (state " +
                            (progress ? progress->State : '?') + "; threads: " + threads + "); killed";
            return Outcome::Stuck;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void DevBackendProcess::Reap(int status)
{
    pid_ = -1;
    exitCode_ = ExitStatus(status);
}

// Without a running process this returns the code of the last end. One killed for standing still
// gives 137.
int DevBackendProcess::Stop()
{
    if (pid_ <= 0) return exitCode_;
    ::kill(pid_, SIGTERM);
    Follow(nullptr);
    return exitCode_;
}

int DevBackendProcess::Wait()
{
    if (pid_ <= 0) return exitCode_;
    Follow(nullptr);
    return exitCode_;
}

void DevBackendProcess::Kill()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A killed run has no exit status of its own, so it reads as -1 and not 137.
    exitCode_ = -1;
}

// Joins the logs of all runs in order, failed starts included, so a search or count in the text
// covers every server this object started.
std::string DevBackendProcess::Output() const
{
    std::string text;
    for (int run = 1; run <= runs_; ++run) {
        const std::filesystem::path log = Log(run);
        if (std::filesystem::exists(log)) text += Files::ReadAllText(log);
        if (const auto note = notes_.find(run); note != notes_.end()) text += "[" + note->second + "]\n";
    }
    return text;
}

} // namespace kitmoor::testing
