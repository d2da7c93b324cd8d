#pragma once

#include "platform/ISessionStore.h"
#include "services/HttpClient.h"
#include "services/NativeFailures.h"
#include "services/NativeRoutes.h"
#include "services/NativeServiceConfig.h"
#include "services/SteamWebTicket.h"
#include "services/UtcClock.h"
#include "support/JsonNode.h"
#include "support/Semaphore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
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

    // Token lifetimes, in seconds: the default when a reply names none, and the clamp.
    static constexpr double DefaultTokenLifetime = 3600;
    static constexpr double MinTokenLifetime = 1;
    static constexpr double MaxTokenLifetime = 86400;
    // A session is renewed once its access token lapses within this margin.
    static constexpr std::chrono::seconds RenewalMargin{60};
    // A refused request goes again at most this many times in all, each time with the session
    // another process renewed meanwhile.
    static constexpr int MaxTakeovers = 8;
    // Within one hold of the stored item's lock, the item is read at most this many times.
    static constexpr int StoredRounds = 3;
    // How long a renewal waits for another process's turn at the stored item.
    static constexpr std::chrono::seconds StoreTurnPatience{120};

    // Shared drafts are listed in pages of this size, up to this offset.
    static constexpr int DraftPageSize = 500;
    static constexpr int DraftOffsetLimit = 10000;

    // Invalid settings fail here with their validation message. Without a transport the client
    // goes to the network, trusting only the CA file of SSL_CERT_FILE when that is set (an
    // unreadable one fails here); without a clock it uses the system's.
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
    // signed-in user refuses to build it. The account it speaks for, if any, goes to speaker.
    HttpRequest Request(std::string_view method, std::string_view path, bool authenticated = false,
                        const std::optional<std::string>& expectedUser = std::nullopt,
                        std::optional<std::string>* speaker = nullptr);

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

    // Session life cycle. Every change that involves the network holds the session semaphore,
    // and a password, a stored refresh token or a storefront ticket goes only to a backend that
    // proved to be the configured instance.

    // The refresh token is kept in the store only when remember is set (and a store exists);
    // otherwise any stored one is deleted.
    void SignIn(std::string_view email, std::string_view password, bool remember, const CancellationToken& cancel = {});
    // Creates the account; the author confirms it by mail and signs in afterwards.
    void Register(std::string_view email, std::string_view password, const CancellationToken& cancel = {});
    // Renews the stored session; whether the client is signed in afterwards.
    bool RestoreSession(const CancellationToken& cancel = {});
    // Renews the session when its access token lapses within the renewal margin; concurrent
    // callers that find it due cause one renewal.
    void EnsureSession(const CancellationToken& cancel = {});
    // Signs out remotely and locally; the local part happens whatever the remote one does.
    void EndSession(const CancellationToken& cancel = {});
    // Signs out locally, at once: the in-memory session and the stored item go.
    void SignOut();
    // Forgets the in-memory session; the store is not touched.
    void ClearSession();
    // Takes a token reply as the current session.
    void AcceptSession(const JsonNode& reply);
    // The instance information, once it matched the settings.
    JsonPtr Verify(const CancellationToken& cancel = {});
    // A current access token for the online coordinator, renewed when due; none when signed out.
    std::optional<std::string> OnlineAccessToken();

    // Storefront account exchange through the online coordinator.
    JsonPtr SteamExchange(const SteamWebTicket& ticket, bool link, const CancellationToken& cancel = {});
    // A storefront session is never remembered.
    void SteamSignIn(const SteamWebTicket& ticket, const CancellationToken& cancel = {});
    void LinkSteam(const SteamWebTicket& ticket, const CancellationToken& cancel = {});

    // Shared drafts and releases.

    // 1 to 80 ASCII letters, digits, "-" or "_": the ids that may travel to the backend and name files.
    static bool IsDraftId(std::string_view id);
    // The row of that id (an array of at most one), or every shared draft.
    JsonPtr Drafts(const std::optional<std::string>& id = std::nullopt, const CancellationToken& cancel = {});
    // The new revision; a refused save is the generic refused-call failure.
    std::int64_t SaveDraft(std::string_view id, std::int64_t expected, const JsonNode& document,
                           const std::vector<std::string>& assets, const CancellationToken& cancel = {});
    // The newest release row, or null when nothing was published.
    JsonPtr Latest(const CancellationToken& cancel = {});
    JsonPtr Publish(const Guid& id, std::int64_t expected, const JsonNode& manifest,
                    const CancellationToken& cancel = {});

    // Equipment profiles and online access.

    // The signed-in account's row, or null.
    JsonPtr Profile(const CancellationToken& cancel = {});
    JsonPtr SaveProfile(std::string_view name, const JsonNode& loadout, std::int64_t expected,
                        const CancellationToken& cancel = {});
    // As Profile and SaveProfile, sent only while the session belongs to account.
    JsonPtr AccountProfile(const std::string& account, const CancellationToken& cancel = {});
    JsonPtr SaveAccountProfile(const std::string& account, std::string_view name, const JsonNode& loadout,
                               std::int64_t expected, const CancellationToken& cancel = {});
    // The ids of the items the signed-in account may use online.
    std::set<std::string> OnlineInventory(const CancellationToken& cancel = {});

    // Content-addressed asset files: the name is the SHA-256 of the bytes plus an extension.
    // Drafts keep theirs in the drafts bucket; release assets go to the assets bucket and the
    // distribution mirror.

    // Throws InvalidDataError unless the name is an acceptable asset reference.
    static void AssetName(std::string_view name, bool drafts);
    // 64 lower-case hexadecimal digits.
    static std::string Hash(std::span<const std::uint8_t> bytes);
    // At most three attempts; progress hears the retry notices.
    void Upload(std::string_view name, std::span<const std::uint8_t> bytes, const CancellationToken& cancel = {},
                bool drafts = false, const std::function<void(const std::string&)>& progress = {});
    // The bytes, verified against the name; progress hears the size of every chunk.
    std::vector<std::uint8_t> Download(std::string_view name, const CancellationToken& cancel = {}, bool drafts = false,
                                       const std::function<void(std::size_t)>& progress = {});
    // Asks the distribution worker to serve an asset already in the assets bucket.
    void Mirror(std::string_view name, const CancellationToken& cancel = {});
    // Once per client: the distribution worker belongs to this product and instance.
    void VerifyDistribution(const CancellationToken& cancel = {});
    static void ThrowTransientTransferStatus(const HttpResponse& response);
    // Whether a failed transfer is worth another attempt.
    static bool TransientTransfer(const std::exception_ptr& error);

    // Home promotions: the shared draft, its publications and the card pictures.

    // The one draft envelope row {"revision", "published_revision", "document"}.
    JsonPtr PromotionDraft(const CancellationToken& cancel = {});
    // The new envelope; a stale expected revision is NativePromotionConflictException.
    JsonPtr SavePromotions(std::int64_t expected, const JsonNode& document, const CancellationToken& cancel = {});
    // The caller repeats requestId when it retries a publication whose outcome it does not know.
    JsonPtr PublishPromotions(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished,
                              const CancellationToken& cancel = {});
    // Newest first, at most 20 rows.
    JsonPtr PromotionHistory(const CancellationToken& cancel = {});
    std::vector<std::uint8_t> DownloadPromotionImage(std::string_view name, const CancellationToken& cancel = {},
                                                     bool authenticated = true);
    // An object of that name already stored with the same bytes counts as uploaded.
    void UploadPromotionImage(std::string_view name, std::span<const std::uint8_t> bytes,
                              const CancellationToken& cancel = {});

    std::optional<std::string> UserId() const;
    std::optional<std::string> Email() const;
    std::optional<std::string> SessionNotice() const;
    // Set by a storefront sign-in or link; its presence means "linked".
    std::optional<std::string> LinkedStorefrontId() const;
    bool HasSessionStore() const { return store_ != nullptr; }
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

    // Holds the session semaphore for one scope.
    class SessionTurn {
    public:
        SessionTurn(Semaphore& semaphore, const CancellationToken& cancel) : semaphore_(semaphore)
        {
            semaphore_.Wait(cancel);
        }
        ~SessionTurn() { semaphore_.Release(); }
        SessionTurn(const SessionTurn&) = delete;
        SessionTurn& operator=(const SessionTurn&) = delete;

    private:
        Semaphore& semaphore_;
    };

    // Only with the session semaphore held.
    void RefreshSession(const CancellationToken& cancel);
    // After a 401 for a request that spoke for the speaker's session: whether it may go again,
    // because that account's session was renewed or taken over meanwhile, or is taken over from
    // the store now; for the session's current token, otherwise, the session has ended, unless
    // mayEnd is false (a refusal from another origin than the backend's), which ends nothing.
    bool RecoverRefusedSession(const std::optional<std::string>& authorization,
                               const std::optional<std::string>& speaker, bool mayEnd,
                               const CancellationToken& cancel);
    // Only with the session semaphore held, for a remembered session. Under the stored item's
    // lock: renews with the stored token when the item is this account's (or names none), with the
    // session's own when it holds none or another account's (then unremembered), and stores the
    // renewed one. refused is a token known to be spent. True when renewed; false when the session
    // ended, its stored item deleted only while it holds a refused token. Without mayEnd, false
    // leaves the session and the item as they are.
    bool RenewRemembered(std::optional<std::string> refused, bool mayEnd, const CancellationToken& cancel);
    // The stored item's lock, or none where it cannot be made (the next acceptance's notice says
    // so, once). Busy past the patience, or cancelled, fails when required; a sign-in or sign-out
    // goes on without it.
    std::unique_ptr<FileLock> StoreTurn(const CancellationToken& cancel, bool required = false);
    // Builds one attempt of an authenticated request; the account it speaks for goes to speaker.
    using RequestBuilder = std::function<HttpRequest(std::optional<std::string>* speaker)>;
    // The one refusal handling of authenticated requests: a 401 for a session renewed meanwhile,
    // here or in another process, sends a request built anew with the renewed session. Only a
    // refusal from the backend's own origin ends the session.
    HttpResponse SendAuthenticated(const RequestBuilder& build, const CancellationToken& cancel);
    JsonPtr RefreshGrant(const std::string& refreshToken, const CancellationToken& cancel);
    // The whole record changes at once, or nothing of it. A storefront id, when given, marks the
    // session linked; otherwise the mark stays only for the same account.
    void AcceptReply(const JsonNode& reply, bool remember, const std::optional<std::string>& storefrontId);
    void ClearSessionLocked();
    bool RenewalDue() const;
    JsonPtr ReadErrorBody(HttpResponse& response, const CancellationToken& cancel);
    // The error body, or null when it cannot be read or is not JSON.
    JsonPtr ReadOptionalErrorBody(HttpResponse& response, const CancellationToken& cancel);
    [[noreturn]] void Refuse(std::string_view path, HttpResponse& response, const CancellationToken& cancel);
    // A success's body as JSON: an empty object for an empty or null body.
    JsonPtr ReadReply(HttpResponse& response, const CancellationToken& cancel);

    // The pause between transfer attempts; replaceable so that tests need not sleep.
    using DelayFunction = std::function<void(std::chrono::steady_clock::duration, const CancellationToken&)>;
    void UploadAttempt(std::string_view name, std::span<const std::uint8_t> bytes, const std::string& body, bool drafts,
                       std::string& stage, const CancellationToken& cancel);

    DelayFunction transferDelay_;
    mutable std::mutex sessionLock_;
    Semaphore sessionSemaphore_{1, 1};
    std::shared_ptr<ISessionStore> store_;
    std::shared_ptr<const UtcClock> clock_;
    const NativeServiceConfig settings_;
    HttpClient http_;

    SessionRecord session_;
    std::optional<std::string> sessionNotice_;
    // That the stored item's lock could not be had, for the next acceptance's notice; told once.
    std::optional<std::string> unlockedNotice_;
    bool unlockedNoticed_ = false;
    std::atomic<bool> instanceVerified_{false};
    std::atomic<bool> distributionVerified_{false};
};

} // namespace kitmoor
