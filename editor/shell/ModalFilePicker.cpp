/*
 * Runs a file panel on a second thread while the calling thread polls for its answer and keeps the
 * window alive. Body and Save only wrap their picker call; Run does the waiting.
 */
#include "editor/shell/ModalFilePicker.h"

#include <future>
#include <utility>

namespace kitmoor {

ModalFilePicker::ModalFilePicker(std::function<IFilePicker&()> panels, Window window)
    : panels_(std::move(panels)), window_(std::move(window))
{
}

std::optional<std::string> ModalFilePicker::Body(std::string_view fileType)
{
    return Run([fileType](IFilePicker& panels) { return panels.Body(fileType); });
}

std::optional<std::string> ModalFilePicker::Save(std::string_view suggestedName)
{
    return Run([suggestedName](IFilePicker& panels) { return panels.Save(suggestedName); });
}

std::optional<std::string> ModalFilePicker::Run(const std::function<std::optional<std::string>(IFilePicker&)>& open)
{
    IFilePicker& panels = panels_();
    if (window_.Begin) window_.Begin();
    // Its destructor calls End on every way out, an exception from the panel included.
    struct Closing {
        const std::function<void()>& End;
        ~Closing()
        {
            if (End) End();
        }
    } closing{window_.End};
    // Capturing by reference holds because Run does not return before the panel's call has
    // finished.
    std::future<std::optional<std::string>> answer = std::async(std::launch::async, [&] { return open(panels); });
    bool keepAlive = static_cast<bool>(window_.KeepAlive);
    while (answer.wait_for(Interval) != std::future_status::ready) {
        if (!keepAlive) continue;
        try {
            window_.KeepAlive();
            ++rounds_;
        } catch (...) {
            // A window that cannot be drawn now still waits for the panel, undrawn.
            keepAlive = false;
        }
    }
    // Rethrows here, on the calling thread, whatever the panel's call threw.
    return answer.get();
}

} // namespace kitmoor
