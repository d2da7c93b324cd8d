#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The system's open and save panels as the editor sees them; tests hand in their own. Both block
// the calling thread until the author closes the panel and give nothing when the author cancels.
class IFilePicker {
public:
    virtual ~IFilePicker() = default;

    // One existing file of the type: an extension without the dot ("glb") or "public.image".
    virtual std::optional<std::string> Body(std::string_view fileType) = 0;
    // A path to write, starting from the suggested file name.
    virtual std::optional<std::string> Save(std::string_view suggestedName) = 0;
    // The window the panels belong to, as the window system names it (an X window id; 0 is none):
    // they open as its modal panels and stay in front of it.
    virtual void Owner(std::uint64_t window) { static_cast<void>(window); }
};

} // namespace kitmoor
