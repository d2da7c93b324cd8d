#pragma once

// What the service checks' source files share: the simulated backend with its signed-in client,
// the panel waits and the refusal guards.

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ServiceTests.h"
#include "editor/checks/SuiteCheck.h"
#include "services/NativeServiceClient.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeDraftSync.h"
#include "services/fake/FakeService.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "shared/render/MenuInput.h"
#include "support/Cancellation.h"
#include "support/Errors.h"
#include "support/Guid.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kitmoor::service_checks {

inline constexpr std::string_view Email = "autora@kitmoor.test";
inline constexpr std::string_view FixturePassword = "fern-quay";
inline constexpr std::string_view TransferPassword = "brambling";

// The simulated backend and a client signed in to it.
struct Backend {
    Backend(std::optional<std::filesystem::path> localRoot, bool distribution, std::string_view password)
        : Instance(Guid::NewGuid()), Service(std::make_shared<FakeService>(Instance))
    {
        Client = std::make_shared<NativeServiceClient>(
            FakeService::Settings(Instance, std::move(localRoot), distribution), Service->Transport());
        Client->SignIn(Email, password, false);
    }

    Guid Instance;
    std::shared_ptr<FakeService> Service;
    std::shared_ptr<NativeServiceClient> Client;
};

// Disposes the panels, the later one first, then the client they share, however the checks end.
struct PanelsEnding {
    std::unique_ptr<NativeCloudPanel>& First;
    std::unique_ptr<NativeCloudPanel>& Second;
    NativeServiceClient& Client;
    ~PanelsEnding()
    {
        if (Second) Second->Dispose();
        if (First) First->Dispose();
        Client.Dispose();
    }
};

// Polls while the panel works: at most that many rounds of 10 ms. An idle panel is not polled.
inline void Wait(NativeCloudPanel& panel, int rounds)
{
    for (int round = 0; round < rounds && panel.Busy(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        panel.Poll();
    }
}

// The panel's background work must end within 500 rounds, else the label fails the check.
inline void Finish(NativeCloudPanel& panel, std::string_view label)
{
    Wait(panel, 500);
    ServiceTests::Check(!panel.Busy(), label);
}

// A gate the drafts listings wait at until it opens or their request is cancelled.
class ListingGate {
public:
    void Hold(const CancellationToken& cancel)
    {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, cancel.StopToken(), [this] { return open_; });
        cancel.ThrowIfCancellationRequested();
    }
    // False when it was open already.
    bool Open()
    {
        {
            std::lock_guard lock(mutex_);
            if (open_) return false;
            open_ = true;
        }
        opened_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any opened_;
    bool open_ = false;
};

// Frames of the 1280 by 800 interface: a press of the pointer at a point, a confirm, a cancel.
inline MenuInput Press(float x, float y) { return MenuInput::PointedAt(Vector2(x, y), true); }
inline MenuInput Confirmed() { return MenuInput::Confirmed(); }
inline MenuInput Cancelled() { return MenuInput::Cancelled(); }

// Refusals: an accepted failure is swallowed, a normal return raises the bare label.
inline constexpr SuiteReject<IoError, IoError, InvalidDataError> Refused{""};
inline constexpr SuiteReject<IoError, IoError> RefusedIo{""};

// The one element that matches; none or several fail as a collection does.
template <class T, class Match>
const T& Single(const std::vector<T>& items, Match&& match)
{
    const T* found = nullptr;
    for (const T& item : items) {
        if (!match(item)) continue;
        if (found) throw InvalidOperationError("Sequence contains more than one matching element");
        found = &item;
    }
    if (!found) throw InvalidOperationError("Sequence contains no matching element");
    return *found;
}

template <class T>
const T& Single(const std::vector<T>& items)
{
    return Single(items, [](const T&) { return true; });
}

// The folder's articles, drafts in place of their saved files.
inline std::vector<NativeArticle> Articles(const std::filesystem::path& folder)
{
    return ArticleStore(LocalCatalogStore(folder)).Load(true);
}

inline const NativeArticle& Article(const std::vector<NativeArticle>& articles, const std::string& id)
{
    return Single(articles, [&](const NativeArticle& article) { return article.Id == id; });
}

// A recorded edit of the current article's description.
inline void Describe(ArticleWorkspace& workspace, const std::string& description)
{
    workspace.Edit([&](NativeArticle& article) { article.Description = description; }, true);
}

// Whether the folder's copy of the item is in step with what the backend acknowledged.
inline bool Synced(const std::filesystem::path& folder, const Guid& instance, const std::string& id)
{
    const std::map<std::string, bool> status = NativeDraftSync::LocalSyncStatus(folder, instance);
    const auto found = status.find(id);
    return found != status.end() && found->second;
}

// Whether the backup holds the item's file in that folder.
inline bool HoldsFile(const std::optional<std::filesystem::path>& backup, std::string_view folder, const std::string& id)
{
    return backup && std::filesystem::is_regular_file(*backup / folder / (id + ".json"));
}

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace kitmoor::service_checks
