/*
 * Creates unique temporary folders with mkdtemp, and swaps environment variables for the life of a
 * TempHome. The destructor restores those variables and deletes the folder. The file also holds
 * small file helpers for tests.
 */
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
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return std::filesystem::path(buffer.data());
}

// Returns the variable's previous value, or nullopt when it was unset, so that Restore can tell an
// empty value from an absent one.
std::optional<std::string> Replace(const char* name, const std::string& value) {
    std::optional<std::string> old;
    if (const char* current = std::getenv(name)) {
        old = current;
    }
    setenv(name, value.c_str(), 1);
    return old;
}

void Restore(const char* name, const std::optional<std::string>& old) {
    if (old) {
        setenv(name, old->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

} // namespace

// Qt's settings stay out of the user's folder, and parallel tests never share them.
TempHome::TempHome()
    : path_(MakeTempFolder()), previous_(Replace("VX_HOME", path_.string())),
      previousConfig_(Replace("XDG_CONFIG_HOME", path_.string())) {}

TempHome::~TempHome() {
    // Restores the variables in the reverse order of the constructor's replacements. Errors from
    // remove_all are swallowed, so the destructor never throws.
    Restore("XDG_CONFIG_HOME", previousConfig_);
    Restore("VX_HOME", previous_);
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

// A missing or unreadable file yields an empty string rather than an error.
std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vx::test
