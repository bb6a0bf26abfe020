#pragma once

#include "common/vx0_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The serial port's rules that do not touch the device: line settings, collecting received
// bytes into RS frames, and the line-error report with its hold-off. Times are milliseconds
// of a monotonic clock.

namespace vx {

// Line settings after normalisation.
struct VX0_API CommLine {
    int port = 1;
    int baud = 9600;
    char parity = 'N';
    int data = 8;
    int stop = 1;

    // "baud=%s parity=%s data=%s stop=%s".
    std::string SettingsText() const;
};

// Port outside 1..32 -> 1; an unknown baud rate -> 9600; parity upper-cased, other than
// N/E/O -> N; data bits outside 7..8 -> 8; stop bits outside 1..2 -> 1.
VX0_API CommLine NormaliseCommLine(int port, int baud, char parity, int data, int stop);

// Collects received bytes (without a packet-data connection) into RS frames. A frame is due
// as soon as it is complete or 4095 bytes have piled up; anything else after kQuietMs
// without new bytes (five polls of 50 ms).
class VX0_API RsCollector {
public:
    static constexpr size_t kCapacity = 4095;
    static constexpr int64_t kQuietMs = 250;

    // Appends a block (the part beyond kCapacity is dropped). Returns the "Nadmiarowe dane "
    // log text when the buffer holds a frame followed by more bytes, else empty.
    std::string Add(const uint8_t* data, size_t count, int64_t nowMs);
    // Collected bytes should be delivered now.
    bool Due(int64_t nowMs) const;
    // When the quiet time of the collected bytes ends (only meaningful with bytes collected).
    int64_t Deadline() const { return deadline_; }
    size_t Accumulated() const { return accumulated_; }
    const uint8_t* Data() const { return buffer_; }
    // Forgets the collected bytes after delivery.
    void Clear();

private:
    uint8_t buffer_[kCapacity + 1] = {};
    size_t accumulated_ = 0;
    int64_t deadline_ = 0;
};

// Line-error bits as the engine knows them.
inline constexpr uint32_t CE_RXOVER = 0x0001;
inline constexpr uint32_t CE_OVERRUN = 0x0002;
inline constexpr uint32_t CE_RXPARITY = 0x0004;
inline constexpr uint32_t CE_FRAME = 0x0008;
inline constexpr uint32_t CE_BREAK = 0x0010;
inline constexpr uint32_t CE_TXFULL = 0x0100;
inline constexpr uint32_t CE_PTO = 0x0200;
inline constexpr uint32_t CE_IOE = 0x0400;
inline constexpr uint32_t CE_DNS = 0x0800;
inline constexpr uint32_t CE_OOP = 0x1000;
inline constexpr uint32_t CE_MODE = 0x8000;

// Decides which line errors go to the error file: a set of bits is reported at once when it
// differs from the last reported set, the same set again only after the hold-off (200 polls
// of 50 ms).
class VX0_API LineErrorFilter {
public:
    static constexpr int64_t kHoldOffMs = 200 * 50;

    // The texts to report for `bits` seen at `nowMs`, in the report's order.
    std::vector<const char*> Report(uint32_t bits, int64_t nowMs);

private:
    uint32_t last_ = 0;
    int64_t holdUntil_ = 0;
};

// Counters of the driver (TIOCGICOUNT) turned into line-error bits since the last call.
struct LineCounters {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufOverrun = 0;
};
VX0_API uint32_t LineErrorBits(const LineCounters& before, const LineCounters& now);

// The lines of the information window for a failed open with this errno: "Funkcja",
// "CreateFile()", "zakończona niepowodzeniem" and the settings text, or a hint instead of
// the settings text when the user lacks the right to open the device.
VX0_API std::vector<std::string> OpenFailureLines(int error, const std::string& settingsText);

} // namespace vx
