#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>

namespace vx::sim {

// The bytes waiting for the serial line, each with the moment it may leave: at once, or at a
// throttled baud rate one wire time (10 bits) after the byte before it.
class SerialPacer {
public:
    using Clock = std::chrono::steady_clock;

    void Queue(std::span<const uint8_t> frame, unsigned baud, Clock::time_point now);
    // Copies the bytes whose time has come, at most `capacity`; Taken() removes them.
    size_t Due(Clock::time_point now, uint8_t* out, size_t capacity) const;
    void Taken(size_t count);
    std::optional<Clock::time_point> NextTime() const;
    bool empty() const { return bytes_.empty(); }

private:
    std::deque<std::pair<Clock::time_point, uint8_t>> bytes_;
    Clock::time_point free_{};
};

} // namespace vx::sim
