#pragma once

#include "platform/IFilePicker.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The file panels as the editor's screens call them. A panel is another program's window and
// blocks its caller until the author closes it; the call runs on a thread of its own while the
// game thread waits for it and keeps the editor's window answering the desktop and drawn, so the
// screens still see one synchronous call.
class ModalFilePicker final : public IFilePicker {
public:
    struct Window {
        // Before the panel opens: the window's input stops.
        std::function<void()> Begin;
        // Every Interval while the panel is open.
        std::function<void()> KeepAlive;
        // Once the panel has closed, whether chosen, cancelled or failed.
        std::function<void()> End;
    };
    static constexpr std::chrono::milliseconds Interval{16};

    // panels gives the picker that shows the panels, asked for at each call.
    ModalFilePicker(std::function<IFilePicker&()> panels, Window window);

    std::optional<std::string> Body(std::string_view fileType) override;
    std::optional<std::string> Save(std::string_view suggestedName) override;

    // Keep-alive rounds the window has had since it was built; read from any thread.
    int Rounds() const { return rounds_.load(); }

private:
    std::optional<std::string> Run(const std::function<std::optional<std::string>(IFilePicker&)>& open);

    std::function<IFilePicker&()> panels_;
    Window window_;
    std::atomic<int> rounds_{0};
};

} // namespace kitmoor
