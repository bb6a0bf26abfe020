/*
 * Spreads queued frames over time by giving each byte the moment its 10-bit wire time ends. At
 * 9600 baud that is 10,000,000,000 / 9600 = 1,041,666 ns per byte, and baud 0 releases every byte
 * at once. free_ holds the end of the last queued byte, so a frame queued while another is still
 * leaving follows it. Because times never decrease, Due and NextTime only need to look at the
 * front.
 */
#include "tools/vxsim/serial_pacer.h"

#include <algorithm>

namespace vx::sim {

void SerialPacer::Queue(std::span<const uint8_t> frame, unsigned baud, Clock::time_point now) {
    const auto byteTime =
        baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
    // A frame starts when the line is free, never before it is handed over.
    auto at = std::max(now, free_);
    for (const uint8_t b : frame) {
        at += byteTime;
        bytes_.emplace_back(at, b);
    }
    free_ = at;
}

size_t SerialPacer::Due(Clock::time_point now, uint8_t* out, size_t capacity) const {
    size_t n = 0;
    while (n < capacity && n < bytes_.size() && bytes_[n].first <= now) {
        out[n] = bytes_[n].second;
        ++n;
    }
    return n;
}

void SerialPacer::Taken(size_t count) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + long(std::min(count, bytes_.size())));
}

std::optional<SerialPacer::Clock::time_point> SerialPacer::NextTime() const {
    if (bytes_.empty()) {
        return std::nullopt;
    }
    return bytes_.front().first;
}

} // namespace vx::sim
