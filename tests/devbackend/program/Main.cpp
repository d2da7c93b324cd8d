#include "tests/devbackend/server/DevBackend.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum ExitCode : int { Stopped = 0, Failed = 1, Refused = 2 };

constexpr std::string_view Usage =
    "uso: kitmoor-devbackend --state <carpeta> [--port <n>] [--bind <dirección>] [--while-locked <archivo>]";

// How often a backend that serves while others hold a shared lock looks whether any still does.
constexpr long LockCheckNanoseconds = 100'000'000;

// The file whose shared flock the users of the backend hold; it is let go of only when the program
// ends, after the state folder, so that a user who waits for it finds the folder free.
class UsersLock {
public:
    UsersLock() = default;
    ~UsersLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    UsersLock(const UsersLock&) = delete;
    UsersLock& operator=(const UsersLock&) = delete;

    bool Open(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return fd_ >= 0;
    }
    bool Watching() const { return fd_ >= 0; }
    // Whether no one else holds it now; from then on this process holds it alone.
    bool Unused() const { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_ = -1;
};

std::optional<int> PortNumber(const std::string& text)
{
    try {
        std::size_t end = 0;
        const int value = std::stoi(text, &end);
        // The distribution root listens on the next port.
        if (end != text.size() || value < 1 || value > 65534) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv)
{
    kitmoor::DevBackend::Options options;
    bool haveState = false;
    std::string usersFile;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size() || (option != "--state" && option != "--port" && option != "--bind" &&
                                          option != "--while-locked")) {
            std::cerr << Usage << std::endl;
            return Refused;
        }
        const std::string& value = arguments[++i];
        if (option == "--state") {
            options.State = value;
            haveState = !value.empty();
        } else if (option == "--port") {
            options.Port = PortNumber(value);
            if (!options.Port) {
                std::cerr << "kitmoor-devbackend: puerto inválido: " << value << std::endl;
                return Refused;
            }
        } else if (option == "--while-locked") {
            usersFile = value;
        } else {
            options.Bind = value;
        }
    }
    if (!haveState) {
        std::cerr << Usage << std::endl;
        return Refused;
    }
    // Refused before the state folder or any socket is touched.
    if (!kitmoor::DevBackend::IsLoopback(options.Bind)) {
        std::cerr << "kitmoor-devbackend: solo se escucha en loopback (127.0.0.0/8 o ::1); rechazado: " << options.Bind
                  << std::endl;
        return Refused;
    }

    // The servers' threads inherit the mask, so only the wait below receives the stop signals.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    // A root that stops serving by itself ends the wait as a stop signal would.
    options.Ended = [main = pthread_self()] { pthread_kill(main, SIGTERM); };

    // Declared before the backend, so that it is let go of after the state folder.
    UsersLock users;
    if (!usersFile.empty() && !users.Open(usersFile)) {
        std::cerr << "kitmoor-devbackend: no se pudo abrir " << usersFile << ": " << std::strerror(errno) << std::endl;
        return Refused;
    }

    try {
        kitmoor::DevBackend backend(options);
        backend.Listen();
        const kitmoor::NativeServiceConfig settings = backend.Settings();
        std::cout << "kitmoor-devbackend: " << settings.Url.AbsoluteUri() << " y " << settings.DistributionUrl->AbsoluteUri()
                  << "; instancia " << settings.Instance.ToString("D") << "; estado " << backend.State().Folder().string()
                  << std::endl;
        const timespec tick{0, LockCheckNanoseconds};
        for (;;) {
            if (sigtimedwait(&stops, nullptr, users.Watching() ? &tick : nullptr) > 0) break;
            if (users.Watching() && users.Unused()) {
                std::cout << "kitmoor-devbackend: ya nadie lo usa (" << usersFile << " sin bloqueos); se detiene"
                          << std::endl;
                break;
            }
        }
        backend.Stop();
        if (const std::optional<std::string> failure = backend.Failure()) {
            std::cerr << "kitmoor-devbackend: " << *failure << std::endl;
            return Failed;
        }
        return Stopped;
    } catch (const std::exception& failure) {
        std::cerr << "kitmoor-devbackend: " << failure.what() << std::endl;
        return Failed;
    }
}
