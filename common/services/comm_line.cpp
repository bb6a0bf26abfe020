/*
 * Implements the serial line rules that need no device: it normalises settings, gathers received
 * bytes into RS frames, filters repeated line-error reports, turns driver counters into error bits
 * and builds the text of the open-failure window. RsCollector::Add moves a quiet-time deadline
 * that Due checks. A complete frame or a full buffer moves that deadline to now, so the caller
 * delivers at once and then calls Clear. Bits from LineErrorBits go through
 * LineErrorFilter::Report, whose texts follow the order of kLineErrors.
 */
#include "common/services/comm_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {

// The only baud rates NormaliseCommLine keeps; any other value, such as 14400, becomes 9600.
constexpr int kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr uint8_t kRsStart = 0x7C;
constexpr uint8_t kRsEscape = 0x5E;
// Bytes of a frame that the length field does not count; Add counts a frame as complete when the
// bytes collected minus this equal the length field plus the escape bytes.
constexpr size_t kRsOverhead = 7;
constexpr size_t kExcessShown = 16;

struct LineErrorText {
    uint32_t bit;
    const char* text;
};

// In the order of the report.
constexpr LineErrorText kLineErrors[] = {
    {CE_BREAK, "Odwrócona polaryzacja linii we"},  {CE_DNS, "Urządzenie równoległe nie aktywne"},
    {CE_FRAME, "Błąd ramki znaku (bit stopu)"},    {CE_IOE, "Błąd we/wy dla urządzenia"},
    {CE_MODE, "Żądany tryb nie jest obsługiwany"}, {CE_OOP, "Brak papieru przy porcie równoległym"},
    {CE_OVERRUN, "Przepełnienie bufora znaków"},   {CE_PTO, "Time out na wyjściu równoległym"},
    {CE_RXOVER, "Przepełniony bufor wejściowy"},   {CE_RXPARITY, "Błąd parzystości"},
    {CE_TXFULL, "Przepełniony bufor wyjściowy"},
};

} // namespace

std::string CommLine::SettingsText() const {
    char text[64];
    std::snprintf(text, sizeof text, "baud=%d parity=%c data=%d stop=%d", baud, parity, data, stop);
    return text;
}

CommLine NormaliseCommLine(int port, int baud, char parity, int data, int stop) {
    CommLine line;
    // Port 0 or 33 becomes 1.
    line.port = port >= 1 && port <= 32 ? port : 1;
    line.baud =
        std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) != std::end(kBaudRates)
            ? baud
            : 9600;
    // The cast to unsigned char keeps toupper defined for bytes above 0x7F; 'e' becomes 'E' and is
    // kept.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
    line.parity = upper == 'N' || upper == 'E' || upper == 'O' ? upper : 'N';
    line.data = data >= 7 && data <= 8 ? data : 8;
    line.stop = stop >= 1 && stop <= 2 ? stop : 1;
    return line;
}

std::string RsCollector::Add(const uint8_t* data, size_t count, int64_t nowMs) {
    // Each block moves the deadline 250 ms past its arrival, so incomplete data is delivered only
    // after that much silence.
    deadline_ = nowMs + kQuietMs;
    // Bytes beyond capacity are dropped. With 4000 collected and a block of 200, 95 are taken, the
    // buffer is full and delivery is due at once.
    const size_t take = std::min(count, kCapacity - accumulated_);
    std::memcpy(buffer_ + accumulated_, data, take);
    accumulated_ += take;
    if (accumulated_ == kCapacity) {
        deadline_ = nowMs;
    }
    // Only a buffer that starts with the start marker is checked for completeness; anything else
    // waits for the quiet deadline.
    if (accumulated_ == 0 || buffer_[0] != kRsStart) {
        return {};
    }
    const auto escapes =
        static_cast<size_t>(std::count(buffer_, buffer_ + accumulated_, kRsEscape));
    // Bytes 3 and 4 give the length, high byte first, and each escape byte anywhere in the buffer
    // adds one. With 0x01, 0x02 and two escapes, expected is 260, so the frame is complete at 267
    // bytes.
    const size_t expected = 256u * buffer_[3] + buffer_[4] + escapes;
    // With fewer than 8 bytes the subtractions below could wrap around in size_t, so the length is
    // not compared yet.
    if (accumulated_ < 8) {
        return {};
    }
    if (expected == accumulated_ - kRsOverhead) {
        deadline_ = nowMs;
        return {};
    }
    // More bytes than the frame needs: the first 16 bytes go into the log text as hex, and the
    // deadline is left alone, so delivery waits for quiet.
    if (expected < accumulated_ - kRsOverhead) {
        std::string text = "Nadmiarowe dane ";
        char hex[4];
        for (size_t i = 0; i < std::min(accumulated_, kExcessShown); ++i) {
            std::snprintf(hex, sizeof hex, "%02X ", buffer_[i]);
            text += hex;
        }
        return text;
    }
    return {};
}

// With nothing collected, Due is false whatever the deadline is.
bool RsCollector::Due(int64_t nowMs) const {
    return accumulated_ > 0 && nowMs >= deadline_;
}

void RsCollector::Clear() {
    accumulated_ = 0;
    // A stale start marker or length must not make the next bytes look like a frame.
    std::memset(buffer_, 0, 8);
}

std::vector<const char*> LineErrorFilter::Report(uint32_t bits, int64_t nowMs) {
    std::vector<const char*> texts;
    // A zero set is never reported. The same set is reported again only after the hold-off: bits
    // 0x0008 at 0 ms are reported and held until 10000 ms, so the same bits at 5000 ms are
    // suppressed, while 0x000A at 5000 ms is reported and starts a new hold.
    if (bits == 0 || (bits == last_ && nowMs < holdUntil_)) {
        return texts;
    }
    for (const LineErrorText& entry : kLineErrors) {
        if ((bits & entry.bit) != 0) {
            texts.push_back(entry.text);
        }
    }
    last_ = bits;
    holdUntil_ = nowMs + kHoldOffMs;
    return texts;
}

// A counter that changed by any amount sets its bit; the caller must keep the previous counters
// for the next call.
uint32_t LineErrorBits(const LineCounters& before, const LineCounters& now) {
    uint32_t bits = 0;
    bits |= now.frame != before.frame ? CE_FRAME : 0;
    bits |= now.overrun != before.overrun ? CE_OVERRUN : 0;
    bits |= now.parity != before.parity ? CE_RXPARITY : 0;
    bits |= now.brk != before.brk ? CE_BREAK : 0;
    bits |= now.bufOverrun != before.bufOverrun ? CE_RXOVER : 0;
    return bits;
}

// Every path returns four lines: the three fixed ones plus a hint for EACCES, EPERM or EBUSY, and
// the settings text for any other errno.
std::vector<std::string> OpenFailureLines(int error, const std::string& settingsText) {
    std::vector<std::string> lines = {"Funkcja", "CreateFile()", "zakończona niepowodzeniem"};
    if (error == EACCES || error == EPERM) {
        lines.emplace_back("brak dostępu: dodaj użytkownika do grupy dialout");
    } else if (error == EBUSY) {
        lines.emplace_back("port zajęty przez inny program");
    } else {
        lines.push_back(settingsText);
    }
    return lines;
}

} // namespace vx
