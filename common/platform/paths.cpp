/*
 * Finds the settings folder from environment variables, falling back to the user's home folder,
 * and finds the folder of the running executable through /proc/self/exe.
 */
#include "common/platform/paths.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace vx {
namespace {

std::filesystem::path HomeFolder() {
    // Order: HOME when set and non-empty, then the password entry of the real user id, then the
    // temporary folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return std::filesystem::temp_directory_path();
}

} // namespace

std::filesystem::path VxHomePath() {
    std::filesystem::path home;
    // A set but empty variable counts as unset, so the next source is tried.
    if (const char* vxHome = std::getenv("VX_HOME"); vxHome != nullptr && *vxHome != '\0') {
        home = vxHome;
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        home = std::filesystem::path(xdg) / "vx";
    } else {
        home = HomeFolder() / ".config" / "vx";
    }
    return home;
}

std::filesystem::path VxHome() {
    std::filesystem::path home = VxHomePath();
    // A folder that cannot be created shows later as a store that cannot be written.
    std::error_code ignored;
    std::filesystem::create_directories(home, ignored);
    return home;
}

std::string ProgramFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Without the link, the folder falls back to one relative to the working directory.
        return "./";
    }
    std::string folder = exe.parent_path().string();
    // For /usr/bin/vx the parent is /usr/bin, which gets a '/'; a root parent already ends in one.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace vx
