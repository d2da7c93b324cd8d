#pragma once

#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "shared/render/MenuInput.h"
#include "shared/ui/UiChoice.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

class NativeUi;

// The modal, paged list behind every "choose" field: seven rows a page over a darkened screen, the
// option in effect marked, the chosen index handed to the caller. While it is open its owner routes
// the whole frame to it.
class NativeChoiceDialog {
public:
    using Callback = std::function<void(int)>;
    static constexpr int RowsPerPage = 7;

    // Replaces any open list without calling back. An empty list leaves the dialog closed.
    void Open(std::string title, std::string help, const std::vector<UiChoice>& options, int currentIndex,
              Callback callback);
    void Update(const MenuInput& input, float wheelDelta);
    void Draw(NativeUi& ui) const;

    Rectangle Row(int index) const;
    Rectangle Panel() const;
    Rectangle Cancel() const;
    Rectangle Previous() const;
    Rectangle Next() const;

    bool IsOpen() const { return open_; }
    int SelectedIndex() const { return selected_; }
    int CurrentIndex() const { return current_; }
    const std::string& Title() const { return title_; }
    const std::string& Help() const { return help_; }
    const std::vector<UiChoice>& Options() const { return options_; }

private:
    int Count() const { return static_cast<int>(options_.size()); }
    int Page() const { return selected_ / RowsPerPage; }
    void Close();

    std::string title_;
    std::string help_;
    std::vector<UiChoice> options_;
    Callback callback_;
    int selected_ = 0;
    int current_ = 0;
    bool open_ = false;
    std::optional<Vector2> lastPointer_;
};

} // namespace kitmoor
