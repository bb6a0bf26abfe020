#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace vx {

// The top-level windows of the X11 display: found by exact title through the window
// manager's client list (_NET_CLIENT_LIST) or, without a window manager, the root's
// children; asked to close through _NET_CLOSE_WINDOW or WM_DELETE_WINDOW.
class TopWindows {
public:
    enum class Search { Found, NotFound, NoDisplay, Failed };

    // Longest window title compared, in characters.
    static constexpr std::size_t kTitleChars = 110;

    TopWindows() = default;
    ~TopWindows();
    TopWindows(const TopWindows&) = delete;
    TopWindows& operator=(const TopWindows&) = delete;

    // Visits every top-level window that names its process (_NET_WM_PID); the last whose
    // title equals `title` wins. An empty title never matches.
    Search Find(const std::string& title, uint32_t& window, int32_t& pid);
    // Asks the window to close; false when there is no display or the window takes no
    // close request.
    bool RequestClose(uint32_t window);

private:
    bool Connect();
    void Disconnect();
    uint32_t Atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};

} // namespace vx
