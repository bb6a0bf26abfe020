/*
 * Finds and closes top-level X11 windows through XCB for the launcher. TopWindows opens a single
 * connection on first use in Connect and reuses it. Find and RequestClose both connect first, and
 * an error on the connection drops it, so the next call connects again. Find takes its candidates
 * from the window manager's client list, or else from the root's children, sends every property
 * request before reading any reply, and keeps the last window whose title matches. RequestClose
 * sends a close message either through the window manager or through the window's own
 * WM_DELETE_WINDOW protocol.
 */
#include "common/services/exe_windows.h"

#include "common/platform/utf8.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace vx {
namespace {

// XCB replies are allocated with malloc; Reply frees each one with free when it goes out of scope.
struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Counted in 32-bit units, this allows up to 256 KiB of property data.
constexpr uint32_t kAnyLength = 0x10000; // in 32-bit units: more than any title or list

// Latin-1 (the type of a plain WM_NAME) as UTF-8.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    // Each byte from 0x80 up becomes two bytes: 0xE9 gives 0xC3 0xA9.
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string_view PropertyText(const xcb_get_property_reply_t* reply) {
    // Only properties of 8-bit format are read as text; a null reply or any other format gives an
    // empty view.
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

} // namespace

TopWindows::~TopWindows() {
    Disconnect();
}

bool TopWindows::Connect() {
    if (connection_ != nullptr) {
        return true;
    }
    int screenNumber = 0;
    // The null name selects the display named by DISPLAY, and screenNumber receives that display's
    // preferred screen.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // A connection that failed must still be passed to xcb_disconnect to free it.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps the roots iterator to the preferred screen; a display with fewer screens is treated as
    // no display.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return false;
    }
    connection_ = connection;
    root_ = screens.data->root;
    return true;
}

void TopWindows::Disconnect() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

uint32_t TopWindows::Atom(const char* name) {
    // only_if_exists is 1, so an atom the server does not yet know gives XCB_ATOM_NONE and is not
    // created; a failed request gives XCB_ATOM_NONE too.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 1, static_cast<uint16_t>(std::string_view(name).size()), name),
        nullptr));
    return reply ? reply->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
}

TopWindows::Search TopWindows::Find(const std::string& title, uint32_t& window, int32_t& pid) {
    if (!Connect()) {
        return Search::NoDisplay;
    }
    const uint32_t clientList = Atom("_NET_CLIENT_LIST");
    const uint32_t wmPid = Atom("_NET_WM_PID");
    const uint32_t netName = Atom("_NET_WM_NAME");
    const uint32_t utf8 = Atom("UTF8_STRING");

    // With a window manager its client list holds the top-level windows; without one they
    // are the root's children.
    std::vector<xcb_window_t> windows;
    const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, clientList, XCB_ATOM_WINDOW, 0, kAnyLength),
        nullptr));
    // Only a window list of 32-bit format is used; its length is in bytes, hence the division by
    // 4.
    if (list && list->type == XCB_ATOM_WINDOW && list->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        windows.assign(ids, ids + xcb_get_property_value_length(list.get()) / 4);
    } else {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree) {
            Disconnect(); // the display went away; the next search connects again
            return Search::Failed;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }

    struct Pending {
        xcb_window_t window;
        xcb_get_property_cookie_t pid, netName, name;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    // Sending all requests before reading the first reply keeps the search to one round trip
    // instead of one for each window.
    for (const xcb_window_t candidate : windows) {
        pending.push_back(
            {candidate, xcb_get_property(connection_, 0, candidate, wmPid, XCB_ATOM_CARDINAL, 0, 1),
             xcb_get_property(connection_, 0, candidate, netName, utf8, 0, kAnyLength),
             xcb_get_property(connection_, 0, candidate, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0,
                              kAnyLength)});
    }
    bool found = false;
    for (const Pending& item : pending) {
        // A window that vanished meanwhile answers nothing and is passed over.
        const Reply<xcb_get_property_reply_t> pidReply(
            xcb_get_property_reply(connection_, item.pid, nullptr));
        const Reply<xcb_get_property_reply_t> netReply(
            xcb_get_property_reply(connection_, item.netName, nullptr));
        const Reply<xcb_get_property_reply_t> nameReply(
            xcb_get_property_reply(connection_, item.name, nullptr));
        // A window without a 32-bit _NET_WM_PID is skipped even when its title matches.
        if (!pidReply || pidReply->format != 32 ||
            xcb_get_property_value_length(pidReply.get()) < 4) {
            continue;
        }
        std::string text;
        // A UTF-8 _NET_WM_NAME wins; otherwise a WM_NAME of type STRING is converted from Latin-1,
        // and a WM_NAME of any other type is taken byte for byte.
        if (netReply && netReply->type == utf8) {
            text = std::string(PropertyText(netReply.get()));
        } else if (nameReply && nameReply->type == XCB_ATOM_STRING) {
            text = Latin1ToUtf8(PropertyText(nameReply.get()));
        } else {
            text = std::string(PropertyText(nameReply.get()));
        }
        // An empty title never matches. The loop does not stop at a match, so the last matching
        // window is kept.
        if (!title.empty() && Utf8Cut(text, kTitleChars) == title) {
            window = item.window;
            // The pid is the first 32-bit value of _NET_WM_PID.
            pid = *static_cast<const int32_t*>(xcb_get_property_value(pidReply.get()));
            found = true;
        }
    }
    // Errors on the connection are checked only after all replies have been read; one found here
    // drops the connection.
    if (xcb_connection_has_error(connection_) != 0) {
        Disconnect();
        return Search::Failed;
    }
    return found ? Search::Found : Search::NotFound;
}

bool TopWindows::RequestClose(uint32_t window) {
    if (!Connect()) {
        return false;
    }
    const uint32_t supported = Atom("_NET_SUPPORTED");
    const uint32_t closeWindow = Atom("_NET_CLOSE_WINDOW");
    const uint32_t protocols = Atom("WM_PROTOCOLS");
    const uint32_t deleteWindow = Atom("WM_DELETE_WINDOW");

    // Reads a 32-bit atom list from `owner` and tells whether `atom` is in it.
    const auto holds = [&](xcb_window_t owner, uint32_t property, uint32_t type, uint32_t atom) {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, owner, property, type, 0, kAnyLength),
            nullptr));
        if (!reply || reply->format != 32) {
            return false;
        }
        const auto* atoms = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            if (atoms[i] == atom) {
                return true;
            }
        }
        return false;
    };

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    uint32_t target = window;
    uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    // When the window manager lists _NET_CLOSE_WINDOW, the message goes to the root with the
    // substructure masks, which is how the window manager receives it.
    if (holds(root_, supported, XCB_ATOM_ATOM, closeWindow)) {
        // A window manager closes its clients the way the user's close button does.
        message.window = window;
        message.type = closeWindow;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // source: a tool acting for the user
        target = root_;
        mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    } else if (holds(window, protocols, XCB_ATOM_ATOM, deleteWindow)) {
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
    } else {
        // A window that supports neither way is not asked to close, and the caller then goes
        // straight to ShutdownProcess.
        return false;
    }
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection_, 0, target, mask, reinterpret_cast<const char*>(&message));
    // True only when the server reported no error for the send; whether the window actually closes
    // is not checked.
    const Reply<xcb_generic_error_t> failure(xcb_request_check(connection_, cookie));
    return !failure;
}

} // namespace vx
