#include "tests/devbackend/server/DevBackend.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

namespace {

enum ExitCode : int { Stopped = 0, Failed = 1, Refused = 2 };

constexpr std::string_view Usage = "uso: kitmoor-devbackend --state <carpeta> [--port <n>] [--bind <dirección>]";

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
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size() || (option != "--state" && option != "--port" && option != "--bind")) {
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

    try {
        kitmoor::DevBackend backend(options);
        backend.Listen();
        const kitmoor::NativeServiceConfig settings = backend.Settings();
        std::cout << "kitmoor-devbackend: " << settings.Url.AbsoluteUri() << " y " << settings.DistributionUrl->AbsoluteUri()
                  << "; instancia " << settings.Instance.ToString("D") << "; estado " << backend.State().Folder().string()
                  << std::endl;
        int signal = 0;
        sigwait(&stops, &signal);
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
