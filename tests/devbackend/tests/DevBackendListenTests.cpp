#include "tests/devbackend/server/DevBackend.h"

#include "tests/devbackend/tests/DevBackendProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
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

} // namespace
} // namespace kitmoor::testing
