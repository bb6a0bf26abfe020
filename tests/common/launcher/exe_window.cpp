// A program for the launcher tests, set up through its environment (the launcher passes
// no arguments):
//   VX_EXE_REPORT  file that gets "start <pid>", "cwd <folder>", "fds <open descriptors>",
//                  then "window" when the window is shown and "close" per close request
//   VX_EXE_TITLE   title of the window to show (none: no window)
//   VX_EXE_MODE    exit: end at once with 5; close: end with 3 on a close request;
//                  ignore: ignore close requests and SIGTERM; wait (default): run until ended
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Reopens the report file for every line with O_APPEND, so each line is one write at the end of
// the file. Without VX_EXE_REPORT, or when the open fails, the line is dropped silently. A failed
// write ends the process with status 6.
void Report(const std::string& line) {
    const char* file = std::getenv("VX_EXE_REPORT");
    if (file == nullptr) {
        return;
    }
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) {
        std::_Exit(6);
    }
    close(fd);
}

// Lists the entries of /proc/self/fd, leaving out the dot entries and the descriptor opened to
// read the listing itself. Names are joined by single spaces, and "?" is returned when the folder
// cannot be opened.
std::string OpenDescriptors() {
    std::string list;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return "?";
    }
    const std::string own = std::to_string(dirfd(folder));
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != own) {
            list += (list.empty() ? "" : " ") + name;
        }
    }
    closedir(folder);
    return list;
}

// Interns the name with only_if_exists set to 0, so the server creates the atom when it is
// missing. A null reply yields XCB_ATOM_NONE, and freeing a null reply does nothing.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

int main() {
    // Descriptors are listed before anything else is opened, so the report shows only what the
    // process had at start.
    const std::string fds = OpenDescriptors();
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        // The buffer starts zeroed, so writing '?' at index 0 leaves the one-character string "?".
        cwd[0] = '?';
    }
    Report("start " + std::to_string(getpid()));
    Report(std::string("cwd ") + cwd);
    Report("fds " + fds);

    const char* modeText = std::getenv("VX_EXE_MODE");
    const std::string mode = modeText != nullptr ? modeText : "wait";
    // The exit mode ends after the three start lines, before any signal or window setup.
    if (mode == "exit") {
        return 5;
    }
    if (mode == "ignore") {
        // In the other modes SIGTERM keeps its default action and ends the process.
        std::signal(SIGTERM, SIG_IGN);
    }
    const char* title = std::getenv("VX_EXE_TITLE");
    if (title == nullptr) {
        // With no title there is no window; pause returns after a handled signal, and the loop
        // sleeps again.
        for (;;) {
            pause();
        }
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 4;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto length = static_cast<uint32_t>(std::strlen(title));
    // The title is set twice with the same bytes and length: as WM_NAME with type STRING and as
    // _NET_WM_NAME with type UTF8_STRING.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        length, title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"),
                        Atom(c, "UTF8_STRING"), 8, length, title);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    // One 32-bit CARDINAL holding this process id, so the window can be matched to the process.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    // Listing WM_DELETE_WINDOW under WM_PROTOCOLS makes a close request arrive as a client message
    // that the loop below handles.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                        &deleteWindow);
    xcb_map_window(c, window);
    xcb_flush(c);
    // A GetInputFocus reply comes only after the server has handled every earlier request. As a
    // result, "window" is reported only once the map request has been processed.
    xcb_get_input_focus_reply_t* sync =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);
    Report("window");
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        // Masking with 0x7F clears the bit that marks events sent by another client, which is how
        // close requests arrive.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                Report("close");
                // Outside close mode a close request is only reported, and the loop keeps waiting.
                if (mode == "close") {
                    std::free(event);
                    xcb_disconnect(c);
                    return 3;
                }
            }
        }
        std::free(event);
    }
    // xcb_wait_for_event returns null once the connection breaks, for example when the server
    // ends. This gives the same status 4 as a failed connect.
    return 4;
}
