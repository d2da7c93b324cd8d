#pragma once

#include "platform/InMemorySessionStore.h"
#include "services/fake/FakeService.h"
#include "services/InProcessHttpTransport.h"
#include "services/NativeServiceClient.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Tasks.h"
#include "tests/fixtures/ErrorMessage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {

// A clock that moves only when told to.
class ManualUtcClock final : public UtcClock {
public:
    std::chrono::system_clock::time_point GetUtcNow() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void Advance(std::chrono::system_clock::duration step)
    {
        std::lock_guard lock(mutex_);
        now_ += step;
    }

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_ = std::chrono::sys_days(std::chrono::year(2031) / 3 / 14);
};

// A key ring that refuses what it is told to refuse.
class ScriptedStore final : public ISessionStore {
public:
    std::optional<std::string> Read() override
    {
        std::lock_guard lock(mutex_);
        if (FailRead) throw IoError("No se pudo acceder al llavero del sistema.");
        return secret_;
    }

    void Write(std::string_view secret) override
    {
        CheckSecret(secret);
        std::lock_guard lock(mutex_);
        if (FailWrite) throw IoError("No se pudo acceder al llavero del sistema.");
        secret_ = std::string(secret);
    }

    void Delete() override
    {
        std::lock_guard lock(mutex_);
        secret_.reset();
    }

    std::atomic<bool> FailRead{false};
    std::atomic<bool> FailWrite{false};

private:
    std::mutex mutex_;
    std::optional<std::string> secret_;
};

inline bool IsTokenGrant(std::string_view path)
{
    return path.starts_with("/auth/v1/token");
}

inline bool IsRefreshGrant(std::string_view path)
{
    return path == "/auth/v1/token?grant_type=refresh_token";
}

// Token grants that hand out renewable sessions, which the plain service does not: each grant
// answers "access-N" and "refresh-N" for the service's account. Other requests fall through.
class RenewableGrants {
public:
    // Answers a refresh grant instead, when it gives a response.
    std::function<std::optional<HttpResponse>(const HttpRequest&)> Refresh;
    // Holds every grant this long, so that concurrent callers meet it in flight.
    std::chrono::milliseconds Delay{0};
    std::optional<double> ExpiresIn = 3600;

    void Install(const std::shared_ptr<FakeService>& service)
    {
        service->Intercept = [this, raw = service.get()](const HttpRequest& request,
                                                         const CancellationToken& cancel) -> std::optional<HttpResponse> {
            const std::string path = request.Target.PathAndQuery();
            if (!IsTokenGrant(path)) return std::nullopt;
            {
                std::lock_guard lock(mutex_);
                bodies_.push_back(request.Content.value_or(""));
            }
            if (Delay.count() > 0) Tasks::Delay(Delay, cancel);
            if (IsRefreshGrant(path) && Refresh) {
                if (std::optional<HttpResponse> answer = Refresh(request)) return answer;
            }
            const int n = ++issued_;
            JsonPtr user = JsonNode::Object();
            user->Set("id", raw->UserId);
            user->Set("email", "autora@kitmoor.test");
            JsonPtr reply = JsonNode::Object();
            reply->Set("access_token", "access-" + std::to_string(n));
            reply->Set("refresh_token", "refresh-" + std::to_string(n));
            if (ExpiresIn) reply->Set("expires_in", *ExpiresIn);
            reply->Set("user", std::move(user));
            return InProcessHttpTransport::JsonReply(200, JsonWriter::Compact(reply.get()));
        };
    }

    // The bodies of every grant received, in order.
    std::vector<std::string> Bodies() const
    {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

    int Issued() const { return issued_; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::atomic<int> issued_{0};
};

// One simulated backend, a clock, a store and a client over them.
struct FakeBackend {
    explicit FakeBackend(bool withStore = true, std::optional<Url> matchmaker = std::nullopt, bool distribution = false)
        : Store(withStore ? std::make_shared<ScriptedStore>() : nullptr)
    {
        NativeServiceConfig settings = FakeService::Settings(Instance, std::nullopt, distribution);
        settings.MatchmakerUrl = std::move(matchmaker);
        Client = std::make_unique<NativeServiceClient>(settings, Service->Transport(), Store, Clock);
    }

    std::size_t Count(const std::function<bool(std::string_view)>& match) const { return Service->Requests.Count(match); }

    // Whether any request so far carried the text, in its body or its headers.
    bool Sent(std::string_view secret) const
    {
        std::lock_guard lock(SeenMutex);
        for (const std::string& text : Seen)
            if (text.find(secret) != std::string::npos) return true;
        return false;
    }

    // Wraps the current hook: records every request's headers and body, then defers to it.
    void Record()
    {
        FakeService::InterceptHook inner = Service->Intercept;
        Service->Intercept = [this, inner](const HttpRequest& request,
                                           const CancellationToken& cancel) -> std::optional<HttpResponse> {
            std::string text = request.Target.AbsoluteUri() + "\n" + request.Content.value_or("");
            for (const auto& [name, value] : request.Headers.All()) text += "\n" + name + ": " + value;
            {
                std::lock_guard lock(SeenMutex);
                Seen.push_back(std::move(text));
            }
            return inner ? inner(request, cancel) : std::nullopt;
        };
    }

    Guid Instance = Guid::NewGuid();
    std::shared_ptr<FakeService> Service = std::make_shared<FakeService>(Instance);
    std::shared_ptr<ManualUtcClock> Clock = std::make_shared<ManualUtcClock>();
    std::shared_ptr<ScriptedStore> Store;
    std::unique_ptr<NativeServiceClient> Client;
    mutable std::mutex SeenMutex;
    std::vector<std::string> Seen;
};

} // namespace kitmoor::testing
