#pragma once

#include "common/vx0_export.h"

#include <cstddef>
#include <string>

namespace vx {

// One mapping of a POSIX shared-memory block (shm_open + mmap). The mapping goes with the
// object; the name stays until Unlink.
class VX0_API SharedBlock {
public:
    enum class Mode {
        Create,       // a new block only (O_EXCL); fails when the name exists
        Open,         // an existing block only
        OpenOrCreate, // the existing block, else a new one
    };
    enum class Status {
        Created,     // a new zero-filled block
        Opened,      // an existing block
        Missing,     // Mode::Open and there is no such block
        Exists,      // Mode::Create and the name is taken
        AllocFailed, // the block could not be created or sized
        MapFailed,   // the block exists but could not be mapped
    };

    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(SharedBlock&& other) noexcept;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // `name` is a full shm name ("/..."). An existing block shorter than `size` is grown
    // when opened writable (a creator that died before sizing it); read-only mappings of a
    // short block fail with MapFailed.
    Status Acquire(const std::string& name, size_t size, Mode mode, bool readOnly = false);
    // Unmaps (the name stays).
    void Close();
    // Removes the name of this block.
    bool Unlink();
    static bool Unlink(const std::string& name);

    bool IsOpen() const { return data_ != nullptr; }
    void* Data() const { return data_; }
    size_t Size() const { return size_; }
    const std::string& Name() const { return name_; }
    // errno of the last failure.
    int Error() const { return error_; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    std::string name_;
    int error_ = 0;
};

} // namespace vx
