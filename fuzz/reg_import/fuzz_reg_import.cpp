// Registry files from outside: the reader must survive any bytes, and whatever it reads must
// come back unchanged after writing it out and reading it again.
#include "common/platform/reg_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vx::RegFile file;
    std::vector<vx::RegFileProblem> problems;
    if (!vx::ParseRegFile(bytes, file, problems)) {
        return 0;
    }
    vx::RegFile again;
    std::vector<vx::RegFileProblem> againProblems;
    if (!vx::ParseRegFile(vx::WriteRegFile(file), again, againProblems) || !againProblems.empty() ||
        !(again == file)) {
        std::abort();
    }
    return 0;
}
