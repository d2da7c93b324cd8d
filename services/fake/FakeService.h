#pragma once

#include "services/HttpTransport.h"
#include "services/NativeServiceConfig.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// A map that concurrent requests read and change.
template <class V>
class ConcurrentMap {
public:
    void Set(const std::string& key, V value)
    {
        std::lock_guard lock(mutex_);
        items_[key] = std::move(value);
    }
    // False, and nothing changes, when the key is there already.
    bool TryAdd(const std::string& key, V value)
    {
        std::lock_guard lock(mutex_);
        return items_.emplace(key, std::move(value)).second;
    }
    std::optional<V> Find(const std::string& key) const
    {
        std::lock_guard lock(mutex_);
        const auto found = items_.find(key);
        return found == items_.end() ? std::nullopt : std::optional<V>(found->second);
    }
    bool Contains(const std::string& key) const { return Find(key).has_value(); }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, V> items_;
};

// A hook that a test may set or replace while requests on other threads call it. A call runs a
// copy taken under the lock, so the hook may replace itself and a slow hook holds nobody up.
template <class Signature>
class SharedHook {
public:
    using Function = std::function<Signature>;

    SharedHook& operator=(Function hook)
    {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
        return *this;
    }
    operator Function() const
    {
        std::lock_guard lock(mutex_);
        return hook_;
    }
    explicit operator bool() const { return static_cast<bool>(Function(*this)); }
    // The hook, leaving none in its place.
    Function Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(hook_, nullptr);
    }

private:
    mutable std::mutex mutex_;
    Function hook_;
};

// A reply body that gives at most 3 bytes a read and pauses 30 ms before every read but the
// first, or, stalled, waits for cancellation instead. Disposed outlives the body, so a caller
// can tell that an abandoned reply was released.
class SlowBody final : public HttpBodyStream {
public:
    SlowBody(std::vector<std::uint8_t> bytes, bool stall) : bytes_(std::move(bytes)), Stall(stall) {}
    ~SlowBody() override { *Disposed = true; }
    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;

public:
    const bool Stall;
    const std::shared_ptr<std::atomic<bool>> Disposed = std::make_shared<std::atomic<bool>>(false);
};

// The simulated hosted backend of the self-checks and the tests: auth grants, tables and
// procedures answered from memory, in this process. Its state is public: callers seed it, flip
// its switches and hooks between client calls and read what arrived. Make it with make_shared.
class FakeService : public std::enable_shared_from_this<FakeService> {
public:
    // The access token of every session it grants.
    static constexpr std::string_view AccessToken = "plum-amber";
    // Fixture roots, in a reserved test domain.
    static constexpr std::string_view BackendUrl = "https://backend.kitmoor.test/";
    static constexpr std::string_view DistributionUrl = "https://distribution.kitmoor.test/";
    static constexpr std::string_view PublishableKey = "sb_publishable_mock";

    // Connection settings of a client of a service for that instance.
    static NativeServiceConfig Settings(const Guid& instance,
                                        std::optional<std::filesystem::path> localRoot = std::nullopt,
                                        bool withDistribution = false);

    explicit FakeService(Guid instance);
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // An in-process transport that hands every request to this service and keeps it alive.
    std::shared_ptr<HttpTransport> Transport();

    // Answers one request. A failed check, an unexpected route or a failing hook is thrown, so the
    // client sees it as a failed call rather than as a status.
    HttpResponse SendAsync(const HttpRequest& request, const CancellationToken& cancel);

    // Throws IoError "NATIVE_TEST: " + label unless the condition holds.
    static void Check(bool condition, std::string_view label);

    // Path and query of every request received, in any order; safe for concurrent requests.
    class RequestLog {
    public:
        void Add(std::string path);
        std::vector<std::string> Snapshot() const;
        std::size_t Count(const std::function<bool(std::string_view)>& match) const;
        void Clear();

    private:
        mutable std::mutex mutex_;
        std::vector<std::string> paths_;
    };

    using Bytes = std::vector<std::uint8_t>;
    using InterceptHook = std::function<std::optional<HttpResponse>(const HttpRequest&, const CancellationToken&)>;

    // Reported by the info procedure.
    Guid Instance;
    // Stored objects by bucket, "/" and object name.
    ConcurrentMap<Bytes> Objects;
    RequestLog Requests;
    // The manifest of the last accepted publication.
    JsonPtr PublishedManifest;
    // The body of the last token grant.
    JsonPtr TokenRequest;
    // Runs for the next save-draft call only.
    SharedHook<void()> BeforeSave;
    // Runs after every newly stored object.
    SharedHook<void()> AfterUpload;
    SharedHook<void()> AfterPublish;
    // Consulted first for every request; a response it gives is the answer.
    SharedHook<std::optional<HttpResponse>(const HttpRequest&, const CancellationToken&)> Intercept;
    // Waited for before a drafts list is answered; it must wake on the token.
    SharedHook<void(const CancellationToken&)> DraftGate;
    // Asset names sent to the distribution mirror.
    ConcurrentMap<bool> Mirrored;
    // Replaces the body of a storage download when it gives one: (object key, stored bytes).
    SharedHook<std::unique_ptr<HttpBodyStream>(const std::string&, const Bytes&)> DownloadBody;
    // The signed-in account.
    std::string UserId;
    // What the online-access procedure reports as owned.
    JsonPtr OwnedItems;
    // Shared drafts by id: {"id", "revision", "document", "assets"}.
    std::map<std::string, JsonPtr> Drafts;
    // Profile rows by user id: {"user_id", "loadout", "display_name", "revision"}.
    std::map<std::string, JsonPtr> Profiles;
    // The revision of the newest release; read by tests while a request on another thread changes it.
    std::atomic<std::int32_t> Head{0};
    // Downloads being answered now, and the most at once, while ProbeConcurrency is on.
    std::atomic<std::int32_t> ActiveDownloads{0};
    std::atomic<std::int32_t> PeakDownloads{0};

    // The info procedure reports the all-zero instance.
    std::atomic<bool> WrongInstance{false};
    // Storage and mirror downloads answer the bytes 09 08 07.
    std::atomic<bool> CorruptDownloads{false};
    // The distribution health check reports the all-zero instance.
    std::atomic<bool> WrongDistribution{false};
    // Downloads are counted and held for 20 ms.
    std::atomic<bool> ProbeConcurrency{false};
    // A drafts list without an id filter fails the check.
    std::atomic<bool> ItemScopeOnly{false};
    // The online-access procedure answers for a fresh account.
    std::atomic<bool> ForeignInventory{false};

private:
    HttpResponse Health();
    HttpResponse MirrorUpload(const HttpRequest& request);
    HttpResponse MirrorDownload(const HttpRequest& request, const CancellationToken& cancel);
    HttpResponse StorageObject(const HttpRequest& request, const CancellationToken& cancel);
    void ProbeDownload(const CancellationToken& cancel);
    HttpResponse Info();
    HttpResponse Token(const HttpRequest& request);
    HttpResponse OnlineAccess();
    HttpResponse Releases();
    HttpResponse PublishRelease(const HttpRequest& request);
    HttpResponse DraftList(std::string_view path, const CancellationToken& cancel);
    HttpResponse DraftSave(const HttpRequest& request);
    HttpResponse ProfileRows(std::string_view path);
    HttpResponse ProfileSave(const HttpRequest& request);

    // Guards the plain state while a request reads or changes it; hooks run outside it.
    std::mutex mutex_;
};

} // namespace kitmoor
