#pragma once

#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "tests/cloud/NativeDraftSyncRefreshFixture.h"
#include "tests/cloud/ReleaseManifestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {

// Every progress text, from any thread.
class ProgressLog {
public:
    NativeCatalogSync::Progress Sink()
    {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        };
    }

    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

    bool Has(const std::string& text) const
    {
        const std::vector<std::string> texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Requests on a matching route held a while, counting how many are in flight at once.
class InFlightProbe {
public:
    InFlightProbe(FakeService& service, std::function<bool(const HttpRequest&)> match, std::chrono::milliseconds hold)
    {
        FakeService::InterceptHook inner = service.Intercept;
        service.Intercept = [this, inner, match = std::move(match),
                             hold](const HttpRequest& request, const CancellationToken& cancel) -> std::optional<HttpResponse> {
            if (match(request)) {
                const int now = ++active_;
                int peak = peak_.load();
                while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
                }
                try {
                    Tasks::Delay(hold, cancel);
                } catch (...) {
                    --active_;
                    throw;
                }
                --active_;
            }
            return inner ? inner(request, cancel) : std::nullopt;
        };
    }

    int Peak() const { return peak_; }

private:
    std::atomic<int> active_{0};
    std::atomic<int> peak_{0};
};

inline bool IsAssetUpload(const HttpRequest& request)
{
    return request.Method == "POST" && request.Target.PathAndQuery().starts_with("/storage/v1/object/vs-native-assets/");
}

// A signed-in client, a local catalog of ready items and the shipped garage they resolve against.
class ReleaseTransferTest : public SharedDraftTest {
protected:
    // A car that is ready to publish, with a mesh and a paint of its own.
    LocalVehicle SaveReadyCar(const std::string& id)
    {
        LocalVehicle car =
            PublishableCar(id, store.Put("mesh of " + id, ".mesh"), {store.Put("paint of " + id, ".png")});
        car.Name = "Coupé " + id;
        car.Thumbnail.reset();
        return store.Save(car, Png);
    }

    // Cars "car-0" … : two files each, plus the one thumbnail they share.
    void SaveReadyCars(int count)
    {
        for (int i = 0; i < count; ++i) SaveReadyCar("car-" + std::to_string(i));
    }

    NativePublication Prepared() { return NativeCatalogSync::Prepare(client(), root); }

    ShippedGarageScope shipped;
};

} // namespace kitmoor::testing
