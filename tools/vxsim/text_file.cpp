/*
 * Reads a whole file into a string, and writes a file through a temporary sibling that is renamed
 * over the target. Both report every failure as false rather than throwing.
 */
#include "tools/vxsim/text_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace vx::sim {

bool ReadTextFile(const std::filesystem::path& file, std::string& text) {
    // A folder or a device opens like a file but cannot be read as one.
    std::error_code error;
    // Passing an error_code means a missing path or a failed status query also returns false
    // instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    try {
        // Binary mode and a streambuf iterator copy the bytes unchanged. A failed allocation is
        // caught and reported as false.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    // Only bad() is tested, so reaching end of file does not count as failure.
    return !in.bad();
}

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::path temp = file;
    // With pid 1234, "data.txt" becomes "data.txt.tmp1234". It sits in the same directory, and the
    // pid keeps two processes apart.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        // A failed write or flush removes the temporary so it is not left behind.
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temp, file, error);
    if (error) {
        // The error from the removal is ignored; false reports the failed rename.
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

} // namespace vx::sim
