/*
 * Builds the Debian package once for the whole suite with cpack, unpacks it with dpkg -x into a
 * scratch folder, and checks it. The checks cover installed files, control fields and the desktop
 * entry, the command-line tool run from the unpacked tree, and an install under another prefix.
 * They also cover the editor started from the package: it must store the program named on its
 * command line, and on an X display its window must carry the icon and the class the desktop entry
 * names. Pack and unpack errors are gathered in packError during suite setup and reported by each
 * test's SetUp, so every test fails with that output when no package exists. Helpers find tools on
 * PATH, read window properties over their own X connection and set environment variables only for
 * a scope.
 */
#include "common/services/exe.h"
#include "tests/common/launcher/x_display.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only trailing CR and LF are removed, so "vxprog\n" becomes "vxprog" while inner spaces stay.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// A program of the search path by its full name (the tool runner takes no bare names).
std::string Which(const std::string& name) {
    // Folders are tried in PATH order and the first executable match wins. Without PATH, /usr/bin
    // and /bin are searched; with no match, the bare name comes back.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return name;
}

// The 32-bit words of a window's _NET_WM_ICON (sizes and pixels of its icons).
uint32_t IconWords(uint32_t window) {
    // Opens a fresh connection to the display named by DISPLAY. The 1 << 20 read limit counts
    // 32-bit units, and the value's byte length divided by 4 gives the words, or 0 when there is
    // no reply.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_WM_ICON";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_get_property_reply_t* icon = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr);
    const uint32_t words =
        icon != nullptr ? static_cast<uint32_t>(xcb_get_property_value_length(icon)) / 4 : 0;
    std::free(icon);
    std::free(atom);
    xcb_disconnect(c);
    return words;
}

// The window's class (WM_CLASS: instance and class name), which the desktop entry's
// StartupWMClass names.
std::string WindowClass(uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // WM_CLASS holds the instance and the class name, each ended by a zero byte. At most 256
    // 32-bit units are read, and the zeros are kept in the returned text.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string text;
    if (reply != nullptr) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    xcb_disconnect(c);
    return text;
}

// Sets an environment variable while it lives, then puts the old value back.
class ScopedEnv {
public:
    // The name pointer is stored, not copied, so it must outlive the object, as the string
    // literals used here do. previous_ tells an unset variable from an empty one.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class Package : public testing::Test {
protected:
    // Runs once before any test of the suite and asserts nothing itself. If several .deb files are
    // found, the last one listed is used.
    static void SetUpTestSuite() {
        scratch = std::make_unique<vx::test::TempDir>();
        const fs::path out = scratch->path() / "out";
        const vx::test::ToolResult pack =
            vx::test::RunTool(Which("cpack"), {"-G", "DEB", "--config", CPACK_CONFIG, "-B", out});
        packError = pack.out + pack.err;
        std::error_code ec;
        // The error_code overload keeps a missing output folder from throwing; the loop then finds
        // nothing and deb stays empty.
        for (const auto& entry : fs::directory_iterator(out, ec)) {
            if (entry.path().extension() == ".deb") {
                deb = entry.path();
            }
        }
        if (!deb.empty()) {
            root = scratch->path() / "root";
            const vx::test::ToolResult unpack = vx::test::RunTool(Which("dpkg"), {"-x", deb, root});
            packError += unpack.err;
        }
    }
    static void TearDownTestSuite() { scratch.reset(); }
    void SetUp() override {
        // Every test stops here with the collected cpack and dpkg output when suite setup produced
        // no package or no unpacked tree.
        ASSERT_FALSE(deb.empty()) << packError;
        ASSERT_TRUE(fs::is_directory(root / "usr")) << packError;
        unsetenv("LD_LIBRARY_PATH"); // the programs find their libraries on their own
    }

    // dpkg-deb -f prints one control field of the package, which is returned without its line end.
    static std::string Field(const std::string& name) {
        return Trimmed(vx::test::RunTool(Which("dpkg-deb"), {"-f", deb, name}).out);
    }

    // The installed programs keep their settings in a folder of the test's own.
    vx::test::TempHome home_;

    static std::unique_ptr<vx::test::TempDir> scratch;
    static fs::path deb;
    static fs::path root;
    static std::string packError;
};

std::unique_ptr<vx::test::TempDir> Package::scratch;
fs::path Package::deb;
fs::path Package::root;
std::string Package::packError;

