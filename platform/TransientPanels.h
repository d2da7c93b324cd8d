#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace kitmoor {

// Makes the windows another program shows belong to an owner window on the X display: the window
// manager keeps them in front of it and places them over it. For a program that shows its windows
// with no parent although asked for one (zenity's file panels ignore --attach).
class TransientPanels {
public:
    // Nothing is done when the owner is 0 or there is no X display to reach.
    explicit TransientPanels(std::uint64_t owner);
    ~TransientPanels();
    TransientPanels(const TransientPanels&) = delete;
    TransientPanels& operator=(const TransientPanels&) = delete;

    // One look at the top-level windows of the process: each becomes transient for the owner.
    // True once one of them is shown, or when there is nothing to do.
    bool Attach(pid_t process);

private:
    std::uint32_t Atom(const char* name);
    // The windows a program's panel may be: the root's children and the window manager's clients.
    std::vector<std::uint32_t> TopLevels();

    std::uint32_t owner_ = 0;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t pidAtom_ = 0;
    std::uint32_t clientsAtom_ = 0;
};

} // namespace kitmoor
