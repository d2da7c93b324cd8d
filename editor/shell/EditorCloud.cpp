/*
 * Adapts the cloud panel to the interface the editor works against, mostly by forwarding each
 * call. On top of that it keeps two pieces of state of its own: the item of the operation started
 * here, and the issues that came with the last publication edit taken. Save, refresh and compare
 * share one path: give up if the panel is busy, hand over the work, then record the item.
 */
#include "editor/shell/EditorCloud.h"

#include "shared/cloud/NativeCloudPanel.h"

#include <utility>

namespace kitmoor {

namespace {

class PanelCloud final : public EditorCloud {
public:
    // The panel is held by reference and not owned, so it must outlive this object.
    explicit PanelCloud(NativeCloudPanel& panel) : panel_(panel) {}

    bool SignedIn() const override { return panel_.SignedIn(); }
    bool Busy() const override { return panel_.Busy(); }
    std::optional<std::string> BusyItem() const override
    {
        // The item is dropped lazily, when someone asks after the panel went idle; no completion
        // callback clears it.
        if (!panel_.Busy()) busyItem_.reset();
        return busyItem_;
    }
    bool RefreshingCatalog() const override { return panel_.RefreshingEditor(); }
    bool Visible() const override { return panel_.Visible(); }
    std::string Status() const override { return panel_.Status(); }
    std::optional<std::string> SaveError(std::string_view id) const override
    {
        return panel_.EditorSaveError(std::string(id));
    }
    std::int64_t CatalogChanges() const override { return panel_.CatalogChanges(); }

    void SaveEditorItem(const std::string& id, Done done) override
    {
        // A request made while the panel is busy is dropped silently, and done never runs for it.
        if (panel_.Busy()) return;
        panel_.SaveEditorItem(id, std::move(done));
        Started(id);
    }
    void RefreshEditor(const std::optional<std::string>& id, Done done, Failed failed) override
    {
        // Neither done nor failed runs when the panel is busy, so a caller can't wait on them
        // without checking Busy first.
        if (panel_.Busy()) return;
        panel_.RefreshEditor(id, false, std::move(done), true, std::move(failed));
        Started(id);
    }
    void CancelEditorRefresh() override { panel_.CancelEditorRefresh(); }
    bool CanCancelEditorRefresh() const override { return panel_.CanCancelEditorRefresh(); }
    void CompareEditorItem(const std::string& id) override
    {
        if (panel_.Busy()) return;
        panel_.CompareEditorItem(id);
        Started(id);
    }
    std::vector<std::string> UpdatedIds() const override { return panel_.UpdatedIds(); }
    void ClearUpdatedIds() override { panel_.ClearUpdatedIds(); }
    std::optional<std::string> TakeRecoveredItem() override { return panel_.TakeRecoveredItem(); }
    std::optional<std::string> TakePublicationEdit() override
    {
        std::vector<CatalogReadiness::Issue> issues;
        std::optional<std::string> id = panel_.TakePublicationEdit(&issues);
        // The stored issues are replaced only when an item was taken; an empty answer leaves the
        // earlier ones for TakeReviewedIssues.
        if (id) {
            reviewed_.clear();
            for (const CatalogReadiness::Issue& issue : issues) reviewed_.push_back(issue.Message);
        }
        return id;
    }
    // The exchange leaves an empty list behind, so a second call returns nothing until another
    // edit is taken.
    std::vector<std::string> TakeReviewedIssues() override { return std::exchange(reviewed_, {}); }
    std::optional<bool> PublishedMatches(const std::string& id, const JsonNode& local) const override
    {
        return panel_.PublishedMatches(id, local);
    }
    bool InConflict(const std::string& id) const override { return panel_.DraftConflicts().contains(id); }
    void PrepareEditorPublication() override { panel_.PrepareEditorPublication(); }

private:
    // The item of the operation this view started, while it runs.
    void Started(const std::optional<std::string>& id)
    {
        // Asked after the panel call, so an operation that didn't start, or has already ended,
        // leaves no item behind.
        busyItem_ = panel_.Busy() ? id : std::nullopt;
    }

    NativeCloudPanel& panel_;
    // Mutable because the const BusyItem clears it.
    mutable std::optional<std::string> busyItem_;
    std::vector<std::string> reviewed_;
};

} // namespace

std::unique_ptr<EditorCloud> EditorCloud::Over(NativeCloudPanel& panel) { return std::make_unique<PanelCloud>(panel); }

} // namespace kitmoor
