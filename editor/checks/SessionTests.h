#pragma once

#include "platform/ISessionStore.h"
#include "services/HttpMessages.h"
#include "services/UtcClock.h"
#include "support/Cancellation.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class HttpTransport;
class NativeCloudPanel;

// "--session-test": the backend client's session life cycle and the account panels of the editor
// and the game, against an in-memory auth server, store and clock. "--keychain-test <mode> <id>":
// one half of a check of the real key ring across two processes.
struct SessionTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run();
    // 0 after its pass line; 2 for a missing argument, a bad id or an unknown mode, before the key
    // ring is touched; 1 after a failure, with the item deleted.
    static int Keychain(const std::vector<std::string>& arguments);

    // Raises "SESSION_TEST: " + message unless the condition holds.
    static void Check(bool condition, std::string_view message);
    // Types the fixture's address, a Tab and the form password, then confirms.
    static void FillLogin(NativeCloudPanel& panel);
    // An editor panel whose sign-in is submitted and held pending for good.
    static std::unique_ptr<NativeCloudPanel> PendingLogin();

    static constexpr const char* Email = "piloto@kitmoor.test";

    // A session store standing in for the key ring; Locked refuses writes.
    class MemoryStore final : public ISessionStore {
    public:
        explicit MemoryStore(std::optional<std::string> value = std::nullopt) : Value(std::move(value)) {}
        std::optional<std::string> Read() override;
        void Write(std::string_view value) override;
        void Delete() override;

        std::optional<std::string> Value;
        bool Locked = false;
    };

    class Clock final : public UtcClock {
    public:
        std::chrono::system_clock::time_point GetUtcNow() const override { return Now; }
        std::chrono::system_clock::time_point Now = std::chrono::system_clock::now();
    };

    // A one-shot signal whose waits wake on cancellation; completing it twice is refused.
    class Signal {
    public:
        void Complete();
        void Wait(const CancellationToken& cancel);

    private:
        std::mutex mutex_;
        std::condition_variable_any completed_;
        bool done_ = false;
    };

    // The auth and REST server of the suite, with switchable faults.
    class Server : public std::enable_shared_from_this<Server> {
    public:
        explicit Server(Guid instance) : Instance(instance) {}
        std::shared_ptr<HttpTransport> Transport();
        HttpResponse SendAsync(const HttpRequest& request, const CancellationToken& cancel);
        static HttpResponse Json(const JsonNode& node, int status);

        std::optional<std::string> LastRenewal() const;
        std::optional<std::string> LogoutBearer() const;
        std::optional<std::string> ProfileBearer() const;

        const Guid Instance;
        std::atomic<bool> WrongInstance{false};
        std::atomic<bool> Offline{false};
        std::atomic<bool> Withdrawn{false};
        std::atomic<bool> Fail{false};
        std::atomic<int> FailStatus{0};
        std::shared_ptr<Signal> Gate;
        std::atomic<int> RefreshGrants{0};
        std::atomic<int> PasswordGrants{0};
        std::atomic<int> ReleaseReads{0};

    private:
        HttpResponse Grant(const HttpRequest& request, const std::string& path, const CancellationToken& cancel);

        mutable std::mutex mutex_;
        std::optional<std::string> lastRenewal_;
        std::optional<std::string> logoutBearer_;
        std::optional<std::string> profileBearer_;
    };
};

} // namespace kitmoor
