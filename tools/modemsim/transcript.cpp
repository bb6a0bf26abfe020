/*
 * Writes timestamped, escaped event lines to the transcript file and supplies the simulator's
 * clock, Now(), as milliseconds of steady_clock since kStart.
 */
#include "transcript.h"

namespace modemsim {

namespace {
// Set when namespace-scope statics are initialised, so Now() counts from program start and never
// goes backwards.
const auto kStart = std::chrono::steady_clock::now();
}

Millis Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 kStart)
        .count();
}

bool Transcript::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Transcript::Write(char mark, std::string_view text) {
    if (file_ == nullptr) {
        return;
    }
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so text that already contains "\x41" is written as
        // "\x5Cx41" and cannot be confused with an escaped byte.
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            line += hex;
        } else {
            line += c;
        }
    }
    // For example, 1234 ms is written as "1.234".
    const Millis now = Now();
    // Flushed per line: tests read the file while the simulator runs.
    if (std::fprintf(file_, "%lld.%03lld %c %s\n", now / 1000, now % 1000, mark, line.c_str()) <
            0 ||
        std::fflush(file_) != 0) {
        failed_ = true;
    }
}

Transcript::~Transcript() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

} // namespace modemsim
