/*
 * Maps a named POSIX shared-memory block into this process and owns that mapping. Acquire creates
 * or opens the name according to Mode, grows a short block when it is writable, maps exactly
 * `size` bytes and returns a Status. Close unmaps the block, and Unlink removes its name. The
 * object is move-only, so each mapping has a single owner. name_ survives Close, so Unlink still
 * works afterwards, and error_ keeps the errno of the last failed step.
 */
#include "common/platform/shared_block.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vx {

namespace {

// Closes a descriptor on every path out of Acquire.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

SharedBlock::~SharedBlock() {
    Close();
}

// The source is left with a null data_, so its destructor and Close unmap nothing.
SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      name_(std::move(other.name_)), error_(other.error_) {}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
    if (this != &other) {
        // Our own mapping is released before we take over the other one; otherwise it would leak.
        Close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        name_ = std::move(other.name_);
        error_ = other.error_;
    }
    return *this;
}

SharedBlock::Status SharedBlock::Acquire(const std::string& name, size_t size, Mode mode,
                                         bool readOnly) {
    // name_ is recorded even when the call fails, so Unlink() can still remove a half-made block.
    Close();
    name_ = name;
    error_ = 0;
    // OpenOrCreate retries when the name vanishes between a failed create and the open.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool created = false;
        int fd = -1;
        // A read-only caller never creates. With OpenOrCreate it skips straight to the plain open
        // below.
        if (mode != Mode::Open && !readOnly) {
            // O_EXCL tells this caller whether it made the block, and 0600 limits access to the
            // owning user.
            fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                created = true;
            } else if (errno != EEXIST) {
                error_ = errno;
                return Status::AllocFailed;
            } else if (mode == Mode::Create) {
                error_ = EEXIST;
                return Status::Exists;
            }
        }
        if (fd < 0) {
            fd = ::shm_open(name.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0);
            if (fd < 0) {
                error_ = errno;
                // ENOENT right after EEXIST means the name was removed in between, so the loop
                // tries to create it again.
                if (errno == ENOENT && mode == Mode::OpenOrCreate) {
                    continue;
                }
                return errno == ENOENT ? Status::Missing : Status::AllocFailed;
            }
        }
        // The descriptor can close on every return, because a mapping stays valid after its
        // descriptor is closed.
        FdCloser closer{fd};
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            error_ = errno;
            return Status::AllocFailed;
        }
        // The block is grown only when it is too small. A larger block is still mapped at `size`
        // bytes only.
        if (static_cast<size_t>(info.st_size) < size) {
            if (readOnly) {
                error_ = EINVAL;
                return Status::MapFailed;
            }
            if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                error_ = errno;
                // The name is removed only if this call created it, so a failure never deletes a
                // block someone else made.
                if (created) {
                    ::shm_unlink(name.c_str());
                }
                return Status::AllocFailed;
            }
        }
        void* data =
            ::mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            error_ = errno;
            if (created) {
                ::shm_unlink(name.c_str());
            }
            return Status::MapFailed;
        }
        data_ = data;
        size_ = size;
        return created ? Status::Created : Status::Opened;
    }
    // Reached after eight rounds in which the name kept vanishing; error_ still holds ENOENT.
    return Status::AllocFailed;
}

void SharedBlock::Close() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
}

bool SharedBlock::Unlink() {
    return !name_.empty() && Unlink(name_);
}

bool SharedBlock::Unlink(const std::string& name) {
    return ::shm_unlink(name.c_str()) == 0;
}

} // namespace vx
