#pragma once

#include <filesystem>
#include <mutex>

namespace vx {

// Serialises attach, detach and the ownership changes of the entry points: among the
// threads of this process (a mutex) and among processes (flock on a file in VX_HOME, which
// the kernel releases when a holder dies). Never nested.
class EngineLock {
public:
    explicit EngineLock(const std::filesystem::path& file);
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    // The file could be opened and locked.
    bool Held() const { return fd_ >= 0; }

    // The in-process part alone, for look-ups that change nothing shared.
    static std::mutex& ProcessMutex();

private:
    int fd_ = -1;
};

} // namespace vx
