#include "editor/shell/EditorCloud.h"

#include "shared/cloud/NativeCloudPanel.h"

namespace kitmoor {

namespace {

class PanelCloud final : public EditorCloud {
public:
    explicit PanelCloud(NativeCloudPanel& panel) : panel_(panel) {}

    bool SignedIn() const override { return panel_.SignedIn(); }
    bool Busy() const override { return panel_.Busy(); }
    std::optional<std::string> BusyItem() const override { return std::nullopt; }
    bool Visible() const override { return panel_.Visible(); }
    std::string Status() const override { return panel_.Status(); }
    std::optional<std::string> SaveError(std::string_view) const override { return std::nullopt; }
    std::int64_t CatalogChanges() const override { return panel_.CatalogChanges(); }

    void SaveEditorItem(const std::string&, Done) override {}
    void RefreshEditor(const std::optional<std::string>&, Done, Failed) override {}
    void CancelEditorRefresh() override {}
    bool CanCancelEditorRefresh() const override { return false; }
    void CompareEditorItem(const std::string&) override {}
    std::vector<std::string> UpdatedIds() const override { return {}; }
    void ClearUpdatedIds() override {}
    std::optional<std::string> TakeRecoveredItem() override { return std::nullopt; }
    std::optional<std::string> TakePublicationEdit() override { return std::nullopt; }
    std::vector<std::string> TakeReviewedIssues() override { return {}; }

private:
    NativeCloudPanel& panel_;
};

} // namespace

std::unique_ptr<EditorCloud> EditorCloud::Over(NativeCloudPanel& panel) { return std::make_unique<PanelCloud>(panel); }

} // namespace kitmoor