TEST_F(Package, HoldsTheProgramsAndTheDesktopFilesInTheirPlaces) {
    const fs::path usr = root / "usr";
    for (const char* file :
         {"bin/VXprog", "bin/vxcli", "bin/vxreg", "lib/libVX_0.so", "lib/libVX_1.so",
          "share/vx/VXprog.VXl", "share/vx/VXdll.VXl", "share/vx/demo/Function.VXf",
          "share/vx/demo/sterowanie.VXp", "share/applications/vxprog.desktop",
          "share/mime/packages/vxprog.xml", "share/icons/hicolor/scalable/apps/vxprog.svg",
          "share/icons/hicolor/48x48/apps/vxprog.png",
          "share/icons/hicolor/256x256/apps/vxprog.png"}) {
        // Each listed file must be a regular file under usr in the unpacked tree.
        EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
    }
    std::set<std::string> programs;
    for (const auto& entry : fs::directory_iterator(usr / "bin")) {
        programs.insert(entry.path().filename());
    }
    // Every installed program name is checked, not only the ones listed above.
    for (const std::string& program : programs) {
        EXPECT_EQ(program.find("test"), std::string::npos) << "no test program is installed";
    }
    const std::string depends = Field("Depends");
    // Each package name is searched as a substring of Depends, so versions or alternatives around
    // it do not matter.
    for (const char* package : {"libqt6widgets6", "libsqlite3", "libssl3", "libxcb1",
                                "fonts-liberation", "qt6-qpa-plugins"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << depends;
    }
    EXPECT_EQ(Field("Package"), "vxprog");
    const vx::test::ToolResult valid = vx::test::RunTool(
        Which("desktop-file-validate"), {(usr / "share/applications/vxprog.desktop").string()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    const std::string entry = vx::test::ReadFileBytes(usr / "share/applications/vxprog.desktop");
    // Each line is matched with its line end, so the value must end its line exactly.
    for (const char* line :
         {"Name=VX program editor\n", "Name[pl]=VX edytor programu\n", "Exec=VXprog %f\n",
          "MimeType=application/x-vxprog;\n", "Icon=vxprog\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
}

TEST_F(Package, CommandLineToolRunsFromTheUnpackedRoot) {
    const fs::path demo = root / "usr/share/vx/demo";
    // LD_LIBRARY_PATH was cleared in SetUp, so this run shows the unpacked vxcli finding its
    // libraries from its own place.
    const vx::test::ToolResult check = vx::test::RunTool(
        (root / "usr/bin/vxcli").string(), {"--dir", demo, "check", demo / "sterowanie.VXp"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST_F(Package, InstallUnderAnyPrefixRunsFromThere) {
    vx::test::TempDir prefix;
    const fs::path opt = prefix.path() / "opt" / "vx";
    // Installs the build tree into a fresh prefix; vxcli from that prefix must then show a demo
    // program and print some output.
    const vx::test::ToolResult install =
        vx::test::RunTool(Which("cmake"), {"--install", BUILD_TREE, "--prefix", opt.string()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    EXPECT_TRUE(fs::is_regular_file(opt / "share/vx/VXprog.VXl"));
    const fs::path demo = opt / "share/vx/demo";
    const vx::test::ToolResult show = vx::test::RunTool(
        (opt / "bin/vxcli").string(), {"--dir", demo, "show", demo / "liczniki.VXp"});
    EXPECT_EQ(show.exitCode, 0) << show.out << show.err;
    EXPECT_FALSE(show.out.empty());
}

TEST_F(Package, EditorOpensTheProgramNamedOnItsCommandLine) {
    vx::test::TempHome home;
    vx::test::TempDir elsewhere;
    const fs::path program = root / "usr/share/vx/demo/logika.VXp";
    const ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    const std::string editor = (root / "usr/bin/VXprog").string();
    const std::string argument = program.string();
    char* argv[] = {const_cast<char*>(editor.c_str()), const_cast<char*>(argument.c_str()),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, editor.c_str(), nullptr, nullptr, argv, environ), 0);
    // vxreg reads the stored program name. The loop retries every 200 ms for up to 30 s and stops
    // early if the editor exits.
    const auto stored = [&] {
        const vx::test::ToolResult get =
            vx::test::RunTool((root / "usr/bin/vxreg").string(),
                              {"get", "HKLM\\SOFTWARE\\Tarvelon\\VXconfig\\Folders", "ProgName"});
        return Trimmed(get.out);
    };
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (stored() != argument && Clock::now() < end && waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(stored(), argument) << "the editor took the file as its program";
    // WNOHANG returns 0 only while the editor still runs; it is then killed and reaped.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the editor is still running";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST_F(Package, EditorWindowTakesItsEnglishTextsFromTheInstalledLanguageFile) {
    vx::test::TempHome home;
    vx::test::XDisplay display;
    ASSERT_TRUE(display.Running());
    const ScopedEnv english("LC_ALL", "en_GB.UTF-8");
    const ScopedEnv onTheDisplay("QT_QPA_PLATFORM", "xcb");
    // On X11 the keyboard map is read by libxkbcommon-x11, which copies counted atom names
    // that carry no terminating zero with strndup; the sanitizer's strict string check takes
    // that for an overflow in the system library, so the sanitized editor runs without it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const ScopedEnv systemStrings(
        "ASAN_OPTIONS",
        (std::string(sanitizer != nullptr ? sanitizer : "") + ":strict_string_checks=0").c_str());
    // With no language folder set, the editor reads the language file installed in the unpacked
    // tree.
    unsetenv("VX_LANG_DIR");
    const fs::path demo = root / "usr/share/vx/demo";
    TExec editor(false, nullptr, (root / "usr/bin/VXprog").c_str(), demo.c_str(),
                 "VX program editor");
    const auto end = Clock::now() + std::chrono::seconds(30);
    // Waits up to 30 s for the launcher to report a window, stopping early if the editor ends.
    while (editor.Window == 0 && Clock::now() < end && !editor.Finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(editor.Window, 0u) << "a window titled in English";
    // The bound needs more than 2304 words; a single 48 × 48 icon gives 2304 pixel words plus its
    // width and height, so it passes.
    EXPECT_GT(IconWords(editor.Window), 48u * 48u) << "the window shows the application icon";
    const std::string windowClass = WindowClass(editor.Window);
    // The class name follows the instance's zero byte. The expected string is 7 bytes long, so the
    // class's own ending zero is compared too.
    EXPECT_EQ(windowClass.substr(windowClass.find('\0') + 1), std::string("VXprog", 7));
    // The editor would ask before closing; ended here, the launcher sees its end at once.
    kill(editor.ProcessId, SIGKILL);
    editor.Terminate();
    EXPECT_TRUE(editor.WaitFor(30000));
}

} // namespace
