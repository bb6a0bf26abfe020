#include "tests/support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vx::test {
namespace {

std::filesystem::path MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtest.XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return std::filesystem::path(buffer.data());
}

} // namespace

TempHome::TempHome() : path_(MakeTempFolder()) {
    if (const char* old = std::getenv("VX_HOME")) {
        previous_ = old;
    }
    setenv("VX_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    if (previous_) {
        setenv("VX_HOME", previous_->c_str(), 1);
    } else {
        unsetenv("VX_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TempDir::TempDir() : path_(MakeTempFolder()) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path SourceDir() {
    const char* dir = std::getenv("VX_SOURCE_DIR");
    return std::filesystem::path(dir != nullptr ? dir : VX_SOURCE_DIR_DEFAULT);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vx::test
