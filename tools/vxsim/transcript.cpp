/*
 * Writes a timestamped text log of link traffic to a file or to standard output. Open picks the
 * destination, Line and Note build a line, and Write stamps it with the seconds since
 * construction.
 */
#include "tools/vxsim/transcript.h"

#include "tools/vxsim/faults.h"

namespace vx::sim {

std::string AddressText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

Transcript::Transcript() : start_(std::chrono::steady_clock::now()) {}

Transcript::~Transcript() {
    // own_ is set only when Open used fopen, so standard output is never closed here.
    if (own_ && file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string Transcript::Open(const std::string& target) {
    if (target == "-") {
        file_ = stdout;
        return {};
    }
    file_ = std::fopen(target.c_str(), "w");
    if (file_ == nullptr) {
        return "cannot write transcript " + target;
    }
    own_ = true;
    return {};
}

void Transcript::Write(const std::string& line) {
    // Before a successful Open, lines are silently dropped.
    if (file_ == nullptr) {
        return;
    }
    // Time runs from construction, not from Open: 1.5 s later, a line starts with "1.500".
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Whole lines only, flushed at once, so a reader never sees half a line.
    if (std::fprintf(file_, "%.3f %s\n", seconds, line.c_str()) < 0 || std::fflush(file_) != 0) {
        // failed_ stays set once a write fails, but later lines are still attempted.
        failed_ = true;
    }
}

void Transcript::Line(const char* link, uint32_t module, const char* dir,
                      std::span<const uint8_t> bytes, const std::string& note) {
    std::string line = std::string(link) + " " + AddressText(module) + " " + dir;
    if (!bytes.empty()) {
        line += " " + HexBytes(bytes);
    }
    if (!note.empty()) {
        line += " # " + note;
    }
    Write(line);
}

void Transcript::Note(const std::string& text) {
    // The two dashes fill the link and address columns so a note keeps the field layout.
    Write("- - note # " + text);
}

} // namespace vx::sim
