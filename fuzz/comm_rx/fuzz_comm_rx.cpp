// Feeds arbitrary bytes from the line through what reads them: the serial port's frame
// collector (split into blocks at every 0xFF), the receive thread's answer filter under every
// combination of call flags, and the monitor's line formatting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/services/comm_line.h"
#include "engine/channel/display_format.h"
#include "engine/channel/rcv_filter.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::RsCollector collector;
    int64_t now = 0;
    size_t start = 0;
    for (size_t at = 0; at <= size; ++at) {
        if (at == size || data[at] == 0xFF) {
            collector.Add(data + start, at - start, now);
            Check(collector.Accumulated() <= vx::RsCollector::kCapacity);
            now += 50;
            if (collector.Due(now)) {
                collector.Clear();
            }
            start = at + 1;
        }
    }

    const uint8_t flags = size > 0 ? data[0] : 0;
    _F_TxRx_mapping record{};
    record.Dialing = flags & 1;
    record.Connected = (flags >> 1) & 1;
    record.OnLine = (flags >> 2) & 1;
    record.LoggedOn = (flags >> 3) & 1;
    record.GPRS = (flags >> 4) & 3;
    record.GSM = (flags >> 6) & 1;
    vx::ModemControl modem;
    std::atomic<int32_t> step{0};
    std::string text(reinterpret_cast<const char*>(data), size);
    vx::FilterReceived(text, record, modem, step);
    Check(text.size() <= size);
    Check(record.CallerId[sizeof record.CallerId - 1] == '\0');

    for (const bool hex : {false, true}) {
        for (const std::string& line : vx::DisplayTxtTexts(vx::kRxPrefix, data, size, hex)) {
            Check(line.size() <= vx::kRxPrefix.size() + 2 * vx::kDisplayWidth);
        }
    }
    return 0;
}
