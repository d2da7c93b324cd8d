#include "tests/devbackend/server/DevBackend.h"

#include "support/Errors.h"
#include "tests/devbackend/tests/DevBackendProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kitmoor::testing {
namespace {

// A root whose accept loop fails (its listening socket shut down under it) is not left for dead
// while the other serves on: the backend hears of it, with the reason, and still stops.
TEST(DevBackendListen, ARootThatStopsAcceptingEndsTheServerWithItsReason)
{
    for (const int offset : {0, 1}) {
        TempFolder temp;
        std::mutex mutex;
        std::condition_variable changed;
        int ended = 0;
        DevBackend::Options options;
        options.State = temp / "state";
        options.Port = FreePortPair();
        options.Ended = [&] {
            {
                std::lock_guard lock(mutex);
                ++ended;
            }
            changed.notify_all();
        };
        DevBackend backend(options);
        backend.Listen();
        EXPECT_FALSE(backend.Failure()) << *backend.Failure();
        const int port = *options.Port + offset;
        const int socket = ListeningSocket(port);
        ASSERT_GE(socket, 0) << port;

        ::shutdown(socket, SHUT_RDWR);
        {
            // Bounded only so that a backend that never hears of it fails here instead of hanging.
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return ended > 0; })) << port;
        }
        const std::optional<std::string> failure = backend.Failure();
        ASSERT_TRUE(failure) << port;
        EXPECT_NE(failure->find("https://127.0.0.1:" + std::to_string(port) + "/ dejó de aceptar conexiones"),
                  std::string::npos)
            << *failure;
        backend.Stop();
        EXPECT_EQ(ended, 1) << port;
        EXPECT_FALSE(Listening(*options.Port + 1 - offset)) << port;
    }
}

// A free port whose next and previous ones are free too: room for a backend on it and for another
// one whose roots overlap it either way.
int FreePortWithNeighbours()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = FreePortPair();
        if (port > 1 && port + 2 <= 65535 && Free(port - 1) && Free(port + 2)) return port;
    }
    throw std::runtime_error("no four free consecutive ports");
}

// A second backend, of another folder, started where the first's roots listen: it says which port
// is taken and what to do, and the first stays the only one listening there.
TEST(DevBackendListen, ASecondBackendOnATakenPortRefusesWithItsLineAndOnlyOneListens)
{
    TempFolder temp;
    const int port = FreePortWithNeighbours();
    DevBackendProcess first(temp / "first", temp / "first-logs");
    ASSERT_TRUE(first.Start(port)) << first.Output();
    DevBackendProcess second(temp / "second", temp / "second-logs");
    EXPECT_FALSE(second.Start(port)) << second.Output();
    EXPECT_EQ(second.ExitCode(), 1) << second.Output();
    const std::string line = "kitmoor-devbackend: No se puede escuchar en 127.0.0.1:" + std::to_string(port) +
                             " (la raíz del backend): puerto en uso por otro programa";
    EXPECT_NE(second.Output().find(line), std::string::npos) << second.Output();
    EXPECT_NE(second.Output().find("Arránquelo una vez a mano con otro puerto: kitmoor-devbackend --state " +
                                   (temp / "second").string() + " --port <n>"),
              std::string::npos)
        << second.Output();
    EXPECT_EQ(Listeners(port), 1);
    EXPECT_EQ(Listeners(port + 1), 1);
}

// Whichever of its two ports is taken, a backend refuses to listen and leaves none of its roots
// listening, so a process that goes on after the refusal holds no port either.
TEST(DevBackendListen, ABackendRefusedAPortLeavesNeitherRootListening)
{
    struct Case {
        const char* Name;
        int Offset;     // the second backend's port from the first's
        int Taken;      // which of the second's ports is the first's: 0 its backend root, 1 the next
    };
    for (const Case& row : {Case{"same port", 0, 0}, Case{"its root on the other's distribution", 1, 0},
                            Case{"its distribution on the other's root", -1, 1}}) {
        TempFolder temp;
        DevBackend::Options options;
        options.State = temp / "first";
        options.Port = FreePortWithNeighbours();
        DevBackend first(options);
        first.Listen();

        DevBackend::Options others = options;
        others.State = temp / "second";
        others.Port = *options.Port + row.Offset;
        DevBackend second(others);
        const int taken = *others.Port + row.Taken;
        try {
            second.Listen();
            ADD_FAILURE() << row.Name << ": the second backend listens";
        } catch (const IoError& refusal) {
            EXPECT_NE(std::string(refusal.what()).find("No se puede escuchar en 127.0.0.1:" + std::to_string(taken)),
                      std::string::npos)
                << row.Name << ": " << refusal.what();
        }
        for (const int port : {*others.Port, *others.Port + 1}) {
            const bool firsts = port == *options.Port || port == *options.Port + 1;
            EXPECT_EQ(Listeners(port), firsts ? 1 : 0) << row.Name << ", port " << port;
        }
        second.Stop();
    }
}

} // namespace
} // namespace kitmoor::testing
