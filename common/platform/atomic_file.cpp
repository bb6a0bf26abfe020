/*
 * Replaces a file by writing the new bytes to a uniquely named temporary beside it, copying the
 * old permissions, flushing it and renaming it over the target. Readers therefore see either the
 * old file or the complete new one. FileDescriptor closes the temporary on every early exit, and
 * any failure after creation unlinks it.
 */
#include "common/platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Marks the descriptor closed before calling close, so the destructor never closes it a second
    // time.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may store fewer bytes than asked; the loop resumes after them and retries a call
        // interrupted by a signal.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    // Renaming onto a link would replace the link itself, so resolving it first replaces the file
    // it points at.
    if (std::filesystem::is_symlink(path, error)) {
        const auto target = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path target = ResolveTarget(path);
    // A write-protected file stays as it is, as it would when opened for writing.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
        return false;
    }
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target;
        // The pid plus a per-process counter keeps names apart between processes and threads.
        // O_EXCL makes a collision fail with EEXIST, which just moves on to the next name, for up
        // to 100 tries.
        temporary += ".~" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // Mode 0666 lets the umask decide, as for any file the user creates.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    FileDescriptor file(fd);
    struct stat old {};
    bool ok = WriteAll(file.get(), bytes);
    if (ok && ::stat(target.c_str(), &old) == 0) {
        ok = ::fchmod(file.get(), old.st_mode & 07777) == 0;
    }
    // fsync comes before rename so the new contents are on disk before they replace the old file.
    // A failed close also counts as failure.
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace vx
