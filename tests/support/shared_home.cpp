/*
 * Unlinks each entry in /dev/shm whose name starts with SharedName's prefix for an empty name,
 * minus its first character; each name is passed back with a leading slash. If /dev/shm cannot be
 * read, nothing is removed.
 */
#include "tests/support/shared_home.h"

#include "common/platform/shared_block.h"
#include "common/platform/shared_name.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace vx::test {

void RemoveSharedObjects() {
    const std::string prefix = SharedName("").substr(1);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            SharedBlock::Unlink("/" + name);
        }
    }
}

} // namespace vx::test
