/*
 * Takes the in-process mutex and then an exclusive flock on the given file for the lifetime of the
 * object.
 */
#include "engine/engine_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace vx {

namespace {

// Constant-initialised and trivially destroyed, so it stays usable during exit.
std::mutex gProcessMutex;

} // namespace

std::mutex& EngineLock::ProcessMutex() {
    return gProcessMutex;
}

EngineLock::EngineLock(const std::filesystem::path& file) {
    // The mutex stays held even when opening or locking fails, which is why the destructor unlocks
    // it unconditionally.
    gProcessMutex.lock();
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        return;
    }
    // An interrupted wait is retried; any other error leaves the lock not held.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

EngineLock::~EngineLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    gProcessMutex.unlock();
}

} // namespace vx
