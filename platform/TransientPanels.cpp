/*
 * Finds the top-level X windows of a process and sets WM_TRANSIENT_FOR on them to the owner
 * window. The constructor opens a connection of its own and looks up the root window and two
 * atoms; Attach then lists the windows through TopLevels, matches them by _NET_WM_PID and writes
 * the property. Nothing about the windows is remembered between calls, so a caller can repeat
 * Attach until the panel has appeared.
 */
#include "platform/TransientPanels.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kitmoor {

namespace {

// xcb's replies are malloc'd.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A null reply gives an empty pointer, for which free is not called; callers test it to notice a
// failed request.
template <class T>
Reply<T> Owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

} // namespace

TransientPanels::TransientPanels(std::uint64_t owner) : owner_(static_cast<std::uint32_t>(owner))
{
    // A null connection_ is what Attach later takes as nothing to do.
    if (owner_ == 0) return;
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, and that object must still be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The display name picks the screen: ":0.1" gives 1, so the iterator moves on once from the
    // first screen.
    for (int i = 0; i < screen && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem > 0) root_ = screens.data->root;
    pidAtom_ = Atom("_NET_WM_PID");
    clientsAtom_ = Atom("_NET_CLIENT_LIST");
}

TransientPanels::~TransientPanels()
{
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

std::uint32_t TransientPanels::Atom(const char* name)
{
    // The 0 asks for the atom to be created if missing, so an atom of 0 means the request failed.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const auto reply = Owned(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : 0;
}

std::vector<xcb_window_t> TransientPanels::TopLevels()
{
    // Without a window manager the panels are the root's children; a window manager that frames
    // them lists them in _NET_CLIENT_LIST instead.
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection_, root_);
    // The length counts 32-bit units, so up to 4096 windows are read.
    const xcb_get_property_cookie_t clientsCookie =
        xcb_get_property(connection_, 0, root_, clientsAtom_, XCB_ATOM_WINDOW, 0, 4096);
    std::vector<xcb_window_t> windows;
    if (const auto tree = Owned(xcb_query_tree_reply(connection_, treeCookie, nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // Copied, because the children lie inside the reply, which is freed at the end of this
        // block.
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    if (const auto clients = Owned(xcb_get_property_reply(connection_, clientsCookie, nullptr))) {
        const auto* listed = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
        // The length is in bytes here: 12 bytes are 3 windows.
        const auto count = static_cast<std::size_t>(xcb_get_property_value_length(clients.get())) / sizeof(xcb_window_t);
        for (std::size_t i = 0; i < count; ++i)
            if (std::find(windows.begin(), windows.end(), listed[i]) == windows.end()) windows.push_back(listed[i]);
    }
    return windows;
}

bool TransientPanels::Attach(pid_t process)
{
    if (connection_ == nullptr || root_ == 0 || pidAtom_ == 0) return true;
    const std::vector<xcb_window_t> windows = TopLevels();
    const auto count = windows.size();
    // Every question is sent before the first answer is read: one round trip for all windows.
    std::vector<xcb_get_property_cookie_t> pids;
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (std::size_t i = 0; i < count; ++i) {
        pids.push_back(xcb_get_property(connection_, 0, windows[i], pidAtom_, XCB_ATOM_CARDINAL, 0, 1));
        attributes.push_back(xcb_get_window_attributes(connection_, windows[i]));
    }
    bool shown = false;
    for (std::size_t i = 0; i < count; ++i) {
        // A window gone meanwhile answers with an error, which is only left out.
        const auto pid = Owned(xcb_get_property_reply(connection_, pids[i], nullptr));
        const auto state = Owned(xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        // A window without the property answers with length 0. Override-redirect windows, such as
        // menus, bypass the window manager, so the hint would do nothing for them.
        if (!pid || !state || xcb_get_property_value_length(pid.get()) != 4 || state->override_redirect) continue;
        const auto shownBy = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
        if (shownBy != static_cast<std::uint32_t>(process)) continue;
        xcb_discard_reply(connection_, xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, windows[i],
                                                                   XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                                                                   1, &owner_)
                                           .sequence);
        // A window not yet mapped already gets its owner, but does not count as shown.
        if (state->map_state == XCB_MAP_STATE_VIEWABLE) shown = true;
    }
    // xcb buffers requests; without the flush the changes could wait here until a later call.
    xcb_flush(connection_);
    // Nothing here asks for events: what waits is the errors of windows gone meanwhile.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    return shown;
}

} // namespace kitmoor
