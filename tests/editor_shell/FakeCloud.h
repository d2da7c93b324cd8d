/*
 * Stands in for the cloud behind the editor with plain public fields: a test sets what the queries
 * answer and reads back what the editor asked for. A refresh stays running from RefreshEditor
 * until the test calls Succeed or Fail, which reset the flags and run the stored callback. Saves
 * are kept apart from this and leave busy alone.
 */
#pragma once

#include "editor/shell/EditorCloud.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor::testing {

// The cloud panel's editor pages as a test drives them: every request is noted, and the test ends
// the operations it started.
class FakeCloud final : public EditorCloud {
public:
    bool signedIn = true;
    bool busy = false;
    // The running operation is a catalog refresh.
    bool refreshing = false;
    std::optional<std::string> busyItem;
    bool visible = false;
    std::string status = "Catálogo al día.";
    // The transparent std::less<> lets SaveError look up a string_view without building a string.
    std::map<std::string, std::string, std::less<>> saveErrors;
    std::int64_t changes = 0;
    std::vector<std::string> saved;
    Done saveDone;
    int refreshes = 0;
    std::optional<std::string> refreshedId;
    Done refreshDone;
    Failed refreshFailed;
    int cancels = 0;
    bool canCancel = true;
    std::vector<std::string> compared;
    std::vector<std::string> updated;
    int clears = 0;
    std::optional<std::string> recovered;
    std::optional<std::string> publicationEdit;
    std::vector<std::string> issues;

    bool SignedIn() const override { return signedIn; }
    bool Busy() const override { return busy; }
    std::optional<std::string> BusyItem() const override { return busyItem; }
    bool RefreshingCatalog() const override { return busy && refreshing; }
    bool Visible() const override { return visible; }
    std::string Status() const override { return status; }
    std::optional<std::string> SaveError(std::string_view id) const override
    {
        const auto found = saveErrors.find(id);
        if (found == saveErrors.end()) return std::nullopt;
        return found->second;
    }
    std::int64_t CatalogChanges() const override { return changes; }
    void SaveEditorItem(const std::string& id, Done done) override
    {
        // Neither Succeed nor Fail runs saveDone; a test calls it itself. A second save replaces
        // the callback of the first, though both ids stay in the list.
        saved.push_back(id);
        saveDone = std::move(done);
    }
    void RefreshEditor(const std::optional<std::string>& id, Done done, Failed failed) override
    {
        ++refreshes;
        busy = true;
        refreshing = true;
        refreshedId = id;
        refreshDone = std::move(done);
        refreshFailed = std::move(failed);
    }
    void CancelEditorRefresh() override
    {
        // Cancelling does not end the refresh: busy stays set until Succeed or Fail, and canCancel
        // is off meanwhile.
        ++cancels;
        canCancel = false;
    }
    bool CanCancelEditorRefresh() const override { return canCancel; }
    void CompareEditorItem(const std::string& id) override { compared.push_back(id); }
    std::vector<std::string> UpdatedIds() const override { return updated; }
    void ClearUpdatedIds() override
    {
        ++clears;
        updated.clear();
    }
    // The exchange empties the field, so a value is handed out once and the next call gets
    // nothing.
    std::optional<std::string> TakeRecoveredItem() override { return std::exchange(recovered, std::nullopt); }
    std::optional<std::string> TakePublicationEdit() override { return std::exchange(publicationEdit, std::nullopt); }
    std::vector<std::string> TakeReviewedIssues() override { return std::exchange(issues, {}); }

    void Succeed()
    {
        // The flags are reset before the callback runs, so it finds the cloud idle. RefreshEditor
        // must have stored a callback first.
        busy = false;
        refreshing = false;
        canCancel = true;
        refreshDone();
    }
    void Fail(const std::string& message)
    {
        busy = false;
        refreshing = false;
        canCancel = true;
        refreshFailed(message);
    }
};

} // namespace kitmoor::testing
