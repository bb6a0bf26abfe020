// Registry files from outside: the reader must survive any bytes, and whatever it reads must
// come back unchanged after writing it out and reading it again. The same holds for any key
// the store can hold: names and texts made from the bytes, written in both formats.
#include "common/platform/reg_file.h"
#include "common/platform/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void RoundTrip(const vx::RegFile& file) {
    std::string bytes;
    std::string problem;
    if (!vx::WriteRegFile(file, bytes, problem)) {
        // Only an 8-bit file may refuse a name, and it must say why.
        if (file.format != vx::RegFileFormat::Regedit4 || problem.empty()) {
            std::abort();
        }
        return;
    }
    vx::RegFile again;
    std::vector<vx::RegFileProblem> againProblems;
    if (!vx::ParseRegFile(bytes, again, againProblems) || !againProblems.empty() ||
        !(again == file)) {
        std::abort();
    }
}

// A key whose value name and text are parts of the bytes (split at the first 0xFF).
vx::RegFile StoreKey(std::string_view bytes, vx::RegFileFormat format) {
    const std::size_t split = bytes.find('\xFF');
    std::string name = vx::DecodeFileText(bytes.substr(0, split));
    std::erase(name, '\0');
    std::string text = split == std::string_view::npos
                           ? std::string()
                           : vx::Utf8Cut(vx::DecodeFileText(bytes.substr(split + 1)), 1023);
    text += '\0';
    vx::RegFile file;
    file.format = format;
    vx::RegFileKey key;
    key.hive = HKEY_CURRENT_USER;
    key.path = "Software\\Test";
    key.values.push_back({name, false, REG_SZ, text});
    key.values.push_back({name + "#", false, REG_BINARY, std::string(bytes.substr(0, 64))});
    file.keys.push_back(key);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto format : {vx::RegFileFormat::Regedit4, vx::RegFileFormat::Version5}) {
        RoundTrip(StoreKey(bytes, format));
    }
    vx::RegFile file;
    std::vector<vx::RegFileProblem> problems;
    if (vx::ParseRegFile(bytes, file, problems)) {
        RoundTrip(file);
    }
    return 0;
}
