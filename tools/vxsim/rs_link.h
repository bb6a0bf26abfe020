#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vx::sim {

// The largest payload the module accepts in one frame; longer frames are refused unread.
constexpr size_t kMaxPayload = 1536;

// The nine bytes of the link-start request; its RS frame carries flag 0.
bool IsLinkStart(std::span<const uint8_t> payload);

// A whole RS frame (start marker, type, flag, length, payload, CRC, byte stuffing).
// corruptCrc sends the inverted checksum in an otherwise well-formed frame.
std::vector<uint8_t> BuildRsFrame(std::span<const uint8_t> payload, bool corruptCrc = false);

struct RsEvent {
    enum class Kind { Frame, BadCrc, Malformed };
    Kind kind = Kind::Frame;
    uint8_t flag = 0;
    std::vector<uint8_t> payload; // Frame only
    std::vector<uint8_t> raw;     // the bytes of the frame as received
};

// Byte-by-byte reader of the RS frames arriving on the serial line. An unescaped start
// marker always begins a new frame, so a torn frame never swallows the next one.
class RsReader {
public:
    std::optional<RsEvent> Feed(uint8_t byte);

private:
    enum class State { Hunt, Type, Flag, LengthHigh, LengthLow, Payload, CrcLow, CrcHigh };

    std::optional<RsEvent> Fail();
    void Start();
    std::optional<RsEvent> Logical(uint8_t value);

    State state_ = State::Hunt;
    bool escaped_ = false;
    uint8_t flag_ = 0;
    size_t length_ = 0;
    uint16_t crc_ = 0;
    uint16_t received_ = 0;
    std::vector<uint8_t> payload_;
    std::vector<uint8_t> raw_;
};

} // namespace vx::sim
