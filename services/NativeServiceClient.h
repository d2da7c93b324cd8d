#pragma once

#include "platform/ISessionStore.h"
#include "services/HttpClient.h"
#include "services/NativeFailures.h"
#include "services/NativeRoutes.h"
#include "services/NativeServiceConfig.h"
#include "services/UtcClock.h"
#include "support/JsonNode.h"
#include "support/Semaphore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The one client of the hosted backend and of the distribution and coordinator workers. Its
// operations block and run on worker threads; several may run at once on one client.
class NativeServiceClient {
public:
    static constexpr std::chrono::seconds DefaultTimeout{60};
    static constexpr std::size_t ReadChunkSize = 65536;

    // Reply caps, in bytes.
    static constexpr std::size_t JsonReplyLimit = 16 * 1024 * 1024;
    static constexpr std::size_t ErrorBodyLimit = 16 * 1024;
    static constexpr std::size_t StorefrontReplyLimit = 32 * 1024;
    static constexpr std::size_t StorefrontErrorLimit = 16 * 1024;
    static constexpr std::size_t HealthReplyLimit = 16 * 1024;
    static constexpr std::size_t AssetLimit = 128 * 1024 * 1024;
    static constexpr std::size_t PromotionImageLimit = 2 * 1024 * 1024;

    // Invalid settings fail here with their validation message. Without a transport the client
    // goes to the network; without a clock it uses the system's.
    explicit NativeServiceClient(NativeServiceConfig settings, std::shared_ptr<HttpTransport> transport = nullptr,
                                 std::shared_ptr<ISessionStore> store = nullptr,
                                 std::shared_ptr<const UtcClock> clock = nullptr,
                                 std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt);
    ~NativeServiceClient();
    NativeServiceClient(const NativeServiceClient&) = delete;
    NativeServiceClient& operator=(const NativeServiceClient&) = delete;

    const NativeServiceConfig& Settings() const { return settings_; }
    std::chrono::steady_clock::duration Timeout() const { return http_.Timeout(); }

    // One request, not yet sent. A relative path resolves against the project URL, an absolute
    // one stands alone, an empty one is the project URL. With expectedUser, a different (or no)
    // signed-in user refuses to build it.
    HttpRequest Request(std::string_view method, std::string_view path, bool authenticated = false,
                        const std::optional<std::string>& expectedUser = std::nullopt);

    // Sends a request built by Request; returns at the reply's headers.
    HttpResponse Send(HttpRequest request, const CancellationToken& cancel = {});

    // One JSON exchange: a success gives the reply's node (an empty object for an empty or null
    // body); a refusal throws the failure it maps to.
    JsonPtr Json(std::string_view method, std::string_view path, const JsonNode* body = nullptr,
                 const CancellationToken& cancel = {}, bool authenticated = false,
                 const std::optional<std::string>& expectedUser = std::nullopt);

    // The whole body, refused once it passes the limit; a body that delivers nothing for a whole
    // request time-out is abandoned. progress hears the size of every chunk kept.
    std::vector<std::uint8_t> ReadLimited(HttpResponse& response, std::size_t limit, const CancellationToken& cancel = {},
                                          const std::function<void(std::size_t)>& progress = {});

    // 408, 429, 500, 502, 503 and 504.
    static bool TransientStatus(int status);

    // Forgets the session in memory (the stored item stays for the next start) and cancels
    // every request in flight; later requests fail.
    void Dispose();

    // Forgets the in-memory session; the store is not touched.
    void ClearSession();
    // Renews the session when its access token lapses within a minute.
    void EnsureSession(const CancellationToken& cancel = {});

    std::optional<std::string> UserId() const;
    std::optional<std::string> Email() const;
    std::optional<std::string> SessionNotice() const;
    bool InstanceVerified() const { return instanceVerified_; }
    bool DistributionVerified() const { return distributionVerified_; }

private:
    friend class NativeServiceClientTestAccess;

    struct SessionRecord {
        std::optional<std::string> AccessToken;
        std::optional<std::string> RefreshToken;
        std::optional<std::string> UserId;
        std::optional<std::string> Email;
        std::chrono::system_clock::time_point Expiry{};
        bool Remember = false;
        std::optional<std::string> LinkedStorefrontId;
    };

    // Only with the session semaphore held.
    void RefreshSession(const CancellationToken& cancel);
    void ClearSessionLocked();
    bool RenewalDue() const;
    JsonPtr ReadErrorBody(HttpResponse& response, const CancellationToken& cancel);
    [[noreturn]] void Refuse(std::string_view path, HttpResponse& response,
                             const std::optional<std::string>& authorization,
                             bool authenticated, const std::optional<std::string>& expectedUser,
                             const CancellationToken& cancel);

    mutable std::mutex sessionLock_;
    Semaphore sessionSemaphore_{1, 1};
    std::shared_ptr<ISessionStore> store_;
    std::shared_ptr<const UtcClock> clock_;
    const NativeServiceConfig settings_;
    HttpClient http_;

    SessionRecord session_;
    std::optional<std::string> sessionNotice_;
    std::atomic<bool> instanceVerified_{false};
    std::atomic<bool> distributionVerified_{false};
};

} // namespace kitmoor
