#pragma once

#include "support/JsonNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class NativeCloudPanel;

// What shared authoring reads of the cloud panel and asks of it, on the game thread. The panel's
// callbacks run in its Poll, on the game thread too.
class EditorCloud {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(const std::string&)>;

    virtual ~EditorCloud() = default;

    virtual bool SignedIn() const = 0;
    virtual bool Busy() const = 0;
    // The item the running operation works on, if it works on one.
    virtual std::optional<std::string> BusyItem() const = 0;
    // The running operation is the editor's refresh of the shared catalog, not a save.
    virtual bool RefreshingCatalog() const = 0;
    // One of the panel's pages is shown.
    virtual bool Visible() const = 0;
    virtual std::string Status() const = 0;
    virtual std::optional<std::string> SaveError(std::string_view id) const = 0;
    // Grows with the set of items in comparison conflict.
    virtual std::int64_t CatalogChanges() const = 0;

    // Saves a local item as a shared draft; done runs once the save succeeded.
    virtual void SaveEditorItem(const std::string& id, Done done) = 0;
    // Refreshes the shared catalog into the local one (then opens the item, when given) without
    // showing a page.
    virtual void RefreshEditor(const std::optional<std::string>& id, Done done, Failed failed) = 0;
    virtual void CancelEditorRefresh() = 0;
    // False once a cancel was asked for, until the refresh ends.
    virtual bool CanCancelEditorRefresh() const = 0;
    // The comparison page of the item: keep the local copy or take the shared one.
    virtual void CompareEditorItem(const std::string& id) = 0;
    // The items the last operation changed on disk.
    virtual std::vector<std::string> UpdatedIds() const = 0;
    virtual void ClearUpdatedIds() = 0;
    // Taken and cleared: the item to open again after a comparison was resolved.
    virtual std::optional<std::string> TakeRecoveredItem() = 0;
    // Taken and cleared: the item the publication review asked to edit, and the review's issues for it.
    virtual std::optional<std::string> TakePublicationEdit() = 0;
    virtual std::vector<std::string> TakeReviewedIssues() = 0;

    // What the readiness panel and the catalog review read and start. A cloud that knows no
    // publication says so: unknown, no conflict, nothing to prepare.
    virtual std::optional<bool> PublishedMatches(const std::string& id, const JsonNode& local) const
    {
        static_cast<void>(id);
        static_cast<void>(local);
        return std::nullopt;
    }
    virtual bool InConflict(const std::string& id) const
    {
        static_cast<void>(id);
        return false;
    }
    // The server's publication review of the whole catalog.
    virtual void PrepareEditorPublication() {}

    // The editor's view of the real panel; its refreshes stay hidden behind the editor.
    static std::unique_ptr<EditorCloud> Over(NativeCloudPanel& panel);
};

} // namespace kitmoor
