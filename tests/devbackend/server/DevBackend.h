#pragma once

#include "services/HttpTransport.h"
#include "services/NativeServiceConfig.h"
#include "tests/devbackend/server/DevState.h"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace kitmoor {

class FakeService;
class PromotionFixture;
class PromotionHttpFixture;

// The development backend: the simulated backend's routes behind real HTTPS on loopback, with
// accounts, sessions and everything the client stores kept in the state folder across restarts.
// The backend root listens on the port, the distribution root on the next one.
class DevBackend {
public:
    static constexpr std::chrono::seconds AccessLifetime{3600};
    static constexpr std::chrono::hours RefreshLifetime{24 * 30};
    static constexpr std::size_t MinPasswordLength = 8;
    // Spent refresh tokens remembered per session, to answer a reuse as such.
    static constexpr std::size_t SpentTokensKept = 100;

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Options {
        std::filesystem::path State;
        std::optional<int> Port;
        std::string Bind = "127.0.0.1";
        // What dates sessions, accounts and publications; a test that needs a fixed time gives one.
        Clock Now = [] { return std::chrono::system_clock::now(); };
        // Called on a server's thread when a root stops serving without Stop(); Failure() says why.
        std::function<void()> Ended = {};
    };

    // 127.0.0.0/8 and ::1, written as numbers.
    static bool IsLoopback(std::string_view address);

    // Opens the state; nothing listens yet. A non-loopback address is refused first.
    explicit DevBackend(Options options);
    ~DevBackend();
    DevBackend(const DevBackend&) = delete;
    DevBackend& operator=(const DevBackend&) = delete;

    // Binds both ports, shared with no other socket, and serves them on threads of their own; an
    // IoError when a port is taken (its line says what to do; neither port is left bound) or a root
    // stops serving before both serve.
    void Listen();
    void Stop();
    // Why a root stopped serving by itself, once one has.
    std::optional<std::string> Failure() const;

    // The connection a client of this backend installs; also written to <state>/connection.json.
    NativeServiceConfig Settings() const;
    const DevState& State() const { return *state_; }

    // One request to the backend root or the distribution root; every failure is a status.
    HttpResponse Answer(bool distribution, const HttpRequest& request);

    // A row of the match results table, as a match server writes it when a match ends.
    void AddMatchResult(const JsonNode& row);

private:
    struct Listener {
        std::unique_ptr<httplib::SSLServer> Server;
        std::thread Thread;
        std::atomic<bool> Ended{false};
    };

    void Serve(Listener& listener, const std::string& root);
    static void Halt(Listener& listener);
    // The line of a server that cannot bind the port: what holds it, and what to do.
    std::string PortRefusal(int port) const;
    HttpResponse Route(bool distribution, const HttpRequest& request);
    HttpResponse Distribution(const HttpRequest& request);
    HttpResponse Backend(const HttpRequest& request);
    HttpResponse PasswordGrant(const HttpRequest& request);
    HttpResponse RefreshGrant(const HttpRequest& request);
    HttpResponse SignUp(const HttpRequest& request);
    HttpResponse Logout(const HttpRequest& request);
    HttpResponse StorageObject(const HttpRequest& request, std::string_view bucket, std::string_view name);
    HttpResponse Simulated(const HttpRequest& request, const std::string& account);
    HttpResponse MatchResults(const HttpRequest& request) const;
    // The account of a live access token, or none.
    std::optional<std::string> Account(const HttpRequest& request);
    const JsonNode* AccountById(const std::string& id) const;
    HttpResponse NewSession(const std::string& account, JsonPtr session);
    void Load();
    void Persist();
    void PersistSessions();
    void Log(const HttpRequest& request, int status);
    // Seconds since the epoch by the backend's clock.
    std::int64_t Now() const;

    Options options_;
    std::unique_ptr<DevState> state_;
    std::shared_ptr<PromotionFixture> promotions_;
    std::shared_ptr<PromotionHttpFixture> simulated_;
    std::shared_ptr<FakeService> service_;
    // {"accounts": [{"id", "email", "password", "created_at", "items"}]}.
    JsonPtr accounts_;
    // {"sessions": [{"id", "user", "access", "accessExpiry", "refresh", "used", "refreshExpiry"}]}.
    JsonPtr sessions_;
    std::set<std::string> mirrored_;
    // {"rows": [{"match_id", "reward", "participation", ...}]}.
    JsonPtr matchResults_;
    // One request at a time reads or changes the state.
    std::mutex mutex_;
    std::mutex logMutex_;
    Listener backend_;
    Listener distribution_;
    mutable std::mutex failureMutex_;
    std::optional<std::string> failure_;
    // Whether Listen() has returned, and whether Stop() was asked: who hears of a root that ends.
    bool serving_ = false;
    bool stopping_ = false;
};

} // namespace kitmoor
