/*
 * Drives TExec, the program launcher, against an X server started once per suite and against a
 * helper program at VX_EXE_WINDOW. The helper takes its behavior from VX_EXE_MODE and VX_EXE_TITLE
 * and writes what happens to it (start, window, close, fds, cwd) as lines in the file named by
 * VX_EXE_REPORT. Each test builds a TExec, waits on its public fields or on report lines, then
 * calls Terminate and WaitFor. It checks how the program ended: by its own close handling (exit
 * code 3), on its own (5), or terminated after the grace period (0). TestWindows and
 * TestWindowManager stand in for other X clients and a window manager.
 */
#include "common/services/exe.h"
#include "common/services/log.h"
#include "tests/common/launcher/x_display.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// posix_spawn below passes the current environment, VX_EXE_* settings included, to the helper.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kLong = std::chrono::seconds(30);
// Grace period of the launcher less a margin: 50 steps of 220 ms.
constexpr auto kGraceAtLeast = std::chrono::milliseconds(10500);

// Checks the condition first and then every 20 ms. It returns true as soon as the condition holds
// and false once limit has passed.
bool WaitUntil(const std::function<bool()>& condition, Clock::duration limit = kLong) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> Lines(const fs::path& file) {
    std::istringstream in(vx::test::ReadFileBytes(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// rfind(prefix, 0) == 0 means the line starts with prefix, so an empty prefix counts every line.
int CountLines(const fs::path& file, const std::string& prefix) {
    int count = 0;
    for (const auto& line : Lines(file)) {
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

// Returns the rest of the first line starting with name and a space, or an empty string while no
// such line exists yet.
std::string Field(const fs::path& file, const std::string& name) {
    for (const auto& line : Lines(file)) {
        if (line.rfind(name + " ", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return {};
}

bool Contains(const fs::path& file, const std::string& text) {
    return fs::exists(file) && vx::test::ReadFileBytes(file).find(text) != std::string::npos;
}

// Setup lives in the constructor body, which runs after dir and report are built. Title and mode
// are cleared so one test's settings never reach another's helper.
class LauncherTest : public testing::Test {
protected:
    LauncherTest() {
        vx::SetLogFiles((dir.path() / "Log.Txt").string(), (dir.path() / "Error.Txt").string(), "");
        setenv("VX_EXE_REPORT", report.c_str(), 1);
        unsetenv("VX_EXE_TITLE");
        unsetenv("VX_EXE_MODE");
    }
    ~LauncherTest() override {
        vx::SetLogFiles("", "", "");
        unsetenv("VX_EXE_REPORT");
        unsetenv("VX_EXE_TITLE");
        unsetenv("VX_EXE_MODE");
    }

    // One display serves the whole suite; SetUp fails each test when it is not running.
    static void SetUpTestSuite() { display = std::make_unique<vx::test::XDisplay>(); }
    static void TearDownTestSuite() { display.reset(); }
    void SetUp() override { ASSERT_TRUE(display->Running()) << "Xvfb did not start"; }

    // The variables are set in this process and inherited by the spawned helper; a null title
    // removes the variable.
    static void Program(const char* mode, const char* title) {
        setenv("VX_EXE_MODE", mode, 1);
        if (title != nullptr) {
            setenv("VX_EXE_TITLE", title, 1);
        } else {
            unsetenv("VX_EXE_TITLE");
        }
    }

    // Returns 0 until the helper has written its start line.
    pid_t ReportedPid() const {
        const std::string pid = Field(report, "start");
        return pid.empty() ? 0 : std::stoi(pid);
    }

    static std::unique_ptr<vx::test::XDisplay> display;
    vx::test::TempDir dir;
    fs::path report = dir.path() / "report.txt";
    fs::path log = dir.path() / "Log.Txt";
    fs::path errors = dir.path() / "Error.Txt";
};

std::unique_ptr<vx::test::XDisplay> LauncherTest::display;

// The helper is started directly, not through TExec. A TExec with the same title must attach to
// that process rather than start a second one. Terminate only ends the watch: the report shows one
// start and no close, and the test kills and reaps the program itself.
TEST_F(LauncherTest, AttachesToAnOpenWindowWithoutStartingOrClosingIt) {
    Program("close", "VX okno \xC5\xBC\xC3\xB3\xC5\x82w");
    pid_t first = 0;
    char path[] = VX_EXE_WINDOW;
    char* argv[] = {path, nullptr};
    ASSERT_EQ(posix_spawn(&first, path, nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(WaitUntil([&] { return CountLines(report, "window") == 1; }));

    TExec exec(false, nullptr, VX_EXE_WINDOW, dir.path().c_str(),
               "VX okno \xC5\xBC\xC3\xB3\xC5\x82w");
    ASSERT_TRUE(WaitUntil([&] { return exec.Attached == 1; }));
    EXPECT_EQ(exec.ProcessId, first);
    EXPECT_FALSE(exec.WaitFor(1000)) << "an attached program is watched until the stop";
    exec.Terminate();
    ASSERT_TRUE(exec.WaitFor(10000));

    EXPECT_EQ(CountLines(report, "start"), 1) << "no second instance";
    EXPECT_EQ(CountLines(report, "close"), 0) << "the running program is never closed";
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first program still runs";
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
}

// A program TExec started has Attached 0 and the pid from its own report. Terminate first asks it
// to close, and it ends with exit code 3.
TEST_F(LauncherTest, StartedProgramIsFoundAndClosedOnStopWithoutTermination) {
    Program("close", "VX close");
    TExec exec(false, nullptr, VX_EXE_WINDOW, dir.path().c_str(), "VX close");
    ASSERT_TRUE(WaitUntil([&] { return exec.Window != 0; }));
    EXPECT_EQ(exec.Attached, 0);
    EXPECT_EQ(exec.ProcessId, ReportedPid());
    EXPECT_EQ(exec.ExitCode, TExec::kStillActive);
    exec.Terminate();
    ASSERT_TRUE(exec.WaitFor(20000));
    EXPECT_EQ(CountLines(report, "close"), 1);
    EXPECT_EQ(exec.ExitCode, 3u) << "ended by its own close handling, not terminated";
}

// The helper in ignore mode survives the close request and SIGTERM. It must be killed only after
// at least the grace period and reaped, so kill(pid, 0) fails afterwards.
TEST_F(LauncherTest, ProgramIgnoringCloseAndSigtermIsKilledAfterTheGrace) {
    Program("ignore", "VX stubborn");
    TExec exec(false, nullptr, VX_EXE_WINDOW, dir.path().c_str(), "VX stubborn");
    ASSERT_TRUE(WaitUntil([&] { return exec.Window != 0; }));
    const pid_t pid = ReportedPid();
    const auto stop = Clock::now();
    exec.Terminate();
    ASSERT_TRUE(exec.WaitFor(45000));
    EXPECT_GE(Clock::now() - stop, kGraceAtLeast);
    EXPECT_EQ(CountLines(report, "close"), 1) << "asked to close first";
    EXPECT_EQ(exec.ExitCode, 0u) << "a terminated program reports 0";
    EXPECT_NE(kill(pid, 0), 0) << "the program is gone and collected";
}

// An empty title matches no window, so no close request is sent and the program is terminated
// after the grace period.
TEST_F(LauncherTest, EmptyTitleNeverMatchesSoTheProgramIsTerminatedWithoutCloseRequest) {
    Program("close", "VX untitled search");
    TExec exec(false, nullptr, VX_EXE_WINDOW, dir.path().c_str(), "");
    ASSERT_TRUE(WaitUntil([&] { return CountLines(report, "window") == 1; }));
    exec.Terminate();
    const auto stop = Clock::now();
    ASSERT_TRUE(exec.WaitFor(45000));
    EXPECT_GE(Clock::now() - stop, kGraceAtLeast);
    EXPECT_EQ(exec.Window, 0u);
    EXPECT_EQ(CountLines(report, "close"), 0);
    EXPECT_EQ(exec.ExitCode, 0u);
}

// The error file is removed before each attempt so the count covers that program alone. A missing
// file and a non-executable one must each give exactly one error line naming the path, and WaitFor
// returns at once.
TEST_F(LauncherTest, ProgramThatCannotBeStartedLeavesOneErrorLineAndEndsAtOnce) {
    const fs::path notExecutable = dir.path() / "plain.txt";
    vx::test::WriteFileBytes(notExecutable, "text");
    const fs::path missing = dir.path() / "missing";
    for (const fs::path& program : {missing, notExecutable}) {
        SCOPED_TRACE(program);
        fs::remove(errors);
        TExec exec(false, nullptr, program.c_str(), nullptr, "VX none");
        ASSERT_TRUE(exec.WaitFor(10000)) << "nothing to wait for";
        EXPECT_EQ(exec.ExitCode, 0u);
        EXPECT_EQ(CountLines(errors, ""), 1);
        EXPECT_TRUE(Contains(errors, "Brak pliku " + program.string() + ": "));
    }
}

// The file and socket are opened without close-on-exec. The helper's report of only 0 1 2 shows
// the launcher kept them out of the child. The cwd line shows the folder given to TExec.
TEST_F(LauncherTest, StartedProgramGetsOnlyTheStandardDescriptorsAndItsWorkingFolder) {
    const fs::path folder = dir.path() / "work";
    fs::create_directory(folder);
    const int file = open("/dev/null", O_RDONLY); // inheritable on purpose
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(file, 3);
    Program("exit", nullptr);
    TExec exec(false, nullptr, VX_EXE_WINDOW, folder.c_str(), nullptr);
    ASSERT_TRUE(exec.WaitFor(20000));
    close(file);
    close(socket);
    EXPECT_EQ(Field(report, "fds"), "0 1 2");
    EXPECT_EQ(Field(report, "cwd"), folder.string());
    EXPECT_EQ(exec.ExitCode, 5u);
}

TEST_F(LauncherTest, ProgramCollectedByTheSystemIsSeenToEndAndNeverSignalled) {
    // With SIGCHLD ignored the kernel collects ended children at once and their process id
    // may be handed out again; the launcher must notice the end through its pidfd.
    struct sigaction ignore {};
    // The inner scope destroys the TExec before the previous handler is restored. An empty log
    // shows no signal was sent and nothing failed.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGCHLD, &ignore, &previous);
    Program("exit", nullptr);
    {
        TExec exec(false, nullptr, VX_EXE_WINDOW, nullptr, nullptr);
        EXPECT_TRUE(exec.WaitFor(20000)) << "the end is seen, no grace and no termination";
        EXPECT_NE(exec.ExitCode, TExec::kStillActive);
    }
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(CountLines(log, ""), 0) << "nothing was signalled or failed";
}

// "./prog" exists only in dir, which is the current folder here, and the helper runs in folder.
// The relative path is thus resolved against the caller's folder, not the working folder.
TEST_F(LauncherTest, RelativeProgramPathNamesAFileOfTheCallersFolder) {
    const fs::path folder = dir.path() / "elsewhere";
    fs::create_directory(folder);
    fs::copy_file(VX_EXE_WINDOW, dir.path() / "prog");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    Program("exit", nullptr);
    TExec exec(false, nullptr, "./prog", folder.c_str(), nullptr);
    ASSERT_TRUE(exec.WaitFor(20000));
    fs::current_path(before);
    EXPECT_EQ(exec.ExitCode, 5u);
    EXPECT_EQ(Field(report, "cwd"), folder.string());
}

// Without DISPLAY the program still runs and its end is seen. The window search logs exactly one
// line and finds no window. A second program that waits is still terminated; DISPLAY is restored
// from the suite's display at the end.
TEST_F(LauncherTest, WithoutDisplayTheSearchFindsNothingAndSaysSoOnce) {
    unsetenv("DISPLAY");
    Program("exit", nullptr);
    {
        TExec exec(false, nullptr, VX_EXE_WINDOW, nullptr, "VX no display");
        ASSERT_TRUE(exec.WaitFor(20000)) << "the program's end is still seen";
        EXPECT_EQ(exec.ExitCode, 5u);
        EXPECT_EQ(exec.Window, 0u);
    }
    EXPECT_EQ(CountLines(log, ""), 1);
    EXPECT_TRUE(Contains(log, "brak ekranu X11"));

    Program("wait", nullptr);
    TExec exec(false, nullptr, VX_EXE_WINDOW, nullptr, "VX no display");
    ASSERT_TRUE(WaitUntil([&] { return ReportedPid() != 0; }));
    exec.Terminate();
    ASSERT_TRUE(exec.WaitFor(45000)) << "and it is still terminated";
    EXPECT_EQ(exec.ExitCode, 0u);
    setenv("DISPLAY", display->Name().c_str(), 1);
}

// Windows made by the test itself, titled and owned by the given process ids.
class TestWindows {
public:
    TestWindows() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~TestWindows() {
        xcb_delete_property(c_, root_, Atom("_NET_CLIENT_LIST"));
        xcb_disconnect(c_);
    }
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    xcb_window_t Make(const std::string& title, uint32_t pid) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"),
                            8, static_cast<uint32_t>(title.size()), title.data());
        if (pid != 0) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        xcb_map_window(c_, w);
        Sync();
        return w;
    }
    void ClientList(const std::vector<xcb_window_t>& windows) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, static_cast<uint32_t>(windows.size()),
                            windows.data());
        Sync();
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }
    // A round trip to the server: once the reply arrives, every earlier request has been
    // processed, so TExec's own connection already sees the windows.
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// Only windows with exactly "VX twice" and a pid count; the longer title and the lowercase one do
// not match. Without a client list the later-made window wins. With _NET_CLIENT_LIST set to
// {newer, older}, the last entry, older, wins. A null title finds nothing.
TEST_F(LauncherTest, LastMatchWinsOverTheWindowManagersClientListOrTheStack) {
    TestWindows windows;
    const xcb_window_t older = windows.Make("VX twice", 1111);
    const xcb_window_t newer = windows.Make("VX twice", 2222);
    windows.Make("VX twice", 0); // names no process: passed over
    windows.Make("VX twice and more", 3333);
    windows.Make("vx twice", 4444);

    TExec exec(true, nullptr, nullptr, nullptr, "VX twice");
    exec.FindWindowA();
    EXPECT_EQ(exec.Window, newer) << "without a window manager: the topmost of the stack";
    EXPECT_EQ(exec.ProcessId, 2222);

    windows.ClientList({newer, older});
    exec.FindWindowA();
    EXPECT_EQ(exec.Window, older) << "the window manager's list decides";
    EXPECT_EQ(exec.ProcessId, 1111);

    TExec untitled(true, nullptr, nullptr, nullptr, nullptr);
    untitled.FindWindowA();
    EXPECT_EQ(untitled.Window, 0u);
}

// A small window manager on its own connection: it maps the windows that ask, lists them in
// _NET_CLIENT_LIST, advertises _NET_CLOSE_WINDOW, and answers that request the way window
// managers do, with WM_DELETE_WINDOW to the client.
class TestWindowManager {
public:
    // Only one client can hold SubstructureRedirect on the root. xcb_request_check waits for the
    // server's answer, so the manager holds it before its thread starts. _NET_SUPPORTED advertises
    // _NET_CLOSE_WINDOW.
    TestWindowManager() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        clientList_ = Atom("_NET_CLIENT_LIST");
        closeWindow_ = Atom("_NET_CLOSE_WINDOW");
        protocols_ = Atom("WM_PROTOCOLS");
        deleteWindow_ = Atom("WM_DELETE_WINDOW");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        std::free(xcb_request_check(
            c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask)));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                            32, 1, &closeWindow_);
        xcb_flush(c_);
        thread_ = std::thread([this] { Run(); });
    }
    // The thread is stopped before the properties are deleted, so Run cannot rewrite the client
    // list afterwards.
    ~TestWindowManager() {
        stop_ = true;
        thread_.join();
        xcb_delete_property(c_, root_, clientList_);
        xcb_delete_property(c_, root_, Atom("_NET_SUPPORTED"));
        xcb_flush(c_);
        xcb_disconnect(c_);
    }
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    // Written on the manager thread and read by the test, hence atomic.
    std::atomic<uint32_t> closeRequestedFor{0};

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }
    // Polls without blocking every 5 ms so the loop can see stop_. A map request is granted and
    // appended to _NET_CLIENT_LIST. A _NET_CLOSE_WINDOW request is recorded and answered with
    // WM_PROTOCOLS carrying WM_DELETE_WINDOW.
    void Run() {
        std::vector<xcb_window_t> clients;
        while (!stop_) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (event == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // Masking 0x7F drops the sent-event bit, so requests arriving through SendEvent are
            // recognised too.
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_MAP_REQUEST) {
                const auto* request = reinterpret_cast<xcb_map_request_event_t*>(event);
                xcb_map_window(c_, request->window);
                clients.push_back(request->window);
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, clientList_, XCB_ATOM_WINDOW,
                                    32, static_cast<uint32_t>(clients.size()), clients.data());
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == closeWindow_) {
                    closeRequestedFor = message->window;
                    xcb_client_message_event_t close{};
                    close.response_type = XCB_CLIENT_MESSAGE;
                    close.format = 32;
                    close.window = message->window;
                    close.type = protocols_;
                    close.data.data32[0] = deleteWindow_;
                    // An empty event mask sends the message to the client that created the window.
                    xcb_send_event(c_, 0, message->window, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&close));
                }
            }
            xcb_flush(c_);
            std::free(event);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = 0, closeWindow_ = 0, protocols_ = 0, deleteWindow_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// With a window manager present, Terminate's close request must reach the found window through
// _NET_CLOSE_WINDOW. The helper then closes once and exits with code 3.
TEST_F(LauncherTest, UnderAWindowManagerTheCloseRequestGoesThroughIt) {
    TestWindowManager manager;
    Program("close", "VX managed");
    TExec exec(false, nullptr, VX_EXE_WINDOW, dir.path().c_str(), "VX managed");
    ASSERT_TRUE(WaitUntil([&] { return exec.Window != 0; }));
    exec.Terminate();
    ASSERT_TRUE(exec.WaitFor(20000));
    EXPECT_EQ(manager.closeRequestedFor, exec.Window);
    EXPECT_EQ(CountLines(report, "close"), 1);
    EXPECT_EQ(exec.ExitCode, 3u);
}

} // namespace
